// libFuzzer harness of the score reader: any text either parses or is refused with a ScoreError naming a
// line of the text; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/modgen/score.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const modgen::Score score = modgen::Parse(text);
    for (const auto& [name, track] : score.tracks) {
      if (track.rows.size() != modgen::kRows) std::abort();
    }
    if (score.order.empty()) std::abort();
  } catch (const modgen::ScoreError& e) {
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (e.line() < 0 || static_cast<size_t>(e.line()) > lines) std::abort();
  }
  return 0;
}
