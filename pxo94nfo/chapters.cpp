/*
 * Draws chapters into the two 80-column halves of a 160-cell-wide text screen and turns raw scan
 * codes into page changes and scrolling. DrawChapter is the common path: it raises the status bar
 * on its first run, then sets TopLine and ChapterLines, which the copies between halves and the
 * scroll steps rely on, so it comes before them. A slide draws the new chapter in the half being
 * brought in, then copies it across so that both halves agree again. ViewerLoop expects a chapter
 * already on screen, as EnterViewer leaves it, and returns only on the ESC release.
 */
#include "pxo94nfo/chapters.h"

#include "pxo94nfo/info_data.h"
#include "pxo94nfo/music.h"
#include "pxo94nfo/text_screen.h"
#include "pxo94nfo/viewer.h"

namespace pxo94nfo {

namespace {

constexpr uint16_t kPicMask = 0x21;
constexpr uint16_t kKeyboardData = 0x60;
constexpr uint8_t kLowerHalfBlock = 0xDC;
constexpr uint8_t kTextAttr = 0x06;
constexpr uint8_t kWindowRows = 22;
constexpr uint8_t kChapters = 10;

// Scan codes (set 1).
constexpr uint8_t kHome = 0x47, kEnd = 0x4F, kDown = 0x50, kUp = 0x48, kRight = 0x4D, kLeft = 0x4B, kF1 = 0x3B,
                  kF10 = 0x44, kEscReleased = 0x81;

uint16_t Cell(Half h, uint16_t c) { return static_cast<uint16_t>(static_cast<uint16_t>(h) + c); }

void ResetFlash(Viewer& v) {
  // Level 0 and rising match the black and white that DrawTitleBox loads, so the pulse starts
  // without a jump.
  v.chapters.FlashLevel = 0;
  v.chapters.FlashFalling = 0;
}

void FlushTypeAhead(Viewer& v) {
  pc::Regs r;
  // AH=0Ch empties the type-ahead buffer; FFh in AL names no input function, so DOS does not go on
  // to wait for a key.
  r.ax = 0x0CFF;
  v.machine.Int(0x21, r);
}

}  // namespace

void RaiseStatusBar(Viewer& v) {
  ChapterState& s = v.chapters;
  if (s.StatusReady == 1) return;
  s.StatusReady = 1;
  ViewLeftHalf(v);
  for (uint16_t c = 0; c < kCellsPerRow; ++c) {
    PutCell(v, 0, c, kLowerHalfBlock, 0x0F);
    PutCell(v, 1, c, ' ', 0x40);
    PutCell(v, 2, c, kLowerHalfBlock, 0x50);
  }
  for (uint16_t c = 0; c < 80; ++c) PutCell(v, 1, c, static_cast<uint8_t>(kStatusLine[c]), 0x41);
  PutCell(v, 1, 1, 0x1B, 0x43);
  PutCell(v, 1, 3, 0x1A, 0x43);
  PutCell(v, 1, 16, 0x18, 0x43);
  PutCell(v, 1, 18, 0x19, 0x43);
  // Row 1 starts at byte 320 (160 cells of 2 bytes); the + 1 picks the attribute byte, so "ESC"
  // changes colour and keeps its letters.
  for (uint16_t c = 32; c <= 34; ++c) v.machine.Poke(kTextSegment, static_cast<uint16_t>(320 + 2 * c + 1), 0x43);
  // Below the compare line the display restarts at video address 0, where rows 0 to 2 lie. Going
  // from 399 to 352 uncovers 48 scan lines at three retraces each, 144 in all.
  for (uint16_t line = 399; line >= 352; --line) {
    v.LineCompareValue = line;
    SetLineCompare(v);
    for (int i = 0; i < 3; ++i) AwaitRetrace(v);
  }
  SetPresetRowScan(v, 0);
}

void DrawChapter(Viewer& v, Half half) {
  ChapterState& s = v.chapters;
  RaiseStatusBar(v);
  uint16_t first_row;
  uint16_t source;
  uint8_t lines;
  if (s.CurrentChapter == 0) {
    if (!(s.TitleFlags & 0x02)) DrawTitleBox(v, half);
    first_row = 13;
    source = (s.TitleFlags & 0x01) ? kPageAOffset : kPageBOffset;
    for (int i = 0; i < 5; ++i) AwaitRetrace(v);
    lines = 10;
  } else {
    first_row = 3;
    source = ChapterTable[s.CurrentChapter].offset;
    lines = ChapterTable[s.CurrentChapter].lines;
  }
  s.TopLine = 0;
  // The cover counts as exactly one window although only 10 lines are drawn here, so End finds 0 +
  // 22 == 22 and does nothing.
  s.ChapterLines = s.CurrentChapter == 0 ? kWindowRows : lines;
  const uint8_t* text = v.InfoData + source;
  for (uint16_t k = 0; k < lines; ++k) {
    for (uint16_t c = 0; c < 80; ++c) PutCell(v, first_row + k, Cell(half, c), text[k * 80 + c], kTextAttr);
  }
}

void DrawTitleBox(Viewer& v, Half half) {
  SetDacEntry(v, 0x07, 0, 0, 0);
  SetDacEntry(v, 0x38, 63, 63, 63);
  for (uint16_t row = 3; row <= 27; ++row) {
    for (uint16_t c = 0; c < 80; ++c) PutCell(v, row, Cell(half, c), 0x00, 0x00);
  }
  for (uint16_t c = 11; c <= 68; ++c) PutCell(v, 4, Cell(half, c), kLowerHalfBlock, 0x07);
  const uint8_t* art = v.InfoData + kTitleArtOffset;
  for (uint16_t r = 0; r < 7; ++r) {
    // Attribute 78h has colour 7 behind colour 8, which the default VGA palette maps to DAC entry
    // 38h; FlashTitleBox can therefore pulse the box without touching its cells.
    for (uint16_t c = 0; c < 58; ++c) PutCell(v, 5 + r, Cell(half, 11 + c), art[r * 58 + c], 0x78);
  }
  v.LineCompareValue = 351;
  SetLineCompare(v);
}

void FlashTitleBox(Viewer& v) {
  ChapterState& s = v.chapters;
  const uint8_t l = s.FlashLevel;
  SetDacEntry(v, 0x07, l, l, l);
  SetDacEntry(v, 0x38, static_cast<uint8_t>(63 - l), static_cast<uint8_t>(63 - l), static_cast<uint8_t>(63 - l));
  // The level moves once in five calls; the calls between reload the same colours.
  if (s.FlashDivider >= 5) {
    s.FlashDivider = 0;
    if (!s.FlashFalling) {
      ++s.FlashLevel;
      // 64 is outside the 6-bit DAC range, so the turn runs straight on into the decrement and the
      // next call loads 63.
      if (s.FlashLevel == 64) s.FlashFalling = 1;
    }
    if (s.FlashFalling) {
      --s.FlashLevel;
      if (s.FlashLevel == 0) s.FlashFalling = 0;
    }
  }
  ++s.FlashDivider;
}

void FlipTitlePage(Viewer& v) {
  ChapterState& s = v.chapters;
  s.TitleFlags ^= 0x01;
  // Bit 1 makes DrawChapter skip the title box, which would reset the pulsing colours; it is
  // cleared afterwards so that the next visit to the cover draws the box.
  s.TitleFlags |= 0x02;
  DrawChapter(v, Half::kLeft);
  s.TitleFlags &= static_cast<uint8_t>(~0x02);
}

void SelectChapter(Viewer& v, uint8_t n) {
  ChapterState& s = v.chapters;
  if (s.CurrentChapter == 0 && n == 0) {
    FlipTitlePage(v);
    return;
  }
  if (n == s.CurrentChapter) return;
  s.CurrentChapter = n;
  DrawChapter(v, Half::kLeft);
  // Scrolling reads from the right half, so it must get the new chapter too.
  LeftHalfToRight(v, s.ChapterLines);
  ResetFlash(v);
}

void EnterViewer(Viewer& v) {
  DrawChapter(v, Half::kRight);
  SlideInFromRight(v);
  // The copy precedes the switch back to the left half, so the switch shows the same picture.
  RightHalfToLeft(v, v.chapters.ChapterLines);
  ViewLeftHalf(v);
  AwaitRetrace(v);
}

void ViewerLoop(Viewer& v) {
  ChapterState& s = v.chapters;
  pc::Machine& m = v.machine;
  m.Out(kPicMask, 0x10);
  for (;;) {
    DrawLevelMeter(v);  // step 2: one frame
    FlashTitleBox(v);
    for (;;) {          // step 3: poll, and after a scroll step poll again at once
      const uint8_t code = m.In(kKeyboardData);
      if (code == 0) break;
      FlushTypeAhead(v);
      bool poll_again = false;
      if (code == kHome) {
        if (s.TopLine != 0) {
          s.TopLine = 0;
          ShowAtTopLine(v, s.TopLine);
        }
      } else if (code == kEnd) {
        if (s.TopLine + kWindowRows != s.ChapterLines) {
          // A 60-line chapter ends at TopLine 38. ChapterLines must be at least 22 for the result
          // to fit the byte.
          s.TopLine = static_cast<uint8_t>(s.ChapterLines - kWindowRows);
          ShowAtTopLine(v, s.TopLine);
        }
      } else if (code == kDown) {
        if (s.CurrentChapter == 0) {
          FlipTitlePage(v);
        } else if (s.TopLine != 0) {
          --s.TopLine;
          ScrollBack(v, s.TopLine);
          poll_again = true;
        }
      } else if (code == kUp) {
        if (s.CurrentChapter == 0) {
          FlipTitlePage(v);
        } else {
          if (!(s.TopLine + kWindowRows >= s.ChapterLines || s.ChapterLines == kWindowRows)) {
            ++s.TopLine;
            ScrollForward(v, s.TopLine);
          }
          poll_again = true;
        }
      } else if (code == kRight) {
        // FlipTitlePage draws only the left half, so the right one is refreshed before it stands
        // in on screen while the left is redrawn.
        LeftHalfToRight(v, s.ChapterLines);
        ViewRightHalf(v);
        AwaitRetrace(v);
        // Right goes to the previous chapter, with 0 wrapping to 9; Left below wraps 9 to 0.
        s.CurrentChapter = s.CurrentChapter == 0 ? kChapters - 1 : s.CurrentChapter - 1;
        DrawChapter(v, Half::kLeft);
        SlideInFromLeft(v);
        LeftHalfToRight(v, s.ChapterLines);
        ResetFlash(v);
      } else if (code == kLeft) {
        AwaitRetrace(v);
        s.CurrentChapter = s.CurrentChapter == kChapters - 1 ? 0 : s.CurrentChapter + 1;
        DrawChapter(v, Half::kRight);
        SlideInFromRight(v);
        RightHalfToLeft(v, s.ChapterLines);
        ViewLeftHalf(v);
        ResetFlash(v);
      } else if (code >= kF1 && code <= kF10) {
        SelectChapter(v, static_cast<uint8_t>(code - kF1));
      } else if (code == kEscReleased) {
        WipeScreen(v);
        m.Out(kPicMask, 0x00);
        return;
      }
      // Until this exit is taken, neither the level meter nor the title pulse advances.
      if (!poll_again) break;
    }
  }
}

}  // namespace pxo94nfo
