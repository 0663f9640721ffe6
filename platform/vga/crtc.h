// The VGA CRT controller: display geometry, the memory address counter and its row scan counter,
// the split screen, the cursor.
//
// Modelled: the 25 registers behind index port 3D4h and data port 3D5h, readable and writable, with
// the write protection of registers 00h..07h by bit 7 of 11h (bit 4 of 07h, line compare bit 8,
// stays writable). The adapter's timing is fixed (timing.h: 449 lines of which 400
// are shown, 100 character clocks of 8 dots a line), so the totals and the retrace registers are stored
// but do not change it. The display end and blanking registers (01h, 02h, 12h, 15h with their overflow
// bits) set the display enable that Input Status 1 bit 0 shows (DisplayLines, DisplayDots); the
// renderer's picture stays 400 lines of 80 character clocks. Read by the renderer: start address, offset, maximum scan line with double
// scan and line compare bit 9, preset row scan, overflow bit 4, line compare, underline location with
// doubleword mode, mode control with byte/word mode, and the cursor registers. Left out: count-by-2
// and count-by-4, and the address wrap of 17h bit 5 other than in word mode.
#pragma once

#include <cstdint>

namespace pc::vga {

struct CrtcRegs {
  uint8_t index = 0;                   // 3D4h: the register 3D5h reaches (00h..18h)
  uint8_t horizontal_total = 0;        // 00h: character clocks per line, minus 5
  uint8_t horizontal_display_end = 0;  // 01h: displayed character clocks, minus 1
  uint8_t start_h_blank = 0;           // 02h: horizontal blanking start
  uint8_t end_h_blank = 0;             // 03h: horizontal blanking end, display enable skew
  uint8_t start_h_retrace = 0;         // 04h: horizontal retrace start
  uint8_t end_h_retrace = 0;           // 05h: horizontal retrace end, blanking end bit 5
  uint8_t vertical_total = 0;          // 06h: scan lines per frame minus 2, bits 0..7
  uint8_t overflow = 0;                // 07h: bit 8 (and 9) of the vertical values; bit 4 line compare bit 8
  uint8_t preset_row_scan = 0;         // 08h: bits 0..4 row scan of the first line, bits 5..6 byte panning
  uint8_t max_scan_line = 0;           // 09h: bits 0..4 lines per row minus 1, bit 6 line compare bit 9, bit 7 double scan
  uint8_t cursor_start = 0;            // 0Ah: bits 0..4 first cursor line, bit 5 cursor off
  uint8_t cursor_end = 0;              // 0Bh: bits 0..4 last cursor line, bits 5..6 skew
  uint8_t start_address_high = 0;      // 0Ch: start address bits 8..15
  uint8_t start_address_low = 0;       // 0Dh: start address bits 0..7
  uint8_t cursor_location_high = 0;    // 0Eh: cursor address bits 8..15
  uint8_t cursor_location_low = 0;     // 0Fh: cursor address bits 0..7
  uint8_t vertical_retrace_start = 0;  // 10h: vertical retrace start, bits 0..7
  uint8_t vertical_retrace_end = 0;    // 11h: bits 0..3 retrace end, bit 7 protect 00h..07h
  uint8_t vertical_display_end = 0;    // 12h: last displayed line, bits 0..7
  uint8_t offset = 0;                  // 13h: row pitch, in units of 2 memory address counts
  uint8_t underline_location = 0;      // 14h: bits 0..4 underline line, bit 5 count by 4, bit 6 doubleword
  uint8_t start_v_blank = 0;           // 15h: vertical blanking start, bits 0..7
  uint8_t end_v_blank = 0;             // 16h: vertical blanking end
  uint8_t mode_control = 0;            // 17h: bit 5 address wrap, bit 6 byte mode (0 = word mode), bit 7 enable
  uint8_t line_compare = 0;            // 18h: line compare bits 0..7 (split screen)
};

// How the memory address count becomes a plane offset: doubleword mode (14h bit 6) shifts it by two,
// byte mode (17h bit 6) takes it as it is, word mode shifts it by one and brings bit 13 (17h bit 5 clear)
// or bit 15 (set) round into bit 0.
enum class Addressing : uint8_t { kWordWrap13, kWordWrap15, kByte, kDoubleword };

template <Addressing kMode>
constexpr uint16_t AddressIn(uint16_t ma) {
  if constexpr (kMode == Addressing::kDoubleword) return static_cast<uint16_t>(ma << 2);
  if constexpr (kMode == Addressing::kByte) return ma;
  constexpr unsigned kWrapBit = kMode == Addressing::kWordWrap15 ? 15 : 13;
  return static_cast<uint16_t>((ma << 1) | ((ma >> kWrapBit) & 1));
}

class Crtc {
 public:
  CrtcRegs regs;

