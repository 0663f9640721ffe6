#include "platform/bios/bios.h"

#include <algorithm>
#include <array>

#include "platform/bios/bda.h"
#include "platform/bios/video_modes.h"
#include "platform/bytes.h"
#include "platform/devices/mouse.h"
#include "platform/vga/cp437.h"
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

// Scan code set 1, codes 00h..39h: the ASCII code without and with shift (0: no ASCII code).
constexpr char kPlain[] =
    "\0\x1B"
    "1234567890-=\b\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0"
    "\\zxcvbnm,./\0*\0 ";
constexpr char kShifted[] =
    "\0\x1B"
    "!@#$%^&*()_+\b\0"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0"
    "|ZXCVBNM<>?\0*\0 ";
static_assert(sizeof kPlain == 0x3A + 1 && sizeof kShifted == 0x3A + 1);

// Shift flag bits at 0040:0017.
constexpr uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08;
constexpr uint8_t kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40;

// The (scan code << 8 | ASCII) word a make code stands for with the shift state, or 0 for none.
uint16_t Translate(uint8_t make, bool extended, uint8_t shift) {
  const bool shifted = (shift & (kLeftShift | kRightShift)) != 0;
  auto key = [](uint8_t scan, uint8_t ascii) { return static_cast<uint16_t>((scan << 8) | ascii); };
  if (make >= 0x3B && make <= 0x44) {  // F1..F10
    const uint8_t n = static_cast<uint8_t>(make - 0x3B);
    if (shift & kAlt) return key(static_cast<uint8_t>(0x68 + n), 0);
    if (shift & kCtrl) return key(static_cast<uint8_t>(0x5E + n), 0);
    if (shifted) return key(static_cast<uint8_t>(0x54 + n), 0);
    return key(make, 0);
  }
  if (make >= 0x47 && make <= 0x53) {  // the keypad, and the grey keys beside it
    if (extended || !(((shift & kNumLock) != 0) ^ shifted)) return key(make, 0);
    constexpr char kPad[] = "789-456+1230.";
    return key(make, static_cast<uint8_t>(kPad[make - 0x47]));
  }
  if (extended) {
    if (make == 0x1C) return key(0xE0, '\r');  // keypad Enter
    if (make == 0x35) return key(0xE0, '/');
    return 0;
  }
  if (make >= sizeof kPlain - 1) return 0;
  uint8_t ascii = static_cast<uint8_t>(shifted ? kShifted[make] : kPlain[make]);
  if (ascii >= 'a' && ascii <= 'z' && (shift & kCapsLock)) ascii = static_cast<uint8_t>(ascii - 0x20);
  else if (ascii >= 'A' && ascii <= 'Z' && (shift & kCapsLock)) ascii = static_cast<uint8_t>(ascii + 0x20);
  if (shift & kAlt) return key(make, 0);
  if (shift & kCtrl) {
    if ((ascii | 0x20) >= 'a' && (ascii | 0x20) <= 'z') return key(make, static_cast<uint8_t>((ascii | 0x20) - 'a' + 1));
    if (ascii == '\r') return key(make, '\n');
    if (ascii == 0x1B || ascii == '\b' || ascii == ' ') return key(make, ascii == '\b' ? 0x7F : ascii);
    return 0;
  }
  if (ascii == 0 && make != 0x0F) return 0;  // shift keys and the like
  return key(make, ascii);
}

}  // namespace

// --- Host mirror ---------------------------------------------------------------------------------------

void HostMirror::Put(uint8_t c) {
  switch (c) {
    case '\r':
      column_ = 0;
      return;
    case '\n': {
      std::string out;
      for (char32_t u : line_) vga::AppendUtf8(out, u);
      out += '\n';
      machine_.HostOutput(out);
      line_.clear();
      column_ = 0;
      return;
    }
    case 0x07:
      return;
    case 0x08:
      if (column_ > 0) --column_;
      return;
    default: {
      const char32_t u = c == 0 ? U' ' : vga::Cp437ToUnicode(c);
      if (column_ < line_.size()) {
        line_[column_] = u;
      } else {
        line_.push_back(u);
      }
      ++column_;
    }
  }
}

void HostMirror::Flush() {
  if (line_.empty()) return;
  Put('\n');
}

// --- Power-on --------------------------------------------------------------------------------------

Bios::Bios(Machine& machine)
    : machine_(machine), bda_(machine.Ram(bda::kSegment)), host_(machine),
      console_(std::make_unique<TextConsole>(machine)) {
  machine_.SetVector(0x10, machine_.InstallHandler([this](Regs& r) { Int10(r); }));
  machine_.SetVector(0x16, machine_.InstallHandler([this](Regs& r) { Int16(r); }));
  machine_.SetVector(0x09, machine_.InstallHandler([this](Regs& r) { Int09(r); }));
  machine_.SetVector(0x08, machine_.InstallHandler([this](Regs& r) { Int08(r); }));
  machine_.SetVector(0x1C, machine_.InstallHandler([](Regs&) {}));
  if (machine_.config().mouse) mouse_ = std::make_unique<MouseDriver>(machine_);

  // The keyboard's type-ahead ring, empty.
  SetWord(bda_ + bda::kKeyBufferStart, bda::kKeyBuffer);
  SetWord(bda_ + bda::kKeyBufferStop, bda::kKeyBufferEnd);
  SetWord(bda_ + bda::kKeyHead, bda::kKeyBuffer);
  SetWord(bda_ + bda::kKeyTail, bda::kKeyBuffer);

  // The tick count of the configured time of day: 1193182 / 65536 ticks a second.
  const TimeOfDay& t = machine_.config().time_of_day;
  const int64_t hundredths = ((t.hour * 60 + t.minute) * 60 + t.second) * 100LL + t.hundredths;
  // The day has a little more than 1800B0h ticks; the last fraction of a tick before midnight counts as the
  // day's last tick.
  const int64_t ticks = std::min<int64_t>(hundredths * kPitHz / (65536 * 100), bda::kTicksPerDay - 1);
  SetDword(bda_ + bda::kTicks, static_cast<uint32_t>(ticks));

  SetMode(0x03);
  WritePrompt();
  console_->SetAttribute(0x07);
}

