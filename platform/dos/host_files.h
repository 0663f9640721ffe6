// The host side of DOS's files: the DOS current directory on the host, from which every file DOS
// reaches is opened, so that nothing leads out of it.
//
// Models no device: it is the host's file system as a DOS disk sees it. The directory is made canonical
// and opened once; every file and directory below it is opened from that descriptor with openat2 and
// RESOLVE_BENEATH, so that the kernel refuses whatever would leave it, a symbolic link however it changes
// meanwhile (links that stay inside are followed). Where the kernel has no openat2, no link is followed
// at all.
//
// A file the host will not open for writing because it is a running program (the viewer tracks its own
// executable) is opened as a copy beside it, a new file of a fresh hidden name (made with O_EXCL, so that
// nothing planted there is written through); closing it, or the end of the machine, renames the complete
// copy over the original, which the running process does not notice.
//
// Replays (MachineConfig::replay): a machine that runs the program again from power-on, for a start at a
// later moment or a seek, must find the files as the run's first machine found them, and must not write
// them again. The first machine keeps the contents of each file before it first opens it for writing
// (MachineConfig::power_on_files); a replaying machine opens such a file, and every file it opens for
// writing, as a private copy in memory, which its later opens of the same name see and which goes away
// with the machine.
//
// The volume serial number is the first four bytes of the xxHash32 of the host filesystem's UUID (the
// name under /dev/disk/by-uuid of the block device holding the directory) or, where that cannot be
// found, of its st_dev and statfs f_fsid: the same on every run on one volume, different between volumes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace pc {

// A host file DOS has open: its descriptor, and what closing it has to do.
struct HostFile {
  int fd = -1;
  bool writing = false;   // opened for writing (or reading and writing)
  // A file the host keeps from writing (a running executable, see OpenBusy): its directory, its name
  // there, and the stand-in copy that the first write makes and the close renames over it.
  int stand_in_dir = -1;  // else -1
  std::string replaces;
  std::string stand_in;   // empty until the first write
  std::string replayed;   // a replay's private copy: the path it stands for
  std::string copy_name;  // the copy's temporary name, where it is kept until the close (else empty)
};

class HostDirectory {
 public:
  // dir: the DOS current directory on the host. power_on: where the run keeps the files as they were
  // before its first machine wrote them (may be null); replay: this machine replays the run.
  HostDirectory(const std::filesystem::path& dir, PowerOnFiles* power_on, bool replay);
  ~HostDirectory();
  HostDirectory(const HostDirectory&) = delete;
  HostDirectory& operator=(const HostDirectory&) = delete;

  // Opens a path relative to the directory that the kernel resolves without ever leaving it. Returns
  // the descriptor, or -1 with errno set (EXDEV or ELOOP for a path that would leave the directory).
  int OpenBeneath(const std::string& relative, int flags) const;
  // Opens the file at relative (read-only, or for writing when f.writing is set) into f: from the disk,
  // as a stand-in of a running program, or as a replay's copy. Returns the descriptor (also f.fd's to
  // be), or -1 with errno set.
  int Open(const std::string& relative, int flags, HostFile& f);
  // Before f's first write: makes the stand-in of a busy file. False with errno set when it cannot be made.
  bool BeforeWrite(HostFile& f);
  // Closes f: a stand-in takes its original's name, a replay keeps what it wrote.
  void Close(HostFile& f);

  uint32_t VolumeSerial() const { return serial_; }

 private:
  int OpenBusy(const std::string& relative, HostFile& f);
  void KeepPowerOnContents(const std::string& relative);
  int OpenReplayCopy(const std::string& relative, HostFile& f);
  static uint32_t ComputeSerial(const std::filesystem::path& dir);

  PowerOnFiles* power_on_;
  bool replay_;
  std::filesystem::path root_;     // the directory, made canonical
  int root_fd_ = -1;               // a descriptor of it, from which every file is opened
  bool have_openat2_ = false;      // whether the kernel resolves paths beneath a directory (openat2)
  uint32_t serial_ = 0;
  std::map<std::string, std::vector<uint8_t>> replay_files_;  // a replay's private copies, by path
};

// The directory part of a path relative to the current directory ("." for a name without one).
std::string DirectoryOf(const std::string& relative);

}  // namespace pc
