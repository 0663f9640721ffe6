#include "platform/frontend/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/frontend/options.h"
#include "tests/support/scratch_dir.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

struct Wav {
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0, riff_size = 0, data_size = 0;
  std::vector<int16_t> values;
};

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

Wav ReadWav(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Wav w;
  EXPECT_GE(b.size(), 44u);
  if (b.size() < 44) return w;
  EXPECT_EQ(std::memcmp(&b[0], "RIFF", 4), 0);
  EXPECT_EQ(std::memcmp(&b[8], "WAVEfmt ", 8), 0);
  EXPECT_EQ(std::memcmp(&b[36], "data", 4), 0);
  w.riff_size = Le(b, 4, 4);
  w.format = static_cast<uint16_t>(Le(b, 20, 2));
  w.channels = static_cast<uint16_t>(Le(b, 22, 2));
  w.rate = Le(b, 24, 4);
  w.bits = static_cast<uint16_t>(Le(b, 34, 2));
  w.data_size = Le(b, 40, 4);
  EXPECT_EQ(w.riff_size, b.size() - 8);
  EXPECT_EQ(w.data_size, b.size() - 44);
  w.values.resize((b.size() - 44) / 2);
  std::memcpy(w.values.data(), &b[44], w.values.size() * 2);
  return w;
}

// The tone's frequency from the rising zero crossings of the left channel, interpolated between samples.
double Frequency(const std::vector<int16_t>& stereo) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 2; i < stereo.size(); i += 2) {
    const int a = stereo[i - 2], b = stereo[i];
    if (a < 0 && b >= 0) {
      const double at = static_cast<double>(i / 2 - 1) + static_cast<double>(-a) / (b - a);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * 48000.0 / (last - first);
}

fs::path TempFile(const char* name) { return testsupport::ScratchDir() / name; }

// A tone played through the machine's mixer into --wav comes out at its frequency, for exactly the
// virtual time the run took, in the declared format.
TEST(WavOutput, RecordsAToneForTheRunsLength) {
  const fs::path path = TempFile("tone.wav");
  Machine machine{MachineConfig{}};
  audio::SineSource tone(440.0, 8000);
  machine.mixer().AddSource(&tone);
  {
    WavOutput wav(path, machine);
    machine.Spend(kPicosPerSecond * 3 / 2 + 777);
    wav.Finish(0);
  }
  machine.mixer().RemoveSource(&tone);
  const Wav w = ReadWav(path);
  EXPECT_EQ(w.format, 1);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.rate, 48000u);
  EXPECT_EQ(w.bits, 16);
  EXPECT_EQ(static_cast<int64_t>(w.values.size()) / 2, audio::SamplesBefore(machine.Now()));
  EXPECT_NEAR(Frequency(w.values), 440.0, 0.01);
  int peak = 0;
  for (int16_t v : w.values) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_NEAR(peak, 8000, 2);
}

// A writer closed gives the file its name with a header that counts what it holds; one destroyed
// without Close (a run that never got to the end) leaves the file that was there as it was, and nothing
// else beside it.
TEST(WavWriter, TheFileIsCompleteOrNotWritten) {
  const fs::path dir = TempFile("wav-complete");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::vector<int16_t> block(2 * 1000, 5);
  {
    WavWriter w(dir / "done.wav");
    w.Write(block);
    w.Write(block);
    EXPECT_FALSE(fs::exists(dir / "done.wav"));
    w.Close();
  }
  EXPECT_EQ(ReadWav(dir / "done.wav").values.size(), 4000u);
  std::ofstream(dir / "old.wav") << "the old file";
  {
    WavWriter w(dir / "old.wav");
    w.Write(block);
  }
  std::ifstream in(dir / "old.wav");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old file");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  fs::remove_all(dir);
}

TEST(WavOutput, AFileThatCannotBeCreatedIsAnOptionError) {
  Machine machine{MachineConfig{}};
  try {
    WavOutput wav(TempFile("no-such-dir/x.wav"), machine);
    FAIL() << "expected OptionError";
  } catch (const OptionError& e) {
    EXPECT_NE(std::string(e.what()).find("--wav"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace pc
