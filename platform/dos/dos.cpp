#include "platform/dos/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#ifndef __EMSCRIPTEN__
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bios/bda.h"
#include "platform/bios/bios.h"
#include "platform/bios/console.h"
#include "platform/dos/host_files.h"
#include "platform/vga/cp437.h"

namespace fs = std::filesystem;

namespace pc {
namespace {

constexpr size_t kMaxPath = 128;
constexpr char kDefaultDrive = 'C';
constexpr int64_t kHundredthsPerDay = 24LL * 60 * 60 * 100;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool ValidNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7F) return false;
  return std::strchr("\"*+,/:;<=>?[\\]| .", c) == nullptr;
}

// The upper-case 8.3 form "NAME.EXT" of one path component, truncating a long name or extension as DOS
// does, or nothing when it is no valid DOS name. strict: refuse what would need truncating (host names).
std::optional<std::string> Name83(std::string_view s, bool strict) {
  const size_t dot = s.find('.');
  std::string_view name = s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
  if (name.empty() || (dot != std::string_view::npos && ext.find('.') != std::string_view::npos)) {
    return std::nullopt;
  }
  for (char c : name) if (!ValidNameChar(c)) return std::nullopt;
  for (char c : ext) if (!ValidNameChar(c)) return std::nullopt;
  if (strict && (name.size() > 8 || ext.size() > 3)) return std::nullopt;
  std::string out;
  for (char c : name.substr(0, 8)) out += Upper(c);
  if (!ext.empty()) {
    out += '.';
    for (char c : ext.substr(0, 3)) out += Upper(c);
  }
  return out;
}

uint16_t ErrnoToDos(int e, uint16_t otherwise) {
  switch (e) {
    case ENOENT: return Dos::kFileNotFound;
    case ENOTDIR: return Dos::kPathNotFound;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return Dos::kAccessDenied;
    case EMFILE: case ENFILE: return Dos::kTooManyOpenFiles;
    default: return otherwise;
  }
}

// What a program writes to standard error, also on the host's standard error, where a script sees it: the
// text in UTF-8, its line ends as the host's.
void CopyToHostErrors(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte == '\r') continue;
    if (byte == '\n' || (byte >= 0x20 && byte < 0x7F)) out += c;
    else vga::AppendUtf8(out, vga::Cp437ToUnicode(byte));
  }
  std::fwrite(out.data(), 1, out.size(), stderr);
}

void Fail(Regs& r, uint16_t error) {
  r.carry = true;
  r.ax = error;
}

}  // namespace

struct Dos::OpenFile : HostFile {
  uint8_t access = 0;  // 0 read, 1 write, 2 read and write
  std::string name;
};

struct Dos::Files {
  explicit Files(const MachineConfig& c) : host(c.current_directory, c.power_on_files.get(), c.replay) {}
  HostDirectory host;
  std::array<OpenFile, kHandles> open{};
};

Dos::Dos(Machine& machine) : machine_(machine), files_(std::make_unique<Files>(machine.config())) {
  const uint8_t* bda = machine_.Ram(bda::kSegment);
  std::memcpy(&start_ticks_, bda + bda::kTicks, 4);
  machine_.SetVector(0x21, machine_.InstallHandler([this](Regs& r) { Int21(r); }));
}

Dos::~Dos() {
  for (OpenFile& f : files_->open) {
    if (f.fd >= 0) Release(f);
  }
}

uint32_t Dos::VolumeSerial() const { return files_->host.VolumeSerial(); }

void Dos::Release(OpenFile& f) {
  files_->host.Close(f);
  f = OpenFile{};
}

// --- int 21h ---------------------------------------------------------------------------------------

