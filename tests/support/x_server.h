// An X server of a test's own: Xvfb on the first free display, which it chooses itself (-displayfd), so
// tests that run at the same time, in this process or in others, never share or fight over a display.
// The server is ready when the constructor returns and is stopped by the destructor.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shell.h"

namespace testsupport {

class XServer {
 public:
  // Starts Xvfb with one screen of width x height at 24 bits. On failure ok() is false and error() says why.
  XServer(int width, int height) : width_(width), height_(height) {
    log_ = std::filesystem::temp_directory_path() / ("xvfb-" + std::to_string(::getpid()) + "-" +
                                                     std::to_string(reinterpret_cast<uintptr_t>(this)) + ".log");
    int fds[2];
    if (::pipe(fds) != 0) {
      error_ = "pipe failed";
      return;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      // Xvfb reports each display it finds taken on its way to a free one: that goes to the log.
      if (!std::freopen(log_.c_str(), "w", stderr)) ::_exit(126);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
      ::close(fds[0]);
      error_ = "fork failed";
      return;
    }
    // The number arrives once the server accepts connections.
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    pid_ = pid;
    if (number.empty()) {
      Stop();
      std::ifstream in(log_);
      std::ostringstream text;
      text << in.rdbuf();
      error_ = "Xvfb did not start (the package xvfb, installed by scripts/install-deps.sh): " + text.str();
      return;
    }
    display_ = ":" + number;
  }

  ~XServer() {
    Stop();
    std::error_code ec;
    std::filesystem::remove(log_, ec);
  }

  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& error() const { return error_; }
  // The display's name, as DISPLAY takes it (":3").
  const std::string& display() const { return display_; }

  // The screen as 0xRRGGBB pixels, row by row, through xwd and ImageMagick; empty when they fail.
  std::vector<uint32_t> Screen() const {
    const std::string data =
        ShellOutput("xwd -root -silent -display " + display_ + " | convert xwd:- -depth 8 rgb:-");
    std::vector<uint32_t> rgb;
    const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    if (data.size() != pixels * 3) return rgb;
    const auto* px = reinterpret_cast<const uint8_t*>(data.data());
    rgb.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) rgb[i] = px[3 * i] << 16 | px[3 * i + 1] << 8 | px[3 * i + 2];
    return rgb;
  }

 private:
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  int width_, height_;
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
  std::filesystem::path log_;
};

}  // namespace testsupport
