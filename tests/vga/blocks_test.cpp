// The hardware blocks on their own: graphics controller data path, memory mapping and latches, CRTC
// protection, DAC ports, attribute flip-flop, sequencer font maps; and the font and code page tables.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/vga/cp437.h"
#include "platform/vga/font.h"
#include "platform/vga/ports.h"
#include "platform/vga/render.h"
#include "tests/vga/vga_test_util.h"

namespace pc::vga {
namespace {

void Set(GraphicsController& gc, uint8_t index, uint8_t v) {
  gc.WriteIndex(index);
  gc.WriteData(v);
}

TEST(VgaGraphicsController, WriteModes) {
  struct Case {
    const char* name;
    uint8_t mode, set_reset, enable_set_reset, rotate, bit_mask, value;
    uint32_t latches, expected;
  };
  const Case cases[] = {
      {"mode 0 plain", 0x00, 0x0, 0x0, 0x00, 0xFF, 0xA5, 0x11223344, 0xA5A5A5A5},
      {"mode 0 set/reset on planes 0 and 2", 0x00, 0x5, 0x5, 0x00, 0xFF, 0x12, 0, 0x12FF12FF},
      {"mode 0 rotate by 4", 0x00, 0x0, 0x0, 0x04, 0xFF, 0x0F, 0, 0xF0F0F0F0},
      {"mode 0 AND latches", 0x00, 0x0, 0x0, 0x08, 0xFF, 0x0F, 0xFF00FF3C, 0x0F000F0C},
      {"mode 0 OR latches", 0x00, 0x0, 0x0, 0x10, 0xFF, 0x01, 0x10203040, 0x11213141},
      {"mode 0 XOR latches", 0x00, 0x0, 0x0, 0x18, 0xFF, 0xFF, 0x0000FF00, 0xFFFF00FF},
      {"mode 0 bit mask keeps latch bits", 0x00, 0x0, 0x0, 0x00, 0x0F, 0xFF, 0xA0B0C0D0, 0xAFBFCFDF},
      {"mode 1 stores the latches", 0x01, 0xF, 0xF, 0x00, 0x00, 0x77, 0x12345678, 0x12345678},
      {"mode 2 colour to planes", 0x02, 0x0, 0x0, 0x00, 0xFF, 0x09, 0, 0xFF0000FF},
      {"mode 3 set/reset under rotated value as mask", 0x03, 0x6, 0x0, 0x00, 0xFF, 0xF0, 0x0F0F0F0F,
       0x0FFFFF0F},
  };
  for (const Case& c : cases) {
    GraphicsController gc;
    Set(gc, 5, c.mode);
    Set(gc, 0, c.set_reset);
    Set(gc, 1, c.enable_set_reset);
    Set(gc, 3, c.rotate);
    Set(gc, 8, c.bit_mask);
    EXPECT_EQ(gc.WriteData(c.value, c.latches), c.expected) << c.name;
  }
}

TEST(VgaGraphicsController, ReadModeOneComparesColours) {
  GraphicsController gc;
  Set(gc, 2, 0x05);  // colour 0101b
  Set(gc, 7, 0x0F);
  // Bit 7: planes 0 and 2 set (colour 5): match; bit 0: colour 1: no match.
  const uint32_t latches = 0x00800081;
  EXPECT_EQ(gc.CompareColor(latches), 0x80) << "bits 0..6 are colours 1 and 0, which differ";
  Set(gc, 7, 0x0A);  // care only for planes 1 and 3, both 0 in colour 5
  EXPECT_EQ(gc.CompareColor(latches), 0xFF);
}

TEST(VgaMemory, ProcessorWindowsAndPlaneSelection) {
  struct Case {
    const char* name;
    uint8_t memory_mode, gc_misc, gc_mode, map_mask;
    uint32_t offset;
    int plane;          // -1: the write reaches no plane
    uint16_t plane_offset;
    bool outside_window = false;
  };
  const Case cases[] = {
      {"chain-4 at A0000h", 0x0E, 0x05, 0x40, 0x0F, 0x1237, 3, 0x1234},
      {"chain-4 map mask off", 0x0E, 0x05, 0x40, 0x07, 0x1237, -1, 0},
      {"planar, map mask plane 2", 0x06, 0x05, 0x00, 0x04, 0x8001, 2, 0x8001},
      {"64 KB window ends at AFFFFh", 0x06, 0x05, 0x00, 0x0F, 0x10000, -1, 0, true},
      {"128 KB window wraps the planes", 0x07, 0x01, 0x00, 0x04, 0x11B80, 2, 0x1B80},
      {"odd/even at B8000h, even byte", 0x02, 0x0E, 0x10, 0x03, 0x18000 + 0x140, 0, 0x140},
      {"odd/even at B8000h, odd byte", 0x02, 0x0E, 0x10, 0x03, 0x18000 + 0x141, 1, 0x140},
      {"B8000h window ignores A0000h", 0x02, 0x0E, 0x10, 0x03, 0x00010, -1, 0, true},
      {"B0000h window", 0x06, 0x09, 0x00, 0x01, 0x10005, 0, 0x0005},
  };
  for (const Case& c : cases) {
    Sequencer seq;
    GraphicsController gc;
    seq.regs.memory_mode = c.memory_mode;
    seq.regs.map_mask = c.map_mask;
    gc.regs.misc = c.gc_misc;
    gc.regs.mode = c.gc_mode;
    gc.regs.bit_mask = 0xFF;
    VideoMemory vm;
    vm.Write(c.offset, 0x5A, seq, gc);
    int found = -1, count = 0;
    uint16_t at = 0;
    for (int p = 0; p < 4; ++p)
      for (uint32_t o = 0; o < kPlaneSize; ++o)
        if (vm.Plane(p, static_cast<uint16_t>(o)) == 0x5A) {
          found = p;
          at = static_cast<uint16_t>(o);
          ++count;
        }
    EXPECT_LE(count, 1) << c.name;
    EXPECT_EQ(found, c.plane) << c.name;
    if (c.plane >= 0) {
      EXPECT_EQ(at, c.plane_offset) << c.name;
      gc.regs.read_map_select = static_cast<uint8_t>(c.plane);
      EXPECT_EQ(vm.Read(c.offset, seq, gc), 0x5A) << c.name << " read back";
    }
    if (c.outside_window) {
      EXPECT_EQ(vm.Read(c.offset, seq, gc), 0xFF) << c.name;
    }
  }
}

TEST(VgaCrtc, ProtectBitGuardsTheTimingRegisters) {
  Crtc crtc;
  auto write = [&](uint8_t i, uint8_t v) { crtc.WriteIndex(i); crtc.WriteData(v); };
  auto read = [&](uint8_t i) { crtc.WriteIndex(i); return crtc.ReadData(); };
  write(0x00, 0x5F);
  write(0x07, 0x1F);
  write(0x11, 0x8E);  // protect on
  write(0x00, 0x12);
  write(0x06, 0x34);
  write(0x07, 0x00);  // only bit 4 (line compare bit 8) goes in
  write(0x09, 0x41);
  write(0x18, 0x40);
  EXPECT_EQ(read(0x00), 0x5F);
  EXPECT_EQ(read(0x06), 0x00);
  EXPECT_EQ(read(0x07), 0x0F);
  EXPECT_EQ(read(0x09), 0x41);
  EXPECT_EQ(crtc.LineCompare(), 0x240) << "bit 9 from 09h bit 6, bit 8 clear";
  write(0x11, 0x0E);
  write(0x00, 0x12);
  EXPECT_EQ(read(0x00), 0x12);
  EXPECT_EQ(read(0x19), 0xFF) << "no register 19h";
}

TEST(VgaCrtc, AddressingModes) {
  struct Case { uint8_t underline, mode_control; uint16_t ma, address; };
  const Case cases[] = {
      {0x40, 0xA3, 0x0320, 0x0C80},  // doubleword (mode 13h)
      {0x1F, 0xA3, 0x01E0, 0x03C0},  // word (text)
      {0x1F, 0xA3, 0x8001, 0x0003},  // word: bit 15 wraps into bit 0
      {0x1F, 0x83, 0x2001, 0x4003},  // word with 17h bit 5 clear: bit 13 into bit 0
      {0x00, 0xE3, 0x3E80, 0x3E80},  // byte (unchained)
  };
  for (const Case& c : cases) {
    Crtc crtc;
    crtc.regs.underline_location = c.underline;
    crtc.regs.mode_control = c.mode_control;
    EXPECT_EQ(crtc.Address(c.ma), c.address) << std::hex << c.ma;
  }
}

TEST(VgaDac, ComponentCounterAndIndexWrap) {
  Dac dac;
  dac.WriteWriteIndex(255);
  for (uint8_t v : {0x41, 0x02, 0x03, 0x04, 0x05}) dac.WriteData(v);  // 255 = (1,2,3), then 0 gets r,g only
  EXPECT_EQ(dac.regs.entry[255][0], 0x01) << "six bits kept";
  EXPECT_EQ(dac.regs.entry[255][2], 0x03);
  EXPECT_EQ(dac.regs.entry[0][0], 0x00) << "entry 0 is not stored before its blue arrives";
  dac.WriteData(0x3F);
  EXPECT_EQ(dac.regs.entry[0][0], 0x04);
  EXPECT_EQ(dac.regs.entry[0][2], 0x3F);
  EXPECT_EQ(dac.ReadState(), 0x00);
  dac.WriteReadIndex(255);
  EXPECT_EQ(dac.ReadState(), 0x03);
  const uint8_t expect[] = {1, 2, 3, 4, 5, 63};
  for (uint8_t e : expect) EXPECT_EQ(dac.ReadData(), e);
  EXPECT_EQ(Dac::To8Bit(0), 0);
  EXPECT_EQ(Dac::To8Bit(63), 255);
  EXPECT_EQ(Dac::To8Bit(32), 130);
}

TEST(VgaAttributeController, FlipFlopAndDisplayEnable) {
  using namespace pc::vga::testing;
  Machine m{MachineConfig{}};
  m.vga().Reset();
  const AttributeController& attr = m.vga().blocks().attr;
  m.In(kInputStatus1);
  m.Out(kAttrIndex, 0x13);
  EXPECT_FALSE(attr.DisplayEnabled());
  m.Out(kAttrIndex, 0x05);
  EXPECT_EQ(attr.regs.pel_panning, 5);
  m.Out(kAttrIndex, 0x30);  // an index again: 10h with bit 5, the display on
  EXPECT_TRUE(attr.DisplayEnabled());
  EXPECT_EQ(m.In(kAttrIndex), 0x30);
  m.Out(kAttrIndex, 0x41);
  EXPECT_EQ(attr.regs.mode_control, 0x41);
  m.Out(kAttrIndex, 0x13);  // index
  m.In(kInputStatus1);         // back to index, so the next write is an index too
  m.Out(kAttrIndex, 0x32);
  m.Out(kAttrIndex, 0x0F);
  EXPECT_EQ(attr.regs.color_plane_enable, 0x0F);
  EXPECT_EQ(attr.regs.pel_panning, 5);
}

TEST(VgaSequencer, CharacterMapOffsets) {
  struct Case { uint8_t select; uint16_t a, b; };
  const Case cases[] = {{0x00, 0x0000, 0x0000}, {0x05, 0x4000, 0x4000}, {0x04, 0x4000, 0x0000},
                        {0x20, 0x2000, 0x0000}, {0x13, 0x0000, 0xE000}};
  for (const Case& c : cases) {
    Sequencer seq;
    seq.WriteIndex(3);
    seq.WriteData(c.select);
    EXPECT_EQ(seq.FontOffsetA(), c.a) << int{c.select};
    EXPECT_EQ(seq.FontOffsetB(), c.b) << int{c.select};
  }
}

// Every character of code page 437 has its own glyph; only the blanks 00h, 20h and FFh look alike.
TEST(VgaFont, EveryCharacterHasItsOwnGlyph) {
  const auto font = DefaultFont8x16();
  auto blank = [&](int c) {
    for (int y = 0; y < 16; ++y)
      if (font[c * 16 + y]) return false;
    return true;
  };
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(blank(c), c == 0x00 || c == 0x20 || c == 0xFF) << c;
    for (int e = 0; e < c; ++e) {
      if (!blank(c)) {
        EXPECT_NE(std::memcmp(&font[e * 16], &font[c * 16], 16), 0) << e << " and " << c;
      }
    }
  }
  // The double-line and mixed box-drawing characters, each against the one with single arms.
  const uint8_t twins[][2] = {
      {0xCD, 0xC4}, {0xBA, 0xB3}, {0xC9, 0xDA}, {0xBB, 0xBF}, {0xC8, 0xC0}, {0xBC, 0xD9}, {0xCB, 0xC2}, {0xCA, 0xC1},
      {0xCC, 0xC3}, {0xB9, 0xB4}, {0xCE, 0xC5}, {0xD5, 0xDA}, {0xB8, 0xBF}, {0xD4, 0xC0}, {0xBE, 0xD9}, {0xD6, 0xDA},
      {0xB7, 0xBF}, {0xD3, 0xC0}, {0xBD, 0xD9}, {0xC6, 0xC3}, {0xB5, 0xB4}, {0xC7, 0xC3}, {0xB6, 0xB4}, {0xD1, 0xC2},
      {0xCF, 0xC1}, {0xD2, 0xC2}, {0xD0, 0xC1}, {0xD8, 0xC5}, {0xD7, 0xC5},
  };
  for (const auto& t : twins) EXPECT_NE(std::memcmp(&font[t[0] * 16], &font[t[1] * 16], 16), 0) << int{t[0]};
}

// Boxes drawn with the box-drawing characters, in 9-dot cells with the line-graphics ninth dot, are
// closed: from outside, a flood of the blank dots reaches neither the inside nor the gap between the two
// lines of a double edge; and the inner cells of a grid are closed from each other.
TEST(VgaFont, BoxesOfEveryLineKindAreClosed) {
  const auto font = DefaultFont8x16();
  struct Box { const char* name; bool double_across, double_down; std::vector<std::vector<uint8_t>> rows; };
  const Box boxes[] = {
      {"double", true, true, {{0xC9, 0xCD, 0xCB, 0xCD, 0xBB}, {0xBA, 0x20, 0xBA, 0x20, 0xBA}, {0xCC, 0xCD, 0xCE, 0xCD, 0xB9},
                  {0xBA, 0x20, 0xBA, 0x20, 0xBA}, {0xC8, 0xCD, 0xCA, 0xCD, 0xBC}}},
      {"double across, single down", true, false, {{0xD5, 0xCD, 0xD1, 0xCD, 0xB8}, {0xB3, 0x20, 0xB3, 0x20, 0xB3},
                                      {0xC6, 0xCD, 0xD8, 0xCD, 0xB5}, {0xB3, 0x20, 0xB3, 0x20, 0xB3},
                                      {0xD4, 0xCD, 0xCF, 0xCD, 0xBE}}},
      {"single across, double down", false, true, {{0xD6, 0xC4, 0xD2, 0xC4, 0xB7}, {0xBA, 0x20, 0xBA, 0x20, 0xBA},
                                      {0xC7, 0xC4, 0xD7, 0xC4, 0xB6}, {0xBA, 0x20, 0xBA, 0x20, 0xBA},
                                      {0xD3, 0xC4, 0xD0, 0xC4, 0xBD}}},
      {"single", false, false, {{0xDA, 0xC4, 0xC2, 0xC4, 0xBF}, {0xB3, 0x20, 0xB3, 0x20, 0xB3}, {0xC3, 0xC4, 0xC5, 0xC4, 0xB4},
                  {0xB3, 0x20, 0xB3, 0x20, 0xB3}, {0xC0, 0xC4, 0xC1, 0xC4, 0xD9}}},
  };
  for (const Box& box : boxes) {
    // The dots, with one blank cell all round.
    const int cols = 7, rows = 7, w = cols * 9, h = rows * 16;
    std::vector<uint8_t> dot(static_cast<size_t>(w * h), 0);
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 5; ++c) {
        const uint8_t ch = box.rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
        for (int y = 0; y < 16; ++y) {
          const uint8_t line = font[ch * 16 + y];
          for (int x = 0; x < 9; ++x) {
            const int bit = x < 8 ? (line >> (7 - x)) & 1 : ((ch & 0xE0) == 0xC0 ? line & 1 : 0);
            dot[static_cast<size_t>(((r + 1) * 16 + y) * w + (c + 1) * 9 + x)] = static_cast<uint8_t>(bit);
          }
        }
      }
    }
    // Flood from (x, y) over blank dots; the number of the region, painted into a copy.
    std::vector<int> region(dot.size(), 0);
    int regions = 0;
    auto flood = [&](int x0, int y0) {
      const int id = ++regions;
      std::vector<std::pair<int, int>> todo{{x0, y0}};
      while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const size_t i = static_cast<size_t>(y * w + x);
        if (dot[i] || region[i]) continue;
        region[i] = id;
        todo.push_back({x + 1, y});
        todo.push_back({x - 1, y});
        todo.push_back({x, y + 1});
        todo.push_back({x, y - 1});
      }
      return id;
    };
    auto at = [&](int cell_x, int cell_y, int x, int y) { return region[static_cast<size_t>(((cell_y + 1) * 16 + y) * w + (cell_x + 1) * 9 + x)]; };
    const int outside = flood(0, 0);
    // The four inner cells (1,1), (3,1), (1,3), (3,3) of the box: each its own closed region.
    std::vector<int> inner;
    for (const auto& [cx, cy] : std::vector<std::pair<int, int>>{{1, 1}, {3, 1}, {1, 3}, {3, 3}}) {
      const size_t i = static_cast<size_t>(((cy + 1) * 16 + 7) * w + (cx + 1) * 9 + 4);
      if (!region[i]) flood((cx + 1) * 9 + 4, (cy + 1) * 16 + 7);
      inner.push_back(region[i]);
    }
    for (size_t k = 0; k < inner.size(); ++k) {
      EXPECT_NE(inner[k], outside) << box.name << ": inner cell " << k << " is open to the outside";
      for (size_t j = 0; j < k; ++j) EXPECT_NE(inner[k], inner[j]) << box.name << ": inner cells " << j << ", " << k;
    }
    // The gap between the two lines of a double edge (the top edge at the middle of cell (1, 0), the left
    // edge at the middle of cell (0, 1)) is closed from the outside and from the inside.
    auto gap = [&](int cx, int cy, bool across) -> std::optional<std::pair<int, int>> {
      const int n = across ? 16 : 9;
      int seen = 0;
      for (int k = 0; k < n; ++k) {
        const int x = across ? 4 : k, y = across ? k : 7;
        const bool set = dot[static_cast<size_t>(((cy + 1) * 16 + y) * w + (cx + 1) * 9 + x)] != 0;
        if (set && seen == 0) seen = 1;
        if (!set && seen == 1) seen = 2;
        if (set && seen == 2) {
          for (int j = k - 1;; --j) {  // the last blank dot before this line
            const int gx = across ? 4 : j, gy = across ? j : 7;
            if (!dot[static_cast<size_t>(((cy + 1) * 16 + gy) * w + (cx + 1) * 9 + gx)]) return std::pair{gx, gy};
          }
        }
      }
      return std::nullopt;
    };
    for (const auto& [cx, cy, across, is_double] :
         std::vector<std::tuple<int, int, bool, bool>>{{1, 0, true, box.double_across}, {0, 1, false, box.double_down}}) {
      const auto g = gap(cx, cy, across);
      EXPECT_EQ(g.has_value(), is_double) << box.name;
      if (!g) continue;
      int r = at(cx, cy, g->first, g->second);
      if (r == 0) r = flood((cx + 1) * 9 + g->first, (cy + 1) * 16 + g->second);
      EXPECT_NE(r, outside) << box.name << ": a double line's gap is open to the outside";
      for (int i : inner) EXPECT_NE(r, i) << box.name << ": a double line's gap is open to the inside";
    }
  }
}

