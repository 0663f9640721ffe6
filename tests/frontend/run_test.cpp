// End to end: the test program run as a process through the command line, checking what lands on disk,
// on standard output and standard error, and the exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <tuple>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/vga/frame.h"
#include "tests/support/process_run.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using testsupport::Lines;
using testsupport::ReadFile;
using testsupport::Result;

// Pixels are stored as three bytes each, R, G, B, row after row from the top with no padding. A
// picture that could not be opened stays 0 by 0 with an empty rgb, and At does no range check, so
// the size has to be checked before a pixel is read.
struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {
    // In a picture 640 wide, pixel (2, 1) starts at byte 3 * (1 * 640 + 2) = 1926. The size_t cast
    // makes the index arithmetic unsigned and wide.
    const uint8_t* p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  }
};

// Reads with libpng's simplified interface. A failure is recorded with ADD_FAILURE, which does not
// stop the test: the caller goes on with an empty picture if the file did not open, or with a
// sized one if decoding failed later.
Png ReadPng(const fs::path& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Png result;
  if (!png_image_begin_read_from_file(&image, p.c_str())) {
    ADD_FAILURE() << p << ": " << image.message;
    return result;
  }
  // The format has to be set between begin and finish: it makes libpng convert whatever the file
  // holds to 8-bit RGB, and PNG_IMAGE_SIZE below computes the buffer size from it.
  image.format = PNG_FORMAT_RGB;
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  result.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without gaps, which is the layout At computes with.
  if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << p << ": " << image.message;
  }
  return result;
}

// Tests name their files relative to the program's working directory and read them back through
// dir_, so both must mean the same place.
class Cli : public testsupport::ProcessTest {
 protected:
  Cli() : ProcessTest("frontend") {}

  // Runs the test program in the test's directory with the environment variables given (others unset
  // of ULTRASND and BLASTER).
  Result Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    return RunProgram(TESTCARD_PATH, args, env);
  }
};

// The test card's pictures: eight bars of 80 pixels in colours 0..7 (colour 0's blue changes every frame).
void ExpectTestCard(const Png& png) {
  // The size comes first because At does not check its range. A failed ASSERT leaves only this
  // helper; the test that called it goes on.
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 400);
  const uint32_t kColours[8] = {0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  // Bar 0 is left out because its colour differs from frame to frame.
  for (int bar = 1; bar < 8; ++bar) {
    for (int y : {0, 199, 399}) {
      // The sample is the middle of the bar: bar 3 is read at x = 3 * 80 + 40 = 280. The mask
      // drops the low four bits of each channel, so a full channel passes as 0xFC as well as 0xFF,
      // whichever way 6-bit VGA levels are widened to 8 bits.
      EXPECT_EQ(png.At(bar * 80 + 40, y) & 0xF0F0F0, kColours[bar] & 0xF0F0F0) << "bar " << bar << " row " << y;
    }
  }
}

