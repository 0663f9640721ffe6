#include "platform/pic.h"

namespace pc {

void Pic::Reset() {
  irr_ = 0;
  isr_ = 0;
  // The PC BIOS leaves the timer, keyboard, cascade and floppy lines enabled, the others masked.
  imr_ = 0xB8;
  read_isr_ = false;
}

uint8_t Pic::In(uint16_t port) {
  if (port == 0x21) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic::Out(uint16_t port, uint8_t value) {
  if (port == 0x21) {
    imr_ = value;
    return;
  }
  if (value == 0x20) {  // OCW2: non-specific end of interrupt
    for (int i = 0; i < 8; ++i) {
      if (isr_ & (1u << i)) {
        isr_ = static_cast<uint8_t>(isr_ & ~(1u << i));
        break;
      }
    }
  } else if ((value & 0x18) == 0x08) {  // OCW3: register read select
    if (value & 0x02) read_isr_ = (value & 0x01) != 0;
  }
}

uint8_t Pic::Acknowledge(int irq) {
  irr_ = static_cast<uint8_t>(irr_ & ~(1u << irq));
  isr_ = static_cast<uint8_t>(isr_ | (1u << irq));
  return static_cast<uint8_t>(0x08 + irq);
}

}  // namespace pc
