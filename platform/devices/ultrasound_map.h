// The Gravis UltraSound's register map: port offsets from the card's base and the numbers of the
// synthesiser registers, as the card's programming documentation gives them. The card model and the
// programs that talk to a card both use these names.
#pragma once

#include <cstdint>

namespace pc {

// A card's jumpers: its base port and the sample memory fitted.
struct UltrasoundConfig {
  uint16_t base = 0x240;   // 210h..260h
  uint16_t memory_kb = 1024;  // 256, 512, 768 or 1024
};

}  // namespace pc

namespace pc::gus {

// Port offsets from the base B.
inline constexpr uint16_t kMixControl = 0x000;      // B+0: mix control (write)
inline constexpr uint16_t kIrqStatus = 0x006;       // B+6: interrupt status (read)
inline constexpr uint16_t kVoiceSelect = 0x102;     // B+102h: voice select
inline constexpr uint16_t kRegisterSelect = 0x103;  // B+103h: register select
inline constexpr uint16_t kDataLow = 0x104;         // B+104h: data, low byte (16-bit registers)
inline constexpr uint16_t kDataHigh = 0x105;        // B+105h: data, high byte (8-bit registers)
inline constexpr uint16_t kMemoryData = 0x107;      // B+107h: on-board memory data

// Synthesiser registers.
inline constexpr uint8_t kVoiceControl = 0x00;
inline constexpr uint8_t kRampControl = 0x0D;
inline constexpr uint8_t kActiveVoices = 0x0E;
inline constexpr uint8_t kDmaControl = 0x41;
inline constexpr uint8_t kAddressLow = 0x43;       // on-board memory address bits 0..15
inline constexpr uint8_t kAddressHigh = 0x44;      // on-board memory address bits 16..23
inline constexpr uint8_t kTimerControl = 0x45;
inline constexpr uint8_t kSamplingControl = 0x49;
inline constexpr uint8_t kReset = 0x4C;
inline constexpr uint8_t kReadForm = 0x80;         // 80h + n reads per-voice register n
inline constexpr uint8_t kIrqSource = 0x8F;

}  // namespace pc::gus