TEST_F(Cli, FrameLogHasOneLinePerFrameUpToUntil) {
  const Result r = Run({"--headless", "--until", "1", "--frame-log", "frames.txt"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("testcard: stopped at 1.000 s of virtual time (--until)"));
  const auto lines = Lines(ReadFile(dir_ / "frames.txt"));
  // A frame every 449 scan lines of 1/31469 s: 70.09 a second.
  ASSERT_GE(lines.size(), 69u);
  // With the first frame at about 13.2 ms and one every 14.27 ms after it, frame 69 is the last
  // within 1000 ms, which makes 70 lines; the bounds leave one line either way.
  ASSERT_LE(lines.size(), 71u);
  int64_t last_ms = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    std::istringstream f(lines[i]);
    int64_t number = -1, ms = -1;
    std::string mode, hash, extra;
    f >> number >> ms >> mode >> hash;
    // Reading a fifth field must fail, so a line has exactly four: number, milliseconds, mode and
    // hash.
    EXPECT_FALSE(f >> extra);
    EXPECT_EQ(number, static_cast<int64_t>(i));
    EXPECT_LE(ms, 1000);
    if (last_ms >= 0) {
      // 449 / 31469 s is 14.27 ms. Between times given in whole milliseconds that shows as a step
      // of 14 or 15, so a skipped or doubled frame falls outside. The first line has no
      // predecessor, hence the -1 in last_ms.
      EXPECT_GE(ms - last_ms, 14);
      EXPECT_LE(ms - last_ms, 15);
    }
    last_ms = ms;
    EXPECT_THAT(mode, ::testing::AnyOf("text", "13h"));
    EXPECT_EQ(hash.size(), 16u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  // The card changes a colour every frame: no two frames of it alike.
  EXPECT_EQ(lines.back().substr(lines.back().find(' ', lines.back().find(' ') + 1) + 1, 3), "13h");
  // The hash is the last 16 characters of a line, so the two final frames are compared without
  // parsing the fields again.
  EXPECT_NE(lines[lines.size() - 1].substr(lines[lines.size() - 1].size() - 16),
            lines[lines.size() - 2].substr(lines[lines.size() - 2].size() - 16));
}

// Without --until the program runs to its own end and returns its own code, 7. Logs and traces are
// compared as whole files, so a difference in a single time or hash fails the test.
TEST_F(Cli, TwoHeadlessRunsGiveTheSameFrames) {
  const Result a = Run({"--headless", "--frame-log", "a.txt", "--trace", "ta.txt"});
  const Result b = Run({"--headless", "--frame-log", "b.txt", "--trace", "tb.txt"});
  EXPECT_EQ(a.code, 7) << a.err;
  EXPECT_EQ(b.code, 7) << b.err;
  const std::string log = ReadFile(dir_ / "a.txt");
  // Guards the comparisons that follow: two missing or nearly empty logs would also be equal.
  EXPECT_GT(Lines(log).size(), 200u);
  EXPECT_EQ(log, ReadFile(dir_ / "b.txt"));
  EXPECT_EQ(ReadFile(dir_ / "ta.txt"), ReadFile(dir_ / "tb.txt"));
}

// The output directory is two levels deep and neither level exists beforehand, so the program has
// to create both.
TEST_F(Cli, PngFramesAreWrittenAtTheirNativeSize) {
  const Result r = Run({"--headless", "--until", "0.1", "--frames-png", "png/deeper", "--frame-log", "f.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto lines = Lines(ReadFile(dir_ / "f.txt"));
  ASSERT_FALSE(lines.empty());
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "png/deeper")) {
    (void)e;
    ++files;
  }
  // One file per logged frame and nothing else in the directory, which also rules out a temporary
  // file left behind.
  EXPECT_EQ(files, lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.png", i);
    SCOPED_TRACE(name);
    const Png png = ReadPng(dir_ / "png/deeper" / name);
    // The mode is the third of four fields, so it has a blank on both sides. Text frames are 720
    // wide, 80 columns of 9 pixels; the 320x200 of mode 13h comes out doubled to 640x400.
    const bool text = lines[i].find(" text ") != std::string::npos;
    EXPECT_EQ(png.width, text ? 720 : 640);
    EXPECT_EQ(png.height, 400);
  }
  // A run of 0.1 s completes frames 0 to 6, the last at about 98.8 ms, so frame 5 exists, and by
  // then the card has to be on screen.
  ExpectTestCard(ReadPng(dir_ / "png/deeper" / "frame-000005.png"));
}

// Every PNG frame holds exactly the picture the frame log hashes; a still screen's frames are one file's
// bytes again.
TEST_F(Cli, PngFramesHoldExactlyTheLoggedPictures) {
  // Each script line is a frame number, a key and down or up. S at frame 20 holds the picture
  // still and E at frame 60 ends the program with code 5, which leaves about 40 frames alike for
  // the repeat check.
  std::ofstream(dir_ / "keys.txt") << "20 S down\n21 S up\n60 E down\n";
  const Result r = Run({"--headless", "--keys", "keys.txt", "--frames-png", "png", "--frame-log", "f.txt"});
  ASSERT_EQ(r.code, 5) << r.err;
  // The empty start value cannot equal a logged hash, so the first line never counts as a repeat.
  std::string previous_hash, previous_file;
  int repeats = 0;
  for (const std::string& line : Lines(ReadFile(dir_ / "f.txt"))) {
    SCOPED_TRACE(line);
    std::istringstream in(line);
    int64_t number = 0, ms = 0;
    std::string mode, hash;
    in >> number >> ms >> mode >> hash;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(number));
    const std::string file = ReadFile(dir_ / "png" / name);
    const Png png = ReadPng(dir_ / "png" / name);
    // The picture is rebuilt from the decoded PNG and hashed with Frame::Hash, so the comparison
    // covers the size and every pixel as they were stored on disk, not what the program held in
    // memory.
    pc::vga::Frame frame;
    frame.width = png.width;
    frame.height = png.height;
    for (size_t i = 0; i + 2 < png.rgb.size(); i += 3) {
      frame.rgb.push_back(static_cast<uint32_t>(png.rgb[i] << 16 | png.rgb[i + 1] << 8 | png.rgb[i + 2]));
    }
    // Sixteen hex digits and the terminating zero. The leading zeros of %016llx matter, as the log
    // is compared as text.
    char got[17];
    std::snprintf(got, sizeof got, "%016llx", static_cast<unsigned long long>(frame.Hash()));
    EXPECT_EQ(got, hash);
    if (hash == previous_hash) {
      ++repeats;
      // Equal hashes must give equal file bytes, not merely equal pixels.
      EXPECT_EQ(file, previous_file);
    }
    previous_hash = hash;
    previous_file = file;
  }
  // Without this the branch for repeated frames might never run and the test would still pass.
  EXPECT_GT(repeats, 30);
}

TEST_F(Cli, ScreenshotsShowTheFrameOnScreenAtTheirTime) {
  const Result r = Run({"--headless", "--until", "2", "--screenshot-at", "1.5:late.png", "--screenshot-at",
                        "0.5:early.png", "--frames-png", "all", "--frame-log", "f.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The frame on screen at t is the last frame completed at or before t: frames end every 449/31469 s.
  const Png early = ReadPng(dir_ / "early.png");
  const Png late = ReadPng(dir_ / "late.png");
  ExpectTestCard(early);
  ExpectTestCard(late);
  // Colour 0's blue counts the frames: the two shots are a second apart.
  EXPECT_NE(early.At(10, 10), late.At(10, 10));
  // Finds the PNG of the last frame logged at or before the given millisecond. Log lines are in
  // time order, so the last match wins.
  const auto last_frame_by = [&](int64_t ms) {
    int64_t found = -1;
    for (const std::string& line : Lines(ReadFile(dir_ / "f.txt"))) {
      int64_t number = 0, t = 0;
      std::istringstream(line) >> number >> t;
      if (t <= ms) found = number;
    }
    char name[40];
    std::snprintf(name, sizeof name, "all/frame-%06lld.png", static_cast<long long>(found));
    return dir_ / name;
  };
  // The limit is 499, not 500, because the log has whole milliseconds and a time shown as 500
  // could lie just past the moment of the shot. Frame 34 ends near 498.3 ms and frame 35 near
  // 512.6 ms, so the limit picks frame 34.
  EXPECT_EQ(ReadFile(dir_ / "early.png"), ReadFile(last_frame_by(499)));
  EXPECT_EQ(ReadFile(dir_ / "late.png"), ReadFile(last_frame_by(1499)));
}

TEST_F(Cli, ScreenshotAfterTheProgramEndedShowsTheLastScreen) {
  // The program ends by itself after about three seconds of virtual time, long before second 100,
  // so the shot has to be written when the run ends.
  const Result r = Run({"--headless", "--screenshot-at", "100:end.png"});
  EXPECT_EQ(r.code, 7) << r.err;
  const Png end = ReadPng(dir_ / "end.png");
  ASSERT_EQ(end.width, 720);  // back in text mode
  // "testcard done" in light grey on row 0: some lit pixels in the first 16 lines, none below the cursor row.
  int lit_top = 0, lit_below = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 720; ++x) {
      // Character rows are 16 pixels high. Rows 0 to 15 hold the message; rows 16 to 31, where the
      // cursor may stand, are counted with them so that a lit cursor does no harm; from row 32 on
      // any lit pixel is an error.
      if (end.At(x, y) != 0) ++(y < 16 ? lit_top : y >= 32 ? lit_below : lit_top);
    }
  }
  EXPECT_GT(lit_top, 100);
  EXPECT_EQ(lit_below, 0);
}

TEST_F(Cli, ExitCodeAndConsoleMirror) {
  const Result r = Run({"--headless"});
  EXPECT_EQ(r.code, 7) << r.err;
  EXPECT_THAT(r.out, HasSubstr("testcard on 80486\n"));
  EXPECT_THAT(r.out, HasSubstr("testcard starting\n"));
  EXPECT_THAT(r.out, ::testing::EndsWith("testcard done\nbye\n"));
  // --quiet silences the mirrored console output but must not alter the exit code.
  const Result quiet = Run({"--headless", "--quiet"});
  EXPECT_EQ(quiet.code, 7);
  EXPECT_EQ(quiet.out, "");
}

TEST_F(Cli, MachineIsBuiltFromTheOptions) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* line;
  };
  // The first case shows the defaults, with "-" standing for an ULTRASND that is not set. The time
  // is the same 09:00:00.00 in both full lines, so it does not follow the host's clock. The last
  // case stops after the sound card, since the texts are matched as substrings.
  const Case cases[] = {
      {{}, {}, "testcard on 80486\nmachine: vga 1 mouse 0 adlib 1 gus 240:1024 time 09:00:00.00 ULTRASND=-\n"},
      {{"--cpu", "80386", "--mouse", "--no-adlib", "--gus", "220:512"},
       {"ULTRASND=220,1,1,5,5", "HOME=/nowhere"},
       "testcard on 80386\nmachine: vga 1 mouse 1 adlib 0 gus 220:512 time 09:00:00.00 ULTRASND=220,1,1,5,5\n"},
      {{"--cpu", "pentium", "--no-gus"}, {}, "machine: vga 1 mouse 0 adlib 1 gus none"},
  };
  for (const Case& c : cases) {
    // Stopping at 0.05 s gives code 0 instead of the program's own 7, yet leaves time for the
    // machine line to be printed.
    std::vector<std::string> args = {"--headless", "--until", "0.05"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Run(args, c.env);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(c.line));
  }
  // No --until here: without a VGA the program gives up by itself, and the 1 is its own exit code.
  const Result no_vga = Run({"--headless", "--no-vga"});
  EXPECT_EQ(no_vga.code, 1);
  EXPECT_THAT(no_vga.out, HasSubstr("machine: vga 0"));
  EXPECT_THAT(no_vga.out, HasSubstr("testcard: no VGA\n"));
}

