/*
 * Puts an emulated OPL2 behind its address and data ports and feeds its sound to the mixer. A
 * write to the address port selects a register, and the next data write goes through
 * WriteRegister, which records it in state_ and passes the sound registers on to the emulator. The
 * two timers are kept here instead, and are brought up to date from the bus clock only when the
 * status is read or a timer register is written. Render then draws samples from the emulator and
 * filters them.
 */
#include "platform/devices/opl2.h"

#include <adplug/nemuopl.h>

#include <algorithm>

namespace pc {
namespace {

using opl::kWaveformSelectEnable;
// The reset, mask and start constants are bits of a write to register 04h; the flag constants are
// bits of the status byte.
constexpr uint8_t kIrqReset = 0x80;
constexpr uint8_t kMaskTimer1 = 0x40;
constexpr uint8_t kMaskTimer2 = 0x20;
constexpr uint8_t kStartTimer1 = 0x01;
constexpr uint8_t kStartTimer2 = 0x02;
constexpr uint8_t kFlagTimer1 = opl::kStatusTimer1;
constexpr uint8_t kFlagTimer2 = opl::kStatusTimer2;
constexpr uint8_t kFlagIrq = opl::kStatusIrq;
// The coupling capacitor's high-pass: y[n] = x[n] - x[n-1] + R y[n-1], R = 1 - 2 pi 5 Hz / 48000 Hz,
// in 1/65536 units.
constexpr int64_t kHighPassR = 65493;

}  // namespace

Opl2::Opl2(Bus& bus, bool unheard)
    : machine_(bus), unheard_(unheard), emulator_(std::make_unique<CNemuopl>(static_cast<int>(audio::kSampleRate))) {
  machine_.MapPorts(kAddressPort, kDataPort, this);
  machine_.mixer().AddSource(this);
}

// The mixer holds a pointer to this object, so it has to let go before the object dies.
Opl2::~Opl2() { machine_.mixer().RemoveSource(this); }

uint8_t Opl2::In(uint16_t port) {
  if (port != kAddressPort) return 0xFF;
  return Status();
}

void Opl2::Out(uint16_t port, uint8_t value) {
  if (port == kAddressPort) {
    state_.address = value;
    return;
  }
  WriteRegister(state_.address, value);
}

uint8_t Opl2::Status() {
  UpdateTimers();
  const uint8_t flags = state_.flags & (kFlagTimer1 | kFlagTimer2);
  // The IRQ bit is not stored but derived: it is set whenever either timer flag is.
  return static_cast<uint8_t>(flags | (flags ? kFlagIrq : 0));
}

void Opl2::UpdateTimers() {
  const Picos now = machine_.Now();
  for (int i = 0; i < 2; ++i) {
    Timer& t = timers_[i];
    if (!t.running) continue;
    const Picos step = i == 0 ? kTimer1Step : kTimer2Step;
    const uint8_t preset = i == 0 ? state_.timer1 : state_.timer2;
    // The counter runs from the preset up to 256, so preset 0 gives 256 steps and 255 gives one.
    // The period cannot be zero, which the division below relies on.
    const Picos period = (256 - preset) * step;
    if (now < t.start + period) continue;
    // The count has overflowed at least once since it was loaded; it goes on from the preset.
    t.start += (now - t.start) / period * period;
    const uint8_t mask = i == 0 ? kMaskTimer1 : kMaskTimer2;
    // A masked timer keeps counting but leaves its flag alone.
    if (!(state_.timer_control & mask)) state_.flags |= i == 0 ? kFlagTimer1 : kFlagTimer2;
  }
}

void Opl2::SetTimerControl(uint8_t value) {
  // Overflows up to now are settled under the old masks and run bits before these change.
  UpdateTimers();
  if (value & kIrqReset) {
    // With the reset bit set the other bits are ignored: the timers keep running and the masks
    // stay as they were.
    state_.flags = 0;
    return;
  }
  const Picos now = machine_.Now();
  const uint8_t starts[2] = {kStartTimer1, kStartTimer2};
  for (int i = 0; i < 2; ++i) {
    const bool start = (value & starts[i]) != 0;
    // Setting the start bit of a timer that is already running does not restart its count.
    if (start && !timers_[i].running) timers_[i].start = now;
    timers_[i].running = start;
  }
  state_.timer_control = value;
}

void Opl2::WriteRegister(uint8_t reg, uint8_t value) {
  const uint8_t offset = static_cast<uint8_t>(reg & 0x1F);
  switch (reg & 0xE0) {
    case 0x00:
      switch (reg) {
        case 0x01: {
          const bool was = (state_.test & kWaveformSelectEnable) != 0;
          // Stored before the loop, because EmulatorWrite reads this bit to decide whether a
          // waveform passes or becomes 0.
          state_.test = value;
          if (was != ((value & kWaveformSelectEnable) != 0)) {
            // The waveforms written before now take effect, or every operator falls back to the sine.
            for (uint8_t op = 0; op < 0x16; ++op) {
              if (IsOperator(op) && state_.waveform[op] != 0) {
                EmulatorWrite(static_cast<uint8_t>(0xE0 + op), state_.waveform[op]);
              }
            }
          }
          return;
        }
        // Time already elapsed is counted with the old preset first; otherwise the new period
        // would be applied to it.
        case 0x02: UpdateTimers(); state_.timer1 = value; return;
        case 0x03: UpdateTimers(); state_.timer2 = value; return;
        case 0x04: SetTimerControl(value); return;
        case 0x08: state_.csm_note_select = value; EmulatorWrite(reg, value); return;
        default: return;  // no register
      }
    case 0x20:
    case 0x40:
    case 0x60:
    case 0x80:
    case 0xE0: {
      if (!IsOperator(offset)) return;
      std::array<uint8_t, 0x16>* file = nullptr;
      switch (reg & 0xE0) {
        case 0x20: file = &state_.am_vib_eg_ksr_mult; break;
        case 0x40: file = &state_.ksl_total_level; break;
        case 0x60: file = &state_.attack_decay; break;
        case 0x80: file = &state_.sustain_release; break;
        default: file = &state_.waveform; value &= 0x03; break;
      }
      (*file)[offset] = value;
      EmulatorWrite(reg, value);
      return;
    }
    case 0xA0:
    case 0xC0: {
      // The outer switch looks at three bits only, so A0h and B0h share a case, as do C0h and D0h;
      // the fourth bit separates them here.
      const uint8_t group = reg & 0xF0;
      const uint8_t channel = reg & 0x0F;
      // BDh is caught before the channel check, which its low digit of 13 would not pass.
      if (reg == 0xBD) {
        state_.rhythm = value;
        EmulatorWrite(reg, value);
        return;
      }
      if (channel >= kChannels) return;
      if (group == 0xA0) state_.fnum_low[channel] = value;
      else if (group == 0xB0) state_.key_block_fnum[channel] = value;
      else if (group == 0xC0) state_.feedback_connection[channel] = value;
      else return;  // D0h..DFh: no register
      EmulatorWrite(reg, value);
      return;
    }
    default:
      return;
  }
}

void Opl2::EmulatorWrite(uint8_t reg, uint8_t value) {
  // The samples before this moment are made with the chip as it was.
  machine_.mixer().RunUntil(machine_.Now());
  // Only the emulator gets the 0; state_ keeps the waveform written, so that enabling the
  // selection later can restore it.
  if ((reg & 0xE0) == 0xE0 && !(state_.test & kWaveformSelectEnable)) value = 0;
  emulator_->write(reg, value);
  sounding_ = true;
}

void Opl2::Render(Picos, Picos, std::span<int16_t> out) {
  // Until the first emulator write, or when the card is set unheard, the output is silence and the
  // emulator is not run.
  if (!sounding_ || unheard_) {
    std::fill(out.begin(), out.end(), int16_t{0});
    return;
  }
  // Samples are interleaved in pairs, so the emulator is asked for half as many frames as the span
  // has values.
  emulator_->update(out.data(), static_cast<int>(out.size() / 2));
  for (size_t i = 0; i < out.size(); ++i) {
    const size_t side = i & 1;
    const int32_t x = out[i];
    // y and last_out_ carry 16 fraction bits, so the slow decay is not lost to rounding. If x
    // steps from 0 to 1000 and stays there, the first output is 1000 and the next 65493000 /
    // 65536, which is 999.
    const int64_t y = (static_cast<int64_t>(x - last_in_[side]) << 16) + ((kHighPassR * last_out_[side]) >> 16);
    last_in_[side] = x;
    // The unclamped value is fed back, so clipping a sample does not disturb the filter.
    last_out_[side] = y;
    out[i] = static_cast<int16_t>(std::clamp<int64_t>(y >> 16, -32768, 32767));
  }
}

}  // namespace pc
