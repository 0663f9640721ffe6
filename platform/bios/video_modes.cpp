#include "platform/bios/video_modes.h"

namespace pc {
namespace {

constexpr VideoModeTable kModes[] = {
    {
        .mode = 0x03, .columns = 80, .rows = 25, .char_height = 16, .page_size = 0x1000, .segment = 0xB800,
        .text = true, .mode_control = 0x29,
        .misc = 0x67,
        .seq = {0x03, 0x00, 0x03, 0x00, 0x02},
        .crtc = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
        .gc = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
        .attr = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
    },
    {
        .mode = 0x13, .columns = 40, .rows = 25, .char_height = 8, .page_size = 0xFA00, .segment = 0xA000,
        .text = false, .mode_control = 0x09,
        .misc = 0x63,
        .seq = {0x03, 0x01, 0x0F, 0x00, 0x0E},
        .crtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
                 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
        .gc = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
        .attr = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
    },
};

void Put(DacTable& t, int index, uint8_t r, uint8_t g, uint8_t b) {
  t[3 * index] = r;
  t[3 * index + 1] = g;
  t[3 * index + 2] = b;
}

// One of the 64 EGA colours: each of red, green and blue is 2/3 (42) for its primary bit plus 1/3 (21)
// for its secondary bit.
void PutEga(DacTable& t, int index, uint8_t ega) {
  auto level = [ega](int primary, int secondary) {
    return static_cast<uint8_t>(((ega >> primary) & 1) * 42 + ((ega >> secondary) & 1) * 21);
  };
  Put(t, index, level(2, 5), level(1, 4), level(0, 3));
}

}  // namespace

const VideoModeTable* FindVideoMode(uint8_t mode) {
  for (const VideoModeTable& t : kModes) {
    if (t.mode == mode) return &t;
  }
  return nullptr;
}

DacTable EgaDefaultDac() {
  DacTable t{};
  for (int i = 0; i < 64; ++i) PutEga(t, i, static_cast<uint8_t>(i));
  return t;
}

DacTable Vga256DefaultDac() {
  DacTable t{};
  // 0..15: the 16 text colours, as the attribute palette of the colour text modes maps them.
  constexpr uint8_t kCgaAsEga[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  for (int i = 0; i < 16; ++i) PutEga(t, i, kCgaAsEga[i]);
  // 16..31: a grey ramp from black to white.
  constexpr uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) Put(t, 16 + i, kGreys[i], kGreys[i], kGreys[i]);
  // 32..247: for each of three intensities (highest component 63, 28, 16) and three saturations (lowest
  // component lo), 24 hues around the colour wheel from blue through magenta, red, yellow, green and cyan.
  // Between lo and hi each component steps through the quarter points lo + (hi - lo) * k / 4, rounded to
  // nearest with halves rounded down.
  struct Block { uint8_t lo, hi; };
  constexpr Block kBlocks[9] = {{0, 63}, {31, 63}, {45, 63}, {0, 28}, {14, 28},
                                {20, 28}, {0, 16}, {8, 16}, {11, 16}};
  int index = 32;
  for (const Block& b : kBlocks) {
    uint8_t level[5];
    for (int k = 0; k <= 4; ++k) level[k] = static_cast<uint8_t>(b.lo + ((b.hi - b.lo) * k + 1) / 4);
    // Each of the six sides of the wheel moves one component: up from lo to hi or down from hi to lo.
    // Start at pure blue (lo, lo, hi); the sides: red up, blue down, green up, red down, blue up, green down.
    int rgb[3] = {0, 0, 4};  // indexes into level
    constexpr int kSideChannel[6] = {0, 2, 1, 0, 2, 1};
    constexpr int kSideStep[6] = {+1, -1, +1, -1, +1, -1};
    for (int side = 0; side < 6; ++side) {
      for (int step = 0; step < 4; ++step) {
        Put(t, index++, level[rgb[0]], level[rgb[1]], level[rgb[2]]);
        rgb[kSideChannel[side]] += kSideStep[side];
      }
    }
  }
  // 248..255 stay black.
  return t;
}

}  // namespace pc
