// End to end: dist/dawnsight run as a process in a temporary directory, checking standard output, the
// frame log, the trace and the exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dawnsight/control/main_program.h"
#include "tests/support/process_run.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const fs::path kDawnsight = fs::path(DIST_DIR) / "dawnsight";

using testsupport::Lines;
using testsupport::ReadFile;
using testsupport::Result;

// Whether want appears in have in this order (other lines may stand between).
bool InOrder(const std::vector<std::string>& have, const std::vector<std::string>& want) {
  size_t i = 0;
  for (const std::string& l : have) {
    if (i < want.size() && l == want[i]) ++i;
  }
  return i == want.size();
}

class Dawnsight : public testsupport::ProcessTest {
 protected:
  Dawnsight() : ProcessTest("dawnsight") {}

  // The program runs beside the data files of the release directory, as from its disk.
  void SetUp() override {
    ProcessTest::SetUp();
    for (const char* name : {"sighting.pxo", "part1.pxo", "ufo.pcx", "sighting.mod"}) {
      if (fs::exists(fs::path(DIST_DIR) / name)) fs::copy_file(fs::path(DIST_DIR) / name, dir_ / name);
    }
  }

  Result Run(const std::vector<std::string>& args, const std::string& ultrasnd = "",
             std::vector<std::string> env = {}) {
    std::vector<std::string> all = {"--headless"};
    all.insert(all.end(), args.begin(), args.end());
    if (!ultrasnd.empty()) env.push_back("ULTRASND=" + ultrasnd);
    return RunProgram(kDawnsight, all, env);
  }
};

const std::vector<std::string> kStartScreen = {
    "     -=≡[ Dawn Sighting Beta-Version 0.1 ≡=≡ released at NORTHSHORE IV ]≡=-        ",
    " ■ PARALLAX Orchid Autodetection Routine Quillan ",
    " √ VGA-Card found!",
    " ! No Mouse-Driver installed! Some bytes saved!",
    " √ CPU-Type: 80486 found!",
    " √ Advanced Gravis Ultrasound found at: Baseport: 240h with 1024kb installed!",
    " ! RePlay by Kestrel/Brookline!",
    " \\ DeWrApInG...",
};
const std::vector<std::string> kEndScreen = {
    "┌──────────────────────────────────────┐", "│ -=≡ A PARALLAX Orchid Production ≡=- │",
    "╞══════════════════════════════════════╡", "│    an introduction: DAWN SIGHTING    │",
    "│ Orchid Garden BBS    +49-40-555-0199 │", "└──────────────────────────────────────┘",
};