void Dos::Int21(Regs& r) {
  r.carry = false;
  const uint8_t function = r.ax.hi();
  switch (function) {
    case 0x00:
      machine_.Exit(0);
    case 0x01: case 0x07: case 0x08:
      KeyInput(r, function);
      break;
    case 0x02:
      ConsoleOut(r.dx.lo());
      r.ax.set_lo(r.dx.lo());
      break;
    case 0x06:
      if (r.dx.lo() == 0xFF) {
        KeyInput(r, function);
      } else {
        ConsoleOut(r.dx.lo());
        r.ax.set_lo(r.dx.lo());
      }
      break;
    case 0x09: {
      if (!r.buffer) break;
      size_t n = 0;
      while (n < 0xFFFF && r.buffer[n] != '$') ++n;
      machine_.bios().console().Write(std::string_view(reinterpret_cast<const char*>(r.buffer), n));
      r.ax.set_lo('$');
      break;
    }
    case 0x0B: {
      Regs k;
      k.ax = 0x0100;
      machine_.Int(0x16, k);
      r.ax.set_lo(pending_scan_ || !k.zero ? 0xFF : 0x00);
      break;
    }
    case 0x0C: {
      // Empty the type-ahead ring, then run the input function of AL.
      pending_scan_.reset();
      for (;;) {
        Regs k;
        k.ax = 0x0100;
        machine_.Int(0x16, k);
        if (k.zero) break;
        k.ax = 0x0000;
        machine_.Int(0x16, k);
      }
      const uint8_t then = r.ax.lo();
      if (then == 0x01 || then == 0x07 || then == 0x08) {
        KeyInput(r, then);
      } else if (then == 0x06) {
        if (r.dx.lo() == 0xFF) KeyInput(r, then); else ConsoleOut(r.dx.lo());
      }
      break;
    }
    case 0x19:
      r.ax.set_lo(static_cast<uint8_t>(kDefaultDrive - 'A'));
      break;
    case 0x25:
      machine_.SetVector(r.ax.lo(), FarPtr{r.dx, r.ds});
      break;
    case 0x2C:
      TimeOfDay(r);
      break;
    case 0x30:
      r.ax = 0x0005;  // 5.0
      r.bx = 0;
      r.cx = 0;
      break;
    case 0x35: {
      const FarPtr v = machine_.GetVector(r.ax.lo());
      r.es = v.seg;
      r.bx = v.off;
      break;
    }
    case 0x3D: Open(r); break;
    case 0x3E: Close(r); break;
    case 0x3F: Read(r); break;
    case 0x40: Write(r); break;
    case 0x42: Seek(r); break;
    case 0x43: Attributes(r); break;
    case 0x4C:
      machine_.Exit(r.ax.lo());
    case 0x69: GetSerial(r); break;
    default:
      Fail(r, kInvalidFunction);
      break;
  }
}

void Dos::ConsoleOut(uint8_t c) {
  const char ch = static_cast<char>(c);
  machine_.bios().console().Write(std::string_view(&ch, 1));
}

// Functions 01h, 07h, 08h (wait for a key; 01h echoes it) and 06h with DL = FFh (a key if there is
// one: ZF clear, else ZF set and AL = 0). An extended key comes as 00h, then its scan code.
void Dos::KeyInput(Regs& r, uint8_t function) {
  if (pending_scan_) {
    r.ax.set_lo(*pending_scan_);
    pending_scan_.reset();
    r.zero = false;
    return;
  }
  Regs k;
  if (function == 0x06) {
    k.ax = 0x0100;
    machine_.Int(0x16, k);
    if (k.zero) {
      r.ax.set_lo(0);
      r.zero = true;
      return;
    }
  }
  k.ax = 0x0000;
  machine_.Int(0x16, k);
  uint8_t ascii = k.ax.lo();
  if (ascii == 0x00 || ascii == 0xE0) {
    ascii = 0;
    pending_scan_ = k.ax.hi();
  }
  r.ax.set_lo(ascii);
  r.zero = false;
  if (function == 0x01 && ascii) ConsoleOut(ascii);
}

void Dos::TimeOfDay(Regs& r) {
  uint8_t* bda = machine_.Ram(bda::kSegment);
  if (bda[bda::kMidnight]) {  // DOS takes the midnight flag as it reads the clock
    bda[bda::kMidnight] = 0;
    ++days_;
  }
  uint32_t ticks;
  std::memcpy(&ticks, bda + bda::kTicks, 4);
  const int64_t elapsed_ticks = static_cast<int64_t>(ticks) + days_ * bda::kTicksPerDay - start_ticks_;
  const pc::TimeOfDay& t = machine_.config().time_of_day;
  const int64_t start = ((t.hour * 60 + t.minute) * 60 + t.second) * 100LL + t.hundredths;
  int64_t now = (start + elapsed_ticks * 65536 * 100 / kPitHz) % kHundredthsPerDay;
  if (now < 0) now += kHundredthsPerDay;
  r.cx.set_hi(static_cast<uint8_t>(now / 360000));
  r.cx.set_lo(static_cast<uint8_t>(now / 6000 % 60));
  r.dx.set_hi(static_cast<uint8_t>(now / 100 % 60));
  r.dx.set_lo(static_cast<uint8_t>(now % 100));
}

// --- Files -----------------------------------------------------------------------------------------