TEST(VgaFont, GlyphsOfTheDefaultFont) {
  const auto font = DefaultFont8x16();
  auto line = [&](uint8_t c, int y) { return font[c * 16 + y]; };
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(line(0x00, y), 0x00);
    EXPECT_EQ(line(0x20, y), 0x00);
    EXPECT_EQ(line(0xDB, y), 0xFF) << "full block";
    EXPECT_EQ(line(0xDC, y), y >= 8 ? 0xFF : 0x00) << "lower half block";
    EXPECT_EQ(line(0xDF, y), y < 8 ? 0xFF : 0x00) << "upper half block";
  }
  // Box drawing reaches the cell's edges, so lines join from cell to cell.
  int horizontal_full = 0, vertical_top = 0;
  for (int y = 0; y < 16; ++y) horizontal_full += line(0xC4, y) == 0xFF;
  for (int x = 0; x < 8; ++x) vertical_top += (line(0xB3, 0) >> x) & 1;
  EXPECT_GE(horizontal_full, 1);
  EXPECT_GE(vertical_top, 1);
  EXPECT_EQ(line(0xB3, 0), line(0xB3, 15));
  // Every printable character has dots; no two letters are the same.
  for (int c = 0x21; c < 0x7F; ++c) {
    int dots = 0;
    for (int y = 0; y < 16; ++y) dots += line(static_cast<uint8_t>(c), y) != 0;
    EXPECT_GT(dots, 0) << c;
  }
  for (int c = 1; c < 256; ++c) {
    if (c == 0x20 || c == 0xFF) continue;
    int dots = 0;
    for (int y = 0; y < 16; ++y) dots += line(static_cast<uint8_t>(c), y) != 0;
    EXPECT_GT(dots, 0) << "glyph " << c;
  }
  EXPECT_NE(std::memcmp(&font['A' * 16], &font['B' * 16], 16), 0);
}