Bios::~Bios() = default;

// The DOS prompt with the command the user typed, at the top left; the cursor on the next line. The
// user typed it on the host too, so it is not mirrored there.
void Bios::WritePrompt() {
  const std::string& prompt = machine_.config().prompt;
  if (prompt.empty()) return;
  const int columns = Word(bda_ + bda::kColumns);
  int cell = 0;
  for (char ch : prompt) {
    machine_.PokeW(0xB800, static_cast<uint16_t>(2 * cell), static_cast<uint16_t>(0x0700 | static_cast<uint8_t>(ch)));
    ++cell;
  }
  const int row = (cell + columns - 1) / columns;
  SetCursorPosition(0, static_cast<uint8_t>(row), 0);
}

uint16_t Bios::Crtc() const { return Word(bda_ + bda::kCrtcPort); }

// --- int 10h ---------------------------------------------------------------------------------------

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

// --- int 16h ---------------------------------------------------------------------------------------

void Bios::Int16(Regs& r) {
  auto head = [this] { return Word(bda_ + bda::kKeyHead); };
  auto tail = [this] { return Word(bda_ + bda::kKeyTail); };
  switch (r.ax.hi()) {
    case 0x00:
    case 0x10: {
      // Wait for a key with interrupts on, as the BIOS does; the caller's flag comes back with IRET.
      const bool enabled = machine_.InterruptsEnabled();
      if (!enabled) machine_.Sti();
      while (head() == tail()) machine_.Spend(kKeyPollInterval);
      if (!enabled) machine_.Cli();
      uint16_t h = head();
      r.ax = Word(bda_ + h);
      h = static_cast<uint16_t>(h + 2);
      if (h >= Word(bda_ + bda::kKeyBufferStop)) h = Word(bda_ + bda::kKeyBufferStart);
      SetWord(bda_ + bda::kKeyHead, h);
      break;
    }
    case 0x01:
    case 0x11:
      r.zero = head() == tail();
      if (!r.zero) r.ax = Word(bda_ + head());
      break;
    case 0x02:
    case 0x12:
      r.ax.set_lo(bda_[bda::kShiftFlags]);
      break;
    default:
      break;
  }
}

// --- int 09h: the keyboard ---------------------------------------------------------------------------

bool Bios::StoreKey(uint16_t key) {
  const uint16_t t = Word(bda_ + bda::kKeyTail);
  uint16_t next = static_cast<uint16_t>(t + 2);
  if (next >= Word(bda_ + bda::kKeyBufferStop)) next = Word(bda_ + bda::kKeyBufferStart);
  if (next == Word(bda_ + bda::kKeyHead)) return false;  // full: the key is lost
  SetWord(bda_ + t, key);
  SetWord(bda_ + bda::kKeyTail, next);
  return true;
}

void Bios::Int09(Regs&) {
  const uint8_t code = machine_.In(0x60);
  uint8_t& flags3 = bda_[bda::kKeyFlags3];
  uint8_t& shift = bda_[bda::kShiftFlags];
  if (code == 0xE0) {
    flags3 |= 0x02;
  } else {
    const bool extended = (flags3 & 0x02) != 0;
    flags3 &= static_cast<uint8_t>(~0x02);
    const bool release = (code & 0x80) != 0;
    const uint8_t make = code & 0x7F;
    uint8_t held = 0, toggle = 0;
    switch (make) {
      case 0x2A: held = extended ? 0 : kLeftShift; break;  // E0 2A is the fake shift of the grey keys
      case 0x36: held = extended ? 0 : kRightShift; break;
      case 0x1D: held = kCtrl; break;
      case 0x38: held = kAlt; break;
      case 0x3A: toggle = kCapsLock; break;
      case 0x45: toggle = kNumLock; break;
      case 0x46: toggle = kScrollLock; break;
      default: break;
    }
    if (held) {
      shift = static_cast<uint8_t>(release ? (shift & ~held) : (shift | held));
    } else if (toggle) {
      if (!release) shift ^= toggle;
    } else if (!release && make != 0x2A && make != 0x36) {
      if (const uint16_t key = Translate(make, extended, shift)) StoreKey(key);
    }
  }
  machine_.Out(0x20, 0x20);
}

// --- int 08h: the timer ------------------------------------------------------------------------------

void Bios::Int08(Regs&) {
  uint32_t ticks = Dword(bda_ + bda::kTicks) + 1;
  if (ticks >= bda::kTicksPerDay) {
    ticks = 0;
    bda_[bda::kMidnight] = 1;
  }
  SetDword(bda_ + bda::kTicks, ticks);
  Regs user;
  machine_.Int(0x1C, user);
  machine_.Out(0x20, 0x20);
}

}  // namespace pc
