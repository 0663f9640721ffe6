// End to end: a run that begins its outputs later (--from, --part) shows and sounds exactly as a straight
// run does from that moment: the same frame log lines from the frame on screen then, and the same
// samples from the first sound of that moment, for the show and for the viewer driven by its key tour.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_run.h"
#include "tests/support/wav.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::Lines;
using testsupport::ReadFile;
using testsupport::Result;
using testsupport::WavSamples;

constexpr int64_t kPicosPerSecond = 1'000'000'000'000;

// The number of 48 kHz samples whose time lies before t picoseconds.
int64_t SamplesBefore(int64_t t) {
  return t <= 0 ? 0 : static_cast<int64_t>((static_cast<__int128>(t - 1) * 48000) / kPicosPerSecond) + 1;
}
int64_t Picos(double seconds) { return static_cast<int64_t>(seconds * kPicosPerSecond + 0.5); }
// The moment frame k is complete: the start of its vertical retrace, scan line 449 k + 412 at 31469 lines
// a second, rounded up to the picosecond.
int64_t FrameTime(int64_t k) {
  const int64_t line = k * 449 + 412;
  return static_cast<int64_t>((static_cast<__int128>(line) * kPicosPerSecond + 31468) / 31469);
}

struct LogLine {
  int64_t frame = 0, ms = 0;
};
LogLine Parse(const std::string& line) {
  LogLine l;
  std::istringstream(line) >> l.frame >> l.ms;
  return l;
}

// A straight run and later runs of one program, each in a fresh directory holding its disk.
class Start : public testsupport::ProcessTest {
 protected:
  Start() : ProcessTest("start") {}

  fs::path Disk(const std::string& name, const std::vector<std::string>& files) {
    const fs::path d = dir_ / name;
    fs::create_directories(d);
    for (const std::string& f : files) {
      if (fs::exists(fs::path(DIST_DIR) / f)) fs::copy_file(fs::path(DIST_DIR) / f, d / f);
    }
    return d;
  }

