// dist/sighting.mod as players we did not write read it: libxmp and openmpt123 agree on its channels,
// patterns, order and duration; played through, it sounds all the way without clipping; and the generator
// makes the same bytes again, or names the line of a mistake and leaves no file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmp.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

const fs::path kModule = fs::path(DIST_DIR) / "sighting.mod";

using testsupport::ReadBytes;

// Standard output and exit code of a shell command.
std::pair<std::string, int> Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {"", -1};
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int status = pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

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
  // Long enough to carry the show before it goes round again.
  EXPECT_GT(x.seconds, 150);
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
