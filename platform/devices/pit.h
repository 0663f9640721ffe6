// The 8253/8254 programmable interval timer, channel 0 (the system timer on IRQ 0).
//
// Models: the mode/command register at 43h, channel 0's reload value written through port 40h in the
// access modes low byte, high byte and low-then-high, reload value 0 meaning 65536, and its output as a
// square wave (mode 3) or rate generator (mode 2): one IRQ 0 request per period, the first one period
// after the reload value is written. Reading port 40h returns the counter as it counts down (latched by
// command 00h). Leaves out: channels 1 and 2 (refresh and speaker), one-shot modes and BCD counting.
#pragma once

#include <cstdint>

#include "platform/bus.h"

namespace pc {

class Pit : public Bus::PortDevice, public Bus::TimedDevice {
 public:
  explicit Pit(Bus& bus) : machine_(bus) { Reset(); }
  void Reset();
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  Picos NextEvent() const override { return next_tick_; }
  void RunUntil(Picos now) override;

  uint32_t divisor() const { return divisor_; }  // 1..65536
  int64_t ticks() const { return ticks_; }      // IRQ 0 requests raised since power-on
  double Hz() const { return static_cast<double>(kPitHz) / divisor_; }

 private:
  void Load(uint32_t divisor);
  uint16_t CountNow() const;

  Bus& machine_;  // the machine, as a device reaches it
  uint32_t divisor_ = 65536;   // reload value of channel 0
  Picos origin_ = 0;           // when the reload value was loaded
  int64_t periods_ = 0;        // periods completed since origin_
  Picos next_tick_ = 0;        // time of the next IRQ 0 request
  int64_t ticks_ = 0;
  uint8_t access_mode_ = 3;    // 1 low byte, 2 high byte, 3 low then high
  bool low_written_ = false;   // in access mode 3: the low byte came, the high byte is due
  uint8_t low_byte_ = 0;
  bool latched_ = false;
  uint16_t latch_ = 0;
  bool latch_high_next_ = false;
};

}  // namespace pc
