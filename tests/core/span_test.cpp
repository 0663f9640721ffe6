// Where the bytes of a span land and what a span costs, checked against the layout's own description:
// byte i of tile t, row r, column c at off + t * advance + r * pitch (+ or -) c, offsets wrapping at 64 KB.
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"
#include "platform/span.h"
#include "tests/support/span_offsets.h"

namespace pc {
namespace {

void Mode13h(Machine& m) {
  Regs r;
  r.ax = 0x0013;
  m.Int(0x10, r);
}

TEST(Spans, BytesLandWhereTheShapeSays) {
  struct Case {
    const char* name;
    uint16_t seg, off;
    SpanShape shape;
  };
  const Case cases[] = {
      {"row", 0xA000, 100, Row(700)},
      {"row across the 64 KB wrap", 0xA000, 0xFF00, Row(600)},
      {"row down across offset 0", 0xA000, 200, RowDown(500)},
      {"column", 0xA000, 7, SpanShape{1, 199, 320}},
      {"column pair", 0xA000, 40, SpanShape{2, 150, 320}},
      {"2x2 tiles", 0xA000, 321, SpanShape{2, 2, 320, 160, 2}},
      {"tiles that wrap", 0xA000, 0xFFF0, SpanShape{3, 4, 0x1000, 9, 5}},
      {"work buffer", 0x7000, 0xFFFE, SpanShape{4, 3, 320}},
  };
  for (const Case& c : cases) {
    for (const bool fast : {true, false}) {
      Machine m{MachineConfig{}};
      Mode13h(m);
      m.SetVideoSpans(fast);
      const std::vector<uint16_t> at = testsupport::SpanOffsets(c.shape, c.off);
      std::vector<uint8_t> data(at.size());
      for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(1 + i % 251);
      const Picos each = c.seg == 0xA000 ? m.cpu().video_write : m.cpu().ram_access;
      const Picos t0 = m.Now();
      m.WriteSpan(c.seg, c.off, c.shape, data.data());
      EXPECT_EQ(m.Now() - t0, static_cast<Picos>(data.size()) * each) << c.name;
      std::vector<uint8_t> want(0x10000, 0);
      for (size_t i = 0; i < at.size(); ++i) want[at[i]] = data[i];
      for (uint32_t o = 0; o < 0x10000; ++o) {
        ASSERT_EQ(m.Peek(c.seg, static_cast<uint16_t>(o)), want[o]) << c.name << (fast ? "" : " (byte path)") << " at " << o;
      }
      std::vector<uint8_t> back(at.size());
      m.ReadSpan(c.seg, c.off, c.shape, back.data());
      EXPECT_EQ(back, data) << c.name;
    }
  }
}

// The charges before each row come before that row's bytes, and with them the span costs what the loop
// would: a run of eight 4-byte rows, 100 cycles and a work-buffer byte before each.
TEST(Spans, RowChargesAddToTheBytes) {
  Machine m{MachineConfig{}};
  Mode13h(m);
  const RowCharges charges{m.CyclesTime(100), m.RamBytesTime(1), 2};
  const Picos t0 = m.Now();
  m.FillSpan(0xA000, 0, SpanShape{4, 8, 4}, 9, charges);
  EXPECT_EQ(m.Now() - t0, 8 * (m.CyclesTime(100) + m.RamBytesTime(1)) + 32 * m.cpu().video_write);
  for (uint16_t o = 0; o < 34; ++o) EXPECT_EQ(m.Peek(0xA000, o), o < 32 ? 9 : 0) << o;
}

// A latch copy between unchained pages moves all four planes, and a word fill stores low byte first.
TEST(Spans, LatchCopyAndWordFill) {
  Machine m{MachineConfig{}};
  Mode13h(m);
  m.Out16(0x3C4, 0x0604);  // unchained
  for (uint8_t p = 0; p < 4; ++p) {
    m.Out16(0x3C4, static_cast<uint16_t>(0x02 | (1 << (8 + p))));
    m.FillSpan(0xA000, 10, Row(5), static_cast<uint8_t>(0x10 + p));
  }
  m.Out16(0x3C4, 0x0F02);
  m.Out16(0x3CE, 0x4105);  // write mode 1
  m.CopySpan(0xA000, 10, 2000, 5);
  m.Out16(0x3CE, 0x4005);
  for (uint8_t p = 0; p < 4; ++p) {
    m.Out16(0x3CE, static_cast<uint16_t>(0x04 | (p << 8)));
    for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(m.Peek(0xA000, static_cast<uint16_t>(2000 + i)), 0x10 + p) << int(p);
  }
  m.FillWords(0x7000, 0xFFFF, 0x1234, 2);
  EXPECT_EQ(m.Ram(0x7000)[0xFFFF], 0x34);
  EXPECT_EQ(m.Ram(0x7000)[0x0000], 0x12);
  EXPECT_EQ(m.Ram(0x7000)[0x0001], 0x34);
  EXPECT_EQ(m.Ram(0x7000)[0x0002], 0x12);
}

}  // namespace
}  // namespace pc
