#include "dawnsight/gfx/palette.h"

#include "dawnsight/gfx/cost.h"
#include "platform/vga/ports.h"

namespace dawnsight {

namespace {

using pc::vga::kDacData;
using pc::vga::kDacReadIndex;
using pc::vga::kDacWriteIndex;

}  // namespace

void Palette::SetDacColor(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  machine.Out(kDacWriteIndex, index);
  machine.Out(kDacData, r);
  machine.Out(kDacData, g);
  machine.Out(kDacData, b);
}

Rgb Palette::ReadDacColor(uint8_t index) {
  machine.Out(kDacReadIndex, index);
  Rgb c;
  c.r = machine.In(kDacData);
  c.g = machine.In(kDacData);
  c.b = machine.In(kDacData);
  return c;
}

void Palette::SetDacBlock(uint16_t first, uint16_t count, const uint8_t* table) {
  pc::Regs r;
  r.ax = 0x1012;
  r.bx = first;
  r.cx = count;
  r.buffer = const_cast<uint8_t*>(table);  // the service only reads the table
  machine.Int(0x10, r);
}

void Palette::SavePalette() {
  uint8_t* saved = machine.Ram(kWorkA) + kSavedPalette;
  for (int c = 0; c <= 254; ++c) {
    const Rgb v = ReadDacColor(static_cast<uint8_t>(c));
    saved[3 * c + 0] = v.r;
    saved[3 * c + 1] = v.g;
    saved[3 * c + 2] = v.b;
    machine.Cycles(cost::kPortLoopPerColour);
  }
  machine.ChargeRamBytes(255 * 3);
}

void Palette::WriteDarkened(uint8_t colour, uint8_t amount) {
  const uint8_t* saved = machine.Ram(kWorkA) + kSavedPalette + 3 * colour;
  machine.Out(kDacWriteIndex, colour);
  for (int k = 0; k < 3; ++k) {
    const uint8_t v = saved[k];
    machine.Out(kDacData, v > amount ? static_cast<uint8_t>(v - amount) : uint8_t{0});
  }
  machine.Cycles(cost::kPortLoopPerColour);
  machine.ChargeRamBytes(3);
}

void Palette::WriteBrightened(uint8_t colour, uint8_t level) {
  const uint8_t* saved = machine.Ram(kWorkA) + kSavedPalette + 3 * colour;
  const uint8_t limit = static_cast<uint8_t>(63 - level);
  machine.Out(kDacWriteIndex, colour);
  for (int k = 0; k < 3; ++k) {
    const uint8_t v = saved[k];
    machine.Out(kDacData, static_cast<uint8_t>((v < limit ? v : limit) + level));
  }
  machine.Cycles(cost::kPortLoopPerColour);
  machine.ChargeRamBytes(3);
}

void Palette::FadeDownStep(uint8_t amount, uint16_t waits) {
  uint16_t n = waits;
  do {
    vga.WaitHRetrace();
  } while (--n != 0);
  for (int c = 0; c <= 254; ++c) WriteDarkened(static_cast<uint8_t>(c), amount);
}

void Palette::FadeWhiteStep(uint8_t level, uint16_t waits) {
  const uint32_t n = static_cast<uint32_t>(static_cast<uint16_t>(waits + 1)) == 0 ? 65536u : waits + 1u;
  for (uint32_t i = 0; i < n; ++i) vga.WaitHRetrace();
  for (int c = 0; c <= 254; ++c) WriteBrightened(static_cast<uint8_t>(c), level);
}

void Palette::FadeWhiteStepKeep0(uint8_t level, uint16_t waits) {
  const uint32_t n = static_cast<uint32_t>(static_cast<uint16_t>(waits + 1)) == 0 ? 65536u : waits + 1u;
  for (uint32_t i = 0; i < n; ++i) vga.WaitHRetrace();
  for (int c = 1; c <= 254; ++c) WriteBrightened(static_cast<uint8_t>(c), level);
}

void Palette::FadeRangeStep(uint8_t amount, uint8_t first, uint8_t stop) {
  uint16_t c = first;
  do {
    WriteDarkened(static_cast<uint8_t>(c), amount);
    ++c;
  } while ((c & 0xFF) < stop);
}

void Palette::SetRampPalette() {
  struct Ramp {
    uint8_t start;
    bool r, g, b;
  };
  static constexpr Ramp kRamps[6] = {
      {65, true, true, true}, {85, true, false, false},  {105, false, true, false},
      {125, false, false, true}, {145, true, true, false}, {165, true, false, true},
  };
  for (const Ramp& ramp : kRamps) {
    for (uint8_t i = 0; i <= 20; ++i) {
      const uint8_t v = static_cast<uint8_t>(3 * i);
      SetDacColor(static_cast<uint8_t>(ramp.start + i), ramp.r ? v : 0, ramp.g ? v : 0, ramp.b ? v : 0);
    }
  }
}

void Palette::SetFirePalette() {
  for (uint8_t i = 0; i <= 8; ++i) SetDacColor(static_cast<uint8_t>(100 + i), 0, 0, static_cast<uint8_t>(2 * i));
  for (uint8_t i = 0; i <= 8; ++i) {
    SetDacColor(static_cast<uint8_t>(108 + i), static_cast<uint8_t>(2 * i), 0, static_cast<uint8_t>(16 - 2 * i));
  }
  for (uint8_t i = 0; i <= 16; ++i) {
    SetDacColor(static_cast<uint8_t>(116 + i), static_cast<uint8_t>(47 * i / 16 + 16), 0, 0);
  }
  for (uint8_t i = 0; i <= 24; ++i) SetDacColor(static_cast<uint8_t>(132 + i), 63, static_cast<uint8_t>(21 * i / 8), 0);
  for (uint8_t i = 0; i <= 24; ++i) SetDacColor(static_cast<uint8_t>(156 + i), 63, 63, static_cast<uint8_t>(21 * i / 8));
  SetDacColor(100, 0, 0, 0);
}

void Palette::CycleGlowBand() {
  const uint8_t* work_b = machine.Ram(kWorkB);
  for (int j = 0; j <= 18; ++j) {
    const uint16_t at = static_cast<uint16_t>(kGlowTable + GlowOffset + 3 * j);
    SetDacColor(static_cast<uint8_t>(84 - j), work_b[at], work_b[static_cast<uint16_t>(at + 1)],
                work_b[static_cast<uint16_t>(at + 2)]);
    machine.Cycles(cost::kPortLoopPerColour);
  }
  machine.ChargeRamBytes(19 * 3);
  if (GlowOffset == 60 || GlowOffset == 0) GlowStep = static_cast<int16_t>(-GlowStep);
  GlowOffset = static_cast<int16_t>(GlowOffset + GlowStep);
}

}  // namespace dawnsight