  uint8_t ReadIndex() const { return regs.index; }
  void WriteIndex(uint8_t v) { regs.index = v & 0x1F; }
  uint8_t ReadData() const;
  void WriteData(uint8_t v);

  uint16_t StartAddress() const { return static_cast<uint16_t>((regs.start_address_high << 8) | regs.start_address_low); }
  uint16_t CursorLocation() const {
    return static_cast<uint16_t>((regs.cursor_location_high << 8) | regs.cursor_location_low);
  }
  // The 10-bit scan line after which the display restarts at address 0.
  uint16_t LineCompare() const {
    return static_cast<uint16_t>(regs.line_compare | ((regs.overflow & 0x10) << 4) | ((regs.max_scan_line & 0x40) << 3));
  }
  // The 10-bit last displayed line (12h, 07h bits 1 and 6) and first blanked line (15h, 07h bit 3, 09h bit 5).
  uint16_t VerticalDisplayEnd() const {
    return static_cast<uint16_t>(regs.vertical_display_end | ((regs.overflow & 0x02) << 7) | ((regs.overflow & 0x40) << 3));
  }
  uint16_t VerticalBlankStart() const {
    return static_cast<uint16_t>(regs.start_v_blank | ((regs.overflow & 0x08) << 5) | ((regs.max_scan_line & 0x20) << 4));
  }
  // Lines 0..DisplayLines()-1 of a frame carry the display enable: up to the display end, and never into
  // the vertical blanking.
  int DisplayLines() const {
    const int end = VerticalDisplayEnd() + 1, blank = VerticalBlankStart();
    return end < blank ? end : blank;
  }
  // Dots 0..DisplayDots()-1 of such a line carry it: the character clocks up to the horizontal display
  // end (01h), never into the horizontal blanking (02h), 8 dots each.
  int DisplayDots() const {
    const int end = regs.horizontal_display_end + 1, blank = regs.start_h_blank;
    return 8 * (end < blank ? end : blank);
  }
  uint8_t MaxScanLine() const { return regs.max_scan_line & 0x1F; }
  bool DoubleScan() const { return (regs.max_scan_line & 0x80) != 0; }
  uint8_t PresetRowScan() const { return regs.preset_row_scan & 0x1F; }
  bool DoublewordMode() const { return (regs.underline_location & 0x40) != 0; }
  bool ByteMode() const { return (regs.mode_control & 0x40) != 0; }
  Addressing AddressingMode() const {
    if (DoublewordMode()) return Addressing::kDoubleword;
    if (ByteMode()) return Addressing::kByte;
    return (regs.mode_control & 0x20) ? Addressing::kWordWrap15 : Addressing::kWordWrap13;
  }
  // The memory address (plane offset) that memory address count ma reads, by the addressing mode.
  uint16_t Address(uint16_t ma) const {
    switch (AddressingMode()) {
      case Addressing::kDoubleword: return AddressIn<Addressing::kDoubleword>(ma);
      case Addressing::kByte: return AddressIn<Addressing::kByte>(ma);
      case Addressing::kWordWrap15: return AddressIn<Addressing::kWordWrap15>(ma);
      default: return AddressIn<Addressing::kWordWrap13>(ma);
    }
  }

};

}  // namespace pc::vga