Dos::Resolved Dos::Resolve(const uint8_t* asciiz) const {
  if (!asciiz) return {{}, kPathNotFound};
  std::string s;
  while (s.size() <= kMaxPath && asciiz[s.size()] != 0) s += static_cast<char>(asciiz[s.size()]);
  if (s.size() > kMaxPath) return {{}, kPathNotFound};  // too long for DOS: never cut to another name
  std::string_view rest = s;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (Upper(rest[0]) != kDefaultDrive) return {{}, kPathNotFound};
    rest.remove_prefix(2);
  }
  if (rest.empty()) return {{}, kFileNotFound};
  if (rest[0] == '\\' || rest[0] == '/') return {{}, kPathNotFound};  // only below the current directory

  std::vector<std::string_view> parts;
  while (true) {
    const size_t sep = rest.find_first_of("\\/");
    parts.push_back(rest.substr(0, sep));
    if (sep == std::string_view::npos) break;
    rest.remove_prefix(sep + 1);
  }

  // Each directory on the way is opened below the current directory and its entries are matched; a
  // directory that is not there, is no directory, or lies outside (a link) is one answer: error 3.
  std::string at;  // the host path so far, relative to the current directory
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string_view part = parts[i];
    if (part == ".") {
      if (last) return {{}, kFileNotFound};
      continue;
    }
    const std::optional<std::string> want = part == ".." ? std::nullopt : Name83(part, false);
    if (!want) return {{}, kPathNotFound};
    const int dir_fd = files_->host.OpenBeneath(at.empty() ? "." : at, O_RDONLY | O_DIRECTORY);
    if (dir_fd < 0) return {{}, kPathNotFound};
    DIR* dir = ::fdopendir(dir_fd);
    if (!dir) {
      ::close(dir_fd);
      return {{}, kPathNotFound};
    }
    // Host names that differ only in case are one DOS name: the first of them in byte order is taken.
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      const std::optional<std::string> have = Name83(name, true);
      if (have && *have == *want && (!found || name < *found)) found = name;
    }
    ::closedir(dir);
    if (!found) return {{}, last ? kFileNotFound : kPathNotFound};
    at = at.empty() ? *found : at + "/" + *found;
  }
  if (at.empty()) return {{}, kFileNotFound};
  return {at, 0};
}

Dos::OpenFile* Dos::FileOf(uint16_t handle) {
  if (handle < kFirstFileHandle || handle >= kHandles || files_->open[handle].fd < 0) return nullptr;
  return &files_->open[handle];
}

namespace {

// The DOS error of a failed host open below the current directory.
uint16_t OpenErrorToDos(int e) {
  switch (e) {
    case EXDEV: case ELOOP: return Dos::kPathNotFound;  // the path would leave the directory
    case ENXIO: return Dos::kAccessDenied;              // a pipe with no reader, a socket
    default: return ErrnoToDos(e, Dos::kAccessDenied);
  }
}

}  // namespace

void Dos::Open(Regs& r) {
  std::string name;
  for (size_t i = 0; r.buffer && i < kMaxPath && r.buffer[i]; ++i) name += static_cast<char>(r.buffer[i]);
  auto outcome = [&](uint16_t error) {
    if (error) Fail(r, error);
    if (machine_.Tracing()) {
      machine_.Trace("open " + name + ": " +
                     (error ? "error " + std::to_string(error) : "handle " + std::to_string(r.ax)));
    }
  };

  const uint8_t access = r.ax.lo() & 0x07;
  if (access > 2) return outcome(kInvalidAccessCode);
  const Resolved where = Resolve(r.buffer);
  if (where.error) return outcome(where.error);
  int handle = kFirstFileHandle;
  while (handle < kHandles && files_->open[handle].fd >= 0) ++handle;
  if (handle == kHandles) return outcome(kTooManyOpenFiles);

  // Opened without blocking (a pipe under a file's name would wait for a writer for ever), then taken
  // only when it is a plain file.
  OpenFile file;
  file.access = access;
  file.name = name;
  const int flags = (access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR) | O_NONBLOCK;
  file.writing = access != 0;
  const int fd = files_->host.Open(where.path, flags, file);
  if (fd < 0) return outcome(OpenErrorToDos(errno));
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const bool read_only = access != 0 && !(st.st_mode & S_IWUSR);  // refused even to a host user who could write
  if (!regular || read_only || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    file.fd = fd;
    Release(file);
    return outcome(kAccessDenied);
  }
  file.fd = fd;
  files_->open[handle] = std::move(file);
  r.ax = static_cast<uint16_t>(handle);
  outcome(0);
}

