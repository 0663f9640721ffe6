// Values in messages: an option's value, a file's name or a line of a file is shown as text that cannot
// drive the terminal, and cut to a length.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace pc {

// How much of a value a message shows.
inline constexpr size_t kQuoted = 60;

// s as a message shows it: control and non-ASCII bytes (and the backslash and the quote) as \xNN, in at
// most limit characters, followed by "... (N bytes)" when not all of s fits.
std::string Quote(std::string_view s, size_t limit = kQuoted);

// A whole message as it is printed: each of values (the command line's arguments) that Quote would
// change, where it appears in the message, replaced by its quoted form; then any control or non-ASCII
// byte left (a line break too) as \xNN. Messages are made of the program's own ASCII text and values.
std::string Printable(std::string_view message, std::span<const std::string> values = {});

}  // namespace pc
