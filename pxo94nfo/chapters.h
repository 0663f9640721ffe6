// The chapter viewer: ten chapters of 80-column text in a 22-row window above a 3-row status bar.
//
// F1..F10 jump to a chapter, Left and Right slide the next or previous one in (wrapping), Up and Down
// move the text one line with a smooth motion, Home and End jump to the first and last position, and
// releasing ESC ends the viewer. F1 is a cover page: a title box whose two colours pulse in opposite
// directions, over one of two 10-line pages that F1, Up or Down switch. The keyboard controller's data
// port is read once per frame; the BIOS's type-ahead buffer is emptied whenever it shows a code.
//
// The visible chapter is in the left half of the virtual screen; the whole current chapter lies in the
// right half from row 3 down, the source of every scroll.
#pragma once

#include <cstdint>

namespace pxo94nfo {

struct Viewer;

enum class Half : uint16_t { kLeft = 0, kRight = 80 };

// The 80 characters of the middle status row.
inline constexpr char kStatusLine[] =
    "  /  chapters \xF0  /  more text \xF0 ESC finish               [ PXO-nFo-Package #1 ] ";
static_assert(sizeof kStatusLine == 81);

void RaiseStatusBar(Viewer& v);
void DrawChapter(Viewer& v, Half half);
void DrawTitleBox(Viewer& v, Half half);
void FlashTitleBox(Viewer& v);
void FlipTitlePage(Viewer& v);
void SelectChapter(Viewer& v, uint8_t n);
void EnterViewer(Viewer& v);
void ViewerLoop(Viewer& v);

}  // namespace pxo94nfo
