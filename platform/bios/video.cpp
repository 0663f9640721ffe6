// The BIOS's video services, int 10h: mode sets from the standard tables, cursor, teletype, palettes.
#include <algorithm>
#include <array>

#include "platform/bios/bda.h"
#include "platform/bios/bios.h"
#include "platform/bios/video_modes.h"
#include "platform/bytes.h"
#include "platform/vga/font.h"
#include "platform/vga/ports.h"

namespace pc {
namespace {

using vga::kAttrIndex;
using vga::kAttrModeControl;
using vga::kAttrPaletteSource;
using vga::kAttrRead;
using vga::kCrtcIndex;
using vga::kCrtcVerticalRetraceEnd;
using vga::kDacData;
using vga::kDacPixelMask;
using vga::kDacReadIndex;
using vga::kDacWriteIndex;
using vga::kGcIndex;
using vga::kGcMisc;
using vga::kGcMode;
using vga::kGcReadMapSelect;
using vga::kInputStatus1;
using vga::kMiscOutput;
using vga::kSeqClockingMode;
using vga::kSeqData;
using vga::kSeqIndex;
using vga::kSeqMapMask;
using vga::kSeqMemoryMode;
using vga::kSeqReset;

// An index and a value for a 16-bit OUT to an index port.
constexpr uint16_t Indexed(uint8_t index, uint8_t value) { return static_cast<uint16_t>(index | (value << 8)); }

}  // namespace

void Bios::Int10(Regs& r) {
  const bool vga = machine_.config().vga;
  uint8_t* bda = bda_;
  switch (r.ax.hi()) {
    case 0x00:
      SetMode(r.ax.lo());
      break;
    case 0x01:
      SetCursorShape(r.cx);
      break;
    case 0x02:
      SetCursorPosition(r.bx.hi(), r.dx.hi(), r.dx.lo());
      break;
    case 0x03: {
      const uint8_t* cursor = bda + bda::kCursorPos + 2 * (r.bx.hi() & 7);
      r.dx.set_lo(cursor[0]);
      r.dx.set_hi(cursor[1]);
      r.cx = Word(bda + bda::kCursorShape);
      break;
    }
    case 0x05: {  // select the active page
      const uint8_t page = r.ax.lo() & 7;
      const uint16_t offset = static_cast<uint16_t>(page * Word(bda + bda::kPageSize));
      bda[bda::kActivePage] = page;
      SetWord(bda + bda::kPageOffset, offset);
      machine_.Out(Crtc(), 0x0C);
      machine_.Out(static_cast<uint16_t>(Crtc() + 1), static_cast<uint8_t>((offset / 2) >> 8));
      machine_.Out(Crtc(), 0x0D);
      machine_.Out(static_cast<uint16_t>(Crtc() + 1), static_cast<uint8_t>((offset / 2) & 0xFF));
      const uint8_t* cursor = bda + bda::kCursorPos + 2 * page;
      SetCursorPosition(page, cursor[1], cursor[0]);
      break;
    }
    case 0x0E: {
      if (!FindVideoMode(bda[bda::kVideoMode]) || !FindVideoMode(bda[bda::kVideoMode])->text) break;
      const char c = static_cast<char>(r.ax.lo());
      console_->Teletype(std::string_view(&c, 1));
      break;
    }
    case 0x0F:
      r.ax.set_lo(bda[bda::kVideoMode]);
      r.ax.set_hi(static_cast<uint8_t>(Word(bda + bda::kColumns)));
      r.bx.set_hi(bda[bda::kActivePage]);
      break;
    case 0x10:
      if (!vga) break;
      switch (r.ax.lo()) {
        case 0x00:  // one attribute palette register
          WriteAttributeRegister(r.bx.lo() & 0x0F, r.bx.hi());
          break;
        case 0x01:  // overscan colour
          WriteAttributeRegister(0x11, r.bx.hi());
          break;
        case 0x02:  // the 16 palette registers and the overscan colour from the 17 bytes at ES:DX
          if (!r.buffer) break;
          for (uint8_t i = 0; i < 16; ++i) WriteAttributeRegister(i, r.buffer[i]);
          WriteAttributeRegister(0x11, r.buffer[16]);
          break;
        case 0x03: {  // blink (BL = 1) or bright backgrounds (BL = 0)
          machine_.In(kInputStatus1);
          machine_.Out(kAttrIndex, kAttrModeControl);
          uint8_t mode = machine_.In(kAttrRead);
          mode = static_cast<uint8_t>(r.bx.lo() ? (mode | 0x08) : (mode & ~0x08));
          machine_.Out(kAttrIndex, mode);
          machine_.Out(kAttrIndex, kAttrPaletteSource);
          break;
        }
        case 0x10:  // one DAC register: BX index, DH red, CH green, CL blue
          machine_.Out(kDacWriteIndex, r.bx.lo());
          machine_.Out(kDacData, r.dx.hi());
          machine_.Out(kDacData, r.cx.hi());
          machine_.Out(kDacData, r.cx.lo());
          break;
        case 0x12:  // a block of DAC registers: BX first, CX count, triples at ES:DX
          if (!r.buffer) break;
          machine_.Out(kDacWriteIndex, r.bx.lo());
          for (uint32_t i = 0; i < 3u * r.cx; ++i) machine_.Out(kDacData, r.buffer[i]);
          break;
        case 0x15:  // read one DAC register
          machine_.Out(kDacReadIndex, r.bx.lo());
          r.dx.set_hi(machine_.In(kDacData));
          r.cx.set_hi(machine_.In(kDacData));
          r.cx.set_lo(machine_.In(kDacData));
          break;
        case 0x17:  // read a block of DAC registers into ES:DX
          if (!r.buffer) break;
          machine_.Out(kDacReadIndex, r.bx.lo());
          for (uint32_t i = 0; i < 3u * r.cx; ++i) r.buffer[i] = machine_.In(kDacData);
          break;
        default:
          break;
      }
      break;
    case 0x12:
      if (vga && r.bx.lo() == 0x36 && r.ax.lo() <= 1) {  // video refresh on (AL = 0) or off (AL = 1)
        machine_.Out(kSeqIndex, kSeqClockingMode);
        uint8_t clocking = machine_.In(kSeqData);
        clocking = static_cast<uint8_t>(r.ax.lo() ? (clocking | 0x20) : (clocking & ~0x20));
        machine_.Out(kSeqData, clocking);
        r.ax.set_lo(0x12);
      }
      break;
    case 0x1A:
      if (vga && r.ax.lo() == 0x00) {  // display combination: VGA with colour display, no second display
        r.ax.set_lo(0x1A);
        r.bx = 0x0008;
      } else if (vga && r.ax.lo() == 0x01) {
        r.ax.set_lo(0x1A);
      }
      break;
    default:
      break;
  }
}

void Bios::WriteAttributeRegister(uint8_t index, uint8_t value) {
  machine_.In(kInputStatus1);  // the flip-flop to index
  machine_.Out(kAttrIndex, index);
  machine_.Out(kAttrIndex, value);
  machine_.Out(kAttrIndex, kAttrPaletteSource);   // palette address source: the display on again
}

void Bios::SetMode(uint8_t mode_and_flags) {
  const uint8_t mode = mode_and_flags & 0x7F;
  const bool clear = (mode_and_flags & 0x80) == 0;
  const VideoModeTable* t = FindVideoMode(mode);
  if (!t || (!t->text && !machine_.config().vga)) return;
  host_.Flush();  // the screen the host's partial line stood on is gone

  // Sequencer, with the sequencer held in reset and the screen off while the clocks change.
  machine_.Out16(kSeqIndex, Indexed(kSeqReset, 0x01));
  machine_.Out(kMiscOutput, t->misc);
  machine_.Out16(kSeqIndex, Indexed(kSeqClockingMode, static_cast<uint8_t>(t->seq[1] | 0x20)));
  for (uint8_t i = 2; i < t->seq.size(); ++i) machine_.Out16(kSeqIndex, Indexed(i, t->seq[i]));
  machine_.Out16(kSeqIndex, Indexed(kSeqReset, t->seq[0]));

  // CRTC: registers 00h..07h are write-protected until bit 7 of 11h is cleared.
  const uint16_t crtc = kCrtcIndex;
  machine_.Out16(crtc, Indexed(kCrtcVerticalRetraceEnd, static_cast<uint8_t>(t->crtc[kCrtcVerticalRetraceEnd] & 0x7F)));
  for (uint8_t i = 0; i < t->crtc.size(); ++i) machine_.Out16(crtc, Indexed(i, t->crtc[i]));

  // Graphics Controller.
  for (uint8_t i = 0; i < t->gc.size(); ++i) machine_.Out16(kGcIndex, Indexed(i, t->gc[i]));

  // Attribute Controller: index and value through 3C0h with the flip-flop reset first. The index writes
  // keep bit 5 clear, which blanks the display until the last write sets it.
  machine_.In(kInputStatus1);
  for (uint8_t i = 0; i < t->attr.size(); ++i) {
    machine_.Out(kAttrIndex, i);
    machine_.Out(kAttrIndex, t->attr[i]);
  }
  machine_.Out(kAttrIndex, kAttrPaletteSource);

  // DAC.
  machine_.Out(kDacPixelMask, 0xFF);
  LoadDac(t->text ? EgaDefaultDac() : Vga256DefaultDac());

  // Video memory.
  if (clear && t->text) {
    machine_.FillWords(0xB800, 0, 0x0720, 0x4000);
  } else if (clear) {
    // All four planes at once, through the unchained view of the memory.
    machine_.Out16(kSeqIndex, Indexed(kSeqMapMask, 0x0F));
    machine_.Out16(kSeqIndex, Indexed(kSeqMemoryMode, static_cast<uint8_t>(t->seq[4] & ~0x08)));
    machine_.FillSpan(0xA000, 0, SpanShape{0x8000, 2, 0x8000}, 0);  // the 64 KB in order
    machine_.Out16(kSeqIndex, Indexed(kSeqMemoryMode, t->seq[4]));
    machine_.Out16(kSeqIndex, Indexed(kSeqMapMask, t->seq[2]));
  }
  if (t->text) LoadFont();

  // BIOS data area.
  bda_[bda::kVideoMode] = mode;
  SetWord(bda_ + bda::kColumns, t->columns);
  SetWord(bda_ + bda::kPageSize, t->page_size);
  SetWord(bda_ + bda::kPageOffset, 0);
  for (int p = 0; p < 8; ++p) SetWord(bda_ + bda::kCursorPos + 2 * p, 0);
  SetWord(bda_ + bda::kCursorShape, 0x0607);
  bda_[bda::kActivePage] = 0;
  SetWord(bda_ + bda::kCrtcPort, crtc);
  bda_[bda::kModeControl] = t->mode_control;
  bda_[bda::kPaletteValue] = 0x30;
  bda_[bda::kRows] = static_cast<uint8_t>(t->rows - 1);
  SetWord(bda_ + bda::kCharHeight, t->char_height);

  // The screen on again.
  machine_.Out16(kSeqIndex, Indexed(kSeqClockingMode, t->seq[1]));
}

void Bios::LoadDac(const std::array<uint8_t, 768>& dac) {
  machine_.Out(kDacWriteIndex, 0);
  for (uint8_t v : dac) machine_.Out(kDacData, v);
}

// The 8x16 font into plane 2, 32 bytes per character, through the planar view of memory at A000h.
void Bios::LoadFont() {
  machine_.Out16(kSeqIndex, Indexed(kSeqMapMask, 0x04));     // plane 2
  machine_.Out16(kSeqIndex, Indexed(kSeqMemoryMode, 0x07));  // sequential, no odd/even
  machine_.Out16(kGcIndex, Indexed(kGcReadMapSelect, 0x02)); // plane 2
  machine_.Out16(kGcIndex, Indexed(kGcMode, 0x00));          // write mode 0, no odd/even
  machine_.Out16(kGcIndex, Indexed(kGcMisc, 0x04));          // A0000h, 64 KB, alphanumeric
  const auto font = vga::DefaultFont8x16();
  std::array<uint8_t, 256 * 32> glyphs{};  // 32 lines a character, the last 16 empty
  for (int c = 0; c < 256; ++c) std::copy_n(&font[16 * c], 16, &glyphs[32 * c]);
  machine_.WriteSpan(0xA000, 0, SpanShape{static_cast<uint16_t>(glyphs.size())}, glyphs.data());
  machine_.Out16(kSeqIndex, Indexed(kSeqMapMask, 0x03));     // back to the text mode's planes 0 and 1
  machine_.Out16(kSeqIndex, Indexed(kSeqMemoryMode, 0x02));
  machine_.Out16(kGcIndex, Indexed(kGcReadMapSelect, 0x00));
  machine_.Out16(kGcIndex, Indexed(kGcMode, 0x10));
  machine_.Out16(kGcIndex, Indexed(kGcMisc, 0x0E));
}

// Cursor start (CH) and end (CL) lines; CH bit 5 hides the cursor. The values 4..7 of the CGA's 8-line
// cursor are moved down to the bottom of a taller cell (0607h gives lines 13 and 14 of 16), as a VGA BIOS
// emulates the CGA cursor.
void Bios::SetCursorShape(uint16_t shape) {
  SetWord(bda_ + bda::kCursorShape, shape);
  const int height = Word(bda_ + bda::kCharHeight);
  auto emulate = [height](uint8_t v) {
    return static_cast<uint8_t>(height > 8 && v >= 4 && v <= 7 ? v + height - 9 : v);
  };
  const uint8_t start = static_cast<uint8_t>((shape >> 8) & 0x3F);
  const uint8_t end = static_cast<uint8_t>(shape & 0x1F);
  const uint8_t start_reg = static_cast<uint8_t>((start & 0x20) | emulate(start & 0x1F));
  machine_.Out16(Crtc(), static_cast<uint16_t>(0x0A | (start_reg << 8)));
  machine_.Out16(Crtc(), static_cast<uint16_t>(0x0B | (emulate(end) << 8)));
}

void Bios::SetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  page &= 7;
  uint8_t* cursor = bda_ + bda::kCursorPos + 2 * page;
  cursor[0] = column;
  cursor[1] = row;
  if (page != bda_[bda::kActivePage]) return;
  const uint16_t location =
      static_cast<uint16_t>(Word(bda_ + bda::kPageOffset) / 2 + row * Word(bda_ + bda::kColumns) + column);
  machine_.Out16(Crtc(), static_cast<uint16_t>(0x0E | (location & 0xFF00)));
  machine_.Out16(Crtc(), static_cast<uint16_t>(0x0F | ((location & 0xFF) << 8)));
}

}  // namespace pc