TEST_F(Cli, KeyScriptPressesKeysAtTheirFrame) {
  // Comments may fill a whole line or follow the fields of a key line; both forms are tried here.
  std::ofstream(dir_ / "keys.txt") << "# press X, then E to end\n"
                                      "20 X down\n21 X up\n"
                                      "40 E down   # ends the program\n41 E up\n";
  const Result r = Run({"--headless", "--keys", "keys.txt", "--trace", "trace.txt"});
  EXPECT_EQ(r.code, 5) << r.err;
  const auto trace = Lines(ReadFile(dir_ / "trace.txt"));
  ASSERT_EQ(trace.size(), 4u) << ReadFile(dir_ / "trace.txt");
  EXPECT_THAT(trace[0], ::testing::MatchesRegex("0 [0-9]+ testcard begin"));
  // The program may notice a key in the frame it is pressed or in the next one, so frames 20 and
  // 21 both pass. The fields are frame, milliseconds and event.
  EXPECT_THAT(trace[1], ::testing::MatchesRegex("2[01] [0-9]+ key x"));
  EXPECT_THAT(trace[2], ::testing::MatchesRegex("4[01] [0-9]+ key e"));
  EXPECT_THAT(trace[3], ::testing::MatchesRegex("4[01] [0-9]+ exit 5"));
}

