// The AdLib test and the level meter.
#include <gtest/gtest.h>

#include "pxo94nfo/music.h"
#include "pxo94nfo/text_screen.h"
#include "tests/viewer/viewer_fixture.h"

namespace pxo94nfo {
namespace {

using testing::StatusPort;
using testing::ViewerRun;

TEST(AdLibTest, StatusValueDecidesPresenceWithOneReadAndNoWrite) {
  struct Case { uint8_t status; bool present; };
  for (Case c : {Case{0x00, true}, Case{0x06, true}, Case{0xFF, false}, Case{0x04, false}, Case{0x60, false}}) {
    ViewerRun run;
    StatusPort port(c.status);
    run.machine.MapPorts(0x388, 0x389, &port);
    EXPECT_EQ(AdLibPresent(*run.viewer), c.present) << int(c.status);
    EXPECT_EQ(port.reads, 1);
    EXPECT_EQ(port.writes, 0);
  }
}

TEST(AdLibTest, MachineWithoutCardNeverStartsOrStops) {
  pc::MachineConfig config;
  config.Remove("adlib");
  ViewerRun run(config);
  const uint8_t song[16] = {};
  StartMusic(*run.viewer, song);
  EXPECT_EQ(run.viewer->music.MusicOn, 0);
  StopMusic(*run.viewer);
  EXPECT_EQ(run.viewer->music.MusicOn, 0);
  for (uint8_t level : run.viewer->music.kit.ChannelLevels) EXPECT_EQ(level, 0xFF);
}

TEST(LevelMeterTest, WithoutMusicEveryFrameShowsTheRestingRows) {
  ViewerRun run;
  SetupTextScreen(*run.viewer);
  DrawLevelMeter(*run.viewer);  // the first pass leaves the resting rows behind it
  run.RecordFrames();
  for (int i = 0; i < 5; ++i) DrawLevelMeter(*run.viewer);
  ASSERT_EQ(run.frames.size(), 5u);
  for (const auto& f : run.frames) {
    for (int c = 0; c < 160; ++c) {
      ASSERT_EQ(f.row0[c], 0x0FDC) << c;
      ASSERT_EQ(f.row2[c], 0x50DC) << c;
    }
  }
}

TEST(LevelMeterTest, BarsShowForExactlyTheFrameAfterTheyAreDrawn) {
  ViewerRun run;
  SetupTextScreen(*run.viewer);
  MusicState& m = run.viewer->music;
  // Level 15 everywhere: 29 cells with offset 3, 24 with offset 8; channel 4 at level 0: 2 - 3 < 3, so 2.
  DrawLevelMeter(*run.viewer);  // the resting rows
  m.kit.ChannelLevels = {15, 15, 15, 15, 0, 15, 15, 15, 15};
  run.RecordFrames();
  DrawLevelMeter(*run.viewer);
  m.kit.ChannelLevels.fill(0xFF);
  DrawLevelMeter(*run.viewer);
  ASSERT_EQ(run.frames.size(), 2u);
  const auto& f = run.frames[0];
  for (int c = 0; c < 28; ++c) EXPECT_EQ(f.row0[c], 0x1FDC) << c;       // channel 0, from the left
  for (int c = 28; c < 52; ++c) EXPECT_EQ(f.row0[c], 0x3FDC) << c;      // channel 8 covers its 29th cell
  EXPECT_EQ(f.row0[52], 0x0FDC);                                         // the resting row
  EXPECT_EQ(f.row0[77], 0x0FDC);
  EXPECT_EQ(f.row0[78], 0x2FDC);                                         // channel 4: two cells
  EXPECT_EQ(f.row0[79], 0x2FDC);
  for (int c = 0; c < 28; ++c) EXPECT_EQ(f.row2[c], 0x59DC) << c;       // channel 2
  for (int c = 28; c < 52; ++c) EXPECT_EQ(f.row2[c], 0x5BDC) << c;      // channel 6 covers channel 2's end
  for (int c = 52; c < 80; ++c) EXPECT_EQ(f.row2[c], 0x5ADC) << c;      // channel 5, from the right
  for (int c = 0; c < 160; ++c) EXPECT_EQ(run.frames[1].row0[c], 0x0FDC) << c;
  EXPECT_EQ(m.LevelCopy[0], 0xFF);
}

}  // namespace
}  // namespace pxo94nfo
