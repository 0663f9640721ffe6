/*
 * Drives the machine's video BIOS through INT 10h and checks the outcome where a program would see
 * it: VGA ports, video memory and the BIOS data area. Apart from the last test, which only
 * compares palette tables, the tests work on freshly built machines, which power up in mode 3. Int
 * takes the interrupt number, then AX, BX, CX, DX and a buffer, and hands back the registers.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/bios/bda.h"
#include "platform/bios/video_modes.h"
#include "platform/machine.h"
#include "platform/vga/font.h"
#include "platform/vga/ports.h"
#include "tests/bios/bios_test_util.h"

namespace pc {
namespace {

using testing::AttrAt;
using testing::CursorLocation;
using testing::Int;
using testing::ReadAttr;
using testing::ReadDac;
using testing::ReadIndexed;
using testing::Rgb6;
using testing::ScreenRow;

uint8_t Bda(Machine& m, uint16_t off) { return m.Peek(bda::kSegment, off); }

// A register's index is its position in the table's array; the int casts make a failure print a
// number, since a uint8_t streams as a character.
void ExpectRegistersOf(Machine& m, const VideoModeTable& t) {
  EXPECT_EQ(m.In(vga::kMiscOutputRead), t.misc);
  for (uint8_t i = 0; i < t.seq.size(); ++i) EXPECT_EQ(ReadIndexed(m, vga::kSeqIndex, i), t.seq[i]) << "sequencer " << int(i);
  for (uint8_t i = 0; i < t.crtc.size(); ++i) EXPECT_EQ(ReadIndexed(m, vga::kCrtcIndex, i), t.crtc[i]) << "CRTC " << int(i);
  for (uint8_t i = 0; i < t.gc.size(); ++i) EXPECT_EQ(ReadIndexed(m, vga::kGcIndex, i), t.gc[i]) << "GC " << int(i);
  for (uint8_t i = 0; i < t.attr.size(); ++i) EXPECT_EQ(ReadAttr(m, i), t.attr[i]) << "attribute " << int(i);
}

TEST(ModeSet, Mode13hProgramsTheTableClearsAllPlanesAndLoadsThe256ColourPalette) {
  Machine m{MachineConfig{}};
  // Mode 13h comes first so that the scribbles land in its memory; 64000 and 65535 lie past the
  // 320 x 200 visible bytes and must be cleared too.
  Int(m, 0x10, 0x0013);
  // Scribble over the screen and the palette, then set the mode again.
  for (uint16_t off : {0, 1, 63999, 64000, 65535}) m.Poke(0xA000, off, 0x55);
  // Colour 1 becomes {9, 9, 9}, so the {0, 0, 42} expected below shows that the second mode set
  // loaded the palette again.
  m.Out(vga::kDacWriteIndex, 1);
  for (int i = 0; i < 3; ++i) m.Out(vga::kDacData, 9);
  Int(m, 0x10, 0x0013);

  ExpectRegistersOf(m, *FindVideoMode(0x13));
  // Every plane is clear in full, as an unchained part sees it.
  m.Out16(vga::kSeqIndex, 0x0604);
  for (uint8_t plane = 0; plane < 4; ++plane) {
    // Low byte is the register index, high byte its value: plane 2 gives 0204h, read map select :=
    // 2. The sequencer write above turned chain-4 off; with it on, the address would pick the
    // plane.
    m.Out16(vga::kGcIndex, static_cast<uint16_t>(0x04 | (plane << 8)));
    for (uint16_t off : {0, 1, 16000, 63999, 65535}) EXPECT_EQ(m.Peek(0xA000, off), 0) << int(plane) << ":" << off;
  }
  // From 32 on, the samples fall in three brightness groups 72 entries apart: blue at 32, 104 and
  // 176 peaks at 63, 28 and 16.
  struct { uint8_t index; Rgb6 rgb; } cases[] = {
      {0, {0, 0, 0}},       {1, {0, 0, 42}},     {6, {42, 21, 0}},    {7, {42, 42, 42}},
      {8, {21, 21, 21}},    {15, {63, 63, 63}},  {16, {0, 0, 0}},     {23, {24, 24, 24}},
      {31, {63, 63, 63}},   {32, {0, 0, 63}},    {33, {16, 0, 63}},   {34, {31, 0, 63}},
      {36, {63, 0, 63}},    {40, {63, 0, 0}},    {44, {63, 63, 0}},   {48, {0, 63, 0}},
      {52, {0, 63, 63}},    {55, {0, 16, 63}},   {56, {31, 31, 63}},  {57, {39, 31, 63}},
      {81, {49, 45, 63}},   {104, {0, 0, 28}},   {129, {17, 14, 28}}, {176, {0, 0, 16}},
      {225, {12, 11, 16}},  {247, {11, 12, 16}}, {248, {0, 0, 0}},    {255, {0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadDac(m, c.index), c.rgb) << "colour " << int(c.index);
  EXPECT_EQ(Bda(m, bda::kVideoMode), 0x13);
  EXPECT_EQ(Bda(m, bda::kColumns), 40);
  // The data area holds the number of the last row, so 24 means 25 rows.
  EXPECT_EQ(Bda(m, bda::kRows), 24);
  EXPECT_EQ(Bda(m, bda::kCharHeight), 8);
}

TEST(ModeSet, Mode3ProgramsTheTableClearsCellsLoadsFontAndEgaPalette) {
  Machine m{MachineConfig{}};
  // Power-on already leaves mode 3, so without this detour a mode set that did nothing could pass.
  Int(m, 0x10, 0x0013);
  Int(m, 0x10, 0x0003);
  ExpectRegistersOf(m, *FindVideoMode(0x03));
  // 3998 is the last cell of the 80 x 25 page, 7FFEh the last word of the 32 KB window.
  for (uint16_t off : {0, 2, 3998, 0x7FFE}) EXPECT_EQ(m.PeekW(0xB800, off), 0x0720) << off;

  // Index bits 0 to 2 add 42 to blue, green and red, bits 3 to 5 add 21: 3Ch has red's 42 and all
  // three 21s, giving {63, 21, 21}.
  struct { uint8_t index; Rgb6 rgb; } cases[] = {
      {0x00, {0, 0, 0}}, {0x01, {0, 0, 42}}, {0x14, {42, 21, 0}}, {0x07, {42, 42, 42}},
      {0x38, {21, 21, 21}}, {0x3C, {63, 21, 21}}, {0x3F, {63, 63, 63}}, {0x06, {42, 42, 0}} /* EGA 6: not the brown of text colour 6 */,
  };
  for (const auto& c : cases) EXPECT_EQ(ReadDac(m, c.index), c.rgb) << "colour " << int(c.index);

  // The font in plane 2, 32 bytes a character.
  m.Out16(vga::kSeqIndex, 0x0704);
  // Selects plane 2 for reading, turns odd/even addressing off and moves the window to A000h,
  // since text mode maps B800h.
  m.Out16(vga::kGcIndex, 0x0204);
  m.Out16(vga::kGcIndex, 0x0005);
  m.Out16(vga::kGcIndex, 0x0406);
  const auto font = vga::DefaultFont8x16();
  for (int c : {0x41, 0xDB, 0xFF}) {
    for (int line = 0; line < 16; ++line) {
      // Character 41h starts at 820h in the plane but at 410h in the packed font table.
      EXPECT_EQ(m.Peek(0xA000, static_cast<uint16_t>(32 * c + line)), font[16 * c + line]) << c << "/" << line;
    }
    EXPECT_EQ(m.Peek(0xA000, static_cast<uint16_t>(32 * c + 16)), 0);
  }

  EXPECT_EQ(Bda(m, bda::kVideoMode), 3);
  EXPECT_EQ(m.PeekW(bda::kSegment, bda::kColumns), 80);
  EXPECT_EQ(Bda(m, bda::kRows), 24);
  EXPECT_EQ(m.PeekW(bda::kSegment, bda::kCharHeight), 16);
  EXPECT_EQ(m.PeekW(bda::kSegment, bda::kCrtcPort), vga::kCrtcIndex);
  EXPECT_EQ(m.PeekW(bda::kSegment, bda::kCursorPos), 0);
  EXPECT_EQ(CursorLocation(m), 0);
}

