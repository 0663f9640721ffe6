/*
 * Turns code page 437 text into UTF-8 by looking up a code point for each byte and appending its
 * one to four encoded bytes to the output string.
 */
#include "platform/vga/cp437.h"

namespace pc::vga {

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    // For example, U+2588 gives E2h 96h 88h: the top 4 bits, then 6, then 6.
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view cp437, bool keep_controls) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    const uint8_t c = static_cast<uint8_t>(ch);
    const bool control = c == 0x00 || (c >= 0x07 && c <= 0x0D) || c == 0x1A;
    if (keep_controls && control) {
      out += ch;
    } else {
      // Byte 00h reaches this branch only when controls are not kept, and then becomes a space.
      AppendUtf8(out, c == 0 ? U' ' : Cp437ToUnicode(c));
    }
  }
  return out;
}

}  // namespace pc::vga
