// The text layer's scroll and slides as the display shows them, frame by frame, from the pixels.
#include <gtest/gtest.h>

#include <vector>

#include "pxo94nfo/text_screen.h"
#include "tests/viewer/viewer_fixture.h"

namespace pxo94nfo {
namespace {

using testing::ViewerRun;

// Ten text colours with ten different DAC colours after SetupTextScreen.
constexpr uint8_t kRowColours[10] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 15};

// A text screen whose rows 3..101 of both halves are full blocks (DBh), row r in colour kRowColours[r % 10]
// (the right half one colour on: cell 80 + c of row r in kRowColours[(r + 1) % 10]), the window at split
// line 351, frames with pixels from now on.
struct ScreenRun : ViewerRun {
  ScreenRun() {
    SetupTextScreen(*viewer);
    for (uint16_t r = 3; r < 102; ++r) {
      for (uint16_t c = 0; c < 160; ++c) {
        const uint8_t colour = kRowColours[(r + (c >= 80 ? 1 : 0)) % 10];
        PutCell(*viewer, r, c, 0xDB, colour);
      }
    }
    viewer->LineCompareValue = 351;
    SetLineCompare(*viewer);
    machine.SetFramesWanted(true);
    machine.AddFrameListener([this](const pc::vga::Frame& f) { frames.push_back(f); });
  }
  uint32_t TextColour(uint8_t c) {
    const auto& b = machine.vga().blocks();
    return b.dac.Color(b.attr.DacIndex(c));
  }
  std::vector<pc::vga::Frame> frames;
};

// The offset o in scan lines at which the left half's text shows in the window (lines 0..335 of the frame
// show text line o + y, that is row 3 + (o + y) / 16 in its colour), or -1 when no offset fits every line.
int WindowOffset(ScreenRun& run, const pc::vga::Frame& f, int x) {
  for (int o = 0; o < 160; ++o) {
    bool fits = true;
    for (int y = 0; y < 336 && fits; ++y) {
      const uint32_t want = run.TextColour(kRowColours[(3 + (o + y) / 16) % 10]);
      fits = f.rgb[static_cast<size_t>(y) * f.width + x] == want;
    }
    if (fits) return o;
  }
  return -1;
}

// Each frame of a scroll shows the text and the preset row scan of one step: the old text moving up a
// line a frame and then the new text unshifted, or the new text set 15 lines up and moving down. No
// frame shows new text at an old row scan or old text at a new one.
TEST(TextEffectsTest, EveryFrameOfAScrollShowsItsTextAtItsRowScan) {
  ScreenRun run;
  ViewLeftHalf(*run.viewer);
  ShowAtTopLine(*run.viewer, 0);
  AwaitRetrace(*run.viewer);
  AwaitRetrace(*run.viewer);
  run.frames.clear();
  ScrollForward(*run.viewer, 1);
  AwaitRetrace(*run.viewer);
  AwaitRetrace(*run.viewer);
  const size_t forward = run.frames.size();
  ScrollBack(*run.viewer, 0);
  AwaitRetrace(*run.viewer);
  AwaitRetrace(*run.viewer);
  std::vector<int> offsets;
  for (const auto& f : run.frames) offsets.push_back(WindowOffset(run, f, 4));
  // The left half holds the right half's rows from row 3 on, which show as offset 16 (the right half is
  // one row colour on). Forward: the frame of the first wait, the row scans 0..14 one a frame, 14 again
  // in the frame of the closing wait, then the new text unshifted (32).
  std::vector<int> want_forward{16};
  for (int p = 0; p <= 14; ++p) want_forward.push_back(16 + p);
  want_forward.push_back(30);
  want_forward.push_back(32);
  ASSERT_GE(forward, want_forward.size() + 1);
  const std::vector<int> got_forward(offsets.begin(), offsets.begin() + static_cast<long>(want_forward.size()));
  EXPECT_EQ(got_forward, want_forward);
  for (size_t k = want_forward.size(); k < forward; ++k) EXPECT_EQ(offsets[k], 32) << k;
  // Back: the new text 15 lines up with its rows (31) in the very frame of the copy and the next, down one
  // a frame to row scan 1, 1 again in the frame of the closing wait, then unshifted (16).
  std::vector<int> want_back{32, 31};
  for (int p = 15; p >= 1; --p) want_back.push_back(16 + p);
  want_back.push_back(17);
  want_back.push_back(16);
  ASSERT_GE(run.frames.size(), forward + want_back.size() + 1);
  const std::vector<int> got_back(offsets.begin() + static_cast<long>(forward),
                                  offsets.begin() + static_cast<long>(forward + want_back.size()));
  EXPECT_EQ(got_back, want_back);
  for (size_t k = forward + want_back.size(); k < offsets.size(); ++k) EXPECT_EQ(offsets[k], 16) << k;
}

// A slide walks the view one cell a frame, each frame shifted by its last panning value, and ends on the
// other half unshifted: every line of the window (and of the status rows) shows the right half's colours
// from dot 0 on.
TEST(TextEffectsTest, ASlideEndsOnTheRightHalfUnshifted) {
  ScreenRun run;
  ViewLeftHalf(*run.viewer);
  AwaitRetrace(*run.viewer);
  run.frames.clear();
  SlideInFromRight(*run.viewer);
  AwaitRetrace(*run.viewer);
  AwaitRetrace(*run.viewer);
  ASSERT_GE(run.frames.size(), 82u);
  const auto& b = run.machine.vga().blocks();
  EXPECT_EQ(b.crtc.StartAddress(), kRightHalfStart);
  EXPECT_EQ(b.attr.regs.pel_panning, 0x08);
  const pc::vga::Frame& last = run.frames.back();
  // Row 3 of the right half: colour kRowColours[4] from dot 0 to dot 719.
  for (int x = 0; x < 720; ++x) ASSERT_EQ(last.rgb[static_cast<size_t>(x)], run.TextColour(kRowColours[4])) << x;
  EXPECT_EQ(WindowOffset(run, last, 0), 16) << "the right half's rows are one colour on, as one row down";
  // In between, a frame of the slide shows the left half's last cells then the right half's first ones:
  // the colour changes at the dot the start address and the panning give (9 dots a cell, shift 8).
  int changes = 0;
  for (size_t k = 1; k + 2 < run.frames.size(); ++k) {
    const pc::vga::Frame& f = run.frames[k];
    int edge = -1;
    for (int x = 1; x < 720; ++x) {
      if (f.rgb[static_cast<size_t>(x)] != f.rgb[static_cast<size_t>(x - 1)]) {
        edge = x;
        break;
      }
    }
    if (edge < 0) continue;
    ++changes;
    EXPECT_EQ((edge + 8) % 9, 0) << "frame " << k << ": the edge falls on a cell boundary shifted by 8 dots";
  }
  EXPECT_GE(changes, 78);
}

}  // namespace
}  // namespace pxo94nfo