// A fault inside the machine is reported on standard error with code 3, and the trace still has to
// be finished with its exit line.
TEST_F(Cli, MachineFaultEndsTheRunWithCode3) {
  std::ofstream(dir_ / "keys.txt") << "5 F down\n";
  const Result r = Run({"--headless", "--keys", "keys.txt", "--trace", "t.txt"});
  EXPECT_EQ(r.code, 3);
  EXPECT_THAT(r.err, HasSubstr("testcard: machine fault: interrupt 99h"));
  EXPECT_THAT(Lines(ReadFile(dir_ / "t.txt")).back(), ::testing::EndsWith(" exit 3"));
}

TEST_F(Cli, TraceEndsWithTheExitCode) {
  Run({"--headless", "--trace", "t.txt", "--quiet"});
  const auto full = Lines(ReadFile(dir_ / "t.txt"));
  ASSERT_EQ(full.size(), 3u);
  EXPECT_THAT(full[1], HasSubstr(" testcard end"));
  // The card's run is about 210 frames, or 210 * 14.27 ms = 2996 ms, so near 3000 that the pattern
  // accepts a time starting with either 2 or 3.
  EXPECT_THAT(full[2], ::testing::MatchesRegex("2[01][0-9] [23][0-9]{3} exit 7"));
  Run({"--headless", "--until", "0.5", "--trace", "u.txt"});
  // At 0.5 s frame 34 has just ended and frame 35 has begun, so either number passes, while the
  // time must be exactly 500.
  EXPECT_THAT(Lines(ReadFile(dir_ / "u.txt")).back(), ::testing::MatchesRegex("3[45] 500 exit 0"));
}

