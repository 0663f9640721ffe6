// The intro's two stages with their key waits, the logo's decoding, and the end screen's zoom.
#include <gtest/gtest.h>

#include "platform/bios/bda.h"
#include "pxo94nfo/chapters.h"
#include "pxo94nfo/info_data.h"
#include "pxo94nfo/intro.h"
#include "pxo94nfo/text_screen.h"
#include "tests/viewer/viewer_fixture.h"

namespace pxo94nfo {
namespace {

using pc::Key;
using testing::CellInMemory;
using testing::FrameState;
using testing::ViewerRun;

struct IntroRun : ViewerRun {
  IntroRun() {
    SetupTextScreen(*viewer);
    base = Frame();
    RecordFrames();
  }
  // The frame, relative to base, at which the intro procedure returned.
  int64_t Ended() const { return Frame() - base; }
  int64_t base = 0;
};

TEST(IntroTest, LogoFadesInWaitsForAKeyAndFadesOut) {
  IntroRun run;
  run.Keys({{run.base + 400, Key::kSpace, true}, {run.base + 401, Key::kSpace, false}});
  IntroLogo(*run.viewer);
  // 250 frames of fade in, the wait until the key (one meter frame a pass), 100 frames of fade out.
  EXPECT_NEAR(static_cast<double>(run.Ended()), 401 + 100, 3);
  const FrameState* shown = run.At(run.base + 300);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->start_address, 0x140);
  EXPECT_EQ(shown->preset_row_scan, 8);
  EXPECT_EQ(shown->line_compare, 391);
  // Colour 7 ends at grey 30, the screen cleared.
  const auto& dac = run.machine.vga().blocks().dac;
  EXPECT_EQ(dac.regs.entry[7][0], 30);
  for (uint16_t row = 0; row < 29; ++row) EXPECT_EQ(CellInMemory(run.machine, row, 40), 0) << row;
}

TEST(IntroTest, AKeyPressedDuringTheFadeEndsTheWaitAfterOneFrame) {
  IntroRun run;
  run.Keys({{run.base + 100, Key::kSpace, true}, {run.base + 101, Key::kSpace, false}});
  IntroLogo(*run.viewer);
  EXPECT_NEAR(static_cast<double>(run.Ended()), 250 + 1 + 100, 3);
  // The key was taken from the buffer.
  pc::Regs r;
  r.ax = 0x0100;
  run.machine.Int(0x16, r);
  EXPECT_TRUE(r.zero);
}

TEST(IntroTest, ScrollerRaisesTheBarScrollsTheTextAndWaits) {
  IntroRun run;
  run.Keys({{run.base + 1000, Key::kEnter, true}, {run.base + 1001, Key::kEnter, false}});
  IntroScroller(*run.viewer);
  // 144 frames of the rising bar, 45 passes of 16 frames, then the key.
  EXPECT_NEAR(static_cast<double>(run.Ended()), 1001, 3);
  EXPECT_EQ(run.At(run.base + 100)->line_compare, 399 - 100 / 3);
  EXPECT_EQ(run.At(run.base + 150)->line_compare, 352);
  EXPECT_EQ(run.viewer->chapters.StatusReady, 1);
  // The window shows rows 23..44 of the intro text, characters in blue.
  const uint8_t* intro = InfoData.data() + kIntroOffset;
  for (int r = 0; r < 22; ++r) {
    for (int c = 0; c < 79; ++c) {
      const uint16_t cell = CellInMemory(run.machine, static_cast<uint16_t>(3 + r), static_cast<uint16_t>(c));
      ASSERT_EQ(cell & 0xFF, intro[(23 + r) * 79 + c]) << r << "," << c;
      ASSERT_EQ(cell >> 8, 0x01);
    }
  }
  // A pass: the row scan runs 0..14 (14 held for two frames), then back to 0 as the text moves a row.
  EXPECT_EQ(run.Count([](const FrameState& f) { return f.preset_row_scan == 14; }, run.base + 144), 2 * 45);
  EXPECT_EQ(run.Count([](const FrameState& f) { return f.preset_row_scan == 7; }, run.base + 144), 45);
}

TEST(IntroTest, LogoDecodesInsideItsFrameAndKeepsTheCellsUnderItsSpaces) {
  ViewerRun run;
  SetupTextScreen(*run.viewer);
  // A pattern under the logo, to see which cells it writes.
  for (uint16_t row = 0; row < 30; ++row) {
    for (uint16_t c = 0; c < 80; ++c) PutCell(*run.viewer, row, c, 0xB0, 0x4E);
  }
  DrawLogo(*run.viewer);
  int written = 0;
  for (uint16_t row = 0; row < 30; ++row) {
    for (uint16_t c = 0; c < 80; ++c) {
      const uint16_t cell = CellInMemory(run.machine, row, c);
      if (cell == 0x4EB0) continue;
      ++written;
      EXPECT_GE(row, 3);
      EXPECT_LE(row, 26);
      EXPECT_GE(c, 5);
      EXPECT_LE(c, 75);
      EXPECT_EQ(cell >> 8, 0x07);
      EXPECT_NE(cell & 0xFF, ' ');
    }
  }
  EXPECT_GT(written, 600);
  // It reaches its first and last rows.
  int first = 0, last = 0;
  for (uint16_t c = 5; c <= 75; ++c) {
    first += CellInMemory(run.machine, 3, c) != 0x4EB0;
    last += CellInMemory(run.machine, 26, c) != 0x4EB0;
  }
  EXPECT_GT(first, 0);
  EXPECT_GT(last, 0);
}

TEST(EndScreenTest, BoxUnfoldsOverThirtyFramesAndLeavesTheCursorOnRow10) {
  ViewerRun run;
  pc::Regs r;
  r.ax = 0x0003;
  run.machine.Int(0x10, r);
  run.RecordFrames();
  const int64_t base = run.Frame();
  EndScreen(*run.viewer);
  // Heights 0..14, two frames each, then full rows.
  EXPECT_NEAR(static_cast<double>(run.Frame() - base), 30, 1);
  for (uint8_t h = 0; h <= 14; ++h) {
    EXPECT_EQ(run.Count([h](const FrameState& f) { return f.max_scan_line == h; }, base), 2) << int(h);
  }
  const auto& crtc = run.machine.vga().blocks().crtc;
  EXPECT_EQ(crtc.regs.max_scan_line, 0x0F);
  EXPECT_NE(crtc.regs.cursor_start & 0x20, 0);  // hidden
  const uint8_t* bda = run.machine.Ram(0x0040);
  EXPECT_EQ(bda[0x51], 10);                     // cursor row of page 0
  EXPECT_EQ(bda[0x50], 0);
  // The box in bright white: its top left corner and the last character of its last row.
  const uint8_t* box = InfoData.data() + kEndBoxOffset;
  EXPECT_EQ(run.machine.PeekW(kTextSegment, 0), box[0] | 0x0F00);
  EXPECT_EQ(run.machine.PeekW(kTextSegment, 9 * 160 + 38 * 2), box[9 * 39 + 38] | 0x0F00);
}

TEST(TextScreenTest, WipeClearsTheStatusRowsFirstThenTurnsTheSplitOff) {
  ViewerRun run;
  SetupTextScreen(*run.viewer);
  RaiseStatusBar(*run.viewer);
  for (uint16_t row = 3; row < 29; ++row) {
    for (uint16_t c = 0; c < 160; ++c) PutCell(*run.viewer, row, c, 'x', 0x06);
  }
  run.RecordFrames();
  const int64_t base = run.Frame();
  WipeScreen(*run.viewer);
  // 4640 cells, 13 blanking intervals each, 400 intervals a frame: about 151 frames.
  EXPECT_NEAR(static_cast<double>(run.Frame() - base), 4640.0 * 13 / 400, 2);
  // Once the status rows are gone, the text is still there.
  bool seen = false;
  for (const FrameState& f : run.frames) {
    if (f.row2[159] == 0 && f.row3[159] == 0x0678) seen = true;
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(CellInMemory(run.machine, 28, 159), 0);
  EXPECT_EQ(run.machine.vga().blocks().crtc.LineCompare(), 400);
}

}  // namespace
}  // namespace pxo94nfo
