// The text console: characters written at the cursor of the text screen in the current colour, as the
// BIOS teletype and a direct-video console library do it.
//
// The screen is the active page of the colour text screen at B800h, its size the columns (0040:004A) and
// rows (0040:0084 + 1) the mode set left in the BIOS data area; characters and attributes are written
// through the machine's memory so they take time and show on the display. The cursor lives in the BIOS
// data area (so int 10h function 03h agrees) and the CRTC cursor location (0Eh/0Fh) follows it after
// every write. Every console shares the one host mirror of the BIOS: the text is copied to the host's
// standard output as UTF-8, line by line.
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

  // As Write, but characters keep the attribute their cells already have (the BIOS teletype's way).
  void Teletype(std::string_view cp437);

  // Text colour and background as one attribute byte (background in bits 4..6).
  void SetAttribute(uint8_t attribute);
  uint8_t attribute() const;

  // Sends the host mirror's partial line, if any (the frontend calls it when the program has ended).
  void Flush();

 private:
  void Put(std::string_view cp437, bool keep_attributes);
  void ScrollUp(uint16_t page_offset, int columns, int rows, uint8_t fill_attribute);

  Machine& machine_;
  uint8_t attribute_ = 0x07;
};

}  // namespace pc