TEST_F(Cli, BadOptionsExitWithCode2BeforeTheProgramStarts) {
  std::ofstream(dir_ / "bad-keys.txt") << "# fine\n10 Esc down\n11 Escape up\n";
  fs::create_directories(dir_ / "ro");
  // Without the write permission nothing can be created in the directory, which the cases with ro/
  // below depend on.
  fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  std::ofstream(dir_ / "plain-file") << "x";
  // Each entry pairs arguments with a text expected for them. Most entries break one rule; the
  // group on one file uses values that are valid alone and clash together, including spellings
  // such as y against ./y, so paths have to be compared by what they name.
  std::vector<testsupport::Refusal> cases = {
      {{"--frobnicate"}, "--frobnicate"},
      {{"stray"}, "stray"},
      {{"--cpu", "z80"}, "--cpu: unknown processor class 'z80' (one of 8088, 80186, 80286, 80386, 80486, pentium"},
      {{"--until", "soon"}, "--until"},
      {{"--until", "-3"}, "--until"},
      {{"--gus", "300"}, "--gus"},
      {{"--gus", "240:100"}, "--gus"},
      {{"--gus", "240", "--no-gus"}, "--no-gus"},
      {{"--keys", "bad-keys.txt"}, "bad-keys.txt line 3"},
      {{"--keys", "missing.txt"}, "--keys: cannot read missing.txt"},
      {{"--frame-log", "no/such/dir/f.txt"}, "--frame-log: cannot write no/such/dir/f.txt"},
      {{"--frames-png", "plain-file/x"}, "--frames-png"},
      {{"--screenshot-at", "1.5"}, "--screenshot-at: expected SECONDS:FILE"},
      {{"--screenshot-at", "1:no/dir/s.png"}, "--screenshot-at: cannot write no/dir/s.png"},
      {{"--until", "1", "--screenshot-at", "2:s.png"}, "--screenshot-at"},
      {{"--scale", "0"}, "--scale"},
      {{"--present", "smooth"}, "--present: expected native, nearest or blend, got 'smooth'"},
      {{"--present", ""}, "--present: the value is empty"},
      {{"--record", "v.mp4", "--fps", "24"}, "--fps: expected 25, 30, 50, 60 or native, got '24'"},
      {{"--record", "v.mp4", "--fps", "60.0"}, "--fps: expected 25, 30, 50, 60 or native"},
      {{"--fps", "60"}, "--fps: only with --record FILE"},
      {{"--look", "pal"}, "--look: expected sharp or crt, got 'pal'"},
      {{"--record", "v.mp4", "--size", "720"}, "--size: expected 1080, 1440 or 2160"},
      {{"--size", "2160"}, "--size: only with --record FILE"},
      {{"--record", "v.mp4", "--frame", "16:10"}, "--frame: expected 4:3 or 16:9, got '16:10'"},
      {{"--frame", "16:9"}, "--frame: only with --record FILE"},
      {{"--until", "9000001"}, "--until: expected a number of seconds of virtual time from 0.000000000001"},
      {{"--until", "1e-13"}, "to 9000000, got '1e-13'"},
      // Two outputs on one file.
      {{"--frame-log", "x", "--trace", "x"}, "--trace x and --frame-log x name the same file"},
      {{"--wav", "y", "--frame-log", "./y"}, "--frame-log ./y and --wav y name the same file"},
      {{"--screenshot-at", "1:s.png", "--screenshot-at", "2:sub/../s.png"}, "name the same file"},
      {{"--frames-png", "plain-file", "--trace", "plain-file"}, "name the same file"},
      // Key scripts that are no plain file or too large.
      {{"--keys", "."}, "--keys: .: not a regular file"},
      {{"--keys", "/dev/zero"}, "--keys: /dev/zero: not a regular file"},
      {{"--keys", "huge-keys.txt"}, "--keys: huge-keys.txt: larger than 16 MB"},
      // The program's disk must be a directory.
      {{"--disk", "no-such-dir"}, "--disk: no-such-dir: no such directory"},
      {{"--disk", "plain-file"}, "--disk: plain-file: not a directory"},
  };
  // The case with sub/../s.png needs this directory, since the system resolves such a path only if
  // sub exists.
  fs::create_directories(dir_ / "sub");
  // The left side of the comma creates the empty file and the right side yields its path, because
  // resize_file needs a file that exists. The size is 17 * 1048576 = 17825792 bytes, just over the
  // limit of 16 MB, without writing them.
  fs::resize_file((std::ofstream(dir_ / "huge-keys.txt"), dir_ / "huge-keys.txt"), 17 << 20);
  // An empty value is a bad value, whatever the option.
  for (const char* option : {"--wav", "--frame-log", "--trace", "--keys", "--frames-png", "--record", "--gus",
                             "--until", "--cpu", "--disk"}) {
    cases.push_back({{option, ""}, std::string(option) + ": the value is empty"});
  }
  if (::geteuid() != 0) {  // permissions do not stop root
    cases.push_back({{"--trace", "ro/t.txt"}, "--trace: cannot write ro/t.txt"});
    cases.push_back({{"--frames-png", "ro/png"}, "--frames-png"});
  }
  // The first callback puts --headless in front of each case, so no window is asked for. The
  // second checks that the program inside the machine never printed its starting line, so the
  // refusal came before it ran.
  testsupport::ExpectRefusals(
      cases,
      [&](std::vector<std::string> args) {
        args.insert(args.begin(), "--headless");
        return Run(args);
      },
      [](const Result& r) { EXPECT_THAT(r.out, Not(HasSubstr("testcard starting"))); });
  fs::permissions(dir_ / "ro", fs::perms::owner_all);
}

// The program starts at time 0 on every processor: the first frame any output sees is frame 0, and --until
// stops at the time given, however short, even on the slowest machine.
TEST_F(Cli, EveryProcessorStartsAtTimeZero) {
  // The stop time is reported with three decimals, so 0.0024 is expected as 0.002.
  struct Case {
    const char* cpu;
    const char* until;
    const char* stopped;
  };
  for (const Case& c : {Case{"8088", "0.01", "stopped at 0.010 s"}, Case{"80186", "0.02", "stopped at 0.020 s"},
                        Case{"80486", "0.001", "stopped at 0.001 s"}, Case{"80486", "0.0024", "stopped at 0.002 s"},
                        Case{"pentium", "0.05", "stopped at 0.050 s"}}) {
    SCOPED_TRACE(std::string(c.cpu) + " " + c.until);
    const Result r = Run({"--headless", "--cpu", c.cpu, "--until", c.until, "--frame-log", "f.txt"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.stopped));
    // A second run is needed for the frame log: the first retrace comes at 13.2 ms, so runs
    // stopped at 1 or 10 ms have no frame to look at. It writes f.txt anew over the first run's
    // log.
    const Result frames = Run({"--headless", "--cpu", c.cpu, "--until", "0.1", "--frame-log", "f.txt"});
    EXPECT_EQ(frames.code, 0) << frames.err;
    const auto lines = Lines(ReadFile(dir_ / "f.txt"));
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines[0], ::testing::StartsWith("0 13 ")) << "the first retrace starts 13.2 ms after power-on";
  }
}

