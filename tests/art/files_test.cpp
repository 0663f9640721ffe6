// The files on disk: archive lengths and slots, every picture read by the program's loader and by
// ImageMagick alike, and the same bytes from a second run of the generator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "art_files.h"
#include "tests/support/shell.h"

namespace art_test {
namespace {

TEST(ArtFiles, ArchivesHaveTheirLengthsHeaderAndSlots) {
  for (const dawnsight::Archive* a : {&dawnsight::kSightingArchive, &dawnsight::kPart1Archive}) {
    SCOPED_TRACE(a->file_name);
    const std::vector<uint8_t> bytes = ReadBytes(Dist() / a->file_name);
    ASSERT_EQ(bytes.size(), a->length);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 17), "PXO image archive");
    for (size_t i = 0; i < a->images.size(); ++i) {
      SCOPED_TRACE("image " + std::to_string(i + 1));
      const dawnsight::ArchiveEntry& e = a->images[i];
      ASSERT_LE(e.offset + e.size, bytes.size());
      EXPECT_EQ(bytes[e.offset], 0x0A);      // manufacturer
      EXPECT_EQ(bytes[e.offset + 3], 8);     // bits per pixel
      EXPECT_EQ(bytes[e.offset + 65], 1);    // one plane
      EXPECT_EQ(Word(bytes, e.offset + 8) - Word(bytes, e.offset + 4) + 1, 320);
      EXPECT_EQ(Word(bytes, e.offset + 10) - Word(bytes, e.offset + 6) + 1, 200);
      EXPECT_EQ(Word(bytes, e.offset + 66), 320);  // bytes per line: the width, no padding
      EXPECT_EQ(bytes[e.offset + e.size - 769], 0x0C) << "palette trailer at the slot's end";
    }
  }
}

// What a program reads from a pipe.
std::vector<uint8_t> Output(const std::string& command) {
  const std::string out = testsupport::ShellOutput(command);
  return {out.begin(), out.end()};
}

// Every image cut out of its archive is a PCX file that ImageMagick reads as the program does: the same
// size, and every pixel the colour the program's decode gives it through the DAC.
TEST(ArtFiles, ImageMagickReadsEveryImageAsTheProgramDoes) {
  char tmpl[] = "/tmp/art_im_XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  for (const ImageRef& ref : AllImages()) {
    SCOPED_TRACE(ref.Name());
    const std::filesystem::path file = dir / "image.pcx";
    const std::vector<uint8_t> bytes = ref.File();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    const std::vector<uint8_t> size = Output("identify -format '%w %h' " + file.string() + " 2>&1");
    EXPECT_EQ(std::string(size.begin(), size.end()), "320 200");
    const std::vector<uint8_t> rgb = Output("convert " + file.string() + " -depth 8 rgb:- 2>/dev/null");
    ASSERT_EQ(rgb.size(), 320u * 200 * 3);
    const artcheck::Decoded d = ref.Decode();
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const artcheck::Rgb6 c = d.dac[d.At(x, y)];
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * 320 + x) * 3];
        if (p[0] != c.r * 4 || p[1] != c.g * 4 || p[2] != c.b * 4) {
          if (++wrong <= 3) ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs";
        }
      }
    EXPECT_EQ(wrong, 0);
  }
  std::filesystem::remove_all(dir);
}

TEST(ArtFiles, GeneratorWritesTheSameBytesAgain) {
  char tmpl[] = "/tmp/art_again_XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  ASSERT_EQ(std::system((std::string(ARTGEN_EXE) + " " + dir.string() + " > /dev/null").c_str()), 0);
  for (const char* name : {"sighting.pxo", "part1.pxo", "ufo.pcx"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadBytes(dir / name) == ReadBytes(Dist() / name));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace art_test
