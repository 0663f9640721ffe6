// Running one of our programs as a host process, for the end-to-end tests: a fresh directory for each test,
// the program started there with chosen arguments and environment, its exit code and what it wrote.
#pragma once

#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace testsupport {

struct Result {
  int code = -1;
  std::string out, err;
};

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// A command line that the frontend refuses before the program starts: its arguments and a part of the
// message it gives.
struct Refusal {
  std::vector<std::string> args;
  std::string message;
};

// Each refusal run through run (its arguments to a Result): the exit code is 2 and standard error holds
// the message; then nothing_ran(result) checks that the program did not start.
template <typename Run, typename Check>
void ExpectRefusals(const std::vector<Refusal>& cases, Run run, Check nothing_ran) {
  for (const Refusal& c : cases) {
    std::string command_line;
    for (const std::string& a : c.args) command_line += (command_line.empty() ? "" : " ") + a;
    SCOPED_TRACE(command_line);
    const Result r = run(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.err, ::testing::HasSubstr(c.message));
    nothing_ran(r);
  }
}

// A test with a directory of its own under the temporary directory (kept when the test fails).
class ProcessTest : public ::testing::Test {
 protected:
  explicit ProcessTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (prefix_ + "-" + std::to_string(::getpid()) + "-" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }

  // Runs program in the test's directory (or in cwd, when given) with args; ULTRASND and BLASTER are unset,
  // and so are DISPLAY and WAYLAND_DISPLAY (a program a test runs never reaches the desktop's display), then
  // env ("NAME=value" entries) is set. as_user, when not 0: the user (and group) the run is made as.
  // Standard output and error are collected in files of the test's directory.
  Result RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}, const std::filesystem::path& cwd = {},
                    uid_t as_user = 0) {
    const std::filesystem::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    const std::filesystem::path where = cwd.empty() ? dir_ : cwd;
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(where.c_str()) != 0) _exit(126);
      if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(126);
      if (as_user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(as_user) != 0 || ::setuid(as_user) != 0)) {
        _exit(126);
      }
      ::unsetenv("ULTRASND");
      ::unsetenv("BLASTER");
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
  }

  std::filesystem::path dir_;

 private:
  std::string prefix_;
};

}  // namespace testsupport
