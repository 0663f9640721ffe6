#include "platform/dos/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <xxhash.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define PC_HAVE_OPENAT2 1  // the Linux kernel's openat2 (the web build's file system has none)
#endif

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host_random.h"

namespace fs = std::filesystem;

namespace pc {
namespace {

// The whole of a file from its start.
bool ReadAll(int fd, std::vector<uint8_t>& out) {
  out.clear();
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  uint8_t buffer[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.insert(out.end(), buffer, buffer + n);
  }
}

// A file in memory holding bytes, positioned at its start; -1 with errno set on failure. Where the
// file needs a name while it is open, the name is left in `kept_name`, to be removed after the close.
int MemoryFile(const std::vector<uint8_t>& bytes, std::string& kept_name) {
#ifdef __linux__
  const int fd = ::memfd_create("dos-replay", MFD_CLOEXEC);
#else
  char name[] = "/tmp/dos-replay-XXXXXX";
  const int fd = ::mkstemp(name);
#ifdef __EMSCRIPTEN__
  // Emscripten's in-memory files answer fstat through their name only: the name stays until the close.
  if (fd >= 0) kept_name = name;
#else
  if (fd >= 0) ::unlink(name);
#endif
#endif
  if (fd < 0) return -1;
  const auto fail = [&](int saved) {
    ::close(fd);
    if (!kept_name.empty()) ::unlink(kept_name.c_str());
    kept_name.clear();
    errno = saved;
    return -1;
  };
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return fail(w < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(w);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) return fail(errno);
  return fd;
}

}  // namespace

HostDirectory::HostDirectory(const fs::path& dir, PowerOnFiles* power_on, bool replay)
    : power_on_(power_on), replay_(replay) {
  std::error_code ec;
  root_ = fs::canonical(dir, ec);
  if (ec) root_ = fs::absolute(dir);
  root_fd_ = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // An old kernel has no openat2; a sandbox may refuse it: then OpenBeneath follows no link at all.
#ifdef PC_HAVE_OPENAT2
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH;
  const long probe = root_fd_ < 0 ? -1 : ::syscall(SYS_openat2, root_fd_, ".", &how, sizeof how);
  have_openat2_ = probe >= 0;
  if (probe >= 0) ::close(static_cast<int>(probe));
#else
  have_openat2_ = false;
#endif
  serial_ = ComputeSerial(root_);
}

HostDirectory::~HostDirectory() {
  if (root_fd_ >= 0) ::close(root_fd_);
}

std::string DirectoryOf(const std::string& relative) {
  const size_t slash = relative.rfind('/');
  return slash == std::string::npos ? "." : relative.substr(0, slash);
}

int HostDirectory::Open(const std::string& relative, int flags, HostFile& f) {
  if (replay_ && (f.writing || replay_files_.count(relative) || (power_on_ && power_on_->contents.count(relative)))) {
    return OpenReplayCopy(relative, f);
  }
  if (f.writing && !replay_) KeepPowerOnContents(relative);
  const int fd = OpenBeneath(relative, flags);
  if (fd < 0 && errno == ETXTBSY) return OpenBusy(relative, f);
  return fd;
}

void HostDirectory::Close(HostFile& f) {
  if (!f.replayed.empty() && f.writing) {
    // What the replay wrote stays its own, for its later opens of the name.
    std::vector<uint8_t> bytes;
    if (ReadAll(f.fd, bytes)) replay_files_[f.replayed] = std::move(bytes);
  }
  if (f.stand_in_dir >= 0) {
    // The stand-in is complete: it takes the original's name in one step, while its lock still shows it
    // in use.
    if (!f.stand_in.empty() &&
        ::renameat(f.stand_in_dir, f.stand_in.c_str(), f.stand_in_dir, f.replaces.c_str()) != 0) {
      ::unlinkat(f.stand_in_dir, f.stand_in.c_str(), 0);
    }
    ::close(f.stand_in_dir);
  }
  ::close(f.fd);
  if (!f.copy_name.empty()) ::unlink(f.copy_name.c_str());
  f = HostFile{};
}


// Opens a path relative to the current directory that the kernel resolves without ever leaving it:
// openat2 with RESOLVE_BENEATH (symbolic links are followed only while they stay inside, "/proc" magic
// links not at all). Where the kernel has no openat2, each component is opened with O_NOFOLLOW, so that
// no symbolic link is followed at all. Returns the descriptor, or -1 with errno set (EXDEV or ELOOP for
// a path that would leave the directory).
int HostDirectory::OpenBeneath(const std::string& relative, int flags) const {
  if (root_fd_ < 0) {
    errno = ENOENT;
    return -1;
  }
  flags |= O_CLOEXEC | ((flags & O_PATH) ? 0 : O_NOCTTY);  // openat2 takes no other flag with O_PATH
#ifdef PC_HAVE_OPENAT2
  if (have_openat2_) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, root_fd_, relative.c_str(), &how, sizeof how));
  }
