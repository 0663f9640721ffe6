#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "runtime/delay.h"
#include "runtime/file.h"
#include "runtime/halt.h"
#include "runtime/random.h"
#include "tests/support/exit_code.h"

namespace runtime {
namespace {

// The seed is the time of day as DOS gives it, so a machine switched on at 13:45:30.50 always deals the
// same numbers; each is n times the high word of the generator's step, over 65536.
TEST(RandomTest, SeededFromTheTimeOfDayAndScaledToTheRange) {
  pc::MachineConfig c;
  c.time_of_day = {13, 45, 30, 50};
  pc::Machine m(c);
  RandomGenerator g;
  g.Randomize(m);
  EXPECT_EQ(g.RandSeed, (30u << 24 | 50u << 16) | (13u << 8 | 45u));
  uint32_t seed = g.RandSeed;
  for (const uint16_t n : {uint16_t{20}, uint16_t{190}, uint16_t{1}, uint16_t{0}, uint16_t{65535}}) {
    seed = seed * 134775813u + 1u;
    EXPECT_EQ(g.Random(n), static_cast<uint16_t>((seed >> 16) * n >> 16)) << n;
    EXPECT_EQ(g.RandSeed, seed);
  }
  // Every value lies in range and both ends are reached.
  std::vector<int> seen(7);
  for (int i = 0; i < 1000; ++i) {
    const uint16_t v = g.Random(7);
    ASSERT_LT(v, 7);
    ++seen[v];
  }
  for (int k = 0; k < 7; ++k) EXPECT_GT(seen[static_cast<size_t>(k)], 100) << k;
}

TEST(DelayTest, WaitsExactlyTheMilliseconds) {
  pc::Machine m{pc::MachineConfig{}};
  for (const uint16_t ms : {uint16_t{0}, uint16_t{1}, uint16_t{50}, uint16_t{1000}}) {
    const pc::Picos before = m.Now();
    Delay(m, ms);
    EXPECT_EQ(m.Now() - before, pc::FromMillis(ms)) << ms;
  }
}

TEST(HaltTest, EndsTheProcessThroughDosWithTheCode) {
  pc::Machine m{pc::MachineConfig{}};
  std::vector<std::string> trace;
  m.SetTraceSink([&](std::string_view l) { trace.emplace_back(l); });
  try {
    Halt(m, 7);
    FAIL() << "Halt returned";
  } catch (const pc::ProcessExit& e) {
    EXPECT_EQ(e.code, 7);
  }
  ASSERT_FALSE(trace.empty());
  EXPECT_NE(trace.back().find("end of process 7"), std::string::npos) << trace.back();
}

// The report: its line through DOS onto the console (and the host's standard error), then the end of the
// process with the error number.
TEST(RunErrorTest, ReportsThroughDosAndEndsWithTheCode) {
  pc::Machine m{pc::MachineConfig{}};
  std::string host;
  m.SetHostOutput([&](std::string_view s) { host += s; });
  testing::internal::CaptureStderr();
  try {
    RunError(m, 2, "0000:01A3");
    FAIL();
  } catch (const pc::ProcessExit& e) {
    EXPECT_EQ(e.code, 2);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Runtime error 2 at 0000:01A3\n");
  EXPECT_EQ(host, "Runtime error 2 at 0000:01A3\n");
}

// Every failing operation ends the program with the run-time error report, its DOS error number and the
// location given at open.
TEST(FileTest, FailuresEndWithTheRunTimeErrorReport) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("runtime_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "SHORT.DAT", std::ios::binary) << "abc";
  pc::MachineConfig c;
  c.current_directory = dir;
  pc::Machine m(c);
  std::string host;
  m.SetHostOutput([&](std::string_view s) { host += s; });
  const auto exit_code = [&](auto&& action) {
    host.clear();
    return testsupport::ExitCodeOf(action);
  };
  EXPECT_EQ(exit_code([&] { File f(m, "MISSING.DAT", "Load(missing)"); }), 2);
  EXPECT_EQ(host, "Runtime error 2 at Load(missing)\n");
  {
    File f(m, "short.dat", "Load(short)");
    EXPECT_EQ(f.Size(), 3u);
    uint8_t buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "abc");
    f.Seek(1);
    EXPECT_EQ(exit_code([&] { f.ReadExact(buf, 3); }), 100);
    EXPECT_EQ(host, "Runtime error 100 at Load(short)\n");
    f.Close();
    EXPECT_EQ(exit_code([&] { f.Close(); }), 6);  // the handle is gone
  }
  std::filesystem::remove_all(dir);
}

// The unchecked flavour hands every failure back with its DOS error number and the program goes on;
// a seek gives the new position, a name ends at its NUL byte.
TEST(DosFileTest, FailuresComeBackToTheCaller) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("dosfile_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "DATA.BIN", std::ios::binary) << "0123456789";
  pc::MachineConfig c;
  c.current_directory = dir;
  pc::Machine m(c);

  DosFile missing(m);
  const DosResult none = missing.Open("MISSING.DAT", kOpenRead);
  EXPECT_TRUE(none.failed);
  EXPECT_EQ(none.error(), 2);  // file not found

  const char name_with_tail[16] = "data.bin\0junk";
  DosFile f(m);
  ASSERT_FALSE(f.Open(std::string_view(name_with_tail, sizeof name_with_tail), kOpenRead).failed);
  EXPECT_EQ(f.Seek(0, 2).value, 10u);
  EXPECT_EQ(f.Seek(4).value, 4u);
  uint8_t buf[16] = {};
  const DosResult read = f.Read(buf, sizeof buf);
  ASSERT_FALSE(read.failed);
  EXPECT_EQ(read.value, 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "456789");
  const DosResult write = f.Write(buf, 1);  // opened for reading only
  EXPECT_TRUE(write.failed);
  EXPECT_EQ(write.error(), 5);  // access denied
  EXPECT_FALSE(f.Close().failed);
  EXPECT_EQ(f.Close().error(), 6);  // the handle is gone
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace runtime
