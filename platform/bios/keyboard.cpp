// The BIOS's keyboard: int 09h translates the set-1 codes of port 60h into the type-ahead ring and the
// shift state; int 16h reads them.
#include "platform/bios/bda.h"
#include "platform/bios/bios.h"
#include "platform/bytes.h"

namespace pc {
namespace {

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
      if (head() == tail()) machine_.KeyWait("through the BIOS's key wait");
      while (head() == tail()) machine_.Wait(kKeyPollInterval);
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
      if (r.zero) machine_.KeyWait("polling the BIOS");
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

// --- int 09h ---------------------------------------------------------------------------------------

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

}  // namespace pc
