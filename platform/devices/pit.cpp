/*
 * Turns the machine's time into IRQ 0 requests and a readable down-counter. Port writes gather a
 * reload value for Load(), which starts a new run of periods at the present time; RunUntil() then
 * raises one request per period end. Nothing counts tick by tick: CountNow() works the count out
 * from the time since the current period began.
 */
#include "platform/devices/pit.h"

namespace pc {

void Pit::Reset() {
  access_mode_ = 3;
  low_written_ = false;
  latched_ = false;
  latch_high_next_ = false;
  ticks_ = 0;
  Load(65536);
}

void Pit::Load(uint32_t divisor) {
  divisor_ = divisor == 0 ? 65536 : divisor;
  origin_ = machine_.Now();
  periods_ = 0;
  next_tick_ = PeriodStart(origin_, 1, divisor_, kPitHz);
  machine_.Reschedule();
}

void Pit::RunUntil(Picos now) {
  // Catches up on every period end up to and including now: three periods passed give three
  // requests.
  while (next_tick_ <= now) {
    ++periods_;
    ++ticks_;
    machine_.RaiseIrq(0);
    // Worked out from origin_, not from the last tick, so rounding does not add up.
    next_tick_ = PeriodStart(origin_, periods_ + 1, divisor_, kPitHz);
  }
}

uint16_t Pit::CountNow() const {
  const Picos into = machine_.Now() - PeriodStart(origin_, periods_, divisor_, kPitHz);
  const int64_t counted = static_cast<int64_t>((static_cast<__int128>(into) * kPitHz) / kPicosPerSecond);
  // Runs from divisor_ down to 1; a full 65536 reads as 0 in 16 bits.
  const int64_t left = static_cast<int64_t>(divisor_) - counted % divisor_;
  return static_cast<uint16_t>(left & 0xFFFF);
}

uint8_t Pit::In(uint16_t port) {
  if (port != 0x40) return 0xFF;
  const uint16_t value = latched_ ? latch_ : CountNow();
  if (!latch_high_next_) {
    latch_high_next_ = true;
    return static_cast<uint8_t>(value & 0xFF);
  }
  latch_high_next_ = false;
  // The latch holds until its high byte is read, so both bytes come from one count.
  latched_ = false;
  return static_cast<uint8_t>(value >> 8);
}

void Pit::Out(uint16_t port, uint8_t value) {
  if (port == 0x43) {
    if ((value >> 6) != 0) return;  // channels 1 and 2 are not modelled
    const uint8_t access = (value >> 4) & 3;
    if (access == 0) {  // counter latch command
      latch_ = CountNow();
      latched_ = true;
      latch_high_next_ = false;
      return;
    }
    access_mode_ = access;
    // Drops a half-written pair: the next byte in access mode 3 is a low byte again.
    low_written_ = false;
    return;
  }
  if (port != 0x40) return;
  switch (access_mode_) {
    case 1: Load(value); break;
    case 2: Load(static_cast<uint32_t>(value) << 8); break;
    default:
      if (!low_written_) {
        low_byte_ = value;
        low_written_ = true;
      } else {
        low_written_ = false;
        Load(static_cast<uint32_t>(value) << 8 | low_byte_);
      }
      break;
  }
}

}  // namespace pc
