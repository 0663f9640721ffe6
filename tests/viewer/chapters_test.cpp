// The chapter viewer driven by keys on a fresh machine: pages, scrolling, slides, wraps, repeats and ESC.
#include <gtest/gtest.h>

#include <optional>

#include "platform/clock.h"
#include "pxo94nfo/chapters.h"
#include "pxo94nfo/info_data.h"
#include "pxo94nfo/text_screen.h"
#include "tests/viewer/viewer_fixture.h"

namespace pxo94nfo {
namespace {

using pc::Key;
using testing::FrameState;
using testing::KeyAt;
using testing::ViewerRun;

// A viewer on its F1 page, as EnterViewer leaves it, with frames recorded from then on.
struct LoopRun : ViewerRun {
  LoopRun() {
    SetupTextScreen(*viewer);
    EnterViewer(*viewer);
    base = Frame();
    RecordFrames();
  }

  // Runs ViewerLoop with keys at frames relative to base; returns whether the loop returned (after ESC)
  // within max_frames.
  bool Loop(std::vector<KeyAt> keys, int64_t max_frames = 4000) {
    for (KeyAt& k : keys) k.frame += base;
    Keys(std::move(keys));
    machine.SetStopTime(machine.Now() + max_frames * pc::kLinesPerFrame * pc::LineStart(1));
    try {
      ViewerLoop(*viewer);
    } catch (const pc::RunStopped&) {
      return false;
    }
    end = Frame();
    return true;
  }

  // A press and release of one key at frame f.
  static std::vector<KeyAt> Tap(Key k, int64_t f) { return {{f, k, true}, {f + 1, k, false}}; }

  const ChapterState& State(int64_t rel) const { return At(base + rel)->chapters; }
  // The first character of the left half's row 3 at frame rel.
  uint8_t TopLeft(int64_t rel) const { return static_cast<uint8_t>(At(base + rel)->row3[0]); }

