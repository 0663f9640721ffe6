// The MOD player the demo calls: five operations over one module, played in the background from the
// player's own timer interrupt.
//
// The player reprograms the system timer to about 1000 Hz while it plays (divisor 1193, mode 3) and
// counts its ticks in its own interrupt 8 handler, which passes a tick on to the handler it replaced at
// the old 18.2 Hz rate so that the BIOS clock keeps time. The module is read through DOS from the current
// directory; the player takes only modules of the ProTracker family by their signature word ("M.K.",
// "FLT4", "6CHN", "8CHN", "OCTA") whose file holds every pattern and sample its header announces. It is
// parsed by libxmp and rendered at 48 kHz into the machine's mixer, mixed the way the card
// plays a module: samples interpolated linearly between their points, the four channels placed left,
// right, right, left but not hard apart (60% separation, bearable on headphones). The master volume
// (0..64) is applied as a gain that glides one unit per 10 ms towards it, so a fade is a smooth ramp and
// not 64 steps; the sound also rises over 5 ms at the start and, when the player stops while the music
// still sounds, dies away over 5 ms after the stop, so that neither clicks. The card's own sample memory
// and voices are not used for the sound; the player only resets the card at its port, which it takes
// from ULTRASND at start-up.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dawnsight/wrap.h"
#include "platform/audio/mixer.h"
#include "platform/machine.h"
#include "platform/regs.h"

namespace dawnsight {

class Replay : public pc::audio::Source {
 public:
  static constexpr u16 kTimerDivisor = 1193;  // 1193182 Hz / 1193: about 1000 ticks a second
  static constexpr u8 kMaxVolume = 64;
  static constexpr u32 kTicksPerFadeStep = 10;
  static constexpr int kStereoSeparation = 60;  // per cent
  static constexpr int kEdgeSamples = 240;      // the rise at the start and the tail after a stop: 5 ms
  static constexpr int kVolumeGlideSamples = 480;  // one volume unit of gain change: 10 ms

  // The player's initialisation: its state and the card's port from ULTRASND.
  explicit Replay(pc::Machine& machine);
  ~Replay() override;
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  void ReplayInit();
  void ReplayLoad(std::string_view file_name);
  void ReplayStart();
  void ReplayFadeTo(u16 volume);
  void ReplayStop();

  bool loaded() const { return loaded_; }
  bool playing() const { return playing_; }
  u8 volume() const { return volume_; }
  u32 ticks() const { return ticks_; }
  u16 port() const { return port_; }

  void Render(pc::Picos from, pc::Picos to, std::span<s16> out) override;

  // The gain applied to the music now: 1 << 24 is full volume.
  s32 gain() const { return gain_; }

  // The player's port from an ULTRASND value: 200h + 16 * the second character's digit when the fourth
  // character is a comma, else 220h.
  static u16 PortFromUltrasnd(std::string_view value);

 private:
  void TimerTick(pc::Regs& r);
  void HookTimer();
  void UnhookTimer();
  void SetTimerDivisor(u32 divisor);
  void ResetCard();
  bool ReadFile(std::string_view name, std::vector<u8>& bytes);
  void ApplyGain(std::span<s16> out);
  void KeepTail();

  pc::Machine& machine_;
  void* xmp_;                   // the libxmp context
  bool loaded_ = false;         // a module is in the player
  bool playing_ = false;        // the module plays from the timer interrupt
  u8 volume_ = kMaxVolume;      // master volume 0..64
  u32 ticks_ = 0;               // timer ticks since ReplayStart
  u16 port_ = 0x220;            // the card's base port
  u32 chain_count_ = 0;         // timer input cycles towards the next tick of the replaced handler
  pc::FarPtr old_timer_{};      // the interrupt 8 handler replaced while playing
  pc::FarPtr handler_{};        // our interrupt 8 handler's entry point
  bool rendering_ = false;      // libxmp's player is started (between xmp_start_player and xmp_end_player)
  bool in_mixer_ = false;
  s32 gain_ = 0;                // gain now, 1 << 24 = full; glides towards volume_
  int rise_ = 0;                // samples of the start's rise done (kEdgeSamples: risen)
  std::vector<s16> tail_;       // the sound after a stop, faded to 0, still to be played
  size_t tail_at_ = 0;          // values of tail_ already played
};

}  // namespace dawnsight
