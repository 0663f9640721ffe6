// Where every picture lies in the two image archives. The loaders and the picture generator both read
// this one table, so the archives the build writes and the offsets the program seeks to cannot differ.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "dawnsight/wrap.h"

namespace dawnsight {

struct ArchiveEntry {
  u32 offset;  // first byte of the image's PCX file in the archive
  u32 size;    // bytes of the PCX file, palette trailer included
};

struct Archive {
  u8 code;  // the archive code the parts pass: 1 or 11
  const char* file_name;
  std::span<const ArchiveEntry> images;  // image n is images[n - 1]
  u32 length;                            // bytes of the whole file: header plus images
};

inline constexpr u32 kArchiveHeaderBytes = 80;

inline constexpr std::array<ArchiveEntry, 20> kSightingImages{{
    {80, 11597},      {11677, 16799},  {28476, 23177},  {51653, 22935},  {74588, 8996},
    {83584, 21951},   {105535, 44761}, {150296, 52362}, {202658, 37114}, {239772, 30328},
    {270100, 6520},   {276620, 8665},  {285285, 8801},  {294086, 7986},  {302072, 10626},
    {312698, 8016},   {320714, 4290},  {325004, 10914}, {335918, 25525}, {361443, 24522},
}};

inline constexpr std::array<ArchiveEntry, 5> kPart1Images{{
    {80, 7954}, {8034, 10472}, {18506, 25255}, {43761, 25481}, {69242, 11597},
}};

inline constexpr Archive kSightingArchive{1, "sighting.pxo", kSightingImages, 385965};
inline constexpr Archive kPart1Archive{11, "part1.pxo", kPart1Images, 80839};

// The archive of a code, or nullptr for a code that names none.
constexpr const Archive* ArchiveByCode(u16 code) {
  if (code == kSightingArchive.code) return &kSightingArchive;
  if (code == kPart1Archive.code) return &kPart1Archive;
  return nullptr;
}

}  // namespace dawnsight
