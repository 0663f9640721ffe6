// The BIOS data area at segment 0040h: the offsets of the fields the BIOS services keep there.
#pragma once

#include <cstdint>

namespace pc::bda {

inline constexpr uint16_t kSegment = 0x0040;

inline constexpr uint16_t kShiftFlags = 0x17;     // byte: keyboard shift state (bit 0 right shift .. 7 insert)
inline constexpr uint16_t kKeyHead = 0x1A;        // word: offset of the next key to read
inline constexpr uint16_t kKeyTail = 0x1C;        // word: offset where the next key is stored
inline constexpr uint16_t kKeyBuffer = 0x1E;      // 16 words: the type-ahead ring
inline constexpr uint16_t kKeyBufferEnd = 0x3E;
inline constexpr uint16_t kVideoMode = 0x49;      // byte: current video mode
inline constexpr uint16_t kColumns = 0x4A;        // word: text columns
inline constexpr uint16_t kPageSize = 0x4C;       // word: bytes per video page
inline constexpr uint16_t kPageOffset = 0x4E;     // word: start of the active page in video memory
inline constexpr uint16_t kCursorPos = 0x50;      // 8 words: cursor of pages 0..7, low byte column, high row
inline constexpr uint16_t kCursorShape = 0x60;    // word: high byte start line, low byte end line
inline constexpr uint16_t kActivePage = 0x62;     // byte
inline constexpr uint16_t kCrtcPort = 0x63;       // word: 3D4h (colour) or 3B4h (mono)
inline constexpr uint16_t kModeControl = 0x65;    // byte: CGA mode control value
inline constexpr uint16_t kPaletteValue = 0x66;   // byte: CGA colour select value
inline constexpr uint16_t kTicks = 0x6C;          // dword: timer ticks since midnight
inline constexpr uint16_t kMidnight = 0x70;       // byte: non-zero once the tick count passed midnight
inline constexpr uint16_t kKeyBufferStart = 0x80; // word: offset of the ring's first word
inline constexpr uint16_t kKeyBufferStop = 0x82;  // word: offset just past the ring
inline constexpr uint16_t kRows = 0x84;           // byte: text rows minus one
inline constexpr uint16_t kCharHeight = 0x85;     // word: scan lines per character
inline constexpr uint16_t kKeyFlags3 = 0x96;      // byte: bit 1 set when the last scan code was E0h

inline constexpr uint32_t kTicksPerDay = 0x1800B0;  // 1573040 ticks of 65536 / 1193182 s

}  // namespace pc::bda
