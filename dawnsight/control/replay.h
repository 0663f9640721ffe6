// The MOD player the demo calls: five operations over one module, played in the background from the
// player's own timer interrupt.
//
// The player reprograms the system timer to about 1000 Hz while it plays (divisor 1193, mode 3) and
// counts its ticks in its own interrupt 8 handler, which passes a tick on to the handler it replaced at
// the old 18.2 Hz rate so that the BIOS clock keeps time. The module is read through DOS from the current
// directory, parsed by libxmp and rendered at 48 kHz into the machine's mixer with the master volume
// (0..64) applied. The card's own sample memory and voices are not used for the sound; the player only
// resets the card at its port, which it takes from ULTRASND at start-up.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/machine.h"
#include "platform/regs.h"

namespace dawnsight {

class Replay : public pc::audio::Source {
 public:
  static constexpr uint16_t kTimerDivisor = 1193;  // 1193182 Hz / 1193: about 1000 ticks a second
  static constexpr uint8_t kMaxVolume = 64;
  static constexpr uint32_t kTicksPerFadeStep = 10;

  // The player's initialisation: its state and the card's port from ULTRASND.
  explicit Replay(pc::Machine& machine);
  ~Replay() override;
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  void ReplayInit();
  void ReplayLoad(std::string_view file_name);
  void ReplayStart();
  void ReplayFadeTo(uint16_t volume);
  void ReplayStop();

  bool loaded() const { return loaded_; }
  bool playing() const { return playing_; }
  uint8_t volume() const { return volume_; }
  uint32_t ticks() const { return ticks_; }
  uint16_t port() const { return port_; }

  void Render(pc::Picos from, pc::Picos to, std::span<int16_t> out) override;

  // The player's port from an ULTRASND value: 200h + 16 * the second character's digit when the fourth
  // character is a comma, else 220h.
  static uint16_t PortFromUltrasnd(std::string_view value);

 private:
  void TimerTick(pc::Regs& r);
  void HookTimer();
  void UnhookTimer();
  void SetTimerDivisor(uint32_t divisor);
  void ResetCard();
  bool ReadFile(std::string_view name, std::vector<uint8_t>& bytes);

  pc::Machine& machine_;
  void* xmp_;                   // the libxmp context
  bool loaded_ = false;         // a module is in the player
  bool playing_ = false;        // the module plays from the timer interrupt
  uint8_t volume_ = kMaxVolume; // master volume 0..64
  uint32_t ticks_ = 0;          // timer ticks since ReplayStart
  uint16_t port_ = 0x220;       // the card's base port
  uint32_t chain_count_ = 0;    // timer input cycles towards the next tick of the replaced handler
  pc::FarPtr old_timer_{};      // the interrupt 8 handler replaced while playing
  pc::FarPtr handler_{};        // our interrupt 8 handler's entry point
  bool rendering_ = false;      // libxmp's player is started (between xmp_start_player and xmp_end_player)
  bool in_mixer_ = false;
};

}  // namespace dawnsight
