// The VGA's register map: the I/O ports of its blocks, the bits of its status registers and the indexes
// of the registers behind its index ports, as the card's programming documentation names them. The
// adapter model, the video BIOS, the programs and the tests all use these names. They and the register
// calls (register_calls.h) are the inline namespace pc::vga::registers, which a program takes whole with
// `using namespace pc::vga::registers;`.
#pragma once

#include <cstdint>

namespace pc::vga {
inline namespace registers {

// --- Ports (colour addressing: the CRTC and Input Status 1 at 3Dxh) ------------------------------------
inline constexpr uint16_t kFirstPort = 0x3B0;       // the card answers 3B0h..3DFh
inline constexpr uint16_t kLastPort = 0x3DF;
inline constexpr uint16_t kAttrIndex = 0x3C0;       // attribute controller: index, then data (write)
inline constexpr uint16_t kAttrRead = 0x3C1;        // attribute controller: data (read)
inline constexpr uint16_t kMiscOutput = 0x3C2;      // miscellaneous output (write); Input Status 0 (read)
inline constexpr uint16_t kSeqIndex = 0x3C4;        // sequencer index
inline constexpr uint16_t kSeqData = 0x3C5;         // sequencer data
inline constexpr uint16_t kDacPixelMask = 0x3C6;    // DAC pixel mask
inline constexpr uint16_t kDacReadIndex = 0x3C7;    // DAC read index (write); DAC state (read)
inline constexpr uint16_t kDacWriteIndex = 0x3C8;   // DAC write index
inline constexpr uint16_t kDacData = 0x3C9;         // DAC data: red, green, blue in turn
inline constexpr uint16_t kFeatureRead = 0x3CA;     // feature control (read)
inline constexpr uint16_t kMiscOutputRead = 0x3CC;  // miscellaneous output (read)
inline constexpr uint16_t kGcIndex = 0x3CE;         // graphics controller index
inline constexpr uint16_t kGcData = 0x3CF;          // graphics controller data
inline constexpr uint16_t kCrtcIndex = 0x3D4;       // CRT controller index
inline constexpr uint16_t kCrtcData = 0x3D5;        // CRT controller data
inline constexpr uint16_t kInputStatus1 = 0x3DA;    // Input Status 1 (read; resets the attribute flip-flop)

// Input Status 1 bits.
inline constexpr uint8_t kDisplayDisabled = 0x01;   // outside the display enable (horizontal or vertical)
inline constexpr uint8_t kVerticalRetrace = 0x08;

// Attribute index bit 5: the palette address source (clear: the display is blanked while the palette is
// written).
inline constexpr uint8_t kAttrPaletteSource = 0x20;

// --- Sequencer registers (3C4h/3C5h) ---------------------------------------------------------------------
inline constexpr uint8_t kSeqReset = 0x00;
inline constexpr uint8_t kSeqClockingMode = 0x01;
inline constexpr uint8_t kSeqMapMask = 0x02;
inline constexpr uint8_t kSeqCharMapSelect = 0x03;
inline constexpr uint8_t kSeqMemoryMode = 0x04;

// --- Graphics controller registers (3CEh/3CFh) -----------------------------------------------------------
inline constexpr uint8_t kGcSetReset = 0x00;
inline constexpr uint8_t kGcEnableSetReset = 0x01;
inline constexpr uint8_t kGcColorCompare = 0x02;
inline constexpr uint8_t kGcDataRotate = 0x03;
inline constexpr uint8_t kGcReadMapSelect = 0x04;
inline constexpr uint8_t kGcMode = 0x05;
inline constexpr uint8_t kGcMisc = 0x06;
inline constexpr uint8_t kGcColorDontCare = 0x07;
inline constexpr uint8_t kGcBitMask = 0x08;

// --- CRT controller registers (3D4h/3D5h) ----------------------------------------------------------------
inline constexpr uint8_t kCrtcHorizontalTotal = 0x00;
inline constexpr uint8_t kCrtcHorizontalDisplayEnd = 0x01;
inline constexpr uint8_t kCrtcStartHBlank = 0x02;
inline constexpr uint8_t kCrtcEndHBlank = 0x03;
inline constexpr uint8_t kCrtcStartHRetrace = 0x04;
inline constexpr uint8_t kCrtcEndHRetrace = 0x05;
inline constexpr uint8_t kCrtcVerticalTotal = 0x06;
inline constexpr uint8_t kCrtcOverflow = 0x07;
inline constexpr uint8_t kCrtcPresetRowScan = 0x08;
inline constexpr uint8_t kCrtcMaxScanLine = 0x09;
inline constexpr uint8_t kCrtcCursorStart = 0x0A;
inline constexpr uint8_t kCrtcCursorEnd = 0x0B;
inline constexpr uint8_t kCrtcStartAddressHigh = 0x0C;
inline constexpr uint8_t kCrtcStartAddressLow = 0x0D;
inline constexpr uint8_t kCrtcCursorLocationHigh = 0x0E;
inline constexpr uint8_t kCrtcCursorLocationLow = 0x0F;
inline constexpr uint8_t kCrtcVerticalRetraceStart = 0x10;
inline constexpr uint8_t kCrtcVerticalRetraceEnd = 0x11;
inline constexpr uint8_t kCrtcVerticalDisplayEnd = 0x12;
inline constexpr uint8_t kCrtcOffset = 0x13;
inline constexpr uint8_t kCrtcUnderlineLocation = 0x14;
inline constexpr uint8_t kCrtcStartVBlank = 0x15;
inline constexpr uint8_t kCrtcEndVBlank = 0x16;
inline constexpr uint8_t kCrtcModeControl = 0x17;
inline constexpr uint8_t kCrtcLineCompare = 0x18;

// --- Attribute controller registers (after the 16 palette registers 00h..0Fh) ---------------------------
inline constexpr uint8_t kAttrModeControl = 0x10;
inline constexpr uint8_t kAttrOverscan = 0x11;
inline constexpr uint8_t kAttrColorPlaneEnable = 0x12;
inline constexpr uint8_t kAttrPelPanning = 0x13;
inline constexpr uint8_t kAttrColorSelect = 0x14;

}  // namespace registers
}  // namespace pc::vga
