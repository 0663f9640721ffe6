/*
 * Writes each file under a hidden temporary name and moves it into place only on Commit. The
 * handle file_ is also the state: it is set once the constructor succeeds and becomes null on
 * Commit, Abandon or a failure, after which the writing calls return at once. Devices and pipes
 * set stream_ instead of making a temporary file, so the unlink and rename steps are skipped for
 * them.
 */
#include "platform/frontend/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/host_random.h"

namespace pc {
namespace fs = std::filesystem;

fs::path TemporaryNameBeside(const fs::path& path, const std::string& tag) {
  // A bare name has an empty parent, so the current directory stands in. Staying in the
  // destination's directory matters because rename cannot cross file systems. For "a/out.wav" and
  // the tag "part" the result is "a/.out.wav.<random>.part".
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string name = ".";
  name.append(path.filename().string()).append(".").append(RandomHex()).append(".").append(tag);
  return dir / name;
}

OutputFile::OutputFile(const fs::path& path, const fs::path& shown) : path_(path), shown_(shown.empty() ? path : shown) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);  // through links
  if (fs::is_directory(status)) throw OutputError("cannot write " + shown_.string() + ": " + std::strerror(EISDIR));
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    // A device or a pipe (/dev/null, /dev/stdout, a FIFO): written as it is, nothing to replace.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw OutputError("cannot write " + shown_.string() + ": " + std::strerror(errno));
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
      // Saved first, since close may overwrite errno before the message is built.
      const int error = errno;
      ::close(fd);
      throw OutputError("cannot write " + shown_.string() + ": " + std::strerror(error));
    }
    stream_ = true;
    return;
  }
  // A link to a file: the file it names is replaced, and the link stays.
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    // Renaming onto the link would replace the link itself, so path_ becomes its target, and the
    // temporary file is then made in the target's directory.
    const fs::path target = fs::weakly_canonical(path, ec);
    if (!ec) path_ = target;
  }
  int fd = -1;
  // O_EXCL refuses a name already taken, so a new random one is tried, up to eight times. Another
  // error ends the loop with errno kept for the message.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary_ = TemporaryNameBeside(path_, "part");
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw OutputError("cannot write " + shown_.string() + ": " + std::strerror(errno));
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary_.c_str());
    throw OutputError("cannot write " + shown_.string() + ": " + std::strerror(error));
  }
}

OutputFile::~OutputFile() { Abandon(); }

void OutputFile::Abandon() {
  // After a Commit file_ is null, so the destructor does not touch the finished file.
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  if (!stream_) ::unlink(temporary_.c_str());
}

// The error arrives as an argument, read before Abandon's fclose and unlink can change errno.
void OutputFile::Fail(const std::string& what, int error) {
  failed_ = true;
  Abandon();
  throw OutputError(what + " " + shown_.string() + ": " + std::strerror(error));
}

void OutputFile::Write(const void* data, size_t size) {
  if (!file_ || size == 0) return;
  // Cleared so that a stale error is not reported; a short write that sets none becomes EIO.
  errno = 0;
  if (std::fwrite(data, 1, size, file_) != size) Fail("writing", errno ? errno : EIO);
}

void OutputFile::WriteAt(long offset, const void* data, size_t size) {
  if (!file_ || stream_) return;  // a stream keeps what it was given
  errno = 0;
  // The position is restored afterwards so that Write goes on appending: with 1000 bytes written,
  // a patch at offset 40 ends back at 1000.
  const long end = std::ftell(file_);
  if (end < 0 || std::fseek(file_, offset, SEEK_SET) != 0 || std::fwrite(data, 1, size, file_) != size ||
      std::fseek(file_, end, SEEK_SET) != 0) {
    Fail("writing", errno ? errno : EIO);
  }
}

void OutputFile::Commit() {
  if (!file_) return;
  errno = 0;
  std::FILE* f = file_;
  const bool written = std::fflush(f) == 0 && std::ferror(f) == 0;
  const int flush_error = errno;
  // Cleared before fclose, which ends the handle even when it fails, so the destructor cannot
  // close it twice.
  file_ = nullptr;
  const bool closed = std::fclose(f) == 0;
  const int error = written ? errno : flush_error;
  if (!written || !closed) {
    failed_ = true;
    if (!stream_) ::unlink(temporary_.c_str());
    throw OutputError("writing " + shown_.string() + ": " + std::strerror(error ? error : EIO));
  }
  if (stream_) return;
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    const int rename_error = errno;
    failed_ = true;
    ::unlink(temporary_.c_str());
    throw OutputError("writing " + shown_.string() + ": " + std::strerror(rename_error));
  }
}

void WriteWholeFile(const fs::path& path, const void* data, size_t size) {
  OutputFile f(path);
  f.Write(data, size);
  f.Commit();
}

bool SameFile(const fs::path& a, const fs::path& b) {
  // Devices and pipes take what any number of writers give them (/dev/null for two outputs is fine).
  std::error_code ec;
  const fs::file_status sa = fs::status(a, ec), sb = fs::status(b, ec);
  if ((fs::exists(sa) && !fs::is_regular_file(sa) && !fs::is_directory(sa)) ||
      (fs::exists(sb) && !fs::is_regular_file(sb) && !fs::is_directory(sb))) {
    return false;
  }
  std::error_code ea, eb;
  if (fs::exists(a, ea) && fs::exists(b, eb)) {
    std::error_code ec;
    // Finds hard links too, whose paths differ even when resolved.
    if (fs::equivalent(a, b, ec)) return true;
  }
  std::error_code ca, cb;
  // Also works for files not yet created, as only the existing leading part is resolved on disk.
  const fs::path na = fs::weakly_canonical(fs::absolute(a), ca);
  const fs::path nb = fs::weakly_canonical(fs::absolute(b), cb);
  return !ca && !cb ? na == nb : fs::absolute(a).lexically_normal() == fs::absolute(b).lexically_normal();
}

}  // namespace pc
