// Shell commands of the tests (the tools we did not write: ffprobe, ImageMagick, openmpt123, xdotool...):
// a command line made of fixed words and our own temporary paths, its standard output read to the end.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testsupport {

struct ShellResult {
  std::string out;
  int code = -1;  // the exit code; -1 when the command could not be started or did not exit
};

inline ShellResult Shell(const std::string& command) {
  ShellResult r;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Only the standard output.
inline std::string ShellOutput(const std::string& command) { return Shell(command).out; }

}  // namespace testsupport
