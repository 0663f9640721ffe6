/*
 * Passes key events to the program one byte at a time. KeyEvent looks up the key's bytes and
 * queues them, and Deliver moves the front byte into the output buffer when that is free and
 * requests IRQ 1. Reading port 60h frees the buffer and calls Deliver again, so the program's
 * reads set the pace. Deliver runs after each change to the queue or the buffer, so bytes wait in
 * the queue only while the output buffer is full.
 */
#include "platform/devices/keyboard.h"

#include <array>

namespace pc {
namespace {

struct KeyInfo {
  Key key;
  const char* name;
  uint8_t make;   // set-1 make code
  bool extended;  // sent with an E0h prefix (the grey keys of the 101-key keyboard)
};

// The array size must match the number of rows. A larger one would add rows with a null name,
// which ParseKeyName would then compare against.
constexpr std::array<KeyInfo, 45> kKeys = {{
    {Key::kF1, "F1", 0x3B, false},     {Key::kF2, "F2", 0x3C, false},     {Key::kF3, "F3", 0x3D, false},
    {Key::kF4, "F4", 0x3E, false},     {Key::kF5, "F5", 0x3F, false},     {Key::kF6, "F6", 0x40, false},
    {Key::kF7, "F7", 0x41, false},     {Key::kF8, "F8", 0x42, false},     {Key::kF9, "F9", 0x43, false},
    {Key::kF10, "F10", 0x44, false},   {Key::kLeft, "Left", 0x4B, true},  {Key::kRight, "Right", 0x4D, true},
    {Key::kUp, "Up", 0x48, true},      {Key::kDown, "Down", 0x50, true},  {Key::kHome, "Home", 0x47, true},
    {Key::kEnd, "End", 0x4F, true},    {Key::kEsc, "Esc", 0x01, false},   {Key::kEnter, "Enter", 0x1C, false},
    {Key::kSpace, "Space", 0x39, false},
    {Key::kA, "A", 0x1E, false}, {Key::kB, "B", 0x30, false}, {Key::kC, "C", 0x2E, false},
    {Key::kD, "D", 0x20, false}, {Key::kE, "E", 0x12, false}, {Key::kF, "F", 0x21, false},
    {Key::kG, "G", 0x22, false}, {Key::kH, "H", 0x23, false}, {Key::kI, "I", 0x17, false},
    {Key::kJ, "J", 0x24, false}, {Key::kK, "K", 0x25, false}, {Key::kL, "L", 0x26, false},
    {Key::kM, "M", 0x32, false}, {Key::kN, "N", 0x31, false}, {Key::kO, "O", 0x18, false},
    {Key::kP, "P", 0x19, false}, {Key::kQ, "Q", 0x10, false}, {Key::kR, "R", 0x13, false},
    {Key::kS, "S", 0x1F, false}, {Key::kT, "T", 0x14, false}, {Key::kU, "U", 0x16, false},
    {Key::kV, "V", 0x2F, false}, {Key::kW, "W", 0x11, false}, {Key::kX, "X", 0x2D, false},
    {Key::kY, "Y", 0x15, false}, {Key::kZ, "Z", 0x2C, false},
}};

const KeyInfo& Info(Key key) {
  for (const KeyInfo& k : kKeys) {
    if (k.key == key) return k;
  }
  return kKeys[0];  // not reached: every Key has a row
}

}  // namespace

std::optional<Key> ParseKeyName(std::string_view name) {
  for (const KeyInfo& k : kKeys) {
    if (name == k.name) return k.key;
  }
  return std::nullopt;
}

const char* KeyName(Key key) { return Info(key).name; }

// Left going down gives E0h 4Bh, and going up E0h CBh, since 4Bh | 80h is CBh. A key without the
// prefix gives a single byte.
std::vector<uint8_t> ScanCodes(Key key, bool down) {
  const KeyInfo& k = Info(key);
  std::vector<uint8_t> bytes;
  if (k.extended) bytes.push_back(0xE0);
  bytes.push_back(down ? k.make : static_cast<uint8_t>(k.make | 0x80));
  return bytes;
}

KeyboardController::KeyboardController(Bus& bus) : machine_(bus) {
  machine_.MapPorts(0x60, 0x60, this);
  machine_.MapPorts(0x64, 0x64, this);
}

void KeyboardController::KeyEvent(Key key, bool down) {
  for (uint8_t b : ScanCodes(key, down)) {
    if (s_.queue.size() < kKeyboardBuffer) s_.queue.push_back(b);  // a full keyboard buffer drops bytes
  }
  Deliver();
}

// The next byte the keyboard holds goes into the free output buffer and raises IRQ 1.
void KeyboardController::Deliver() {
  // A byte the program has not read is not overwritten; the next one waits for the read that frees
  // the buffer.
  if (s_.output_full || s_.queue.empty()) return;
  s_.output = s_.queue.front();
  s_.queue.pop_front();
  s_.output_full = true;
  // The request comes last, when the byte and its full flag are already in place for whoever
  // answers it.
  machine_.RaiseIrq(1);
}

uint8_t KeyboardController::In(uint16_t port) {
  // Reading the status changes nothing, so a program may poll it freely: it sees 15h while a byte
  // is unread and 14h otherwise.
  if (port == 0x64) return static_cast<uint8_t>(0x14 | (s_.output_full ? 0x01 : 0x00));
  // The value is copied first because Deliver below may put the next byte into the output buffer.
  // After Left is pressed on an idle keyboard, the first read returns E0h and loads 4Bh with a
  // second IRQ 1.
  const uint8_t v = s_.output;
  // With no unread byte and an empty queue the read returns the old byte again, which counts as
  // waiting for a key.
  if (!s_.output_full && s_.queue.empty()) machine_.KeyWait("at the keyboard port");
  s_.output_full = false;
  Deliver();
  return v;
}

// Writes to both ports are accepted and ignored.
void KeyboardController::Out(uint16_t, uint8_t) {}

}  // namespace pc
