// The cover page's title box colours and the status rows.
#include <gtest/gtest.h>

#include <vector>

#include "pxo94nfo/chapters.h"
#include "pxo94nfo/text_screen.h"
#include "tests/viewer/viewer_fixture.h"

namespace pxo94nfo {
namespace {

using testing::CellInMemory;
using testing::ViewerRun;

TEST(TitleBoxTest, ColoursPulseInOppositeDirectionsStepEveryFifthPass) {
  ViewerRun run;
  std::vector<int> written;
  const auto& dac = run.machine.vga().blocks().dac;
  // 700 passes take in both turns: 6 at zero, 315 up and 320 down make 641, and the last 59 climb
  // again to level 12.
  for (int pass = 0; pass < 700; ++pass) {
    FlashTitleBox(*run.viewer);
    written.push_back(dac.regs.entry[7][0]);
    // The two colours mirror each other, so their levels add up to 63 on every pass.
    ASSERT_EQ(dac.regs.entry[0x38][0], 63 - written.back()) << pass;
    ASSERT_EQ(dac.regs.entry[7][1], written.back());
  }
  // 0 for six passes, then one step every five passes: up to 63, 63 again, down to 0, up again.
  std::vector<int> expected(6, 0);
  auto hold = [&](int level) { expected.insert(expected.end(), 5, level); };
  // Both loops include 63, so the top is held for ten passes. Zero is held for only five at the
  // lower turn, since the next climb starts at 1.
  for (int l = 1; l <= 63; ++l) hold(l);
  for (int l = 63; l >= 0; --l) hold(l);
  for (int l = 1; expected.size() < written.size(); ++l) hold(l);
  // Whole blocks of five overshoot to 701 entries, so the last is cut off.
  expected.resize(written.size());
  EXPECT_EQ(written, expected);
}

TEST(StatusBarTest, RowsNameTheKeysAndRiseOverFortyEightLines) {
  ViewerRun run;
  SetupTextScreen(*run.viewer);
  run.RecordFrames();
  const int64_t base = run.Frame();
  RaiseStatusBar(*run.viewer);
  // The split rises from 400 to 352, 48 lines at three frames each.
  EXPECT_EQ(run.Frame() - base, 144);
  EXPECT_EQ(run.viewer->LineCompareValue, 352);
  EXPECT_EQ(run.machine.vga().blocks().crtc.LineCompare(), 352);
  for (uint16_t c = 0; c < 160; ++c) {
    EXPECT_EQ(CellInMemory(run.machine, 0, c), 0x0FDC) << c;
    EXPECT_EQ(CellInMemory(run.machine, 2, c), 0x50DC) << c;
  }
  struct Cell { uint16_t at; uint16_t cell; };
  // The high byte is the attribute, the low byte the character: 431Bh is a left arrow in attribute
  // 43h. Column 79 ends the left half, and 80 and 159 are blanks of the right half in attribute
  // 40h.
  for (Cell c : {Cell{0, 0x4120}, Cell{1, 0x431B}, Cell{2, 0x412F}, Cell{3, 0x431A}, Cell{5, 0x4163},
                 Cell{14, 0x41F0}, Cell{16, 0x4318}, Cell{18, 0x4319}, Cell{32, 0x4345}, Cell{34, 0x4343},
                 Cell{57, 0x415B}, Cell{78, 0x415D}, Cell{79, 0x4120}, Cell{80, 0x4020}, Cell{159, 0x4020}}) {
    EXPECT_EQ(CellInMemory(run.machine, 1, c.at), c.cell) << c.at;
  }
  // Raised once per run.
  const int64_t again = run.Frame();
  // A second call must return without waiting for even one frame.
  RaiseStatusBar(*run.viewer);
  EXPECT_EQ(run.Frame(), again);
}

}  // namespace
}  // namespace pxo94nfo
