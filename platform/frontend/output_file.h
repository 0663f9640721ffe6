// A file that a run writes: complete under its name, or not there at all.
//
// An OutputFile is written under a temporary name beside its final one (".<name>.<random>.part", a new
// file made with O_EXCL) and takes its final name in one rename when Commit finds everything written.
// Until then an existing file of that name is left as it was: a run refused at the start, a run that
// fails, or a disk that fills up never leaves a truncated or misleading file. A failure removes the
// temporary file and is reported once, as an OutputError naming the file and the system's reason; the
// calls after it do nothing. A path that names a device or a pipe (/dev/null, /dev/stdout, a FIFO) is
// written directly, as a stream; a symbolic link to a file keeps its place, the file it names is replaced.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/frontend/output.h"

namespace pc {

class OutputFile {
 public:
  // Creates the temporary file beside path. Throws OutputError "cannot write <path>: <reason>". Messages
  // name the file shown (the file the user asked for, when this one is a step towards it), else path.
  explicit OutputFile(const std::filesystem::path& path, const std::filesystem::path& shown = {});
  // Without Commit, the temporary file is removed and the final name keeps what it had.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends bytes (buffered). Throws OutputError "writing <path>: <reason>" on the first failure.
  void Write(const void* data, size_t size);
  // Writes bytes at an offset from the start (a header completed at the end); nothing on a stream.
  void WriteAt(long offset, const void* data, size_t size);
  // Flushes, closes and renames the file to its final name. Throws OutputError on failure.
  void Commit();
  // Closes and removes the temporary file; nothing is reported.
  void Abandon();

  bool open() const { return file_ != nullptr; }
  bool failed() const { return failed_; }
  bool stream() const { return stream_; }  // a device or a pipe, written in place
  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& temporary() const { return temporary_; }

 private:
  [[noreturn]] void Fail(const std::string& what, int error);

  std::filesystem::path path_;
  std::filesystem::path shown_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool stream_ = false;
};

// A fresh hidden name beside path for a file another program writes (".<name>.<random>.<tag>").
std::filesystem::path TemporaryNameBeside(const std::filesystem::path& path, const std::string& tag);

// Writes bytes to path through an OutputFile: complete, or not at all. Throws OutputError.
void WriteWholeFile(const std::filesystem::path& path, const void* data, size_t size);

// Whether two paths name one file: the same file on disk when both exist, else the same path once
// made absolute and normal.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace pc
