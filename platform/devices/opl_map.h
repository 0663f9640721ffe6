// The AdLib's register map: its two ports and the OPL2's register numbers, as the chip's application
// manual gives them. The card model and the programs that drive a card both use these names.
#pragma once

#include <array>
#include <cstdint>

namespace pc::opl {

// Ports.
inline constexpr uint16_t kAddressPort = 0x388;  // write: register number; read: status
inline constexpr uint16_t kDataPort = 0x389;     // write: register value

// Status register bits.
inline constexpr uint8_t kStatusIrq = 0x80;     // a timer flag is up
inline constexpr uint8_t kStatusTimer1 = 0x40;  // timer 1 overflowed
inline constexpr uint8_t kStatusTimer2 = 0x20;  // timer 2 overflowed

// Registers: single ones, then the first of each group (operator groups + operator offset, channel
// groups + channel).
inline constexpr uint8_t kTest = 0x01;              // bit 5: waveform select enable
inline constexpr uint8_t kTimer1 = 0x02;
inline constexpr uint8_t kTimer2 = 0x03;
inline constexpr uint8_t kTimerControl = 0x04;      // bit 7 reset flags, bits 6/5 masks, bits 1/0 start
inline constexpr uint8_t kCsmNoteSelect = 0x08;
inline constexpr uint8_t kAmVibEgKsrMult = 0x20;
inline constexpr uint8_t kKslTotalLevel = 0x40;
inline constexpr uint8_t kAttackDecay = 0x60;
inline constexpr uint8_t kSustainRelease = 0x80;
inline constexpr uint8_t kFnumLow = 0xA0;
inline constexpr uint8_t kKeyBlockFnum = 0xB0;     // bit 5: key on
inline constexpr uint8_t kRhythm = 0xBD;
inline constexpr uint8_t kFeedbackConnection = 0xC0;
inline constexpr uint8_t kWaveform = 0xE0;
inline constexpr uint8_t kLastRegister = 0xF5;

inline constexpr uint8_t kKeyOn = 0x20;
inline constexpr uint8_t kWaveformSelectEnable = 0x20;
inline constexpr uint8_t kTotalLevelMask = 0x3F;

inline constexpr int kChannels = 9;
// Operator offset of each channel's modulator; its carrier is 3 above.
inline constexpr std::array<uint8_t, kChannels> kModulatorOffset = {0x00, 0x01, 0x02, 0x08, 0x09,
                                                                    0x0A, 0x10, 0x11, 0x12};
inline constexpr uint8_t kCarrierOffset = 0x03;

}  // namespace pc::opl
