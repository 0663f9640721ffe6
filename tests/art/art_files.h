// The generated data files as the tests read them: archives, their slots, pictures decoded through the
// program's own loader, and helpers to cut one image out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dawnsight/gfx/archive_directory.h"
#include "platform/bytes.h"
#include "tests/support/files.h"
#include "tools/contact_sheet/program_decode.h"

namespace art_test {

inline std::filesystem::path Dist() { return DIST_DIR; }

using testsupport::ReadBytes;

inline uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return pc::Word(&b[at]); }

// One image of the show: the archive (nullptr for ufo.pcx) and its number.
struct ImageRef {
  const dawnsight::Archive* archive;
  uint16_t image;
  std::string Name() const {
    return archive ? std::string(archive->file_name) + " #" + std::to_string(image) : "ufo.pcx";
  }
  // The image's PCX file as its own bytes.
  std::vector<uint8_t> File() const {
    if (!archive) return ReadBytes(Dist() / "ufo.pcx");
    const std::vector<uint8_t> all = ReadBytes(Dist() / archive->file_name);
    const dawnsight::ArchiveEntry& e = archive->images[image - 1];
    return {all.begin() + e.offset, all.begin() + e.offset + e.size};
  }
  artcheck::Decoded Decode() const {
    return archive ? artcheck::LoadArchiveImage(Dist(), archive->code, image)
                   : artcheck::LoadPcxFile(Dist(), "ufo.pcx");
  }
};

inline std::vector<ImageRef> AllImages() {
  std::vector<ImageRef> out;
  for (const dawnsight::Archive* a : {&dawnsight::kSightingArchive, &dawnsight::kPart1Archive})
    for (uint16_t n = 1; n <= a->images.size(); ++n) out.push_back({a, n});
  out.push_back({nullptr, 0});
  return out;
}

}  // namespace art_test
