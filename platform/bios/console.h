// The text console: characters written at the cursor of the text screen in the current colour, as the
// BIOS teletype and a direct-video console library do it. (Interface fixed here; filled in beside it.)
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

class Machine;

class TextConsole {
 public:
  explicit TextConsole(Machine& machine);

  // Writes code page 437 bytes at the cursor: LF moves down a row (scrolling the screen up one line on
  // the bottom row), CR to column 0, BEL and BS as a console does; every other byte is a character.
  // The text is mirrored to the host's standard output as UTF-8.
  void Write(std::string_view cp437);
  void WriteLine(std::string_view cp437);  // the text, then CR LF

  // Text colour and background as one attribute byte (background in bits 4..6).
  void SetAttribute(uint8_t attribute);
  uint8_t attribute() const;
};

}  // namespace pc
