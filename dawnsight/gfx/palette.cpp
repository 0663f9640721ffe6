#include "dawnsight/gfx/palette.h"

#include "dawnsight/gfx/cost.h"
#include "dawnsight/wrap.h"
#include "platform/vga/ports.h"

namespace dawnsight {

namespace {

using pc::vga::kDacData;
using pc::vga::kDacReadIndex;
using pc::vga::kDacWriteIndex;

}  // namespace

void Palette::SetDacColor(u8 index, u8 r, u8 g, u8 b) {
  machine.Out(kDacWriteIndex, index);
  machine.Out(kDacData, r);
  machine.Out(kDacData, g);
  machine.Out(kDacData, b);
}

Rgb Palette::ReadDacColor(u8 index) {
  machine.Out(kDacReadIndex, index);
  Rgb c;
  c.r = machine.In(kDacData);
  c.g = machine.In(kDacData);
  c.b = machine.In(kDacData);
  return c;
}

void Palette::SetDacBlock(u16 first, u16 count, const u8* table) {
  pc::Regs r;
  r.ax = 0x1012;
  r.bx = first;
  r.cx = count;
  r.buffer = const_cast<u8*>(table);  // the service only reads the table
  machine.Int(0x10, r);
}

void Palette::SavePalette() {
  u8* saved = machine.Ram(kWorkA) + kSavedPalette;
  for (int c = 0; c <= 254; ++c) {
    const Rgb v = ReadDacColor(Wrap8(c));
    saved[3 * c + 0] = v.r;
    saved[3 * c + 1] = v.g;
    saved[3 * c + 2] = v.b;
    machine.Cycles(cost::kPortLoopPerColour);
  }
  machine.ChargeRamBytes(255 * 3);
}

void Palette::WriteDarkened(u8 colour, u8 amount) {
  const u8* saved = machine.Ram(kWorkA) + kSavedPalette + 3 * colour;
  machine.Out(kDacWriteIndex, colour);
  for (int k = 0; k < 3; ++k) {
    const u8 v = saved[k];
    machine.Out(kDacData, v > amount ? Wrap8(v - amount) : u8{0});
  }
  machine.Cycles(cost::kPortLoopPerColour);
  machine.ChargeRamBytes(3);
}

void Palette::WriteBrightened(u8 colour, u8 level) {
  const u8* saved = machine.Ram(kWorkA) + kSavedPalette + 3 * colour;
  const u8 limit = Wrap8(63 - level);
  machine.Out(kDacWriteIndex, colour);
  for (int k = 0; k < 3; ++k) {
    const u8 v = saved[k];
    machine.Out(kDacData, Wrap8((v < limit ? v : limit) + level));
  }
  machine.Cycles(cost::kPortLoopPerColour);
  machine.ChargeRamBytes(3);
}

void Palette::FadeDownStep(u8 amount, u16 waits) {
  u16 n = waits;
  do {
    vga.WaitHRetrace();
  } while (--n != 0);
  for (int c = 0; c <= 254; ++c) WriteDarkened(Wrap8(c), amount);
}

void Palette::FadeWhiteStep(u8 level, u16 waits) {
  const u32 n = static_cast<u32>(Wrap16(waits + 1)) == 0 ? 65536u : waits + 1u;
  for (u32 i = 0; i < n; ++i) vga.WaitHRetrace();
  for (int c = 0; c <= 254; ++c) WriteBrightened(Wrap8(c), level);
}

void Palette::FadeWhiteStepKeep0(u8 level, u16 waits) {
  const u32 n = static_cast<u32>(Wrap16(waits + 1)) == 0 ? 65536u : waits + 1u;
  for (u32 i = 0; i < n; ++i) vga.WaitHRetrace();
  for (int c = 1; c <= 254; ++c) WriteBrightened(Wrap8(c), level);
}

void Palette::FadeRangeStep(u8 amount, u8 first, u8 stop) {
  u16 c = first;
  do {
    WriteDarkened(Wrap8(c), amount);
    ++c;
  } while ((c & 0xFF) < stop);
}

void Palette::SetRampPalette() {
  struct Ramp {
    u8 start;
    bool r, g, b;
  };
  static constexpr Ramp kRamps[6] = {
      {65, true, true, true}, {85, true, false, false},  {105, false, true, false},
      {125, false, false, true}, {145, true, true, false}, {165, true, false, true},
  };
  for (const Ramp& ramp : kRamps) {
    for (u8 i = 0; i <= 20; ++i) {
      const u8 v = Wrap8(3 * i);
      SetDacColor(Wrap8(ramp.start + i), ramp.r ? v : 0, ramp.g ? v : 0, ramp.b ? v : 0);
    }
  }
}

void Palette::SetFirePalette() {
  for (u8 i = 0; i <= 8; ++i) SetDacColor(Wrap8(100 + i), 0, 0, Wrap8(2 * i));
  for (u8 i = 0; i <= 8; ++i) {
    SetDacColor(Wrap8(108 + i), Wrap8(2 * i), 0, Wrap8(16 - 2 * i));
  }
  for (u8 i = 0; i <= 16; ++i) {
    SetDacColor(Wrap8(116 + i), Wrap8(47 * i / 16 + 16), 0, 0);
  }
  for (u8 i = 0; i <= 24; ++i) SetDacColor(Wrap8(132 + i), 63, Wrap8(21 * i / 8), 0);
  for (u8 i = 0; i <= 24; ++i) SetDacColor(Wrap8(156 + i), 63, 63, Wrap8(21 * i / 8));
  SetDacColor(100, 0, 0, 0);
}

void Palette::CycleGlowBand() {
  const u8* work_b = machine.Ram(kWorkB);
  for (int j = 0; j <= 18; ++j) {
    const u16 at = Wrap16(kGlowTable + GlowOffset + 3 * j);
    SetDacColor(Wrap8(84 - j), work_b[at], work_b[Wrap16(at + 1)], work_b[Wrap16(at + 2)]);
    machine.Cycles(cost::kPortLoopPerColour);
  }
  machine.ChargeRamBytes(19 * 3);
  if (GlowOffset == 60 || GlowOffset == 0) GlowStep = Signed16(-GlowStep);
  GlowOffset = Signed16(GlowOffset + GlowStep);
}

}  // namespace dawnsight
