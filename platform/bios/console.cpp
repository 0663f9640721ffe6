/*
 * Put does the work behind Write, WriteLine and Teletype. It loads the screen size, page and
 * cursor from the BIOS data area, moves local copies while it walks the bytes, and stores the
 * cursor and programs the CRTC once at the end. A mode set must have filled in that area first.
 * Each byte also goes to the host mirror, which keeps its own column.
 */
#include "platform/bios/console.h"

#include "platform/bios/bda.h"
#include "platform/bios/bios.h"
#include "platform/bytes.h"
#include "platform/machine.h"

namespace pc {
namespace {

constexpr uint16_t kTextSegment = 0xB800;

}  // namespace

TextConsole::TextConsole(Machine& machine) : machine_(machine) {}

void TextConsole::SetAttribute(uint8_t attribute) { attribute_ = attribute; }
uint8_t TextConsole::attribute() const { return attribute_; }

void TextConsole::Write(std::string_view cp437) { Put(cp437, false); }

void TextConsole::WriteLine(std::string_view cp437) {
  Put(cp437, false);
  Put("\r\n", false);
}

void TextConsole::Teletype(std::string_view cp437) { Put(cp437, true); }

void TextConsole::Flush() { machine_.bios().host_mirror().Flush(); }

void TextConsole::Put(std::string_view cp437, bool keep_attributes) {
  uint8_t* bda = machine_.Ram(bda::kSegment);
  const int columns = Word(bda + bda::kColumns);
  const int rows = bda[bda::kRows] + 1;
  // The mask keeps the page within the eight two-byte cursor entries, column first and then row.
  const uint8_t page = bda[bda::kActivePage] & 7;
  const uint16_t page_offset = Word(bda + bda::kPageOffset);
  uint8_t* cursor = bda + bda::kCursorPos + 2 * page;
  int column = cursor[0];
  int row = cursor[1];
  HostMirror& host = machine_.bios().host_mirror();

  // Byte offset in the text segment, two bytes a cell: page offset 1000h, 80 columns, row 1,
  // column 2 gives 1000h + 2 * 82 = 10A4h.
  auto cell = [&](int r, int c) { return static_cast<uint16_t>(page_offset + 2 * (r * columns + c)); };
  auto line_feed = [&] {
    if (++row < rows) return;
    row = rows - 1;
    // Read before the scroll moves the cell: the teletype fills the new row with the attribute
    // found on the bottom row at the cursor's column.
    const uint8_t fill =
        keep_attributes ? machine_.Peek(kTextSegment, static_cast<uint16_t>(cell(row, column) + 1)) : attribute_;
    ScrollUp(page_offset, columns, rows, fill);
  };

  for (char ch : cp437) {
    const uint8_t c = static_cast<uint8_t>(ch);
    host.Put(c);
    switch (c) {
      case '\r':
        column = 0;
        break;
      case '\n':
        line_feed();
        break;
      case 0x07:  // bell: no speaker here
        break;
      case 0x08:
        if (column > 0) --column;
        break;
      default:
        machine_.Poke(kTextSegment, cell(row, column), c);
        if (!keep_attributes) machine_.Poke(kTextSegment, static_cast<uint16_t>(cell(row, column) + 1), attribute_);
        // The wrap comes right after the last column is written, so a character in the bottom
        // right cell scrolls at once. The host mirror gets no line feed for it.
        if (++column >= columns) {
          column = 0;
          line_feed();
        }
        break;
    }
  }

  cursor[0] = static_cast<uint8_t>(column);
  cursor[1] = static_cast<uint8_t>(row);
  // The CRTC's cursor location follows, in character cells from the start of video memory.
  const uint16_t crtc = Word(bda + bda::kCrtcPort);
  // Cells, not bytes, hence the halved page offset: 1000h, row 1, column 2 of 80 gives 852h, sent
  // as 08h and 52h.
  const uint16_t location = static_cast<uint16_t>(page_offset / 2 + row * columns + column);
  machine_.Out(crtc, 0x0E);
  machine_.Out(static_cast<uint16_t>(crtc + 1), static_cast<uint8_t>(location >> 8));
  machine_.Out(crtc, 0x0F);
  machine_.Out(static_cast<uint16_t>(crtc + 1), static_cast<uint8_t>(location & 0xFF));
}

// Moves rows 1.. up by one and fills the bottom row with spaces in fill_attribute.
void TextConsole::ScrollUp(uint16_t page_offset, int columns, int rows, uint8_t fill_attribute) {
  const int row_bytes = 2 * columns;
  // Ascending order matters, as each word must be read before the row below overwrites it.
  for (int i = 0; i < (rows - 1) * row_bytes; i += 2) {
    const uint16_t to = static_cast<uint16_t>(page_offset + i);
    const uint16_t from = static_cast<uint16_t>(to + row_bytes);
    machine_.PokeW(kTextSegment, to, machine_.PeekW(kTextSegment, from));
  }
  const uint16_t bottom = static_cast<uint16_t>(page_offset + (rows - 1) * row_bytes);
  for (int c = 0; c < columns; ++c) {
    machine_.PokeW(kTextSegment, static_cast<uint16_t>(bottom + 2 * c),
                   static_cast<uint16_t>(0x20 | (fill_attribute << 8)));
  }
}

}  // namespace pc
