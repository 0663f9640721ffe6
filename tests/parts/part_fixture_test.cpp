// The fixture itself, on a small part of the test's own: frames by number and by time from the part's
// start, a run cut off by time, a part that ends the program.
#include "tests/parts/part_run.h"

#include <gtest/gtest-spi.h>

#include <algorithm>

#include "runtime/halt.h"

namespace dawnsight::testing {
namespace {

// Ten frames with colour 0 red, then ten blue; then blue for ever, or the end of the program.
void RedThenBlue(Demo& demo) {
  demo.gfx.palette.SetDacColor(0, 63, 0, 0);
  demo.gfx.vga.WaitFrames(10);
  demo.gfx.palette.SetDacColor(0, 0, 0, 63);
  demo.gfx.vga.WaitFrames(10);
}
void RedThenBlueForEver(Demo& demo) {
  RedThenBlue(demo);
  for (;;) demo.gfx.vga.WaitVRetrace();
}
void RedThenBlueThenHalt(Demo& demo) {
  RedThenBlue(demo);
  runtime::Halt(demo.machine, 3);
}

TEST(PartFixtureTest, NamedFramesByNumberAndTimeFromThePartsStart) {
  PartRun run;
  run.demo().gfx.vga.WaitFrames(5);  // time before the part does not count
  run.CaptureFrame("red", 3);
  run.CaptureFrame("blue", 15);
  run.CaptureAt("red at 0.1 s", 0.1);   // frame 7 is on screen at 0.1 s
  run.CaptureAt("blue at 0.2 s", 0.2);  // frame 14
  run.CaptureFrame("never", 5000);
  run.Run(&RedThenBlueForEver, "RedThenBlue", 1.0);
  EXPECT_TRUE(run.Stopped());
  EXPECT_FALSE(run.ExitCode());
  EXPECT_NEAR(run.Seconds(), 1.0, 0.001);
  EXPECT_NEAR(static_cast<double>(run.Frames()), 70, 1);
  for (const char* red : {"red", "red at 0.1 s"}) {
    EXPECT_EQ(run.Pixel320(red, 0, 0), 0xFF0000u) << red;
    EXPECT_EQ(std::count(run.Frame(red).rgb.begin(), run.Frame(red).rgb.end(), 0xFF0000u), 640 * 400) << red;
  }
  for (const char* blue : {"blue", "blue at 0.2 s"}) EXPECT_EQ(run.Pixel320(blue, 319, 199), 0x0000FFu) << blue;
  EXPECT_EQ(run.Frame("red").mode, pc::vga::DisplayMode::kMode13h);
  EXPECT_NE(run.Hash("red"), run.Hash("blue"));
  EXPECT_NONFATAL_FAILURE(run.Frame("never"), "was not displayed");
}

TEST(PartFixtureTest, APartThatEndsTheProgram) {
  PartRun run;
  run.CaptureAt("after the end", 5.0);  // the last frame stays on screen
  run.Run(&RedThenBlueThenHalt, "RedThenBlue");
  EXPECT_EQ(run.ExitCode(), 3);
  EXPECT_FALSE(run.Stopped());
  EXPECT_GE(run.FrameOf("end of process 3"), run.FrameOf("begin RedThenBlue") + 20);
  EXPECT_EQ(run.Pixel320("after the end", 100, 100), 0x0000FFu);
  EXPECT_EQ(run.FrameOf("end RedThenBlue"), -1);
}

}  // namespace
}  // namespace dawnsight::testing
