// The layout of InfoData, the viewer's read-only data block: the song, the logo, the intro text, the
// title art, the two F1 pages, the nine other chapters and the end box, back to back at fixed offsets.
// Text items are rows of code page 437 characters of a fixed width, with no line ends and no attributes.
//
// The program reaches every item by its offset; the build's packer (tools/infopack) fills the block from
// the editable sources in pxo94nfo/data/ and checks each source against the shape given here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pxo94nfo/hsc_layout.h"

namespace pxo94nfo {

struct InfoItem {
  const char* name;   // the item's name, as the packer's messages use it
  const char* source; // its source file in pxo94nfo/data/ (the song's is given to the packer)
  uint16_t offset;    // where it lies in the block
  uint16_t size;      // its size in bytes
  uint8_t rows;       // text rows (0 for the song and the logo)
  uint8_t width;      // characters per row
};

// Every item begins where the one before it ends; the song comes first and is as long as its patterns
// make it (hsc_layout.h), so the items after it move with it.
inline constexpr uint16_t kSongOffset = 0x0000, kSongSize = hsc::kViewerSongBytes;
inline constexpr uint16_t kLogoOffset = kSongOffset + kSongSize, kLogoSize = 1165, kLogoTokens = 811;
inline constexpr uint16_t kIntroOffset = kLogoOffset + kLogoSize;
inline constexpr uint16_t kTitleArtOffset = kIntroOffset + 45 * 79;
inline constexpr uint16_t kPageAOffset = kTitleArtOffset + 7 * 58, kPageBOffset = kPageAOffset + 10 * 80;
inline constexpr uint16_t kF2Offset = kPageBOffset + 10 * 80;
inline constexpr uint16_t kF3Offset = kF2Offset + 22 * 80;
inline constexpr uint16_t kF5Offset = kF3Offset + 22 * 80;
inline constexpr uint16_t kF6Offset = kF5Offset + 73 * 80;
inline constexpr uint16_t kF4Offset = kF6Offset + 48 * 80;
inline constexpr uint16_t kF7Offset = kF4Offset + 38 * 80;
inline constexpr uint16_t kF8Offset = kF7Offset + 22 * 80;
inline constexpr uint16_t kF9Offset = kF8Offset + 36 * 80;
inline constexpr uint16_t kF10Offset = kF9Offset + 24 * 80;
inline constexpr uint16_t kEndBoxOffset = kF10Offset + 22 * 80;
inline constexpr uint16_t kInfoDataSize = kEndBoxOffset + 10 * 39;

// The items in the order they lie in the block.
inline constexpr std::array<InfoItem, 16> kInfoItems{{
    {"song", nullptr, kSongOffset, kSongSize, 0, 0},
    {"logo", "logo.txt", kLogoOffset, kLogoSize, 0, 0},
    {"intro text", "intro.txt", kIntroOffset, 3555, 45, 79},
    {"title art", "title_art.txt", kTitleArtOffset, 406, 7, 58},
    {"F1 page A", "f1_contents.txt", kPageAOffset, 800, 10, 80},
    {"F1 page B", "f1_welcome.txt", kPageBOffset, 800, 10, 80},
    {"chapter F2", "f2_group.txt", kF2Offset, 1760, 22, 80},
    {"chapter F3", "f3_members.txt", kF3Offset, 1760, 22, 80},
    {"chapter F5", "f5_party.txt", kF5Offset, 5840, 73, 80},
    {"chapter F6", "f6_greetings.txt", kF6Offset, 3840, 48, 80},
    {"chapter F4", "f4_productions.txt", kF4Offset, 3040, 38, 80},
    {"chapter F7", "f7_contact.txt", kF7Offset, 1760, 22, 80},
    {"chapter F8", "f8_boards.txt", kF8Offset, 2880, 36, 80},
    {"chapter F9", "f9_effects.txt", kF9Offset, 1920, 24, 80},
    {"chapter F10", "f10_closing.txt", kF10Offset, 1760, 22, 80},
    {"end box", "end_box.txt", kEndBoxOffset, 390, 10, 39},
}};

// Each item ends where the next begins, and the last one at the end of the block.
constexpr bool ItemsBackToBack() {
  for (std::size_t i = 0; i < kInfoItems.size(); ++i) {
    const InfoItem& it = kInfoItems[i];
    if (it.rows != 0 && it.rows * it.width != it.size) return false;
    const uint32_t end = uint32_t{it.offset} + it.size;
    const uint32_t next = i + 1 < kInfoItems.size() ? kInfoItems[i + 1].offset : kInfoDataSize;
    if (end != next) return false;
  }
  return true;
}
static_assert(ItemsBackToBack());

// The chapter table: chapter index 0..9 (keys F1..F10) against its text offset and line count. F1's
// entry is page A; its line count is that of a page.
struct ChapterEntry {
  uint16_t offset;
  uint8_t lines;
};
inline constexpr std::array<ChapterEntry, 10> ChapterTable{{
    {kPageAOffset, 10}, {kF2Offset, 22}, {kF3Offset, 22}, {kF4Offset, 38}, {kF5Offset, 73},
    {kF6Offset, 48},    {kF7Offset, 22}, {kF8Offset, 36}, {kF9Offset, 24}, {kF10Offset, 22},
}};

// The block built into the program.
extern const std::array<uint8_t, kInfoDataSize> InfoData;

}  // namespace pxo94nfo
