// The jelly picture and the wave sprite: the procedures behind JellyAndWaves (parts.h) and the sprite's
// state.
//
// WaveTables lie over the first bytes of WorkA: set s at offset 510*s, its x table there and its y table
// 255 bytes on, entry i at +i (i = 1..150 used). The scaled factors of the frame being drawn are in the
// tail of WorkA: x factor i at FC00h + i, y factor i at FCFFh + i.
#pragma once

#include <cstdint>

#include "dawnsight/wrap.h"

namespace dawnsight {

struct Demo;

inline constexpr u16 kWaveTables = 0x0000;    // WorkA: the sets of wave tables
inline constexpr u16 kWaveSetBytes = 510;     // distance of two sets
inline constexpr u16 kWaveYTable = 255;       // the y table of a set, after its x table
inline constexpr u16 kWaveXFactors = 0xFC00;  // WorkA: x factor i at +i
inline constexpr u16 kWaveYFactors = 0xFCFF;  // WorkA: y factor i at +i

// The sprite of the second half: where it is, where it moves, which page is drawn and which shown. The
// part makes one when the sprite starts.
struct WaveSpriteState {
  s16 CentreX = 150;  // sprite centre, screen column
  s16 CentreY = 90;   // sprite centre, screen row
  s16 DirX = 0;       // 0 = moving right, 1 = moving left
  s16 DirY = 0;       // 0 = moving down, 1 = moving up
  s16 DrawPage = 1;   // unchained page the next frame is drawn into
  s16 ShownPage = 0;  // unchained page on display
};

// Draws the w x h picture at the top-left of seg to the screen at (80, 0), each quadrant stretched so that
// the picture's centre lands on (a, b) relative to (80, 0). Needs 0 < a < w and 0 < b < h.
void JellyWarp(Demo& demo, u16 a, u16 b, u16 w, u16 h, u16 seg);
// The w x h sprite at (srcX, srcY) of srcSeg into an unchained page of dstSeg, in 2x2 blocks, each row
// stretched by its x factor and each column by its y factor around (cx, cy); colour 0 is transparent and
// rows outside 1..180 are dropped.
void WaveSpriteDraw(Demo& demo, u16 cx, u16 cy, u16 page, u16 srcX, u16 srcY, u16 w, u16 h, u16 srcSeg, u16 dstSeg);
// One double-buffered frame of the sprite: the scaled factors, the tables turned, the bounce, the sprite
// and its reflection drawn, the page shown.
void WaveSpriteFrame(Demo& demo, WaveSpriteState& sprite, u16 set, u16 ampX, u16 ampY, u16 stepX, u16 stepY, u16 turns);
// Sets 0 and 2 of WaveTables.
void BuildWaveTables(Demo& demo);

}  // namespace dawnsight
