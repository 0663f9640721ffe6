// The keyboard and its controller (the 8042 behind ports 60h and 64h), as DOS programs see them.
//
// Models: a 101-key keyboard sending scan code set 1 for the keys a frontend can press (make code on
// press, make | 80h on release, E0h before both for the grey cursor keys), the controller's output
// buffer at port 60h (it keeps the last byte delivered, whether or not it has been read), the status
// register at port 64h (bit 0 set while a byte is unread, bits 2 and 4 the system flag and the unlocked
// keyboard) and one IRQ 1 request per byte delivered. Bytes the keyboard has sent while the output
// buffer is still full wait in the keyboard's own 16-byte buffer and come in one at a time as each is
// read. Leaves out: commands to the controller or the keyboard (LEDs, typematic rate, scan code sets),
// the auxiliary device and the A20 gate. Typematic repeat is the frontend's: it presses again.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/bus.h"

namespace pc {

enum class Key : uint8_t {
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10,
  kLeft, kRight, kUp, kDown, kHome, kEnd,
  kEsc, kEnter, kSpace,
  kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK, kL, kM,
  kN, kO, kP, kQ, kR, kS, kT, kU, kV, kW, kX, kY, kZ,
};

// The key of a key-script name ("F1".."F10", "Left", "Right", "Up", "Down", "Home", "End", "Esc",
// "Enter", "Space", "A".."Z"; exact spelling), or nothing.
std::optional<Key> ParseKeyName(std::string_view name);
const char* KeyName(Key key);

// The set-1 bytes the keyboard sends for a key going down or up.
std::vector<uint8_t> ScanCodes(Key key, bool down);

class KeyboardController : public Bus::PortDevice {
 public:
  explicit KeyboardController(Bus& bus);

  // A key pressed (down) or released on the keyboard.
  void KeyEvent(Key key, bool down);

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

 private:
  void Deliver();

  struct State {
    uint8_t output = 0;          // port 60h: the last byte delivered
    bool output_full = false;    // port 64h bit 0: that byte has not been read yet
    std::deque<uint8_t> queue;   // bytes the keyboard holds until the output buffer is free
  };
  static constexpr size_t kKeyboardBuffer = 16;

  Bus& machine_;  // the machine, as a device reaches it
  State s_;
};

}  // namespace pc