TEST(VgaCp437, UnicodeAndUtf8) {
  struct Case { uint8_t c; char32_t u; };
  for (const Case k : {Case{0x41, U'A'}, Case{0x01, U'\u263A'}, Case{0x81, U'\u00FC'}, Case{0xC9, U'\u2554'},
                       Case{0xDB, U'\u2588'}, Case{0xE1, U'\u00DF'}, Case{0xFF, U'\u00A0'}, Case{0x7F, U'\u2302'}}) {
    EXPECT_EQ(Cp437ToUnicode(k.c), k.u) << int{k.c};
  }
  EXPECT_EQ(Cp437ToUtf8("A\xC9\xCD\xBB"), "A\u2554\u2550\u2557");
  EXPECT_EQ(Cp437ToUtf8("a\r\nb\x01", true), "a\r\nb\u263A");
  EXPECT_EQ(Cp437ToUtf8("\x0A", false), "\u25D9");
  std::string s;
  AppendUtf8(s, U'\U0001F600');
  EXPECT_EQ(s, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace pc::vga

namespace pc::vga {
namespace {

// Every register of the indexed files, written with all bits set through the ports, reads back the bits
// it keeps; an index past the file reads FFh.
TEST(VgaRegisterFiles, WritesKeepTheImplementedBits) {
  Machine m{MachineConfig{}};
  struct File {
    const char* name;
    uint16_t index_port, data_port;
    std::vector<uint8_t> kept;  // by index
  };
  const File files[] = {
      {"sequencer", kSeqIndex, kSeqData, {0x03, 0x3D, 0x0F, 0x3F, 0x0E, 0xFF}},
      {"graphics controller", kGcIndex, kGcData, {0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x7B, 0x0F, 0x0F, 0xFF, 0xFF}},
      {"CRTC", kCrtcIndex, kCrtcData, std::vector<uint8_t>(25, 0xFF)},
  };
  m.Out16(kCrtcIndex, 0x0E11);  // CRTC 00h..07h writable
  for (const File& f : files) {
    for (size_t i = 0; i < f.kept.size(); ++i) {
      const bool protect = f.data_port == kCrtcData && i == 0x11;  // would protect 00h..07h: written 7Fh
      m.Out(f.index_port, static_cast<uint8_t>(i));
      m.Out(f.data_port, protect ? 0x7F : 0xFF);
      EXPECT_EQ(m.In(f.data_port), protect ? 0x7F : f.kept[i]) << f.name << " register " << i;
    }
  }
  // The attribute controller: 16 palette registers of 6 bits, then 10h..14h.
  const uint8_t attr_kept[] = {0xEF, 0xFF, 0x3F, 0x0F, 0x0F, 0xFF};
  for (uint8_t i = 0; i < 22; ++i) {
    (void)m.In(kInputStatus1);
    m.Out(kAttrIndex, static_cast<uint8_t>(0x20 | i));
    m.Out(kAttrIndex, 0xFF);
    m.Out(kAttrIndex, static_cast<uint8_t>(0x20 | i));
    EXPECT_EQ(m.In(kAttrRead), i < 16 ? 0x3F : attr_kept[i - 16]) << "attribute register " << int(i);
    (void)m.In(kInputStatus1);
  }
}

}  // namespace
}  // namespace pc::vga
