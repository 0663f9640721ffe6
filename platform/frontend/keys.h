// The key script's link to the keyboard: checking a key name, the history of a run's key events, the
// script's lines applied to the keyboard at their frames, and the history written as a script.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/keyboard.h"
#include "platform/frontend/headless.h"
#include "platform/frontend/options.h"
#include "platform/frontend/output.h"
#include "platform/machine.h"

namespace pc {

// Whether the keyboard knows the key of this name ("F1", "Left", "Esc", "A", ...).
bool KnownKeyName(std::string_view name);

// The key events a run gave its program, each with the frame at whose start it came (the frame the
// machine is about to display, as in a key script): from a key script, a window or a page. The history
// is what a replay of the run gives its machine again (--part, a seek), and what --keys-out writes.
class KeyHistory {
 public:
  struct Event {
    int64_t frame = 0;
    Key key = Key::kEsc;
    bool down = true;
  };

  // Gives the machine's keyboard the event and keeps it, at the machine's current frame.
  void Press(Machine& machine, Key key, bool down);
  const std::vector<Event>& events() const { return events_; }
  // The events from next on (up to end) that are due at or before frame, in order; advances next.
  void Replay(Machine& machine, size_t& next, int64_t frame, size_t end) const;
  // Forgets the events of frames from frame on (a seek back, after which the user's keys come anew);
  // returns how many there were.
  size_t ForgetFrom(int64_t frame);
  // As a key script: "<frame> <key> <down|up>" a line, after a comment line naming the program.
  std::string Script(std::string_view program) const;

 private:
  std::vector<Event> events_;
};

// The key script's lines from next on that are due at or before frame, given to the machine through the
// history that keeps them; advances next.
void ApplyScript(Machine& machine, const std::vector<KeyScriptLine>& script, size_t& next, int64_t frame,
                 KeyHistory& history);

// --keys-out FILE: the run's key events as a key script, written when the run is over.
class KeysOut : public Output {
 public:
  KeysOut(const std::filesystem::path& path, const KeyHistory& keys, std::string program);
  bool WantsPixels() const override { return false; }
  bool FollowsSeeks() const override { return true; }  // the history is kept through a seek
  void OnFrame(const vga::Frame&) override {}
  void Finish(int) override;

 private:
  TextFile file_;
  const KeyHistory& keys_;
  std::string program_;
};

}  // namespace pc