  Result RunIn(const fs::path& disk, const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), {"--headless", "--quiet", "--frame-log", "frames.txt", "--wav", "sound.wav"});
    return RunProgram(disk / program, args, {}, disk);
  }

  // Checks a later run in disk against the straight run in full: its first frame is the one on screen at
  // `start` (picoseconds), and from there its frames and its sound are the straight run's.
  void ExpectSameFrom(const fs::path& full, const fs::path& later, int64_t start) {
    const std::vector<std::string> all = Lines(ReadFile(full / "frames.txt"));
    const std::vector<std::string> part = Lines(ReadFile(later / "frames.txt"));
    ASSERT_FALSE(part.empty());
    const LogLine first = Parse(part.front());
    ASSERT_LT(static_cast<size_t>(first.frame), all.size());
    // The frame on screen at the start: completed at or before it, the next one after it.
    EXPECT_LE(first.ms * 1'000'000'000, start);
    if (static_cast<size_t>(first.frame + 1) < all.size()) {
      EXPECT_GT((Parse(all[static_cast<size_t>(first.frame + 1)]).ms + 1) * 1'000'000'000, start);
    }
    ASSERT_LE(first.frame + static_cast<int64_t>(part.size()), static_cast<int64_t>(all.size()));
    for (size_t i = 0; i < part.size(); ++i) {
      ASSERT_EQ(part[i], all[static_cast<size_t>(first.frame) + i]) << "line " << i << " of the later run";
    }
    const std::vector<int16_t> whole = WavSamples(full / "sound.wav");
    const std::vector<int16_t> rest = WavSamples(later / "sound.wav");
    const size_t from = static_cast<size_t>(2 * SamplesBefore(start));
    ASSERT_FALSE(rest.empty());
    ASSERT_LE(from + rest.size(), whole.size());
    for (size_t i = 0; i < rest.size(); ++i) {
      ASSERT_EQ(rest[i], whole[from + i]) << "sample " << i / 2 << " of the later run";
    }
  }

  // The frame log's time of a frame (milliseconds, rounded down).
  static int64_t FrameEnd(const fs::path& full, int64_t frame) {
    const std::vector<std::string> all = Lines(ReadFile(full / "frames.txt"));
    return Parse(all.at(static_cast<size_t>(frame))).ms;
  }
  // The frame number of the line of the trace with this event.
  static int64_t EventFrame(const fs::path& full, const std::string& event) {
    for (const std::string& line : Lines(ReadFile(full / "trace.txt"))) {
      if (line.ends_with(" " + event)) return Parse(line).frame;
    }
    ADD_FAILURE() << "no event " << event;
    return 0;
  }
};

const std::vector<std::string> kShowDisk = {"dawnsight", "sighting.pxo", "part1.pxo", "sighting.mod", "ufo.pcx"};

TEST_F(Start, TheShowFromAnyMomentIsTheStraightRunFromThere) {
  const fs::path full = Disk("full", kShowDisk);
  const Result straight = RunIn(full, "dawnsight", {"--trace", "trace.txt"});
  ASSERT_EQ(straight.code, 0) << straight.err;
  const std::vector<std::string> all = Lines(ReadFile(full / "frames.txt"));
  const int64_t last_ms = Parse(all.back()).ms;

  // A part's switch: the last frame of RotozoomWindow and the first of SlidingPanels lie 5 ms around it.
  const int64_t switch_frame = EventFrame(full, "begin SlidingPanels");
  const double across = static_cast<double>(FrameEnd(full, switch_frame)) / 1000.0 - 0.005;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    double seconds;  // where the outputs begin (for --part: found from the straight run's trace)
  };
  const std::vector<Case> cases = {
      {"inside a part", {"--from", "30.5", "--until", "33"}, 30.5},
      {"a frame's very end", {"--from", std::to_string(FrameEnd(full, 700) / 1000.0), "--until", "12"},
       static_cast<double>(FrameEnd(full, 700)) / 1000.0},
      {"across the switch between two parts", {"--from", std::to_string(across), "--until", std::to_string(across + 1)},
       across},
      {"the last second", {"--from", std::to_string(last_ms / 1000.0 - 1)}, last_ms / 1000.0 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path later = Disk(std::string("later-") + std::to_string(&c - cases.data()), kShowDisk);
    const Result r = RunIn(later, "dawnsight", c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    ExpectSameFrom(full, later, Picos(c.seconds));
  }

  // --part: the first frame is the part's first, the one in progress at its begin event, and the trace
  // begins with that frame's events.
  const fs::path part = Disk("part", kShowDisk);
  const Result r = RunIn(part, "dawnsight", {"--part", "SlidingPanels", "--until", "45", "--trace", "trace.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  ExpectSameFrom(full, part, FrameTime(switch_frame));
  EXPECT_EQ(Parse(Lines(ReadFile(part / "frames.txt")).front()).frame, switch_frame);
  const std::vector<std::string> trace = Lines(ReadFile(part / "trace.txt"));
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(Parse(trace.front()).frame, switch_frame);
  EXPECT_THAT(trace, ::testing::Contains(::testing::EndsWith(" begin SlidingPanels")));
  EXPECT_THAT(trace.back(), ::testing::EndsWith(" exit 0"));
}

TEST_F(Start, AStartAfterTheEndShowsTheLastScreenAndSaysSo) {
  const fs::path later = Disk("later", kShowDisk);
  const Result r = RunIn(later, "dawnsight", {"--from", "900"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("before its outputs were to begin"));
  const std::vector<std::string> lines = Lines(ReadFile(later / "frames.txt"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines.front(), HasSubstr(" text "));
}

TEST_F(Start, BadStartsAreRefusedBeforeTheRun) {
  const fs::path disk = Disk("disk", kShowDisk);
  const std::vector<testsupport::Refusal> cases = {
      {{"--part", "NoSuchPart"}, "--part: no part 'NoSuchPart' (one of CopperSlideshow, BurningLogo"},
      {{"--part", "UfoStarfield"}, "--part UfoStarfield: the part does not run"},
      {{"--part", "PlasmaGreetings", "--until", "20"}, "before the end of the run (--until 20)"},
      {{"--from", "30", "--until", "20"}, "--from 30: it lies after the end of the run (--until 20)"},
      {{"--from", "30", "--part", "BurningLogo"}, "--from excludes --part"},
      {{"--from", "30", "--screenshot-at", "10:a.png"}, "lies before the start (--from 30)"},
      {{"--part", "SlidingPanels", "--screenshot-at", "10:a.png"}, "lies before the start (--part SlidingPanels begins at"},
      {{"--from", ""}, "--from: the value is empty"},
  };
  testsupport::ExpectRefusals(
      cases, [&](const std::vector<std::string>& args) { return RunIn(disk, "dawnsight", args); },
      [&](const Result&) {
        EXPECT_FALSE(fs::exists(disk / "frames.txt"));
        EXPECT_FALSE(fs::exists(disk / "sound.wav"));
      });
}

TEST_F(Start, TheViewerWithItsKeysFromAScreenOrAMomentIsTheStraightRunFromThere) {
  const std::string keys = TOUR_KEYS;
  const fs::path full = Disk("full", {"pxo94nfo"});
  const Result straight = RunIn(full, "pxo94nfo", {"--keys", keys, "--trace", "trace.txt"});
  ASSERT_EQ(straight.code, 0) << straight.err;
  const std::vector<std::string> all = Lines(ReadFile(full / "frames.txt"));
  const double last = static_cast<double>(Parse(all.back()).ms) / 1000.0;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    double seconds;  // 0: the screen's first frame, from the straight run's trace
    const char* event;
  };
  const std::vector<Case> cases = {
      {"a screen", {"--part", "EnterViewer", "--until", "25"}, 0, "EnterViewer"},
      {"in the chapters, keys before and after", {"--from", "30.25", "--until", "34"}, 30.25, nullptr},
      {"the last second", {"--from", std::to_string(last - 1)}, last - 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path later = Disk(std::string("later-") + std::to_string(&c - cases.data()), {"pxo94nfo"});
    std::vector<std::string> args = {"--keys", keys};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = RunIn(later, "pxo94nfo", args);
    ASSERT_EQ(r.code, 0) << r.err;
    if (c.event) {
      const std::vector<std::string> lines = Lines(ReadFile(later / "frames.txt"));
      ASSERT_FALSE(lines.empty());
      const int64_t frame = EventFrame(full, c.event);
      EXPECT_EQ(Parse(lines.front()).frame, frame);
      ExpectSameFrom(full, later, FrameTime(frame));
    } else {
      ExpectSameFrom(full, later, Picos(c.seconds));
    }
    // The replay that finds a screen writes nothing: the viewer's own file changed once, as in the
    // straight run (its drive trailer).
    EXPECT_EQ(ReadFile(later / "pxo94nfo"), ReadFile(full / "pxo94nfo"));
  }
}

TEST_F(Start, KeysOutWritesTheKeysOfTheRunAsAScriptThatReplaysIt) {
  const fs::path first = Disk("first", {"pxo94nfo"});
  const Result r = RunIn(first, "pxo94nfo", {"--keys", TOUR_KEYS, "--keys-out", "keys.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path again = Disk("again", {"pxo94nfo"});
  fs::copy_file(first / "keys.txt", again / "keys.txt");
  const Result replayed = RunIn(again, "pxo94nfo", {"--keys", "keys.txt"});
  ASSERT_EQ(replayed.code, 0) << replayed.err;
  EXPECT_EQ(ReadFile(again / "frames.txt"), ReadFile(first / "frames.txt"));
  EXPECT_EQ(ReadFile(again / "sound.wav"), ReadFile(first / "sound.wav"));
}

}  // namespace
