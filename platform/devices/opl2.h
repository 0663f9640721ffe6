// The AdLib card: a Yamaha YM3812 (OPL2) FM synthesiser behind ports 388h and 389h.
//
// Models: the address register (388h, write) and the data port (389h, write) through which every
// register of the chip is written; the status register (388h, read): bit 7 an interrupt request, bit 6
// timer 1 overflowed, bit 5 timer 2 overflowed, every other bit 0, so an idle card reads 00h; the
// register file of the chip's 18 operators and 9 channels (test, timers, CSM and note select,
// operator registers 20h..F5h, channel registers A0h..C8h, rhythm BDh); the two timers (02h counts in
// 80 us steps, 03h in 320 us steps, from the preset up to 256, where the flag rises unless masked and
// the count starts again from the preset; 04h starts, masks and resets them; bit 7 of 04h clears both
// flags); the waveform select enable (bit 5 of 01h): while it is clear every operator plays a sine
// whatever its E0h register holds. The sound is made by AdPlug's emulator built on the Nuked OPL3
// core (the OPL3 in its OPL2-compatible mode, which is what an OPL2 program hears), rendered into the
// machine's mixer at 48 kHz in virtual time: each write to the data port first lets the mixer produce
// every sample before it, so a register takes effect at the time of its write, within the emulator's
// own write latency of two chip samples. The card's output passes a coupling capacitor: a high-pass of
// about 5 Hz that takes away the emulator's small offset from zero.
//
// Not modelled: the chip's minimum times between writes (3.3 us after an address write, 23 us after a
// data write), which a program waits for by reading the status port and which cost it time here as on
// the card; the interrupt line (an AdLib card does not connect it); a read of 389h, which returns
// FFh, the value of an undriven bus; the rest of the card's analogue stage (its filtering and amplifier).
// A chip that has not been written since power-on is silent, and its samples are not computed; nor are they
// on a machine that nobody hears (MachineConfig::unheard).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/audio/mixer.h"
#include "platform/clock.h"
#include "platform/devices/opl_map.h"
#include "platform/bus.h"

class Copl;

namespace pc {

class Opl2 : public Bus::Device, public Bus::PortDevice, public audio::Source {
 public:
  static constexpr uint16_t kAddressPort = opl::kAddressPort;
  static constexpr uint16_t kDataPort = opl::kDataPort;
  static constexpr int kChannels = opl::kChannels;
  static constexpr Picos kTimer1Step = 80 * kPicosPerMicro;
  static constexpr Picos kTimer2Step = 320 * kPicosPerMicro;

  // The card, mapped on the bus and added to its mixer; unheard: on a machine that nobody hears.
  explicit Opl2(Bus& bus, bool unheard = false);
  ~Opl2() override;
  Opl2(const Opl2&) = delete;
  Opl2& operator=(const Opl2&) = delete;

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void Render(Picos from, Picos to, std::span<int16_t> out) override;

  // Operator registers are indexed by their offset 00h..15h; offsets 06h, 07h, 0Eh and 0Fh name no
  // operator and are never written.
  struct State {
    uint8_t address = 0;                              // 388h: the register the next data write goes to
    uint8_t test = 0;                                 // 01h: bit 5 waveform select enable
    uint8_t timer1 = 0;                               // 02h: timer 1 preset (80 us steps)
    uint8_t timer2 = 0;                               // 03h: timer 2 preset (320 us steps)
    uint8_t timer_control = 0;                        // 04h: bit 6/5 mask timer 1/2, bit 0/1 start timer 1/2
    uint8_t csm_note_select = 0;                      // 08h: bit 7 CSM speech mode, bit 6 keyboard split
    std::array<uint8_t, 0x16> am_vib_eg_ksr_mult{};   // 20h..35h: tremolo, vibrato, sustain, KSR, multiplier
    std::array<uint8_t, 0x16> ksl_total_level{};      // 40h..55h: key-scale level (bits 6-7), attenuation
    std::array<uint8_t, 0x16> attack_decay{};         // 60h..75h: attack rate (high nibble), decay rate
    std::array<uint8_t, 0x16> sustain_release{};      // 80h..95h: sustain level (high nibble), release rate
    std::array<uint8_t, kChannels> fnum_low{};        // A0h..A8h: low 8 bits of the F-number
    std::array<uint8_t, kChannels> key_block_fnum{};  // B0h..B8h: bit 5 key on, bits 2-4 block, F-number 8-9
    uint8_t rhythm = 0;                               // BDh: tremolo/vibrato depth, rhythm mode and drums
    std::array<uint8_t, kChannels> feedback_connection{};  // C0h..C8h: feedback (bits 1-3), additive (bit 0)
    std::array<uint8_t, 0x16> waveform{};             // E0h..F5h: waveform 0..3
    uint8_t flags = 0;                                // status bits 6 and 5: the timers' overflow flags
  };
  const State& state() const { return state_; }

  // The value the status register shows now.
  uint8_t Status();

 private:
  struct Timer {
    bool running = false;
    Picos start = 0;    // when the count was last loaded
  };
  void WriteRegister(uint8_t reg, uint8_t value);
  void UpdateTimers();
  void SetTimerControl(uint8_t value);
  void EmulatorWrite(uint8_t reg, uint8_t value);
  static bool IsOperator(uint8_t offset) { return offset < 0x16 && (offset & 0x07) < 0x06; }

  Bus& machine_;  // the machine, as a device reaches it
  const bool unheard_;  // nobody hears the machine: its samples are not computed
  State state_;
  std::array<Timer, 2> timers_{};
  std::unique_ptr<Copl> emulator_;
  bool sounding_ = false;  // written since power-on: its samples are computed
  // The output's high-pass, per side: the last input sample and the last output in 1/65536 units.
  std::array<int32_t, 2> last_in_{};
  std::array<int64_t, 2> last_out_{};
};

}  // namespace pc
