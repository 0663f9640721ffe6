// What the options of a run share wherever they are parsed (the frontend's table, the list of cards):
// the error of a bad value, and a value read as a whole number.
#pragma once

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace pc {

// A bad value of an option of the run (the machine's, a card's, an output's): the message names the
// option. The runner prints it and exits with code 2 before the program starts.
struct OptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole of text as an integer in the given base (no sign but a minus, no space), or nothing.
inline std::optional<long long> ParseInteger(std::string_view text, int base) {
  long long v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v, base);
  if (text.empty() || ec != std::errc{} || p != end) return std::nullopt;
  return v;
}

}  // namespace pc