// Mode 3 again with the high bit set keeps video memory; an unknown mode changes nothing. Either way the
// cell written before stays and the mode is still 3.
TEST(ModeSet, HighBitKeepsVideoMemoryAndAnUnknownModeChangesNothing) {
  for (const uint16_t ax : {uint16_t{0x0083}, uint16_t{0x0012}}) {
    Machine m{MachineConfig{}};
    // A clearing mode set would leave 0720h here.
    m.PokeW(0xB800, 0, 0x1E41);
    Int(m, 0x10, ax);
    EXPECT_EQ(m.PeekW(0xB800, 0), 0x1E41) << std::hex << ax;
    EXPECT_EQ(Bda(m, bda::kVideoMode), 3) << std::hex << ax;
  }
}

TEST(PowerOn, ShowsThePromptLineWithTheCursorBelowIt) {
  MachineConfig c;
  c.prompt = "C:\\DAWN>dawnsight";
  Machine m{c};
  EXPECT_EQ(ScreenRow(m, 0, 18), "C:\\DAWN>dawnsight ");
  EXPECT_EQ(AttrAt(m, 0, 0), 0x07);
  const Regs r = Int(m, 0x10, 0x0300);
  EXPECT_EQ(r.dx, 0x0100);  // row 1, column 0
  EXPECT_EQ(CursorLocation(m), 80);
  EXPECT_EQ(Bda(m, bda::kVideoMode), 3);
}