// A bad line is quoted short, with what could drive a terminal written as escapes.
TEST_F(Cli, ABadKeyScriptLineIsQuotedShortAndEscaped) {
  std::ofstream(dir_ / "keys.txt") << "1 A down\n2 \x1b[2J\x1b]0;owned\x07 down " << std::string(100000, 'x') << "\n";
  const Result r = Run({"--headless", "--keys", "keys.txt"});
  EXPECT_EQ(r.code, 2);
  EXPECT_THAT(r.err, HasSubstr("keys.txt line 2: not three fields: '2 \\x1b[2J\\x1b]0;owned\\x07 down xxx"));
  EXPECT_THAT(r.err, ::testing::ContainsRegex("xxx\\.\\.\\. \\(1000[0-9]{2} bytes\\)' \\(expected"));
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  EXPECT_LT(r.err.size(), 400u);
}

// Outputs that existed are left as they were when the start is refused, and no file is left behind.
TEST_F(Cli, ARefusedStartTouchesNoFile) {
  for (const char* name : {"t.txt", "f.txt", "shot.png", "x.wav"}) std::ofstream(dir_ / name) << "old " << name;
  // The order of directory_iterator is unspecified, so the names are sorted to make two listings
  // comparable.
  const auto names = [&] {
    std::vector<std::string> all;
    for (const auto& e : fs::directory_iterator(dir_)) all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<std::string> before = names();
  // Each bad option is added after outputs that are fine by themselves. A program that opened its
  // outputs one by one would already have emptied some of them before it met the bad one.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--wav", "no/dir/x.wav"}, {"--frames-png", "f.txt/png"}, {"--record", "no/dir/v.mp4"}}) {
    std::vector<std::string> args = {"--headless", "--trace", "t.txt", "--frame-log", "f.txt", "--screenshot-at",
                                     "1:shot.png", "--wav", "x.wav"};
    args.insert(args.end(), bad.begin(), bad.end());
    // Elements 7 and 8 are "--wav" and "x.wav". They go when the bad option is --wav too, so that
    // the refusal is about the path and not about an option given twice.
    if (bad[0] == "--wav") args.erase(args.begin() + 7, args.begin() + 9);
    SCOPED_TRACE(bad[0]);
    const Result r = Run(args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr(bad[0]));
    for (const char* name : {"t.txt", "f.txt", "shot.png", "x.wav"}) {
      EXPECT_EQ(ReadFile(dir_ / name), std::string("old ") + name);
    }
    std::vector<std::string> after = names();
    // The captured standard output and error appear in the directory because of the run itself, so
    // they are taken out of both listings.
    after.erase(std::remove_if(after.begin(), after.end(),
                               [](const std::string& n) { return n == "stdout.txt" || n == "stderr.txt"; }),
                after.end());
    std::vector<std::string> want = before;
    want.erase(std::remove_if(want.begin(), want.end(),
                              [](const std::string& n) { return n == "stdout.txt" || n == "stderr.txt"; }),
               want.end());
    // Equal listings also mean that no temporary file stayed behind.
    EXPECT_EQ(after, want);
  }
}

