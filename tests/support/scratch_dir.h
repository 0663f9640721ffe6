// A directory of this test process's own under the temporary directory, so that tests running at the
// same time (in other processes, from other checkouts on the machine) never write the same file. Made on
// first use, removed with everything in it when the process ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace testsupport {

inline const std::filesystem::path& ScratchDir() {
  static const struct Dir {
    std::filesystem::path path;
    Dir() : path(std::filesystem::temp_directory_path() / ("pxo-test-" + std::to_string(::getpid()))) {
      std::filesystem::create_directories(path);
    }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } dir;
  return dir.path;
}

}  // namespace testsupport