#endif
  int at = ::dup(root_fd_);
  if (at < 0) return -1;
  std::string_view rest = relative;
  for (;;) {
    const size_t slash = rest.find('/');
    const std::string part(rest.substr(0, slash));
    const bool last = slash == std::string_view::npos;
    const int next = last ? ::openat(at, part.c_str(), flags | O_NOFOLLOW)
                          : ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int saved = errno;
    ::close(at);
    if (next < 0) {
      errno = saved == ENOTDIR && !last ? ELOOP : saved;  // a link in the middle of the path
      return -1;
    }
    if (last) return next;
    at = next;
    rest.remove_prefix(slash + 1);
  }
}

namespace {

// The name in a path relative to the current directory.
std::string NameOf(const std::string& relative) {
  const size_t slash = relative.rfind('/');
  return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// A name that is no valid 8.3 name (it starts with a dot), so that DOS never sees it, and that is new.
std::string StandInName(const std::string& original) { return "." + original + "." + RandomHex() + ".dos-copy"; }

bool CopyAll(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      if (w == 0) {
        errno = ENOSPC;
        return false;
      }
      done += w;
    }
    at += n;
  }
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether name in dir is still the file open at fd (not replaced, removed or a link planted since).
bool StillNamed(int dir, const std::string& name, int fd) {
  struct stat named {}, open {};
  return ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
         SameFile(named, open);
}

// Whether name is a stand-in of original: "." original "." 16 hex digits ".dos-copy".
bool IsStandInOf(std::string_view name, const std::string& original) {
  const std::string head = "." + original + ".";
  constexpr std::string_view kTail = ".dos-copy";
  if (name.size() != head.size() + 16 + kTail.size() || name.substr(0, head.size()) != head ||
      name.substr(name.size() - kTail.size()) != kTail) {
    return false;
  }
  for (char c : name.substr(head.size(), 16)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A process holds its stand-in locked from its making to the rename over the original. One that no
// process holds was left by a process that ended before its close (killed): it is removed.
void RemoveStaleStandIns(int dir, const std::string& original) {
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* d = ::fdopendir(listing);
  if (!d) {
    ::close(listing);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    if (IsStandInOf(e->d_name, original)) stale.emplace_back(e->d_name);
  }
  ::closedir(d);
  for (const std::string& name : stale) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(dir, name, fd)) ::unlinkat(dir, name.c_str(), 0);
    ::close(fd);
  }
}

}  // namespace