TEST(Cursor, ShapeAndPositionRoundTripAndDriveTheCrtc) {
  Machine m{MachineConfig{}};
  Int(m, 0x10, 0x0100, 0, 0x2000);  // hidden
  EXPECT_EQ(ReadIndexed(m, vga::kCrtcIndex, 0x0A) & 0x20, 0x20);
  EXPECT_EQ(Int(m, 0x10, 0x0300).cx, 0x2000);
  Int(m, 0x10, 0x0100, 0, 0x0607);  // the CGA underline, moved to the bottom of the 16-line cell
  EXPECT_EQ(ReadIndexed(m, vga::kCrtcIndex, 0x0A), 0x0D);
  EXPECT_EQ(ReadIndexed(m, vga::kCrtcIndex, 0x0B), 0x0E);

  Int(m, 0x10, 0x0200, 0, 0, 0x0A05);  // row 10, column 5
  const Regs r = Int(m, 0x10, 0x0300);
  EXPECT_EQ(r.dx, 0x0A05);
  EXPECT_EQ(r.cx, 0x0607);
  EXPECT_EQ(CursorLocation(m), 10 * 80 + 5);
  EXPECT_EQ(Int(m, 0x10, 0x0F00).ax, 0x5003);  // 80 columns, mode 3
}

TEST(Teletype, WritesAtTheCursorAndKeepsTheCellsAttribute) {
  Machine m{MachineConfig{}};
  // Character 0 with attribute 1Eh: the teletype call must replace the low byte alone, giving
  // 1E5Ah.
  m.PokeW(0xB800, 0, 0x1E00);
  Int(m, 0x10, 0x0200);
  Int(m, 0x10, 0x0E00 | 'Z');
  EXPECT_EQ(m.PeekW(0xB800, 0), 0x1E00 | 'Z');
  EXPECT_EQ(Int(m, 0x10, 0x0300).dx, 0x0001);
}

TEST(DisplayCombination, AnswersOnlyOnAVga) {
  for (bool vga : {true, false}) {
    MachineConfig c;
    c.vga = vga;
    Machine m{c};
    // 1234h marks BX, so the test can tell that without a VGA the call leaves it untouched.
    const Regs r = Int(m, 0x10, 0x1A00, 0x1234);
    EXPECT_EQ(r.ax.lo(), vga ? 0x1A : 0x00) << vga;
    EXPECT_EQ(r.bx, vga ? 0x0008 : 0x1234) << vga;
    // Refresh off and on: sequencer clocking mode bit 5.
    const Regs off = Int(m, 0x10, 0x1201, 0x0036);
    // Without a VGA, AL keeps the 01h passed in, and the clocking mode bit stays clear.
    EXPECT_EQ(off.ax.lo(), vga ? 0x12 : 0x01);
    EXPECT_EQ(ReadIndexed(m, vga::kSeqIndex, 0x01) & 0x20, vga ? 0x20 : 0x00);
    Int(m, 0x10, 0x1200, 0x0036);
    EXPECT_EQ(ReadIndexed(m, vga::kSeqIndex, 0x01) & 0x20, 0x00);
  }
}

TEST(Palette, DacAndAttributeFunctions) {
  Machine m{MachineConfig{}};
  Int(m, 0x10, 0x1010, 0x0014, 0x0F1C, 0x3100);  // colour 14h: red 31h, green 0Fh, blue 1Ch
  EXPECT_EQ(ReadDac(m, 0x14), (Rgb6{0x31, 0x0F, 0x1C}));
  const Regs one = Int(m, 0x10, 0x1015, 0x0014);
  EXPECT_EQ(one.dx.hi(), 0x31);
  EXPECT_EQ(one.cx, 0x0F1C);

  std::array<uint8_t, 6> block = {1, 2, 3, 60, 61, 62};
  // BX is the first colour and CX the count: 254 and 2 end exactly at the last DAC entry.
  Int(m, 0x10, 0x1012, 254, 2, 0, block.data());
  EXPECT_EQ(ReadDac(m, 254), (Rgb6{1, 2, 3}));
  EXPECT_EQ(ReadDac(m, 255), (Rgb6{60, 61, 62}));
  std::array<uint8_t, 6> back{};
  Int(m, 0x10, 0x1017, 254, 2, 0, back.data());
  EXPECT_EQ(back, block);

  Int(m, 0x10, 0x1000, 0x3F06);  // palette register 6 := 3Fh
  EXPECT_EQ(ReadAttr(m, 6), 0x3F);
}

TEST(VideoTables, DefaultPalettesFollowTheirConstruction) {
  const DacTable ega = EgaDefaultDac();
  const DacTable vga = Vga256DefaultDac();
  // The 16 colours of mode 13h are the EGA colours the text palette registers select.
  const VideoModeTable& text = *FindVideoMode(0x03);
  // Text colour 6 selects EGA colour 14h, so bytes 18 to 20 of one table must equal bytes 60 to 62
  // of the other.
  for (int i = 0; i < 16; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(vga[3 * i + k], ega[3 * text.attr[i] + k]) << i;
  }
  // EGA colour numbers have six bits, so entries from 64 up stay black; the OR is 0 only if all
  // three components are.
  for (int i = 64; i < 256; ++i) EXPECT_EQ(ega[3 * i] | ega[3 * i + 1] | ega[3 * i + 2], 0) << i;
  for (uint8_t v : vga) EXPECT_LE(v, 63);
}

}  // namespace
}  // namespace pc
