// The Gravis UltraSound card, as far as a program that finds, sizes and resets it can see.
//
// Models: the card's two port groups at its base B (B+0..B+0Fh and B+100h..B+10Fh); the mix control
// register (B+0, write), the interrupt status (B+6, read: nothing pending); the synthesiser's register
// file reached through voice select (B+102h), register select (B+103h) and the data ports (B+104h low
// byte, B+105h high byte: an 8-bit register takes its value from B+105h, a 16-bit register takes B+104h
// as its low byte and is written when its high byte arrives at B+105h); the on-board sample memory of
// 256, 512, 768 or 1024 KB in banks of 256 KB, read and written byte by byte at B+107h through the
// 24-bit address of registers 43h (bits 0..15) and 44h (bits 16..23); the reset register 4Ch (bit 0
// clear holds the synthesiser in reset: its registers return to their power-on values and neither the
// register file nor the sample memory answers until the bit is set again); DMA control 41h, timer control
// 45h, sampling control 49h, active voices 0Eh, and for each of the 32 voices its voice control 00h and
// volume ramp control 0Dh; register reads through B+105h (8Fh the interrupt source, 80h/8Dh/8Eh the
// read forms of 00h/0Dh/0Eh, 41h and 49h read back).
//
// Memory beyond the installed size keeps nothing: there are no chips behind those addresses, so a read
// there returns the floating bus, FFh, whatever was written. Address bits above bit 19 are not decoded
// (the card addresses at most 1 MB), so the address wraps at 1 MB.
//
// Leaves out: sound generation (the voices' frequency, addresses, volumes and the mixing of samples:
// the music is rendered by the player on the host), DMA transfers, the two timers and the MIDI port at
// B+100h/B+101h, interrupt generation, the AdLib-compatible ports at B+8/B+9 and the IRQ/DMA latches at
// B+0Bh.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/bus.h"
#include "platform/devices/ultrasound_map.h"

namespace pc {

class Ultrasound : public Bus::Device, public Bus::PortDevice {
 public:
  // The card at config.base with config.memory_kb of sample memory (rounded down to whole banks of
  // 256 KB, at least one bank), mapped on the bus.
  Ultrasound(Bus& bus, const UltrasoundConfig& config);

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  static constexpr int kVoices = 32;

  struct Voice {
    uint8_t control = 0x03;      // 00h voice control: bit 0 stopped, bit 1 stop requested
    uint8_t ramp_control = 0x03; // 0Dh volume ramp control: bit 0 stopped, bit 1 stop requested
  };

  struct State {
    uint8_t mix_control = 0x03;   // B+0: line in and line out disabled at power-on
    uint8_t voice_select = 0;     // B+102h: the voice the per-voice registers address
    uint8_t register_select = 0;  // B+103h: the register B+104h/B+105h read and write
    uint8_t data_low = 0;         // B+104h: low byte of a 16-bit register, waiting for its high byte
    uint8_t reset = 0;            // 4Ch: bit 0 running, bit 1 DAC output enabled, bit 2 interrupts on
    uint8_t dma_control = 0;      // 41h
    uint16_t address_low = 0;     // 43h: sample memory address bits 0..15
    uint8_t address_high = 0;     // 44h: sample memory address bits 16..23
    uint8_t timer_control = 0;    // 45h
    uint8_t sampling_control = 0; // 49h
    uint8_t active_voices = 0xCD; // 0Eh: (voices - 1) OR C0h; 14 voices at power-on
    std::array<Voice, kVoices> voices{};
  };

  const State& state() const { return state_; }
  uint16_t base() const { return base_; }
  uint32_t memory_bytes() const { return static_cast<uint32_t>(memory_.size()); }
  bool Running() const { return (state_.reset & 0x01) != 0; }
  int ActiveVoices() const { return (state_.active_voices & 0x1F) + 1; }

 private:
  void WriteRegister(uint8_t reg, uint16_t value);
  uint8_t ReadRegister(uint8_t reg);
  uint32_t MemoryAddress() const;
  void PowerOnRegisters();

  uint16_t base_;
  State state_;
  std::vector<uint8_t> memory_;  // the installed sample memory
};

}  // namespace pc
