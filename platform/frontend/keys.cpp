/*
 * Key events reach the keyboard in two ways: Press records and delivers them, and ApplyScript goes
 * through it, while Replay delivers recorded ones without recording them again. Both loops advance
 * an index the caller holds, so each event is given once. KeysOut turns the record into text at
 * the end.
 */
#include "platform/frontend/keys.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/devices/keyboard.h"

namespace pc {

bool KnownKeyName(std::string_view name) { return ParseKeyName(name).has_value(); }

void KeyHistory::Press(Machine& machine, Key key, bool down) {
  events_.push_back(Event{machine.FrameNumber(), key, down});
  machine.keyboard().KeyEvent(key, down);
}

void KeyHistory::Replay(Machine& machine, size_t& next, int64_t frame, size_t end) const {
  // Stops at the first later event, so events must be in frame order: with frames 3, 3, 7 and
  // frame 5, next goes from 0 to 2.
  while (next < std::min(end, events_.size()) && events_[next].frame <= frame) {
    const Event& e = events_[next++];
    machine.keyboard().KeyEvent(e.key, e.down);
  }
}

size_t KeyHistory::ForgetFrom(int64_t frame) {
  return std::erase_if(events_, [frame](const Event& e) { return e.frame >= frame; });
}

std::string KeyHistory::Script(std::string_view program) const {
  std::string out = "# the keys of a run of " + std::string(program) + ": <frame> <key> <down|up>\n";
  for (const Event& e : events_) {
    out += std::to_string(e.frame) + " " + KeyName(e.key) + (e.down ? " down\n" : " up\n");
  }
  return out;
}

void ApplyScript(Machine& machine, const std::vector<KeyScriptLine>& script, size_t& next, int64_t frame,
                 KeyHistory& history) {
  while (next < script.size() && script[next].frame <= frame) {
    const KeyScriptLine& k = script[next++];
    // An unknown name is skipped; next has already passed it.
    if (const std::optional<Key> key = ParseKeyName(k.key)) history.Press(machine, *key, k.down);
  }
}

// Holds a reference, so the history must outlive this object.
KeysOut::KeysOut(const std::filesystem::path& path, const KeyHistory& keys, std::string program)
    : file_("--keys-out", path), keys_(keys), program_(std::move(program)) {}

void KeysOut::Finish(int) {
  const std::string script = keys_.Script(program_);
  std::string_view rest = script;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    file_.WriteLine(rest.substr(0, end));
    // Without a final newline, the whole remainder goes, which ends the loop.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  file_.Close();
}

}  // namespace pc