void Dos::Close(Regs& r) {
  OpenFile* f = FileOf(r.bx);
  if (!f) {
    if (r.bx < kFirstFileHandle) return;  // the standard devices stay open
    return Fail(r, kInvalidHandle);
  }
  Release(*f);
}

void Dos::Read(Regs& r) {
  OpenFile* f = FileOf(r.bx);
  if (!f) {
    if (r.bx < kFirstFileHandle) {  // no input from the standard devices
      r.ax = 0;
      return;
    }
    return Fail(r, kInvalidHandle);
  }
  if (f->access == 1) return Fail(r, kAccessDenied);
  if (r.cx != 0 && !r.buffer) return Fail(r, kAccessDenied);
  size_t done = 0;
  while (done < r.cx) {
    const ssize_t n = ::read(f->fd, r.buffer + done, r.cx - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(r, ErrnoToDos(errno, kReadFault));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  r.ax = static_cast<uint16_t>(done);
}

void Dos::Write(Regs& r) {
  if (r.bx == 1 || r.bx == 2) {  // standard output and standard error: the console
    if (r.buffer) {
      const std::string_view text(reinterpret_cast<const char*>(r.buffer), r.cx);
      machine_.bios().console().Write(text);
      if (r.bx == 2) CopyToHostErrors(text);
    }
    r.ax = r.cx;
    return;
  }
  OpenFile* f = FileOf(r.bx);
  if (!f) {
    if (r.bx < kFirstFileHandle) {
      r.ax = r.cx;
      return;
    }
    return Fail(r, kInvalidHandle);
  }
  if (f->access == 0) return Fail(r, kAccessDenied);
  if (!files_->host.BeforeWrite(*f)) {
    if (errno == ENOSPC || errno == EDQUOT) {  // a full disk: nothing written, as DOS reports it
      r.ax = 0;
      return;
    }
    return Fail(r, ErrnoToDos(errno, kAccessDenied));
  }
  if (r.cx == 0) {  // a write of nothing cuts the file at the position
    const off_t at = ::lseek(f->fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(f->fd, at) != 0) return Fail(r, ErrnoToDos(errno, kAccessDenied));
    r.ax = 0;
    return;
  }
  if (!r.buffer) return Fail(r, kAccessDenied);
  size_t done = 0;
  while (done < r.cx) {
    const ssize_t n = ::write(f->fd, r.buffer + done, r.cx - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOSPC) break;  // a full disk: a short count, as DOS reports it
    if (n < 0) {
      if (done == 0) return Fail(r, ErrnoToDos(errno, kAccessDenied));
      break;
    }
    done += static_cast<size_t>(n);
  }
  r.ax = static_cast<uint16_t>(done);
}

void Dos::Seek(Regs& r) {
  const uint8_t method = r.ax.lo();
  if (method > 2) return Fail(r, kInvalidFunction);
  OpenFile* f = FileOf(r.bx);
  if (!f) {
    if (r.bx < kFirstFileHandle) {
      r.ax = 0;
      r.dx = 0;
      return;
    }
    return Fail(r, kInvalidHandle);
  }
  const auto offset = static_cast<int32_t>((static_cast<uint32_t>(r.cx) << 16) | r.dx);
  const int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END;
  // Method 0 takes the offset as unsigned, the others as signed.
  const off_t pos = method == 0 ? ::lseek(f->fd, static_cast<off_t>(static_cast<uint32_t>(offset)), whence)
                                : ::lseek(f->fd, offset, whence);
  if (pos < 0) return Fail(r, kInvalidFunction);
  r.ax = static_cast<uint16_t>(pos & 0xFFFF);
  r.dx = static_cast<uint16_t>((pos >> 16) & 0xFFFF);
}

// Read-only is the lack of the owner's write permission. Setting it takes every write permission of
// the file, and clearing it gives back exactly what it took: noted for this run, and in the file's
// extended attribute user.dos.write-bits for later runs where the file system keeps user attributes
// (else a later run gives back the owner's alone). Only plain files change: a directory keeps its host
// permissions.
void Dos::Attributes(Regs& r) {
  const uint8_t sub = r.ax.lo();
  if (sub > 1) return Fail(r, kInvalidFunction);
  const Resolved where = Resolve(r.buffer);
  if (where.error) return Fail(r, where.error);
  const int fd = files_->host.OpenBeneath(where.path, O_PATH);
  if (fd < 0) return Fail(r, OpenErrorToDos(errno));
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0;
  const auto done = [&](uint16_t error) {
    ::close(fd);
    if (error) Fail(r, error);
  };
  if (!ok) return done(ErrnoToDos(errno, kFileNotFound));
  if (sub == 0) {
    uint16_t attributes = S_ISDIR(st.st_mode) ? 0x10 : 0x20;  // directory, or a file with its archive bit
    if (!(st.st_mode & S_IWUSR)) attributes |= 0x01;           // read-only
    r.cx = attributes;
    r.ax = attributes;
    return done(0);
  }
  if (r.cx & 0x18) return done(kAccessDenied);  // the volume and directory bits cannot be set
  const bool read_only = (r.cx & 0x01) != 0;
  if (!S_ISREG(st.st_mode)) return done(S_ISDIR(st.st_mode) && !read_only ? 0 : kAccessDenied);
  const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
  const mode_t mode = st.st_mode & 07777;
  constexpr mode_t kWrite = S_IWUSR | S_IWGRP | S_IWOTH;
  mode_t wanted = mode;
  const auto taken = taken_write_bits_.find(id);
#ifndef __EMSCRIPTEN__
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  constexpr char kWriteBits[] = "user.dos.write-bits";
  // The bits an earlier run took, as three octal digits.
  const auto noted = [&]() -> std::optional<mode_t> {
    char text[4] = {};
    if (::getxattr(self.c_str(), kWriteBits, text, 3) != 3) return std::nullopt;
    const mode_t bits = static_cast<mode_t>(std::strtoul(text, nullptr, 8));
    return bits & S_IWUSR ? std::optional<mode_t>(bits & kWrite) : std::nullopt;
  };
#else
  const auto noted = []() -> std::optional<mode_t> { return std::nullopt; };
#endif
  if (read_only && (mode & S_IWUSR)) {
    wanted = mode & ~kWrite;
  } else if (!read_only && !(mode & S_IWUSR)) {
    wanted = mode | (taken != taken_write_bits_.end() ? taken->second : noted().value_or(S_IWUSR));
  }
  // The attributes live in the file's directory entry: a directory this process may not write is, for
  // them, a write-protected disk (a running program's file could not get its stand-in copy there either).
  {
    const int dir = files_->host.OpenBeneath(DirectoryOf(where.path), O_PATH | O_DIRECTORY);
    if (dir < 0) return done(OpenErrorToDos(errno));
#ifdef __EMSCRIPTEN__
    // The web build's file system has no /proc; its descriptors name their files themselves.
    const bool writable = ::faccessat(dir, ".", W_OK, 0) == 0;
#else
    const std::string dir_self = "/proc/self/fd/" + std::to_string(dir);
    const bool writable = ::faccessat(AT_FDCWD, dir_self.c_str(), W_OK, AT_EACCESS) == 0;
#endif
    const int error = errno;
    ::close(dir);
    if (!writable) return done(ErrnoToDos(error, kAccessDenied));
  }
  // The descriptor names the file found below the directory; chmod reaches it through its /proc entry.
  // It is made also when nothing changes: a file on a read-only disk refuses it, as DOS would.
#ifdef __EMSCRIPTEN__
  if (::fchmod(fd, wanted) != 0) return done(ErrnoToDos(errno, kAccessDenied));
#else
  if (::chmod(self.c_str(), wanted) != 0) return done(ErrnoToDos(errno, kAccessDenied));
  if (read_only && (mode & S_IWUSR)) {
    char text[8];
    std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mode & kWrite));
    ::setxattr(self.c_str(), kWriteBits, text, 3, 0);  // where attributes are kept
  } else if (!read_only && !(mode & S_IWUSR)) {
    ::removexattr(self.c_str(), kWriteBits);
  }
#endif
  if (read_only && (mode & S_IWUSR)) taken_write_bits_[id] = mode & kWrite;
  else if (!read_only && taken != taken_write_bits_.end()) taken_write_bits_.erase(taken);
  done(0);
}

void Dos::GetSerial(Regs& r) {
  if (r.ax.lo() != 0x00) return Fail(r, kInvalidFunction);
  const uint8_t drive = r.bx.lo();
  if (drive != 0 && drive != kDefaultDrive - 'A' + 1) return Fail(r, kInvalidDrive);
  if (!r.buffer) return Fail(r, kInvalidFunction);
  uint8_t* p = r.buffer;
  p[0] = 0;
  p[1] = 0;
  for (int i = 0; i < 4; ++i) p[2 + i] = static_cast<uint8_t>(files_->host.VolumeSerial() >> (8 * i));
  std::memcpy(p + 6, "NO NAME    ", 11);
  std::memcpy(p + 17, "FAT16   ", 8);
}

}  // namespace pc
