/*
 * Escapes text for messages. Printable swaps known values for their Quote form first, then turns
 * the raw bytes still left into escapes.
 */
#include "platform/quote.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace pc {
namespace {

void Hex(unsigned char c, std::string& out) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02x", c);
  out += hex;
}

}  // namespace

std::string Quote(std::string_view s, size_t limit) {
  std::string out;
  size_t i = 0;
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const bool hex = c < 0x20 || c >= 0x7F || c == '\\' || c == '\'';
    // The limit counts output characters, so an escape needs room for all four and is never split;
    // the byte-count suffix comes on top of it.
    if (out.size() + (hex ? 4 : 1) > limit) break;
    if (hex) {
      Hex(c, out);
    } else {
      out += static_cast<char>(c);
    }
  }
  if (i < s.size()) out += "... (" + std::to_string(s.size()) + " bytes)";
  return out;
}

std::string Printable(std::string_view message, std::span<const std::string> values) {
  // The longest values first, so that a value inside another is not replaced within it.
  std::vector<std::string_view> quoted;
  for (const std::string& v : values) {
    // An empty value would match at every position and the replacement loop below would never end.
    if (!v.empty() && Quote(v) != v) quoted.emplace_back(v);
  }
  std::sort(quoted.begin(), quoted.end(), [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  std::string text(message);
  for (const std::string_view v : quoted) {
    const std::string q = Quote(v);
    // The search resumes after the replacement: a lone backslash becomes \x5c, which holds a
    // backslash again.
    for (size_t at = text.find(v); at != std::string::npos; at = text.find(v, at + q.size())) {
      text.replace(at, v.size(), q);
    }
  }
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Backslashes pass here, or the escapes already inserted would be escaped twice.
    if (c < 0x20 || c >= 0x7F) {
      Hex(c, out);
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace pc
