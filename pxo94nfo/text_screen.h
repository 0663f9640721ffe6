// The viewer's text-mode layer on the VGA.
//
// Mode 3 with 9x16 cells and 400 scan lines, reprogrammed so that each text row in memory is 160 cells
// wide (CRTC Offset 50h): the display shows 80 of them from the start address, the left half (cells 0..79)
// or the right half (80..159) or a position in between while a slide pans across. Rows 0..2 are the status
// rows, shown at the bottom through the split screen (Line Compare), never panned (Attribute Mode Control
// bit 5); rows 3 onward are the text area. Text memory is B800h:0000h, cell c of row r at r * 320 + 2c.
//
// Everything is paced by polling Input Status 1: the vertical retrace for frames, the display-enable bit
// for displayed lines. The layer holds only LineCompareValue; everything else lives in the VGA's registers and
// memory. Leaves out: any other mode, the cursor beyond hiding it, the hardware text blink.
#pragma once

#include <cstdint>

namespace pxo94nfo {

struct Viewer;

// Start addresses of the two halves of row 3, in cells.
constexpr uint16_t kLeftHalfStart = 0x1E0;
constexpr uint16_t kRightHalfStart = 0x230;
constexpr uint16_t kCellsPerRow = 160;
constexpr uint16_t kTextSegment = 0xB800;

// Writes one cell of the virtual screen (character and attribute) with one 16-bit move.
void PutCell(Viewer& v, uint16_t row, uint16_t cell, uint8_t ch, uint8_t attr);
// Writes only the character byte of a cell.
void PutChar(Viewer& v, uint16_t row, uint16_t cell, uint8_t ch);

void SetupTextScreen(Viewer& v);
void OpenFontPlane(Viewer& v);
void CloseFontPlane(Viewer& v);
void AwaitRetrace(Viewer& v);
void AwaitBlank(Viewer& v);
void SetLineCompare(Viewer& v);
void SetPresetRowScan(Viewer& v, uint8_t p);
void SetStartAddress(Viewer& v, uint16_t cells);
void ViewLeftHalf(Viewer& v);
void ViewRightHalf(Viewer& v);
void RightHalfToLeft(Viewer& v, uint16_t rows);
void LeftHalfToRight(Viewer& v, uint16_t rows);
void SlideInFromRight(Viewer& v);
void SlideInFromLeft(Viewer& v);
void ScrollForward(Viewer& v, uint8_t top_line);
void ScrollBack(Viewer& v, uint8_t top_line);
void ShowAtTopLine(Viewer& v, uint8_t top_line);
void WipeScreen(Viewer& v);
// DAC entry through ports 3C8h/3C9h.
void SetDacEntry(Viewer& v, uint8_t entry, uint8_t r, uint8_t g, uint8_t b);
// DAC entry through video BIOS function 10h subfunction 10h.
void SetDacEntryBios(Viewer& v, uint8_t entry, uint8_t r, uint8_t g, uint8_t b);

}  // namespace pxo94nfo
