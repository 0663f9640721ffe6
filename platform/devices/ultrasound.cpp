/*
 * Answers the port accesses by which a program finds, resets and sizes the card; it makes no
 * sound. Out() keeps the voice select, register select and low data byte in state_, and a write to
 * the high data port passes the selected register to WriteRegister(). In() reads back through
 * ReadRegister() by the same selection. Register data and sample memory answer only while the
 * running bit of the reset register is set, so a program has to set that bit first.
 */
#include "platform/devices/ultrasound.h"

#include <algorithm>

#include "platform/devices/ultrasound_map.h"

namespace pc {
namespace {

using namespace gus;

constexpr uint32_t kBankBytes = 256 * 1024;
constexpr uint32_t kDecodedAddressMask = 0xFFFFF;  // 20 address lines: 1 MB
constexpr uint8_t kFloatingBus = 0xFF;

// Registers written as 16 bits: the voice's frequency, loop addresses, volume and current address, and
// the DMA and sample memory addresses.
constexpr bool Is16Bit(uint8_t reg) {
  return (reg >= 0x01 && reg <= 0x05) || (reg >= 0x09 && reg <= 0x0B) || reg == 0x42 || reg == kAddressLow;
}

}  // namespace

Ultrasound::Ultrasound(Bus& bus, const UltrasoundConfig& config) : base_(config.base) {
  // Whole banks, one to four: 600 KB gives two banks (512 KB), and 100 KB still gives one.
  const uint32_t banks = std::clamp<uint32_t>(config.memory_kb / 256u, 1u, 4u);
  memory_.assign(banks * kBankBytes, 0);
  // Leaves the reset register at 0, so the card starts held in reset.
  PowerOnRegisters();
  bus.MapPorts(base_, static_cast<uint16_t>(base_ + 0x0F), this);
  bus.MapPorts(static_cast<uint16_t>(base_ + 0x100), static_cast<uint16_t>(base_ + 0x10F), this);
}

void Ultrasound::PowerOnRegisters() {
  const uint8_t mix = state_.mix_control;
  const uint8_t reset = state_.reset;
  state_ = State{};
  // Mix control sits on the board, not in the synthesiser: a reset leaves it alone.
  state_.mix_control = mix;
  // WriteRegister() has just stored the new reset value when it calls this; the other bits written
  // with it must survive. Sample memory is not touched either.
  state_.reset = reset;
}

uint32_t Ultrasound::MemoryAddress() const {
  // High 12h and low 3456h make 123456h, which the mask cuts to 23456h.
  return ((static_cast<uint32_t>(state_.address_high) << 16) | state_.address_low) & kDecodedAddressMask;
}

uint8_t Ultrasound::In(uint16_t port) {
  const uint16_t offset = static_cast<uint16_t>(port - base_);
  switch (offset) {
    case kIrqStatus:
      return 0x00;  // no interrupt pending
    case kVoiceSelect:
      return state_.voice_select;
    case kRegisterSelect:
      return state_.register_select;
    case kDataLow:
      if (!Running()) return kFloatingBus;
      // For a 16-bit register this is the byte last written to this port, not a part of the
      // register.
      return Is16Bit(state_.register_select) ? state_.data_low : ReadRegister(state_.register_select);
    case kDataHigh:
      if (!Running()) return kFloatingBus;
      return ReadRegister(state_.register_select);
    case kMemoryData: {
      if (!Running()) return kFloatingBus;
      const uint32_t a = MemoryAddress();
      return a < memory_.size() ? memory_[a] : kFloatingBus;
    }
    default:
      return kFloatingBus;
  }
}

void Ultrasound::Out(uint16_t port, uint8_t value) {
  const uint16_t offset = static_cast<uint16_t>(port - base_);
  switch (offset) {
    case kMixControl:
      state_.mix_control = value;
      break;
    case kVoiceSelect:
      state_.voice_select = value;
      break;
    case kRegisterSelect:
      state_.register_select = value;
      break;
    case kDataLow:
      state_.data_low = value;
      break;
    case kDataHigh: {
      const uint8_t reg = state_.register_select;
      if (Is16Bit(reg)) {
        // With 34h already at the low port, 12h here writes 1234h. The low byte stays, so another
        // high byte alone would reuse it.
        WriteRegister(reg, static_cast<uint16_t>((value << 8) | state_.data_low));
      } else {
        WriteRegister(reg, value);
      }
      break;
    }
    case kMemoryData: {
      if (!Running()) break;
      const uint32_t a = MemoryAddress();
      // With 256 KB fitted, a byte written at 40000h is lost and reads back as FFh, which shows a
      // program where the memory ends. The address does not advance by itself.
      if (a < memory_.size()) memory_[a] = value;
      break;
    }
    default:
      break;
  }
}

void Ultrasound::WriteRegister(uint8_t reg, uint16_t value) {
  const uint8_t byte = static_cast<uint8_t>(value & 0xFF);
  // Comes before the running check below, since this register is the only way out of reset.
  if (reg == kReset) {
    const bool was_running = Running();
    state_.reset = static_cast<uint8_t>(byte & 0x07);
    // Only the change from running to held clears the registers; writing 0 again does nothing
    // more.
    if (was_running && !Running()) PowerOnRegisters();
    return;
  }
  if (!Running()) return;  // held in reset: the synthesiser does not take register writes
  // The modulo keeps the index in range: voice select 33 reaches voice 1.
  Voice& voice = state_.voices[state_.voice_select % kVoices];
  switch (reg) {
    case kVoiceControl: voice.control = byte; break;
    case kRampControl: voice.ramp_control = byte; break;
    // The top two bits are forced on: 0Dh is stored as CDh, which ActiveVoices() turns into 14.
    case kActiveVoices: state_.active_voices = static_cast<uint8_t>(byte | 0xC0); break;
    case kDmaControl: state_.dma_control = byte; break;
    case kAddressLow: state_.address_low = value; break;
    case kAddressHigh: state_.address_high = byte; break;
    case kTimerControl: state_.timer_control = byte; break;
    case kSamplingControl: state_.sampling_control = byte; break;
    default: break;  // sound generation registers: not modelled
  }
}

uint8_t Ultrasound::ReadRegister(uint8_t reg) {
  const Voice& voice = state_.voices[state_.voice_select % kVoices];
  switch (reg) {
    // These three registers read back only at 80h plus their number; their plain numbers fall to
    // the default and give 0.
    case kReadForm | kVoiceControl: return voice.control;
    case kReadForm | kRampControl: return voice.ramp_control;
    case kReadForm | kActiveVoices: return state_.active_voices;
    case kIrqSource: return 0xE0;  // no wave or volume interrupt pending (bits 7 and 6 set when none)
    // Bit 6 is masked in the returned value alone: FFh written reads as BFh, while state_ keeps
    // FFh.
    case kDmaControl: return static_cast<uint8_t>(state_.dma_control & ~0x40);  // reading clears the DMA IRQ
    case kSamplingControl: return static_cast<uint8_t>(state_.sampling_control & ~0x40);
    case kReset: return state_.reset;
    default: return 0x00;
  }
}

}  // namespace pc
