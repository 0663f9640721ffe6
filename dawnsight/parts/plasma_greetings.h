// The procedures and the scroll text behind PlasmaGreetings (parts.h).
#pragma once

#include <cstdint>
#include <span>

#include "dawnsight/wrap.h"

namespace dawnsight {

struct Demo;

// One glyph of the scroll text at its position on the 20-pixel grid (cell c is position 20*c).
struct ScrollEntry {
  u8 glyph;      // 0..25 the letters A..Z; 36 full stop, 37 separator, 38 and 39 further signs
  u16 position;  // pixels from the start of the text
};

// The scroll text in increasing cell order.
std::span<const ScrollEntry> ScrollText();

// The scroller in the frozen plasma's window: 3621 frames, a pause, the blinds.
void GreetingsScroller(Demo& demo);
// Glyph g of the font picture in WorkB with its left edge at screen column 54 + x, clipped to the window
// of columns 74..246, into screen rows 85..115.
void DrawScrollGlyph(Demo& demo, u16 g, s16 x);
// GlowTable := three 20-colour ramps: cyan up, cyan down, grey up.
void FillGlowTable(Demo& demo);
// Every screen pixel v: 65..127 -> 128 - v, 128..192 -> (385 - v) mod 256, others kept; the frozen plasma
// moves into the ramps of colours 1..64 and 193..255.
void RemapFrozenPlasma(Demo& demo);
// WorkB to the screen in twenty bands of ten rows, one row of each band every 4 retraces.
void BlindsWipe(Demo& demo);

}  // namespace dawnsight
