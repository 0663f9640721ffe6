// The BIOS's video services, int 10h: mode sets from the standard tables, cursor, teletype, palettes.
#include <algorithm>
#include <array>

#include "platform/bios/bda.h"
#include "platform/bios/bios.h"
#include "platform/bios/video_modes.h"
#include "platform/bytes.h"
#include "platform/vga/font.h"

namespace pc {
namespace {

constexpr uint16_t kSeqIndex = 0x3C4;
constexpr uint16_t kSeqData = 0x3C5;
constexpr uint16_t kGcIndex = 0x3CE;
constexpr uint16_t kAttr = 0x3C0;
constexpr uint16_t kMisc = 0x3C2;
constexpr uint16_t kInputStatus1 = 0x3DA;
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kPelMask = 0x3C6;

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
          machine_.Out(kAttr, 0x10);
          uint8_t mode = machine_.In(0x3C1);
          mode = static_cast<uint8_t>(r.bx.lo() ? (mode | 0x08) : (mode & ~0x08));
          machine_.Out(kAttr, mode);
          machine_.Out(kAttr, 0x20);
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
        machine_.Out(kSeqIndex, 0x01);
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
  machine_.Out(kAttr, index);
  machine_.Out(kAttr, value);
  machine_.Out(kAttr, 0x20);   // palette address source: the display on again
}

void Bios::SetMode(uint8_t mode_and_flags) {
  const uint8_t mode = mode_and_flags & 0x7F;
  const bool clear = (mode_and_flags & 0x80) == 0;
  const VideoModeTable* t = FindVideoMode(mode);
  if (!t || (!t->text && !machine_.config().vga)) return;
  host_.Flush();  // the screen the host's partial line stood on is gone

  // Sequencer, with the sequencer held in reset and the screen off while the clocks change.
  machine_.Out16(kSeqIndex, 0x0100);
  machine_.Out(kMisc, t->misc);
  machine_.Out16(kSeqIndex, static_cast<uint16_t>(0x01 | ((t->seq[1] | 0x20) << 8)));
  for (uint8_t i = 2; i < t->seq.size(); ++i) machine_.Out16(kSeqIndex, static_cast<uint16_t>(i | (t->seq[i] << 8)));
  machine_.Out16(kSeqIndex, static_cast<uint16_t>(0x00 | (t->seq[0] << 8)));

  // CRTC: registers 00h..07h are write-protected until bit 7 of 11h is cleared.
  const uint16_t crtc = 0x3D4;
  machine_.Out16(crtc, static_cast<uint16_t>(0x11 | ((t->crtc[0x11] & 0x7F) << 8)));
  for (uint8_t i = 0; i < t->crtc.size(); ++i) machine_.Out16(crtc, static_cast<uint16_t>(i | (t->crtc[i] << 8)));

  // Graphics Controller.
  for (uint8_t i = 0; i < t->gc.size(); ++i) machine_.Out16(kGcIndex, static_cast<uint16_t>(i | (t->gc[i] << 8)));

  // Attribute Controller: index and value through 3C0h with the flip-flop reset first. The index writes
  // keep bit 5 clear, which blanks the display until the last write sets it.
  machine_.In(kInputStatus1);
  for (uint8_t i = 0; i < t->attr.size(); ++i) {
    machine_.Out(kAttr, i);
    machine_.Out(kAttr, t->attr[i]);
  }
  machine_.Out(kAttr, 0x20);

  // DAC.
  machine_.Out(kPelMask, 0xFF);
  LoadDac(t->text ? EgaDefaultDac() : Vga256DefaultDac());

  // Video memory.
  if (clear && t->text) {
    for (uint32_t off = 0; off < 0x8000; off += 2) machine_.PokeW(0xB800, static_cast<uint16_t>(off), 0x0720);
  } else if (clear) {
    // All four planes at once, through the unchained view of the memory.
    machine_.Out16(kSeqIndex, 0x0F02);
    machine_.Out16(kSeqIndex, static_cast<uint16_t>(0x04 | ((t->seq[4] & ~0x08) << 8)));
    for (uint32_t off = 0; off < 0x10000; ++off) machine_.Poke(0xA000, static_cast<uint16_t>(off), 0);
    machine_.Out16(kSeqIndex, static_cast<uint16_t>(0x04 | (t->seq[4] << 8)));
    machine_.Out16(kSeqIndex, static_cast<uint16_t>(0x02 | (t->seq[2] << 8)));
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
  machine_.Out16(kSeqIndex, static_cast<uint16_t>(0x01 | (t->seq[1] << 8)));
}

void Bios::LoadDac(const std::array<uint8_t, 768>& dac) {
  machine_.Out(kDacWriteIndex, 0);
  for (uint8_t v : dac) machine_.Out(kDacData, v);
}

// The 8x16 font into plane 2, 32 bytes per character, through the planar view of memory at A000h.
void Bios::LoadFont() {
  machine_.Out16(kSeqIndex, 0x0402);  // map mask: plane 2
  machine_.Out16(kSeqIndex, 0x0704);  // memory mode: sequential, no odd/even
  machine_.Out16(kGcIndex, 0x0204);   // read map: plane 2
  machine_.Out16(kGcIndex, 0x0005);   // mode: write mode 0, no odd/even
  machine_.Out16(kGcIndex, 0x0406);   // miscellaneous: A0000h, 64 KB, alphanumeric
  const auto font = vga::DefaultFont8x16();
  for (int c = 0; c < 256; ++c) {
    for (int line = 0; line < 32; ++line) {
      machine_.Poke(0xA000, static_cast<uint16_t>(32 * c + line), line < 16 ? font[16 * c + line] : 0);
    }
  }
  machine_.Out16(kSeqIndex, 0x0302);  // back to the text mode's planes 0 and 1
  machine_.Out16(kSeqIndex, 0x0204);
  machine_.Out16(kGcIndex, 0x0004);
  machine_.Out16(kGcIndex, 0x1005);
  machine_.Out16(kGcIndex, 0x0E06);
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