// --help offers what the show uses: no key script (nothing in it reads a key), DAWNSIGHT_PARTS with every
// part's name, the UltraSound's options, the window's keys.
TEST_F(Dawnsight, HelpSaysTheShowReadsNoKeysAndNamesEveryPart) {
  const Result r = RunProgram(kDawnsight, {"--help"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, Not(HasSubstr("--keys")));
  EXPECT_THAT(r.out, Not(HasSubstr("--no-adlib")));
  EXPECT_THAT(r.out, HasSubstr("reads no keys"));
  EXPECT_THAT(r.out, HasSubstr("DAWNSIGHT_PARTS=NAME,..."));
  for (const dawnsight::PartEntry& part : dawnsight::PartSequence()) EXPECT_THAT(r.out, HasSubstr(part.name));
  EXPECT_THAT(r.out, HasSubstr("--gus PORT[:KB]"));
  EXPECT_THAT(r.out, HasSubstr("dawnsight-shot-<frame>.png"));
  // And a key script is refused as an option the program does not take.
  const Result keys = Run({"--keys", "k.txt"});
  EXPECT_EQ(keys.code, 2);
  EXPECT_THAT(keys.err, HasSubstr("--keys"));
}

TEST_F(Dawnsight, DefaultRunShowsTheStartScreenSpinsSquashesAndEndsWithTheBox) {
  // The whole show, with the trace (rendering no frames), and the start screen again with a frame log.
  const Result r = Run({"--trace", "trace.txt"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<std::string> want = kStartScreen;
  want.insert(want.end(), kEndScreen.begin(), kEndScreen.end());
  EXPECT_TRUE(InOrder(Lines(r.out), want)) << r.out;
  const Result start = Run({"--frame-log", "frames.txt", "--until", "6"});
  EXPECT_EQ(start.code, 0) << start.err;

  // The text frames before graphics: runs of equal pictures.
  struct Run { std::string hash; int frames; };
  std::vector<Run> runs;
  for (const std::string& line : Lines(ReadFile(dir_ / "frames.txt"))) {
    std::istringstream in(line);
    int64_t frame, ms;
    std::string mode, hash;
    in >> frame >> ms >> mode >> hash;
    if (mode != "text") break;
    if (runs.empty() || runs.back().hash != hash) runs.push_back({hash, 0});
    ++runs.back().frames;
  }
  // The spinner: its pictures 2..15 stand exactly 15 frames each, cycling through four characters (the
  // first may stand 15 too, when it is on the screen from frame 0): the last 14 runs of a stretch of 15s.
  size_t end = 0;
  while (end < runs.size() && runs[end].frames != 15) ++end;
  while (end < runs.size() && runs[end].frames == 15) ++end;
  ASSERT_GE(end, 14u) << "no spinner found in the frame log";
  const size_t first = end - 14;
  ASSERT_TRUE(std::all_of(runs.begin() + static_cast<long>(first), runs.begin() + static_cast<long>(end),
                          [](const Run& x) { return x.frames == 15; }))
      << "no spinner found in the frame log";
  for (size_t k = first; k + 4 < end; ++k) EXPECT_EQ(runs[k].hash, runs[k + 4].hash);
  EXPECT_NE(runs[first].hash, runs[first + 1].hash);
  // Picture 16, then the squash: 15 steps of 50 ms (the first writes the height the rows already have),
  // 14 heights the screen has not shown before, then the full height again until graphics.
  const size_t last_picture = end;
  ASSERT_LT(last_picture, runs.size());
  std::set<std::string> heights;
  int squash_frames = runs[last_picture].frames - 15;
  for (size_t k = last_picture + 1; k < runs.size(); ++k) {
    heights.insert(runs[k].hash);
    squash_frames += runs[k].frames;
  }
  EXPECT_GE(heights.size(), 14u);
  EXPECT_NEAR(squash_frames, 750.0 * 70.09 / 1000.0, 2.0);

  const std::string trace = ReadFile(dir_ / "trace.txt");
  EXPECT_THAT(trace, HasSubstr("start-up: autodetect"));
  EXPECT_THAT(trace, HasSubstr("ReplayLoad sighting.mod"));
  EXPECT_THAT(trace, HasSubstr("shutdown: end screen"));
  EXPECT_THAT(trace, HasSubstr(" exit 0\n"));

  // The effect parts after the start screen, in the order of the sequence, each between its own begin
  // and end.
  std::vector<std::string> events;
  for (const std::string& line : Lines(trace)) {
    const size_t a = line.find(' '), b = line.find(' ', a + 1);
    if (b != std::string::npos) events.push_back(line.substr(b + 1));
  }
  std::vector<std::string> parts = {"start-up: graphics mode"};
  for (const char* name : {"BurningLogo", "RotozoomWindow", "SlidingPanels", "QuadMorph", "PicturePlasma",
                           "JellyAndWaves", "EmbossGallery", "PlasmaGreetings"}) {
    parts.push_back(std::string("begin ") + name);
    parts.push_back(std::string("end ") + name);
  }
  parts.push_back("shutdown: end screen");
  EXPECT_TRUE(InOrder(events, parts)) << trace;
  // The parts the shipped flags switch off do not run.
  for (const char* off : {"CopperSlideshow", "FullRotozoom", "UfoStarfield"}) {
    EXPECT_THAT(trace, Not(HasSubstr(off)));
  }
}

// A pipe under the module's name is refused by DOS at once: the show goes on silently instead of waiting
// for a writer for ever.
TEST_F(Dawnsight, APipeUnderTheModulesNameLeavesTheShowSilent) {
  fs::remove(dir_ / "sighting.mod");
  ASSERT_EQ(::mkfifo((dir_ / "sighting.mod").c_str(), 0644), 0);
  const Result r = Run({"--until", "6", "--trace", "trace.txt", "--quiet"});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string trace = ReadFile(dir_ / "trace.txt");
  EXPECT_THAT(trace, HasSubstr("open sighting.mod: error 5"));
  EXPECT_THAT(trace, HasSubstr("ReplayLoad sighting.mod: not read"));
}

TEST_F(Dawnsight, MachinesAndSettings) {
  struct Case {
    std::vector<std::string> args;
    std::string ultrasnd;
    int code;
    std::vector<std::string> lines;  // in this order
    std::string absent;              // a line that must not appear
  };
  const Case cases[] = {
      {{"--no-vga"}, "", 1, {" » No VGA-Card found!", "", " Σ Have a nice DOS..."}, " √ VGA-Card found!"},
      {{"--cpu", "80286"},
       "",
       1,
       {" √ CPU-Type: 80286 found!", " »           Go way! Save some money and buy a computer!", "",
        " Σ Have a nice DOS..."},
       " ! RePlay by Kestrel/Brookline!"},
      {{"--cpu", "8088"}, "", 0, {" √ CPU-Type: 8088 found!"}, ""},
      {{"--cpu", "80186"}, "", 0, {" √ CPU-Type: 8088 found!"}, ""},
      {{"--cpu", "80386"}, "", 0, {" √ CPU-Type: 80386 found! Good old guy!"}, ""},
      {{"--cpu", "pentium"}, "", 0, {" √ CPU-Type: 80486 found!"}, ""},
      {{"--mouse"}, "", 0, {" √ Mouse-Driver installed! Memory wasted!"}, ""},
      {{"--no-gus"}, "", 0, {" ! Advanced Gravis Ultrasound NOT found! Be jealous!"}, " ! RePlay by Kestrel/Brookline!"},
      {{"--gus", "260:256"},
       "",
       0,
       {" √ Advanced Gravis Ultrasound found at: Baseport: 260h with 256kb installed!"},
       ""},
      {{"--gus", "230:768"},
       "  230,1,1,11,7",
       0,
       {" √ Advanced Gravis Ultrasound found at: Baseport: 230h with 768kb installed!"},
       ""},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--until", "8"});  // the start screen is over by then
    const Result r = Run(args, c.ultrasnd);
    EXPECT_EQ(r.code, c.code) << label << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    EXPECT_TRUE(InOrder(lines, c.lines)) << label << "\n" << r.out;
    if (!c.absent.empty()) {
      EXPECT_THAT(r.out, Not(HasSubstr(c.absent))) << label;
    }
    if (c.code != 0) {
      // A refusal ends with the farewell: nothing after it, no end screen.
      EXPECT_EQ(lines.back(), " Σ Have a nice DOS...") << label;
    }
  }
}

// A developer switches on the parts the shipped flags leave out through DAWNSIGHT_PARTS; a name that
// names no part stops the program before it starts.
TEST_F(Dawnsight, PartsSwitchedOnFromTheEnvironment) {
  Result r = Run({"--quiet", "--until", "6", "--trace", "trace.txt"}, "", {"DAWNSIGHT_PARTS=CopperSlideshow"});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string trace = ReadFile(dir_ / "trace.txt");
  EXPECT_THAT(trace, HasSubstr("start-up: switched on CopperSlideshow\n"));
  EXPECT_THAT(trace, HasSubstr(" begin CopperSlideshow\n"));

  r = Run({"--quiet"}, "", {"DAWNSIGHT_PARTS=CopperSlideshow,Copper"});
  EXPECT_EQ(r.code, 2);
  EXPECT_THAT(r.err, HasSubstr("DAWNSIGHT_PARTS: unknown part \"Copper\""));
  EXPECT_EQ(r.out, "");
}

}  // namespace