// Devices and pipes are written in place (never replaced), any number of outputs may share /dev/null, and a
// link to a file stays a link while the file it names gets the output.
TEST_F(Cli, DevicesPipesAndLinksAreWrittenWhereTheyLead) {
  // Several outputs name one path here, which is refused for ordinary files but allowed for
  // /dev/null.
  const Result r = Run({"--headless", "--until", "0.5", "--frame-log", "/dev/null", "--trace", "/dev/null", "--wav",
                        "/dev/null", "--frames-png", "png", "--screenshot-at", "0.2:/dev/null"});
  EXPECT_EQ(r.code, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null was replaced";
  // The recording part is tried only where ffmpeg is installed; the rest of the test does not need
  // it.
  if (std::system("command -v ffmpeg >/dev/null 2>&1") == 0) {
    EXPECT_EQ(Run({"--headless", "--until", "0.2", "--record", "/dev/null"}).code, 0);
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null was replaced";
  }
  // --quiet keeps the program's console text off standard output, so only the log is there. In 0.1
  // s frames end at 13.2 ms and then every 14.27 ms up to 98.8 ms, which makes 7 lines.
  const Result out = Run({"--headless", "--quiet", "--until", "0.1", "--frame-log", "/dev/stdout"});
  EXPECT_EQ(Lines(out.out).size(), 7u) << out.out;
  ASSERT_EQ(::mkfifo((dir_ / "pipe.wav").c_str(), 0600), 0);
  std::string piped;
  // Opening a FIFO blocks until the other end is open too, so the reader has to run in its own
  // thread while Run waits for the program. The join comes before piped is looked at, as the
  // thread writes it.
  std::thread reader([&] { piped = ReadFile(dir_ / "pipe.wav"); });
  const Result wav = Run({"--headless", "--until", "0.5", "--wav", "pipe.wav"});
  reader.join();
  EXPECT_EQ(wav.code, 0) << wav.err;
  // A header of 44 bytes, then 0.5 s at 48000 sample frames a second, 4 bytes each: 44 + 96000 =
  // 96044.
  EXPECT_EQ(piped.size(), 44u + 24000u * 4);  // a stream's header states no length it cannot know
  std::ofstream(dir_ / "target.txt") << "old";
  // The link's target is relative, so it is resolved from the directory the link is in.
  fs::create_symlink("target.txt", dir_ / "link.txt");
  EXPECT_EQ(Run({"--headless", "--until", "0.1", "--frame-log", "link.txt"}).code, 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(Lines(ReadFile(dir_ / "target.txt")).size(), 7u);
}

// A message shows the values it names as text: a value that would drive the terminal or run long is
// quoted (control and non-ASCII bytes as \xNN, cut to a length), from an option's own check, the
// command-line parser's, or an output's failure.
TEST_F(Cli, MessagesQuoteTheValuesTheyName) {
  const std::string long_value(3000, '7');
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  };
  // The doubled backslashes stand for the visible text \x1b in the message, while the arguments
  // hold the raw bytes. The last case mixes a valid UTF-8 character with a lone 0xE9; both are
  // expected as escapes.
  for (const Case& c : {Case{{"--gus", "\x1b]0;pwn\a"}, "'\\x1b]0;pwn\\x07'"},
                        Case{{"--keys", "\x1b[2Jx"}, "\\x1b[2Jx"},
                        Case{{"--until", "1", "--frame-log", "nodir/\x1b[31mred"}, "nodir/\\x1b[31mred"},
                        Case{{"--scale", long_value}, "... (3000 bytes)"},
                        Case{{"--cpu", "\xc3\xa9t\xe9"}, "'\\xc3\\xa9t\\xe9'"}}) {
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.shown);
    const Result r = Run(args);
    EXPECT_NE(r.code, 0);
    EXPECT_THAT(r.err, ::testing::HasSubstr(c.shown));
    EXPECT_LT(r.err.size(), 400u);
    for (const char ch : r.err) {
      // With a signed char the byte 0xC3 would be reported as -61; through unsigned char it is
      // 195.
      const auto b = static_cast<unsigned char>(ch);
      EXPECT_TRUE(ch == '\n' || (b >= 0x20 && b < 0x7F)) << "byte " << static_cast<int>(b) << " in " << r.err;
    }
  }
}

