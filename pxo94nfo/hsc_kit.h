// The HSC player kit the viewer calls: one entry point, a song played in place from the viewer's memory on
// the user timer tick, and nine channel level bytes.
//
// The entry point is a far call with the function number in AH; the kit keeps every other register.
// Function 0 starts a song: ES:SI (Regs::buffer, the host form of the pointer) is the song's first byte,
// BL = 0 asks the kit to play on its own timer tick and BH = 1 passes each tick on to the handler it
// replaced (BH = 0: not passed on). The kit silences and initialises the OPL2 at port 388h, hooks the user
// timer tick (interrupt 1Ch, through DOS functions 35h and 25h) and from then on plays one player update
// per BIOS timer tick, about 18.2 a second, looping the song, with no further call. Function 2 puts the
// previous interrupt 1Ch vector back and silences the OPL2. Function 0 returns with carry set when the
// bytes are no HSC song, or one the player would play outside its tables (an order entry the end or a
// jump leads to that is no pattern, an instrument number past 127): nothing is hooked then.
//
// The player is AdPlug's HSC player. It reads the song through a file provider of the kit over the
// song's memory: the song's length is taken from its order list (the instruments, the order list and the
// patterns up to the highest one the order plays), so nothing past the song is read. It writes the
// OPL2's registers through the kit's OPL interface, which drives ports 388h and 389h: the register
// number, then the value. It makes no status reads between writes (the 3.3 us and 23 us that a real
// chip needs to settle): with them a busy tick would last several hundred microseconds, longer than the
// 64 us of a vertical retrace, and a program that polls for the retrace while the tick runs would miss
// it and lose a frame now and then. Without them a tick lasts a few tens of microseconds, so the
// viewer shows the same frames with a card as without one.
//
// ChannelLevels: one byte per channel, FFh when no note has started lately. On the tick in which a note
// starts on a channel (a key-on written to B0h + channel), its byte becomes the smaller of 15 and
// (128 - carrier total level - modulator total level) / 8, the two 6-bit levels as the kit last wrote
// them; on every later tick it goes down by one, and after 0 it becomes FFh until the next note. All
// nine are FFh before the first start and after each start and stop.
//
// Leaves out: the polling mode (BL = 1) and the kit's other functions; the rhythm-mode level bytes of
// channels 6 to 8 (a drum keyed through BDh counts as no note).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/machine.h"
#include "platform/regs.h"

class ChscPlayer;

namespace pxo94nfo {

class HscKit {
 public:
  static constexpr uint8_t kStart = 0;
  static constexpr uint8_t kStop = 2;
  static constexpr uint8_t kNoNote = 0xFF;
  static constexpr uint8_t kUserTick = 0x1C;

  explicit HscKit(pc::Machine& machine);
  ~HscKit();
  HscKit(const HscKit&) = delete;
  HscKit& operator=(const HscKit&) = delete;

  // The kit's entry point, for a far call (Machine::CallHandler) with the function number in AH.
  pc::FarPtr Entry() const { return entry_; }

  std::array<uint8_t, 9> ChannelLevels{kNoNote, kNoNote, kNoNote, kNoNote, kNoNote,
                                       kNoNote, kNoNote, kNoNote, kNoNote};

  bool playing() const { return playing_; }
  // Timer ticks the kit has played since the last start.
  uint32_t ticks() const { return ticks_; }
  // The longest a tick has taken, in virtual time.
  pc::Picos longest_tick() const { return longest_tick_; }
  // The song's length as the kit reads it, from its order list.
  static size_t SongLength(const uint8_t* song);

 private:
  class PortOpl;
  class SongProvider;

  void Call(pc::Regs& r);
  void Start(pc::Regs& r);
  void Stop();
  void Tick(pc::Regs& r);
  void KeyOn(int channel, uint8_t carrier_level, uint8_t modulator_level);
  void Silence();

  pc::Machine& machine_;
  std::unique_ptr<PortOpl> opl_;
  std::unique_ptr<ChscPlayer> player_;
  pc::FarPtr entry_{};
  pc::FarPtr tick_handler_{};
  pc::FarPtr old_tick_{};
  bool chain_ = false;      // BH = 1: each tick is passed on to the replaced handler
  bool playing_ = false;
  uint32_t ticks_ = 0;
  pc::Picos longest_tick_ = 0;
};

}  // namespace pxo94nfo
