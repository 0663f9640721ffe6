// Test helpers: a machine whose VGA is programmed through its ports with the standard register tables
// of modes 03h and 13h, and frames captured from it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/machine.h"
#include "platform/vga/font.h"
#include "platform/vga/frame.h"
#include "platform/vga/ports.h"
#include "platform/vga/timing.h"
#include "platform/vga/vga.h"

namespace pc::vga::testing {

struct ModeTable {
  uint8_t misc;
  uint8_t seq[5];
  uint8_t crtc[25];
  uint8_t attr[21];
  uint8_t gc[9];
};

// The standard register values of the VGA's 80x25 colour text mode and 320x200 256-colour mode.
inline constexpr ModeTable kMode03 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
     0x0C, 0x00, 0x0F, 0x08, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
};
inline constexpr ModeTable kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
     0x41, 0x00, 0x0F, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
};

// The DAC entries of the 16 text colours in mode 03h.
inline constexpr uint8_t kTextDacEntry[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                             0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

inline void SetCrtc(Machine& m, uint8_t index, uint8_t v) { m.Out16(kCrtcIndex, static_cast<uint16_t>(index | (v << 8))); }
inline uint8_t ReadCrtc(Machine& m, uint8_t index) {
  m.Out(kCrtcIndex, index);
  return m.In(kCrtcData);
}
inline void SetSeq(Machine& m, uint8_t index, uint8_t v) { m.Out16(kSeqIndex, static_cast<uint16_t>(index | (v << 8))); }
inline void SetGc(Machine& m, uint8_t index, uint8_t v) { m.Out16(kGcIndex, static_cast<uint16_t>(index | (v << 8))); }
// An attribute register write the way programs do it, leaving the display enabled.
inline void SetAttr(Machine& m, uint8_t index, uint8_t v) {
  m.In(kInputStatus1);
  m.Out(kAttrIndex, index);
  m.Out(kAttrIndex, v);
  m.Out(kAttrIndex, 0x20);
}
inline void SetDac(Machine& m, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  m.Out(kDacWriteIndex, index);
  m.Out(kDacData, r);
  m.Out(kDacData, g);
  m.Out(kDacData, b);
}
// The 8-bit display value of a 6-bit DAC component.
inline uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  auto c = [](uint8_t v) { return uint32_t{static_cast<uint8_t>((v << 2) | (v >> 4))}; };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

inline void LoadMode(Machine& m, const ModeTable& t) {
  m.Out(kMiscOutput, t.misc);
  for (uint8_t i = 0; i < 5; ++i) SetSeq(m, i, t.seq[i]);
  SetCrtc(m, 0x11, t.crtc[0x11] & 0x7F);  // unprotect 00h..07h
  for (uint8_t i = 0; i < 25; ++i) SetCrtc(m, i, t.crtc[i]);
  m.In(kInputStatus1);
  for (uint8_t i = 0; i < 21; ++i) {
    m.Out(kAttrIndex, i);
    m.Out(kAttrIndex, t.attr[i]);
  }
  m.Out(kAttrIndex, 0x20);
  for (uint8_t i = 0; i < 9; ++i) SetGc(m, i, t.gc[i]);
}

// Plane 2 access at A000h and back to text mode's odd/even B800h mapping.
inline void OpenFontPlane(Machine& m) {
  SetSeq(m, 0, 0x01); SetSeq(m, 2, 0x04); SetSeq(m, 4, 0x07); SetSeq(m, 0, 0x03);
  SetGc(m, 4, 0x02); SetGc(m, 5, 0x00); SetGc(m, 6, 0x00);
}
inline void CloseFontPlane(Machine& m) {
  SetSeq(m, 0, 0x01); SetSeq(m, 2, 0x03); SetSeq(m, 4, 0x03); SetSeq(m, 0, 0x03);
  SetGc(m, 4, 0x00); SetGc(m, 5, 0x10); SetGc(m, 6, 0x0E);
}

// Mode 03h with the default font in plane 2 and 16 distinct text colours in the DAC.
inline void SetTextMode(Machine& m) {
  LoadMode(m, kMode03);
  OpenFontPlane(m);
  const auto font = DefaultFont8x16();
  for (int c = 0; c < 256; ++c)
    for (int y = 0; y < 32; ++y)
      m.Poke(0xA000, static_cast<uint16_t>(c * 32 + y), y < 16 ? font[c * 16 + y] : 0);
  CloseFontPlane(m);
  for (uint8_t c = 0; c < 16; ++c) SetDac(m, kTextDacEntry[c], static_cast<uint8_t>(c * 4), 63 - c * 4, c & 1 ? 63 : 0);
}
inline uint32_t TextColor(uint8_t c) { return Rgb(static_cast<uint8_t>(c * 4), static_cast<uint8_t>(63 - c * 4), c & 1 ? 63 : 0); }

inline void SetMode13(Machine& m) { LoadMode(m, kMode13); }
// Mode 13h unchained: chain-4 off, doubleword off, byte mode.
inline void SetUnchained(Machine& m) {
  LoadMode(m, kMode13);
  SetSeq(m, 4, 0x06);
  SetCrtc(m, 0x14, 0x00);
  SetCrtc(m, 0x17, 0xE3);
}

// A machine with rendering on that keeps the last frame.
class Card {
 public:
  // The adapter starts from its power-on state, whatever the BIOS set up at start.
  // The adapter hashes the frames as it scans them out: every hash it works out is checked against the
  // hash of the pixels it hands over.
  Card() : machine(MachineConfig{}) {
    machine.vga().Reset();
    machine.AddFrameListener([this](const Frame& f) {
      if (f.scanned_hash.known()) {
        ++scanned_hashes;
        EXPECT_EQ(f.scanned_hash.value(), HashRgb(f.rgb.data(), f.rgb.size(), WidestVectorUnit()))
            << "frame " << f.number;
      }
      frames.push_back(f);
      if (frames.size() > 4) frames.erase(frames.begin());
    });
    machine.SetFramesWanted(true);
    machine.SetFrameHashesWanted(true);
  }
  // The first frame whose every line starts after now (the start address written before now shows).
  Frame NextFullFrame() {
    const int64_t want = machine.FrameNumber() + 1;
    return WaitFrame(want);
  }
  Frame WaitFrame(int64_t number) {
    for (;;) {
      for (const Frame& f : frames)
        if (f.number == number) return f;
      machine.Spend(LineStart(1));
    }
  }
  Machine machine;
  std::vector<Frame> frames;
  int scanned_hashes = 0;  // frames handed over with their hash worked out
};

inline uint32_t At(const Frame& f, int x, int y) { return f.rgb[static_cast<size_t>(y) * f.width + x]; }

}  // namespace pc::vga::testing