  int64_t base = 0;
  int64_t end = 0;
};

std::vector<KeyAt> Join(std::initializer_list<std::vector<KeyAt>> parts) {
  std::vector<KeyAt> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Line k of chapter n's text in the data block.
const uint8_t* ChapterLine(uint8_t n, int k) { return InfoData.data() + ChapterTable[n].offset + 80 * k; }

// Whether row 3 of the left half at that frame holds chapter n's line k.
bool WindowTopIs(const FrameState& f, uint8_t n, int k) {
  for (int c = 0; c < 80; ++c) {
    if (static_cast<uint8_t>(f.row3[c]) != ChapterLine(n, k)[c]) return false;
  }
  return true;
}

TEST(ChapterViewerTest, F1PagesSwitchWithF1UpAndDownAndAreKeptWhileAway) {
  LoopRun run;
  ASSERT_TRUE(run.Loop(Join({LoopRun::Tap(Key::kF1, 10), LoopRun::Tap(Key::kDown, 40), LoopRun::Tap(Key::kUp, 70),
                             LoopRun::Tap(Key::kF3, 100), LoopRun::Tap(Key::kF1, 130), LoopRun::Tap(Key::kEsc, 160)})));
  EXPECT_EQ(run.State(5).TitleFlags, 0x01);   // page A at the start
  EXPECT_EQ(run.State(35).TitleFlags, 0x00);  // F1 in F1: page B
  EXPECT_EQ(run.State(65).TitleFlags, 0x01);  // Down: page A
  EXPECT_EQ(run.State(95).TitleFlags, 0x00);  // Up: page B, and no scrolling
  EXPECT_EQ(run.State(95).TopLine, 0);
  EXPECT_EQ(run.State(125).CurrentChapter, 2);
  EXPECT_EQ(run.State(155).CurrentChapter, 0);  // back to the page last shown
  EXPECT_EQ(run.State(155).TitleFlags, 0x00);
  EXPECT_EQ(run.State(155).ChapterLines, 22);
}

TEST(ChapterViewerTest, F5ScrollsOverTopLines0To51AndEndAndHomeJumpAtOnce) {
  LoopRun run;
  ASSERT_TRUE(run.Loop(Join({LoopRun::Tap(Key::kF5, 5), LoopRun::Tap(Key::kEnd, 20), LoopRun::Tap(Key::kHome, 40),
                             {{60, Key::kUp, true}, {60 + 51 * 17 + 100, Key::kUp, false}},
                             LoopRun::Tap(Key::kEsc, 60 + 51 * 17 + 120)})));
  EXPECT_EQ(run.State(15).CurrentChapter, 4);
  EXPECT_EQ(run.State(15).ChapterLines, 73);
  // End: lines 51..72 at once, with no motion.
  EXPECT_EQ(run.State(22).TopLine, 51);
  EXPECT_TRUE(WindowTopIs(*run.At(run.base + 22), 4, 51));
  // Home: back to line 0 at once.
  EXPECT_EQ(run.State(42).TopLine, 0);
  EXPECT_TRUE(WindowTopIs(*run.At(run.base + 42), 4, 0));
  EXPECT_EQ(run.Count([](const FrameState& f) { return f.preset_row_scan != 0; }, run.base + 10) -
                run.Count([](const FrameState& f) { return f.preset_row_scan != 0; }, run.base + 60),
            0);
  // Up held from the top climbs one line per 17 frames to 51 and stops there.
  int64_t reached = -1;
  for (int64_t f = 60; f < 60 + 51 * 17 + 100; ++f) {
    ASSERT_LE(run.State(f).TopLine, 51);
    if (run.State(f).TopLine == 51 && reached < 0) reached = f;
  }
  ASSERT_GT(reached, 0);
  EXPECT_NEAR(static_cast<double>(reached - 60), 50 * 17, 4);  // TopLine moves as its step begins
  EXPECT_TRUE(WindowTopIs(*run.At(run.base + 60 + 51 * 17 + 90), 4, 51));
  // Held at the last line, the loop polls without a meter or flash pass: the title colours stand still.
  EXPECT_EQ(run.State(reached + 5).FlashDivider, run.State(reached + 60).FlashDivider);
}

TEST(ChapterViewerTest, UpAndDownAreAnimatedOverTheRowScanAndTakeTheirFrames) {
  LoopRun run;
  ASSERT_TRUE(run.Loop(Join({LoopRun::Tap(Key::kF4, 5), LoopRun::Tap(Key::kUp, 20), LoopRun::Tap(Key::kDown, 60),
                             LoopRun::Tap(Key::kDown, 100), LoopRun::Tap(Key::kEsc, 120)})));
  // Forward: the row scan runs 0..14 on consecutive frames, then the text is one line further on.
  std::vector<uint8_t> scans;
  for (int64_t f = 20; f < 60; ++f) scans.push_back(run.At(run.base + f)->preset_row_scan);
  int64_t first_up = -1;
  for (int64_t f = 20; f < 60; ++f) {
    if (run.At(run.base + f)->preset_row_scan == 1) { first_up = f; break; }
  }
  ASSERT_GT(first_up, 0);
  for (int p = 1; p <= 14; ++p) EXPECT_EQ(run.At(run.base + first_up + p - 1)->preset_row_scan, p);
  EXPECT_EQ(run.State(58).TopLine, 1);
  EXPECT_TRUE(WindowTopIs(*run.At(run.base + 58), 3, 1));
  // Back: the new text set 15 lines up (two frames: before and with the first step), then down to 1.
  int64_t first_back = -1;
  for (int64_t f = 60; f < 100; ++f) {
    if (run.At(run.base + f)->preset_row_scan == 15) { first_back = f; break; }
  }
  ASSERT_GT(first_back, 0);
  EXPECT_EQ(run.At(run.base + first_back)->preset_row_scan, 15);
  for (int p = 15; p >= 1; --p) EXPECT_EQ(run.At(run.base + first_back + 16 - p)->preset_row_scan, p);
  EXPECT_EQ(run.At(run.base + first_back + 17)->preset_row_scan, 0);
  EXPECT_EQ(run.State(98).TopLine, 0);
  EXPECT_TRUE(WindowTopIs(*run.At(run.base + 98), 3, 0));
  // Down at the first line does nothing.
  EXPECT_EQ(run.Count([](const FrameState& f) { return f.preset_row_scan != 0; }, run.base + 100), 0);
}

TEST(ChapterViewerTest, RightAndLeftSlideAndWrapBetweenF1AndF10) {
  LoopRun run;
  ASSERT_TRUE(run.Loop(Join({LoopRun::Tap(Key::kRight, 10), LoopRun::Tap(Key::kLeft, 120), LoopRun::Tap(Key::kLeft, 230),
                             LoopRun::Tap(Key::kEsc, 340)})));
  EXPECT_EQ(run.State(110).CurrentChapter, 9);  // Right in F1: F10 from the left
  EXPECT_EQ(run.State(220).CurrentChapter, 0);  // Left in F10: F1 from the right
  EXPECT_EQ(run.State(330).CurrentChapter, 1);
  // Each slide is 80 frames with interrupts off; the start address walks one cell a frame.
  for (int64_t from : {10, 120, 230}) {
    int off = 0;
    for (int64_t f = from; f < from + 110; ++f) off += !run.At(run.base + f)->interrupts;
    EXPECT_EQ(off, 80) << from;
  }
  // Going right (Right key), the view walks from 230h down to 1E1h, one cell a frame; it ends at 1E0h,
  // unshifted. (A frame's record holds the registers at its closing retrace: what the next frame shows.)
  std::vector<uint16_t> starts;
  for (int64_t f = 10; f < 110; ++f) {
    if (!run.At(run.base + f)->interrupts) starts.push_back(run.At(run.base + f)->start_address);
  }
  ASSERT_EQ(starts.size(), 80u);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i], 0x230 - (i - 1)) << i;
  for (int64_t f : {110, 220, 330}) {
    EXPECT_EQ(run.At(run.base + f)->start_address, kLeftHalfStart) << f;
    EXPECT_EQ(run.At(run.base + f)->panning, 0x08) << f;
  }
  // The status rows are never panned: the attribute controller's panning compatibility bit stays set.
  EXPECT_EQ(run.Count([](const FrameState& f) { return !(f.attr_mode & 0x20); }, run.base), 0);
}

TEST(ChapterViewerTest, AHeldKeyRepeatsItsActionOnEveryPass) {
  LoopRun run;
  ASSERT_TRUE(run.Loop(Join({{{10, Key::kLeft, true}, {300, Key::kLeft, false}}, LoopRun::Tap(Key::kEsc, 600)})));
  // Three slides of 80 frames and more began while Left was down; none after it came up.
  const uint8_t at_release = run.State(300).CurrentChapter;
  EXPECT_GE(at_release, 3);
  EXPECT_LE(run.State(600).CurrentChapter, at_release + 1);
  EXPECT_EQ(run.State(590).CurrentChapter, run.State(450).CurrentChapter);
}

TEST(ChapterViewerTest, EscActsOnReleaseAndLeavesEveryInterruptEnabled) {
  LoopRun run;
  // Letters typed before are taken by the BIOS too; the loop empties its buffer whenever it sees a code.
  ASSERT_TRUE(run.Loop(Join({LoopRun::Tap(Key::kA, 3), LoopRun::Tap(Key::kB, 4), {{10, Key::kEsc, true}, {200, Key::kEsc, false}}})));
  pc::Regs k;
  k.ax = 0x0100;
  run.machine.Int(0x16, k);
  EXPECT_TRUE(k.zero);
  // Held down, nothing happens: the status bar is still up just before the release.
  EXPECT_EQ(run.At(run.base + 199)->row0[0], 0x0FDC);
  EXPECT_GT(run.end, run.base + 200);
  // Then the wipe: status rows first, the split off at the end.
  const auto& crtc = run.machine.vga().blocks().crtc;
  EXPECT_EQ(crtc.LineCompare(), 400);
  EXPECT_EQ(crtc.StartAddress(), 0);
  for (uint16_t c = 0; c < 160; ++c) EXPECT_EQ(pxo94nfo::testing::CellInMemory(run.machine, 20, c), 0) << c;
  EXPECT_EQ(run.machine.In(0x21), 0x00);
}

TEST(ChapterViewerTest, AFunctionKeyForTheChapterShownDoesNothing) {
  LoopRun run;
  ASSERT_TRUE(run.Loop(Join({LoopRun::Tap(Key::kF4, 5), LoopRun::Tap(Key::kUp, 20), LoopRun::Tap(Key::kF4, 60),
                             LoopRun::Tap(Key::kEnd, 80), LoopRun::Tap(Key::kF2, 100), LoopRun::Tap(Key::kEnd, 120),
                             LoopRun::Tap(Key::kUp, 140), LoopRun::Tap(Key::kEsc, 170)})));
  EXPECT_EQ(run.State(75).TopLine, 1);   // F4 again: still one line down
  EXPECT_EQ(run.State(95).TopLine, 16);  // End in F4 (38 lines)
  // F2 has 22 lines: End and Up do nothing there.
  EXPECT_EQ(run.State(165).CurrentChapter, 1);
  EXPECT_EQ(run.State(165).TopLine, 0);
  EXPECT_EQ(run.Count([](const FrameState& f) { return f.preset_row_scan != 0; }, run.base + 100), 0);
}

}  // namespace
}  // namespace pxo94nfo
