// The jelly picture and the wave sprite: the procedures behind JellyAndWaves (parts.h) and the sprite's
// state.
//
// WaveTables lie over the first bytes of WorkA: set s at offset 510*s, its x table there and its y table
// 255 bytes on, entry i at +i (i = 1..150 used). The scaled factors of the frame being drawn are in the
// tail of WorkA: x factor i at FC00h + i, y factor i at FCFFh + i.
#pragma once

#include <cstdint>

namespace dawnsight {

struct Demo;

inline constexpr uint16_t kWaveTables = 0x0000;   // WorkA: the sets of wave tables
inline constexpr uint16_t kWaveSetBytes = 510;    // distance of two sets
inline constexpr uint16_t kWaveYTable = 255;      // the y table of a set, after its x table
inline constexpr uint16_t kWaveXFactors = 0xFC00; // WorkA: x factor i at +i
inline constexpr uint16_t kWaveYFactors = 0xFCFF; // WorkA: y factor i at +i

// The sprite of the second half: where it is, where it moves, which page is drawn and which shown. The
// part makes one when the sprite starts.
struct WaveSpriteState {
  int16_t CentreX = 150;  // sprite centre, screen column
  int16_t CentreY = 90;   // sprite centre, screen row
  int16_t DirX = 0;       // 0 = moving right, 1 = moving left
  int16_t DirY = 0;       // 0 = moving down, 1 = moving up
  int16_t DrawPage = 1;   // unchained page the next frame is drawn into
  int16_t ShownPage = 0;  // unchained page on display
};

// Draws the w x h picture at the top-left of seg to the screen at (80, 0), each quadrant stretched so that
// the picture's centre lands on (a, b) relative to (80, 0). Needs 0 < a < w and 0 < b < h.
void JellyWarp(Demo& demo, uint16_t a, uint16_t b, uint16_t w, uint16_t h, uint16_t seg);
// The w x h sprite at (srcX, srcY) of srcSeg into an unchained page of dstSeg, in 2x2 blocks, each row
// stretched by its x factor and each column by its y factor around (cx, cy); colour 0 is transparent and
// rows outside 1..180 are dropped.
void WaveSpriteDraw(Demo& demo, uint16_t cx, uint16_t cy, uint16_t page, uint16_t srcX, uint16_t srcY, uint16_t w,
                    uint16_t h, uint16_t srcSeg, uint16_t dstSeg);
// One double-buffered frame of the sprite: the scaled factors, the tables turned, the bounce, the sprite
// and its reflection drawn, the page shown.
void WaveSpriteFrame(Demo& demo, WaveSpriteState& sprite, uint16_t set, uint16_t ampX, uint16_t ampY, uint16_t stepX, uint16_t stepY,
                     uint16_t turns);
// Sets 0 and 2 of WaveTables.
void BuildWaveTables(Demo& demo);

}  // namespace dawnsight
