// DOS services (interrupt 21h) over the host's current directory.
//
// Models the DOS 5 functions the programs call: console output (02h, 09h) through the BIOS's text console
// in attribute 07h, console input (01h, 06h, 07h, 08h, 0Bh) through int 16h, type-ahead flush (0Ch),
// default drive (19h), interrupt vectors (25h, 35h), time of day (2Ch), version (30h), files by handle
// (3Dh open, 3Eh close, 3Fh read, 40h write, 42h seek, 43h attributes), end of process (4Ch) and the
// volume serial number (69h).
//
// Files: the DOS current directory C:\ is the host directory MachineConfig::current_directory, reached
// through the host directory (host_files.h), which keeps every open inside it. Names are 8.3 names, matched
// without regard to case against the host's entries that are themselves valid 8.3 names. A path may name
// subdirectories below it, but never leaves it: "..", absolute paths, other drives, paths longer than 128
// characters and anything that leads outside the directory (a symbolic link, however it changes
// meanwhile) fail with error 3, and a link to a directory outside gives error 3 for every name in it.
// Only plain files open (a pipe or a device under a file's name gives error 5 at once). The read-only
// attribute is the host file's lack of owner write permission; setting it takes the file's write
// permissions and clearing it gives back exactly those; directories keep their host permissions.
// Attributes are set only where the process may write the file's directory (they live in its directory
// entry), so a read-only directory refuses them with error 5 as a write-protected disk does. Handles
// 0..4 are the standard devices (writes to 1 and 2 go to the console, and those to 2, standard error,
// also to the host's standard error); files get handles 5..19. A replay's machine (MachineConfig::replay)
// finds the files as the run found them at power-on and writes none of them; attributes it sets still
// reach the disk.
//
// The time of day (2Ch) is the configured start time plus the BIOS ticks counted since power-on, in
// hundredths, so it reads exactly MachineConfig::time_of_day at time 0.
//
// Failures set carry with the DOS error number in AX: 1 invalid function, 2 file not found, 3 path not
// found, 4 too many open files, 5 access denied, 6 invalid handle, 12 invalid access code, 15 invalid
// drive, 100 read fault of the host. Leaves out: FCBs, file creation and deletion, directories, memory
// allocation, the PSP and program loading, buffered input (0Ah), dates.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "platform/machine.h"

namespace pc {

class Dos {
 public:
  explicit Dos(Machine& machine);
  ~Dos();

  // The volume serial number that function 69h reports for the current directory's volume.
  uint32_t VolumeSerial() const;

  // DOS error numbers.
  static constexpr uint16_t kInvalidFunction = 1, kFileNotFound = 2, kPathNotFound = 3,
                            kTooManyOpenFiles = 4, kAccessDenied = 5, kInvalidHandle = 6,
                            kInvalidAccessCode = 12, kInvalidDrive = 15, kReadFault = 100;

 private:
  struct OpenFile;  // a handle's file on the host
  struct Files;     // the host directory (host_files.h) and the handles' files
  void Release(OpenFile& f);
  static constexpr int kFirstFileHandle = 5;
  static constexpr int kHandles = 20;

  void Int21(Regs& r);
  void ConsoleOut(uint8_t c);
  void Open(Regs& r);
  void Close(Regs& r);
  void Read(Regs& r);
  void Write(Regs& r);
  void Seek(Regs& r);
  void Attributes(Regs& r);
  void GetSerial(Regs& r);
  void TimeOfDay(Regs& r);
  void KeyInput(Regs& r, uint8_t function);

  // The host path of a DOS name relative to the current directory, or the DOS error that finding it
  // gives. Only a name: what it leads to is opened through the host directory.
  struct Resolved {
    std::string path;
    uint16_t error = 0;
  };
  Resolved Resolve(const uint8_t* asciiz) const;
  OpenFile* FileOf(uint16_t handle);

  Machine& machine_;
  std::map<std::pair<dev_t, ino_t>, mode_t> taken_write_bits_;  // what setting read-only took, by file
  std::unique_ptr<Files> files_;
  uint32_t start_ticks_ = 0;        // the BIOS tick count at power-on
  int64_t days_ = 0;                // midnights passed since power-on
  std::optional<uint8_t> pending_scan_;  // the scan code of an extended key, due at the next read
};

}  // namespace pc
