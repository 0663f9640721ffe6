// dist/sighting.mod as players we did not write read it: libxmp and openmpt123 agree on its channels,
// patterns, order and duration; played through, it sounds all the way without clipping; its round fills the
// show's music to the fade; through the demo's player its top octave holds no more than a reference render
// does; and the generator makes the same bytes again, or names the line of a mistake and leaves no file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmp.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/shell.h"
#include "tests/support/wav.h"

namespace {

namespace fs = std::filesystem;

const fs::path kModule = fs::path(DIST_DIR) / "sighting.mod";

using testsupport::ReadBytes;
using testsupport::ReadFile;

using testsupport::Shell;

struct Facts {
  int channels = 0, patterns = 0, orders = 0;
  double seconds = 0;
};

Facts FromLibxmp(const std::vector<uint8_t>& bytes) {
  Facts f;
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())) == 0) {
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    f.channels = info.mod->chn;
    f.patterns = info.mod->pat;
    f.orders = info.mod->len;
    f.seconds = info.seq_data[0].duration / 1000.0;
    xmp_release_module(ctx);
  }
  xmp_free_context(ctx);
  return f;
}

Facts FromOpenmpt(const fs::path& file) {
  const auto [out, code] = Shell("openmpt123 --info '" + file.string() + "' 2>&1");
  EXPECT_EQ(code, 0) << out;
  Facts f;
  std::smatch m;
  const auto field = [&](const char* name) {
    const std::regex re(std::string(name) + R"(\.*: *([0-9:.]+))");
    return std::regex_search(out, m, re) ? m[1].str() : std::string();
  };
  f.channels = std::atoi(field("Channels").c_str());
  f.patterns = std::atoi(field("Patterns").c_str());
  f.orders = std::atoi(field("Orders").c_str());
  const std::string duration = field("Duration");  // mm:ss.fff
  const size_t colon = duration.find(':');
  if (colon != std::string::npos) {
    f.seconds = 60 * std::atof(duration.substr(0, colon).c_str()) + std::atof(duration.substr(colon + 1).c_str());
  }
  EXPECT_NE(out.find("ProTracker MOD (M.K.)"), std::string::npos) << out;
  return f;
}

TEST(ModuleFile, LibxmpAndOpenmptAgreeOnItsShape) {
  const std::vector<uint8_t> bytes = ReadBytes(kModule);
  ASSERT_GT(bytes.size(), 1084u);
  EXPECT_EQ(std::string(bytes.begin() + 1080, bytes.begin() + 1084), "M.K.");
  const Facts x = FromLibxmp(bytes);
  const Facts o = FromOpenmpt(kModule);
  EXPECT_EQ(x.channels, 4);
  EXPECT_EQ(o.channels, 4);
  EXPECT_EQ(x.patterns, o.patterns);
  EXPECT_GT(x.patterns, 8);
  EXPECT_EQ(x.orders, o.orders);
  EXPECT_NEAR(x.seconds, o.seconds, 0.05);
}

class ModuleInShow : public testsupport::ProcessTest {
 protected:
  ModuleInShow() : ProcessTest("module") {}
};

// The time of a trace event, in seconds: "<frame> <milliseconds> <event>".
double EventSeconds(const std::vector<std::string>& trace, const std::string& event) {
  for (const std::string& line : trace) {
    std::istringstream in(line);
    long frame = 0, ms = 0;
    std::string rest;
    if (in >> frame >> ms && std::getline(in, rest) && rest.rfind(" " + event, 0) == 0) return ms / 1000.0;
  }
  ADD_FAILURE() << "no '" << event << "' in the trace";
  return 0;
}

