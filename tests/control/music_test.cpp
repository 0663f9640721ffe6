// The music as the show plays it: the module found, missing or unplayable, a machine with and without the
// card (the player's calls and the sound in the machine's mixer), and a whole headless run with --wav.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dawnsight/control/main_program.h"
#include "demo_fixture.h"
#include "platform/audio/mixer.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/wav.h"

namespace dawnsight {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using testsupport::ReadBytes;

const fs::path kDist = fs::path(DIST_DIR);

struct Capture : pc::audio::Sink {
  std::vector<int16_t> samples;
  void OnSamples(int64_t, std::span<const int16_t> stereo) override {
    samples.insert(samples.end(), stereo.begin(), stereo.end());
  }
};

int Peak(const std::vector<int16_t>& v, size_t from = 0, size_t to = SIZE_MAX) {
  int peak = 0;
  for (size_t i = from; i < std::min(to, v.size()); ++i) peak = std::max(peak, std::abs(int{v[i]}));
  return peak;
}

// Whether the lines holding want[0], want[1], ... come in this order.
bool InOrder(const std::string& text, const std::vector<std::string>& want) {
  size_t at = 0;
  for (const std::string& w : want) {
    at = text.find(w, at);
    if (at == std::string::npos) return false;
    at += w.size();
  }
  return true;
}

class MusicTest : public testsupport::ProcessTest {
 protected:
  MusicTest() : ProcessTest("music") {}
};

TEST_F(MusicTest, AModuleThePlayerCannotPlayLeavesTheShowSilentAndWithoutAMessage) {
  const std::vector<uint8_t> module = ReadBytes(kDist / "sighting.mod");
  ASSERT_GT(module.size(), 20000u);
  const std::string foreign = "GIF89a, or any other file that is not a module";
  struct Case {
    const char* what;
    std::optional<std::vector<uint8_t>> file;  // sighting.mod, or none
    bool card;
    bool sounds;
  };
  const Case cases[] = {
      {"the module", module, true, true},
      {"no file", std::nullopt, true, false},
      {"an empty file", std::vector<uint8_t>{}, true, false},
      {"the header only", std::vector<uint8_t>(module.begin(), module.begin() + 1084), true, false},
      {"cut in the samples", std::vector<uint8_t>(module.begin(), module.begin() + module.size() / 2), true, false},
      {"a foreign file", std::vector<uint8_t>(foreign.begin(), foreign.end()), true, false},
      {"no card", module, false, false},
  };
  std::optional<std::string> console;  // the console text of the first case, for every case
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "sighting.mod");
    if (c.file) {
      std::ofstream(dir_ / "sighting.mod", std::ios::binary)
          .write(reinterpret_cast<const char*>(c.file->data()), static_cast<std::streamsize>(c.file->size()));
    }
    pc::MachineConfig config;
    config.current_directory = dir_;
    if (!c.card) config.Remove("gus");
    testing::DemoRun run(config);
    std::string trace;
    run.machine.SetTraceSink([&](std::string_view line) { trace += std::string(line) + "\n"; });
    Capture capture;
    run.machine.mixer().AddSink(&capture);
    SetSkipFlags(run.demo->skip);
    EXPECT_EQ(testsupport::ExitCodeOf([&] { StartShow(*run.demo); }), -1);
    run.machine.Spend(2 * pc::kPicosPerSecond);  // the parts would run here
    run.machine.mixer().RunUntil(run.machine.Now());
    const size_t before_shutdown = capture.samples.size();
    EXPECT_EQ(testsupport::ExitCodeOf([&] { ShutDown(*run.demo); }), 0);
    run.machine.mixer().RunUntil(run.machine.Now());
    run.machine.mixer().RemoveSink(&capture);

    if (c.card) {
      EXPECT_TRUE(InOrder(trace, {"ReplayInit\n", "ReplayLoad sighting.mod", "ReplayStart", "shutdown: music\n",
                                  "ReplayFadeTo 0\n", "ReplayStop\n", "ReplayInit\n", "shutdown: end screen"}))
          << trace;
    } else {
      EXPECT_THAT(trace, Not(HasSubstr("Replay"))) << "no player call at all";
      EXPECT_THAT(trace, HasSubstr("shutdown: end screen"));
    }
    if (c.sounds) {
      EXPECT_GT(Peak(capture.samples, 0, before_shutdown), 4000);
    } else {
      EXPECT_EQ(Peak(capture.samples), 0) << "silent";
    }
    if (!console) console = run.out;
    if (c.card) {
      EXPECT_EQ(run.out, *console) << "the same screens, no message";
    } else {
      EXPECT_THAT(run.out, HasSubstr("NOT found")) << run.out;
    }
  }
}

using testsupport::WavSamples;

// The virtual time in milliseconds of the first trace line containing event, after the line containing
// `after` when given.
int64_t EventMs(const std::string& trace, const std::string& event, const std::string& after = "") {
  std::istringstream in(after.empty() ? trace : trace.substr(std::min(trace.size(), trace.find(after))));
  for (std::string line; std::getline(in, line);) {
    if (line.find(event) == std::string::npos) continue;
    std::istringstream fields(line);
    int64_t frame = 0, ms = -1;
    fields >> frame >> ms;
    return ms;
  }
  return -1;
}

TEST_F(MusicTest, AHeadlessShowSoundsFromTheMusicStartToTheEndOfTheFade) {
  for (const char* file : {"sighting.mod", "sighting.pxo", "part1.pxo", "ufo.pcx"}) {
    fs::copy_file(kDist / file, dir_ / file);
  }
  const testsupport::Result r =
      RunProgram(kDist / "dawnsight", {"--headless", "--quiet", "--wav", "show.wav", "--trace", "trace.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string trace = testsupport::ReadFile(dir_ / "trace.txt");
  const std::vector<int16_t> wav = WavSamples(dir_ / "show.wav");
  const int64_t start = EventMs(trace, "ReplayStart"), fade = EventMs(trace, "ReplayFadeTo 0"),
                stop = EventMs(trace, "ReplayStop", "ReplayFadeTo 0"), exit = EventMs(trace, " exit 0");
  ASSERT_GT(start, 0) << trace;
  ASSERT_GE(fade, start);
  ASSERT_GE(stop - fade, 639) << "the fade takes its 64 steps of 10 ms";
  ASSERT_GT(exit, stop + 800) << "the end screen's unrolling after the music";
  const auto at = [](int64_t ms) { return static_cast<size_t>(ms * 48 * 2); };  // index of a time's value
  ASSERT_GE(wav.size(), at(exit));

  EXPECT_EQ(Peak(wav, 0, at(start)), 0) << "silence before the music";
  // Sound in every 20 ms from the start to the end of the fade; the fade falls from loud to quiet.
  for (int64_t ms = start + 1; ms + 20 <= stop; ms += 20) {
    ASSERT_GT(Peak(wav, at(ms), at(ms + 20)), 0) << "silent at " << ms << " ms";
  }
  EXPECT_GT(Peak(wav, at(start), at(fade + 100)), 4000);
  // The last 60 ms of the fade play at 6/64 of the volume or less; measured against the tune's peak from
  // the music's start, since the fade may begin in a quiet beat.
  EXPECT_LT(Peak(wav, at(stop - 60), at(stop)), Peak(wav, at(start), at(fade + 60)) / 8);
  EXPECT_EQ(Peak(wav, at(stop + 6)), 0) << "silence after the music, to the end of the run";
}

}  // namespace
}  // namespace dawnsight