// SIGINT and SIGTERM end a headless run as --until does: every output complete, a line on standard error,
// the conventional exit code.
TEST_F(Cli, ASignalEndsAHeadlessRunWithEveryOutputComplete) {
  std::ofstream(dir_ / "wait.txt") << "1 W down\n2 W up\n";
  // The expected codes follow the shell's convention of 128 plus the signal number: 128 + 2 = 130
  // and 128 + 15 = 143.
  for (const auto& [signal, code, name] : {std::tuple{SIGINT, 130, "SIGINT"}, std::tuple{SIGTERM, 143, "SIGTERM"}}) {
    SCOPED_TRACE(name);
    // Run returns only after the program has ended, so this test forks by itself to have a process
    // id it can signal.
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The child leaves through _exit, so it neither runs on into the test framework nor flushes
      // buffers copied from the parent. Code 126 means the setup failed and 127 that the program
      // could not be started.
      if (::chdir(dir_.c_str()) != 0) _exit(126);
      if (!std::freopen("out.txt", "w", stdout) || !std::freopen("err.txt", "w", stderr)) _exit(126);
      ::execl(TESTCARD_PATH, TESTCARD_PATH, "--headless", "--keys", "wait.txt", "--wav", "x.wav", "--frame-log",
              "f.txt", "--trace", "t.txt", "--screenshot-at", "100000:s.png", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Until the program is well into its wait: the frame log (under its temporary name) holds more than
    // its 210 frames of bars, however slow the build.
    const auto log_size = [&] {
      // The size stays 0 while no file with the temporary prefix exists, so the loop below also
      // waits for the program to start. rfind with position 0 tests whether the name begins with
      // the prefix.
      uintmax_t size = 0;
      for (const auto& e : fs::directory_iterator(dir_)) {
        if (e.path().filename().string().rfind(".f.txt.", 0) == 0) size = e.file_size();
      }
      return size;
    };
    // A line such as frame 300 at 4293 ms takes 30 bytes, so 12000 bytes are about 400 frames. The
    // wait is at most 6000 * 50 ms = 300 s; after that the signal is sent anyway and the checks on
    // the outputs decide.
    for (int i = 0; i < 6000 && log_size() < 12000; ++i) ::usleep(50'000);
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The program has to catch the signal and exit by itself. Being killed by it would leave no
    // exit code to check.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), code);
    const std::string err = ReadFile(dir_ / "err.txt");
    EXPECT_THAT(err, ::testing::MatchesRegex(std::string("testcard: stopped at [0-9]+\\.[0-9]{3} s of virtual time \\(") +
                                             name + "\\)\n"));
    const std::string wav = ReadFile(dir_ / "x.wav");
    ASSERT_GT(wav.size(), 44u + 48000u);
    // Bytes 40 to 43 of the 44-byte WAV header are the length of the sample data, lowest byte
    // first. The top byte is widened to 32 bits before its shift, since shifting by 24 could
    // otherwise reach the sign bit of int.
    const uint32_t data = static_cast<uint8_t>(wav[40]) | static_cast<uint8_t>(wav[41]) << 8 |
                          static_cast<uint8_t>(wav[42]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(wav[43])) << 24;
    // In a regular file the length must be the real one, and it is not known until the run stops,
    // so a match shows that the header was completed at the end.
    EXPECT_EQ(data, wav.size() - 44);
    const std::string log = ReadFile(dir_ / "f.txt");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    const auto lines = Lines(log);
    EXPECT_GT(lines.size(), 210u) << "the program was waiting";
    for (const std::string& line : lines) EXPECT_THAT(line, ::testing::MatchesRegex("[0-9]+ [0-9]+ [a-z0-9]+ [0-9a-f]{16}"));
    EXPECT_THAT(Lines(ReadFile(dir_ / "t.txt")).back(), ::testing::EndsWith(" exit " + std::to_string(code)));
    // The shot was asked for at second 100000, which the run does not reach; it has to be taken
    // from the screen at the moment of the stop.
    ExpectTestCard(ReadPng(dir_ / "s.png"));
  }
}

// On a full disk an output fails with one message naming its file and the system's reason, and leaves no
// file: neither a part of its own nor a change to the file of that name that was there.
TEST_F(Cli, AFullDiskLeavesNoMisleadingFile) {
  const fs::path full = dir_ / "full";
  fs::create_directories(full);
  // Mounting needs privileges an ordinary user lacks, so the test is skipped rather than failed
  // there.
  if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "); run as root to test a full disk";
  }
  // The old files are written before the filler takes the remaining space; afterwards there would
  // be no room for them.
  for (const char* name : {"x.wav", "f.txt", "t.txt", "s.png", "v.mp4"}) std::ofstream(full / name) << "old";
  {
    // The inner block closes the filler before the program runs. The loop ends when a write fails,
    // which is when the 256 KB are used up.
    std::ofstream filler(full / "filler", std::ios::binary);
    const std::string block(4096, 'z');
    while (filler.write(block.data(), block.size())) {
    }
  }
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  std::vector<Case> cases = {
      {{"--wav", "full/x.wav"}, "full/x.wav"},
      {{"--frame-log", "full/f.txt"}, "full/f.txt"},
      {{"--trace", "full/t.txt"}, "full/t.txt"},
      {{"--screenshot-at", "0.5:full/s.png"}, "full/s.png"},
      {{"--frames-png", "full/png"}, "full/png/frame-000000.png"},
  };
  if (std::system("command -v ffmpeg >/dev/null 2>&1") == 0) cases.push_back({{"--record", "full/v.mp4"}, "full/v.mp4"});
  const auto listing = [&] {
    std::vector<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(full)) all.push_back(e.path().lexically_relative(full).string());
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<std::string> before = listing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = {"--headless", "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Run(args);
    EXPECT_EQ(r.code, 3) << r.err;
    const std::string message = c.file + ": No space left on device";
    EXPECT_THAT(r.err, HasSubstr(message));
    // The first and the last occurrence are at the same place, so the message appears just once.
    EXPECT_EQ(r.err.find(message), r.err.rfind(message)) << "told more than once:\n" << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr("Write Error")));
    std::vector<std::string> after = listing();
    // The directory png may stay, but only its own entry is removed: a partial
    // png/frame-000000.png would still be in the recursive listing and fail the comparison.
    after.erase(std::remove(after.begin(), after.end(), "png"), after.end());
    EXPECT_EQ(after, before);
    for (const char* name : {"x.wav", "f.txt", "t.txt", "s.png", "v.mp4"}) EXPECT_EQ(ReadFile(full / name), "old");
  }
  ::umount2(full.c_str(), MNT_DETACH);
}

TEST_F(Cli, HelpListsTheOptions) {
  const Result r = Run({"--help"});
  EXPECT_EQ(r.code, 0);
  for (const char* o : {"--headless", "--until", "--frame-log", "--frames-png", "--screenshot-at", "--wav", "--record",
                        "--keys", "--trace", "--cpu", "--no-vga", "--mouse", "--gus", "--no-gus", "--no-adlib",
                        "--quiet", "--fullscreen", "--scale", "--exit-at-end"}) {
    // Only the presence of each name is checked, so options can be reordered or reworded; the
    // lines below pin the few exact phrases that matter.
    EXPECT_THAT(r.out, HasSubstr(o));
  }
  // An exclusion reads as a sentence at the end of the option's line, not as a label beside its name.
  EXPECT_THAT(r.out, Not(HasSubstr("Excludes")));
  EXPECT_THAT(r.out, HasSubstr("A machine without an UltraSound; not together with --gus\n"));
  EXPECT_THAT(r.out, HasSubstr("In the window:\n  Alt+Enter"));
}

}  // namespace
