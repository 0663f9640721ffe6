// The master 8259A interrupt controller, as far as DOS programs use it.
//
// Models: the interrupt request register (one request held per line: a second tick while the first is
// still pending is lost, as on the real chip), the mask register at port 21h, the in-service register
// with fixed priority (IRQ 0 highest), non-specific end of interrupt (20h written to port 20h), and the
// vector base 08h of the PC BIOS. Leaves out: the initialisation command words (the BIOS set-up is
// fixed), the slave controller, rotating priorities, special mask mode and polling.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/bus.h"

namespace pc {

class Pic : public Bus::PortDevice {
 public:
  Pic() { Reset(); }
  void Reset();
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  void Raise(int irq) { irr_ |= static_cast<uint8_t>(1u << irq); }
  // The line that would be delivered now, if any (highest priority, unmasked, above anything in service).
  // (Asked after every step of the clock, so kept inline.)
  std::optional<int> Pending() const {
    const uint8_t ready = static_cast<uint8_t>(irr_ & ~imr_);
    if (!ready) return std::nullopt;
    for (int i = 0; i < 8; ++i) {
      if (isr_ & (1u << i)) return std::nullopt;  // something of higher or equal priority is in service
      if (ready & (1u << i)) return i;
    }
    return std::nullopt;
  }
  // The processor acknowledges: request cleared, line in service; returns the interrupt vector number.
  uint8_t Acknowledge(int irq);
  uint8_t mask() const { return imr_; }

 private:
  uint8_t irr_ = 0;  // interrupt request register
  uint8_t imr_ = 0;  // interrupt mask register (port 21h); a set bit masks the line
  uint8_t isr_ = 0;  // in-service register
  bool read_isr_ = false;  // OCW3 read select: port 20h reads ISR instead of IRR
};

}  // namespace pc
