// The words and numbers of the text scores (the MOD generator's and the HSC compiler's): each reader
// keeps its own lines, comments and grammar, and takes its tokens from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tools {

// Space, tab, carriage return, vertical tab and form feed.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The words of a line: the runs of characters between blanks.
inline std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !IsBlank(line[j])) ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// The value of a hexadecimal digit (either case), or -1.
inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A whole word as a number in the int range: digits of the base (10 or 16), in base 10 after an optional
// '-' (or '+' when plus is set). Anything else is no number.
inline std::optional<int> WordNumber(std::string_view s, int base = 10, bool plus = false) {
  size_t at = 0;
  bool negative = false;
  if (base == 10 && !s.empty() && (s[0] == '-' || (plus && s[0] == '+'))) {
    negative = s[0] == '-';
    at = 1;
  }
  if (at == s.size()) return std::nullopt;
  int64_t v = 0;
  for (; at < s.size(); ++at) {
    const int d = HexDigit(s[at]);
    if (d < 0 || d >= base) return std::nullopt;
    v = v * base + d;
    if (v > int64_t{INT32_MAX} + (negative ? 1 : 0)) return std::nullopt;
  }
  return static_cast<int>(negative ? -v : v);
}

}  // namespace tools
