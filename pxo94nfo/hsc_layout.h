// The layout of an HSC song, as the HSC player kit reads it and the song compiler writes it.
//
// A song is 128 instruments of 12 bytes, a 51-byte order list and n patterns of 64 rows of 9 channels
// of 2 bytes (note byte, effect byte), back to back. The viewer's song has ten patterns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pxo94nfo::hsc {

inline constexpr size_t kInstruments = 128;
inline constexpr size_t kInstrumentBytes = 12;
inline constexpr size_t kOrderOffset = 0x600;
inline constexpr size_t kOrderLength = 51;
inline constexpr size_t kPatternOffset = 0x633;
inline constexpr size_t kRows = 64;
inline constexpr size_t kChannels = 9;
inline constexpr size_t kPatternBytes = kRows * kChannels * 2;  // 1152
inline constexpr size_t kMaxPatterns = 50;
// The order list positions the player steps through (it wraps after position 49).
inline constexpr size_t kOrderPositions = 50;

inline constexpr size_t SongBytes(size_t patterns) { return kPatternOffset + patterns * kPatternBytes; }
inline constexpr size_t kViewerSongPatterns = 10;
inline constexpr size_t kViewerSongBytes = SongBytes(kViewerSongPatterns);  // 13107

// Order list entries: a pattern number, 80h + k (go on at entry k), or from B2h on the end of the song.
inline constexpr uint8_t kOrderJump = 0x80;
inline constexpr uint8_t kOrderEnd = 0xFF;

// Note bytes of a pattern cell: 0 no note, 1..96 a note (n - 1 = 12 x octave + semitone), 7Fh key off,
// bit 7 set: the effect byte is an instrument number set on the channel.
inline constexpr uint8_t kNoNote = 0x00;
inline constexpr uint8_t kKeyOff = 0x7F;
inline constexpr uint8_t kSetInstrument = 0x80;
inline constexpr int kNotes = 96;

}  // namespace pxo94nfo::hsc
