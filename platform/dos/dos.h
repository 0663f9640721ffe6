// DOS services (interrupt 21h) over the host's current directory.
//
// Models the DOS 5 functions the programs call: console output (02h, 09h) through the BIOS's text console
// in attribute 07h, console input (01h, 06h, 07h, 08h, 0Bh) through int 16h, type-ahead flush (0Ch),
// default drive (19h), interrupt vectors (25h, 35h), time of day (2Ch), version (30h), files by handle
// (3Dh open, 3Eh close, 3Fh read, 40h write, 42h seek, 43h attributes), end of process (4Ch) and the
// volume serial number (69h).
//
// Files: the DOS current directory C:\ is the host directory MachineConfig::current_directory. Names are
// 8.3 names, matched without regard to case against the host's entries that are themselves valid 8.3
// names. A path may name subdirectories below it, but never leaves it: "..", absolute paths, other drives,
// paths longer than 128 characters and anything that leads outside the directory (a symbolic link,
// however it changes meanwhile) fail with error 3, and a link to a directory outside gives error 3 for
// every name in it. The kernel enforces it: every file and directory is opened from a descriptor of the
// directory with openat2 and RESOLVE_BENEATH (links that stay inside are followed); where the kernel has
// no openat2, no link is followed at all. Only plain files open (a pipe or a device under a file's name
// gives error 5 at once). The read-only attribute is the host file's lack of owner write permission;
// setting it takes the file's write permissions and clearing it gives back exactly those; directories
// keep their host permissions. Attributes are set only where the process may write the file's directory
// (they live in its directory entry), so a read-only directory refuses them with error 5 as a
// write-protected disk does. Handles 0..4 are the standard devices (writes to 1 and 2 go to the
// console); files get handles 5..19.
//
// The volume serial number is the first four bytes of the xxHash32 of the host filesystem's UUID (the
// name under /dev/disk/by-uuid of the block device holding the directory) or, where that cannot be
// found, of its st_dev and statfs f_fsid: the same on every run on one volume, different between volumes.
//
// A file the host will not open for writing because it is a running program (the viewer tracks its own
// executable) is opened as a copy beside it, a new file of a fresh hidden name (made with O_EXCL, so that
// nothing planted there is written through); closing the handle, or the end of the machine, renames the
// complete copy over the original, which the running process does not notice.
//
// Replays (MachineConfig::replay): a machine that runs the program again from power-on, for a start at a
// later moment or a seek, must find the files as the run's first machine found them, and must not write
// them again. The first machine keeps the contents of each file before it first opens it for writing
// (MachineConfig::power_on_files); a replaying machine opens such a file, and every file it opens for
// writing, as a private copy in memory, which its later opens of the same name see and which goes away
// with the machine. Attributes it sets still reach the disk.
//
// The time of day (2Ch) is the configured start time plus the BIOS ticks counted since power-on, in
// hundredths, so it reads exactly MachineConfig::time_of_day at time 0.
//
// Failures set carry with the DOS error number in AX: 1 invalid function, 2 file not found, 3 path not
// found, 4 too many open files, 5 access denied, 6 invalid handle, 12 invalid access code, 15 invalid
// drive, 100 read fault of the host. Leaves out: FCBs, file creation and deletion, directories, memory
// allocation, the PSP and program loading, buffered input (0Ah), dates.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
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

  // The run-time library's error report: "Runtime error <code> at <location>" on the console and on the
  // host's standard error, then the process ends with exit code <code>.
  [[noreturn]] void RuntimeError(int code, std::string_view location);

  // The volume serial number that function 69h reports for the current directory's volume.
  uint32_t VolumeSerial() const { return serial_; }

  // DOS error numbers.
  static constexpr uint16_t kInvalidFunction = 1, kFileNotFound = 2, kPathNotFound = 3,
                            kTooManyOpenFiles = 4, kAccessDenied = 5, kInvalidHandle = 6,
                            kInvalidAccessCode = 12, kInvalidDrive = 15, kReadFault = 100;

 private:
  struct OpenFile {
    int fd = -1;
    uint8_t access = 0;  // 0 read, 1 write, 2 read and write
    std::string name;
    // A file the host keeps from writing (a running executable, see OpenBusy): its directory, its name
    // there, and the stand-in copy that the first write makes and the close renames over it.
    int stand_in_dir = -1;  // else -1
    std::string replaces;
    std::string stand_in;   // empty until the first write
    std::string replayed;   // a replay's private copy: the path it stands for (see Replay files)
    std::string copy_name;  // the copy's temporary name, where it is kept until the close (else empty)
  };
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
  // gives. Only a name: what it leads to is opened by OpenBeneath.
  struct Resolved {
    std::string path;
    uint16_t error = 0;
  };
  Resolved Resolve(const uint8_t* asciiz) const;
  int OpenBeneath(const std::string& relative, int flags) const;
  int OpenBusy(const std::string& relative, OpenFile& f);
  // Makes the stand-in of a busy file before its first write; false with errno set when it cannot be made.
  bool MakeStandIn(OpenFile& f);
  OpenFile* FileOf(uint16_t handle);
  // Replays: keeps a file's contents before the run's first write to it; opens a replay's private copy.
  void KeepPowerOnContents(const std::string& relative);
  int OpenReplayCopy(const std::string& relative, OpenFile& f);
  static uint32_t ComputeSerial(const std::filesystem::path& dir);

  Machine& machine_;
  std::filesystem::path root_;     // the current directory, made canonical
  int root_fd_ = -1;               // a descriptor of it, from which every file is opened
  bool have_openat2_ = false;      // whether the kernel resolves paths beneath a directory (openat2)
  std::map<std::pair<dev_t, ino_t>, mode_t> taken_write_bits_;  // what setting read-only took, by file
  std::array<OpenFile, kHandles> files_{};
  uint32_t serial_ = 0;
  uint32_t start_ticks_ = 0;        // the BIOS tick count at power-on
  int64_t days_ = 0;                // midnights passed since power-on
  std::map<std::string, std::vector<uint8_t>> replay_files_;  // a replay's private copies, by path
  std::optional<uint8_t> pending_scan_;  // the scan code of an extended key, due at the next read
};

}  // namespace pc