// On the default machine the round (start to the jump back) begins at ReplayStart and ends with the
// fade-out: not before the fade begins, so nothing of it is heard twice, and less than 2 s after it, so the
// fade falls on its last bars.
TEST_F(ModuleInShow, OneRoundCarriesTheShowsMusicToTheFade) {
  const fs::path dawnsight = fs::path(DIST_DIR) / "dawnsight";
  if (!fs::exists(dawnsight)) GTEST_SKIP() << "no dawnsight in " << DIST_DIR;
  for (const char* name : {"sighting.pxo", "part1.pxo", "sighting.mod"}) fs::copy_file(fs::path(DIST_DIR) / name, dir_ / name);
  const testsupport::Result r = RunProgram(dawnsight, {"--headless", "--quiet", "--trace", (dir_ / "t.txt").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> trace = testsupport::Lines(ReadFile(dir_ / "t.txt"));
  const double start = EventSeconds(trace, "ReplayStart"), fade = EventSeconds(trace, "ReplayFadeTo 0");
  const double round = FromLibxmp(ReadBytes(kModule)).seconds;
  EXPECT_GE(start + round, fade) << "the round ends before the fade: the show hears it again";
  EXPECT_LE(start + round, fade + 2) << "the fade comes more than 2 s before the round's end";
}

// The power above 14 kHz as a share of all the power, in dB, of a 48 kHz stereo render (both channels
// summed), from Hann-windowed blocks of 4096 samples.
double TopOctaveShareDb(const std::vector<int16_t>& stereo) {
  constexpr size_t kN = 4096;
  constexpr double kPi = 3.14159265358979323846;
  const size_t first_top = static_cast<size_t>(std::ceil(14000.0 * kN / 48000.0));
  double top = 0, all = 0;
  std::vector<std::complex<double>> x(kN);
  for (size_t at = 0; (at + kN) * 2 <= stereo.size(); at += kN) {
    for (size_t i = 0; i < kN; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / kN);
      x[i] = w * (stereo[2 * (at + i)] + stereo[2 * (at + i) + 1]);
    }
    // In-place radix-2 FFT.
    for (size_t i = 1, j = 0; i < kN; ++i) {
      size_t bit = kN >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j |= bit;
      if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= kN; len <<= 1) {
      const std::complex<double> step = std::polar(1.0, -2 * kPi / static_cast<double>(len));
      for (size_t i = 0; i < kN; i += len) {
        std::complex<double> w = 1;
        for (size_t k = 0; k < len / 2; ++k, w *= step) {
          const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
          x[i + k] = u + v;
          x[i + k + len / 2] = u - v;
        }
      }
    }
    for (size_t k = 1; k <= kN / 2; ++k) {
      const double p = std::norm(x[k]);
      all += p;
      if (k >= first_top) top += p;
    }
  }
  return 10 * std::log10(top / all);
}

// The demo's player interpolates linearly, as the card does; the samples are made for the rates they are
// played at, so what it adds above 14 kHz (images of the samples' upper partials) leaves that octave's share
// of the sound within 6 dB of a render by openmpt123 with its windowed-sinc interpolation.
TEST_F(ModuleInShow, TopOctaveIsNoBrighterThanAReferenceRender) {
  fs::copy_file(kModule, dir_ / "sighting.mod");
  const std::string seconds = std::to_string(static_cast<int>(std::ceil(FromLibxmp(ReadBytes(kModule)).seconds)));
  testsupport::Result r = RunProgram(MODLISTEN_EXE, {"sighting.mod", seconds, "ours.wav"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto [out, code] = Shell("cd '" + dir_.string() +
                                 "' && openmpt123 --quiet --render --samplerate 48000 --stereo 60 --no-float "
                                 "--dither 0 --force sighting.mod 2>&1");
  ASSERT_EQ(code, 0) << out;
  const std::vector<int16_t> ours = testsupport::WavSamples(dir_ / "ours.wav");
  const std::vector<int16_t> reference = testsupport::WavSamples(dir_ / "sighting.mod.wav");
  ASSERT_GT(ours.size(), 2u * 48000 * 150);
  ASSERT_GT(reference.size(), 2u * 48000 * 150);
  const double ours_db = TopOctaveShareDb(ours), reference_db = TopOctaveShareDb(reference);
  EXPECT_LE(ours_db - reference_db, 6.0) << "ours " << ours_db << " dB, the reference " << reference_db << " dB";
  EXPECT_GT(reference_db, -60) << "the cymbals reach into the top octave";
}

TEST(ModuleFile, SoundsAllTheWayThroughWithoutClipping) {
  const std::vector<uint8_t> bytes = ReadBytes(kModule);
  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
  ASSERT_EQ(xmp_start_player(ctx, 48000, 0), 0);
  xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
  xmp_set_player(ctx, XMP_PLAYER_MIX, 60);
  std::vector<int16_t> second(2 * 48000);
  int seconds = 0, peak = 0, quiet_seconds = 0;
  double sum = 0;
  while (xmp_play_buffer(ctx, second.data(), static_cast<int>(second.size() * 2), 1) == 0) {
    double s2 = 0;
    for (int16_t v : second) {
      peak = std::max(peak, std::abs(int{v}));
      s2 += static_cast<double>(v) * v;
    }
    sum += s2;
    const double rms_db = 10 * std::log10(s2 / second.size() / (32768.0 * 32768.0) + 1e-12);
    if (rms_db < -40) ++quiet_seconds;
    ++seconds;
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  EXPECT_GT(seconds, 150);
  EXPECT_EQ(quiet_seconds, 0) << "every second of the song has sound";
  EXPECT_LT(peak, 32000) << "no clipping";
  const double rms_db = 10 * std::log10(sum / (seconds * 96000.0) / (32768.0 * 32768.0));
  EXPECT_GT(rms_db, -24);
  EXPECT_LT(rms_db, -10);
}

class Generator : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("modgen-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(Generator, MakesTheSameBytesAgain) {
  const fs::path out = dir_ / "again.mod";
  const auto [text, code] = Shell(std::string(MODGEN_EXE) + " " + SCORE_FILE + " " + out.string());
  ASSERT_EQ(code, 0) << text;
  EXPECT_NE(text.find("again.mod: "), std::string::npos) << "the report names the file: " << text;
  EXPECT_TRUE(ReadBytes(out) == ReadBytes(kModule)) << "the same bytes as the build's";
}

TEST_F(Generator, NamesTheScoreAndLineOfAMistakeAndWritesNothing) {
  const fs::path score = dir_ / "bad.score", out = dir_ / "bad.mod";
  std::ofstream(score) << "title \"x\"\nsample 1 k kind=kick alias=K\ntrack t\n  K . Q .\nend\n";
  const auto [text, code] =
      Shell(std::string(MODGEN_EXE) + " " + score.string() + " " + out.string() + " 2>&1");
  EXPECT_EQ(code, 1);
  EXPECT_NE(text.find(score.string() + ":4: track t: 'Q'"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(out.string() + ".part"));
}

}  // namespace