// A file the host keeps from writing (a running executable) is opened for reading, as any file below
// the current directory is (a link that stays inside leads to it). The first write makes its stand-in
// (BeforeWrite) beside the file itself, and the close renames that over it, so that a link stays a
// link. Returns the descriptor, or -1 with errno set.
int HostDirectory::OpenBusy(const std::string& relative, HostFile& f) {
  const int fd = OpenBeneath(relative, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  // Where the file itself is, below the current directory.
  std::string path(4096, '\0');
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(self.c_str(), path.data(), path.size());
  const std::string root = root_.string() + "/";
  const int dir = n > 0 && static_cast<size_t>(n) < path.size() && path.compare(0, root.size(), root) == 0
                      ? OpenBeneath(DirectoryOf(path.substr(root.size(), static_cast<size_t>(n) - root.size())),
                                    O_PATH | O_DIRECTORY)
                      : -1;
  const std::string name = n > 0 ? NameOf(path.substr(0, static_cast<size_t>(n))) : std::string();
  if (dir < 0 || !StillNamed(dir, name, fd)) {
    if (dir >= 0) ::close(dir);
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  RemoveStaleStandIns(dir, name);
  f.stand_in_dir = dir;
  f.replaces = name;
  return fd;
}

// The stand-in: a new file of a fresh name that no one can have planted (O_EXCL, no link followed), in
// the file's directory, locked while this process has it, with the file's contents and position, its
// owner and group where this process may give them (root, or a group of its own), and its permissions.
bool HostDirectory::BeforeWrite(HostFile& f) {
  if (f.stand_in_dir < 0 || !f.stand_in.empty()) return true;
  struct stat st {};
  const off_t position = ::lseek(f.fd, 0, SEEK_CUR);
  if (::fstat(f.fd, &st) != 0 || position < 0) return false;
  std::string name;
  int copy = -1;
  for (int attempt = 0; attempt < 8 && copy < 0; ++attempt) {
    name = StandInName(f.replaces);
    copy = ::openat(f.stand_in_dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (copy < 0 && errno != EEXIST) return false;
    if (copy < 0) continue;
    // Between the making and the lock, another run may have found it unheld and removed it.
    if (::flock(copy, LOCK_EX) != 0 || !StillNamed(f.stand_in_dir, name, copy)) {
      ::close(copy);
      copy = -1;
    }
  }
  if (copy < 0) {
    errno = EEXIST;
    return false;
  }
  if (::fchown(copy, st.st_uid, st.st_gid) != 0 && ::fchown(copy, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // Not this process's to give: the copy stays the process's own.
  }
  if (!CopyAll(f.fd, copy) || ::fchmod(copy, st.st_mode & 07777) != 0 || ::lseek(copy, position, SEEK_SET) != position) {
    const int saved = errno;
    ::unlinkat(f.stand_in_dir, name.c_str(), 0);
    ::close(copy);
    errno = saved;
    return false;
  }
  ::close(f.fd);
  f.fd = copy;
  f.stand_in = name;
  return true;
}

void HostDirectory::KeepPowerOnContents(const std::string& relative) {
  PowerOnFiles* kept = power_on_;
  if (!kept || kept->contents.count(relative)) return;
  const int fd = OpenBeneath(relative, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return;  // the open that follows reports what is wrong
  struct stat st {};
  std::vector<uint8_t> bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, bytes)) kept->contents[relative] = std::move(bytes);
  ::close(fd);
}

// The replay's copy of a file: what the replay last wrote to it, else what the run found at power-on,
// else the file on disk as it is now. The file on disk is opened first, read-only, so that a missing
// file, a path that leaves the directory or a file that is no plain file fail as they would.
int HostDirectory::OpenReplayCopy(const std::string& relative, HostFile& f) {
  const int disk = OpenBeneath(relative, O_RDONLY | O_NONBLOCK);
  if (disk < 0) return -1;
  struct stat st {};
  if (::fstat(disk, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(disk);
    errno = EACCES;
    return -1;
  }
  if (f.writing && !(st.st_mode & S_IWUSR)) {
    ::close(disk);
    errno = EACCES;
    return -1;
  }
  std::vector<uint8_t> bytes;
  bool ok = true;
  const PowerOnFiles* kept = power_on_;
  if (const auto mine = replay_files_.find(relative); mine != replay_files_.end()) {
    bytes = mine->second;
  } else if (kept && kept->contents.count(relative)) {
    bytes = kept->contents.at(relative);
  } else {
    ok = ReadAll(disk, bytes);
  }
  ::close(disk);
  if (!ok) {
    errno = EIO;
    return -1;
  }
  const int fd = MemoryFile(bytes, f.copy_name);
  if (fd < 0) return -1;
  f.replayed = relative;
  return fd;
}

// The volume's identity: its UUID when the block device holding the directory is listed under
// /dev/disk/by-uuid, else its device number and the filesystem id. Hashed to 32 bits.
uint32_t HostDirectory::ComputeSerial(const fs::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return 0x01010101;
  std::string identity;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/dev/disk/by-uuid", ec)) {
    struct stat dev {};
    if (::stat(e.path().c_str(), &dev) == 0 && S_ISBLK(dev.st_mode) && dev.st_rdev == st.st_dev) {
      identity = "uuid:" + e.path().filename().string();
      break;
    }
  }
  if (identity.empty()) {
    struct statfs sfs {};
    int fsid[2] = {0, 0};
    if (::statfs(dir.c_str(), &sfs) == 0) std::memcpy(fsid, &sfs.f_fsid, sizeof fsid);
    identity = "dev:" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) + ":" +
               std::to_string(fsid[0]) + ":" + std::to_string(fsid[1]);
  }
  return XXH32(identity.data(), identity.size(), 0);
}

}  // namespace pc
