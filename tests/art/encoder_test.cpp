// The PCX writer: run-length rows stretched to an exact length decode, through the program's loader, to
// the same pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tools/artgen/pcx.h"
#include "tools/contact_sheet/program_decode.h"

namespace art_test {
namespace {

// The list holds the pixels row by row and must have exactly w * h values, because assign gives
// the vector the list's length. Palette components stay within the DAC's 0 to 63; red rises while
// blue falls, so swapped channels would show.
artgen::Picture Fixture(int w, int h, std::initializer_list<uint8_t> rows) {
  artgen::Picture p(w, h);
  p.pixels.assign(rows);
  for (int i = 0; i < 256; ++i) p.palette[static_cast<size_t>(i)] = {static_cast<uint8_t>(i & 63), 7, static_cast<uint8_t>(63 - (i & 63))};
  return p;
}

artgen::Picture Wide() {
  // A 70-pixel run (longer than one run byte holds), a run ending the row, values of C0h and above.
  artgen::Picture p(100, 3, 5);
  for (int x = 70; x < 100; ++x) p.At(x, 0) = 0xC7;
  // Steps of 37 leave no two neighbours equal, so nothing here can be joined into a run. Single
  // values of C0h and above still need a count byte, as at x = 6, where 6 * 37 = 222 = DEh.
  for (int x = 0; x < 100; ++x) p.At(x, 1) = static_cast<uint8_t>(x * 37);
  for (int x = 0; x < 100; ++x) p.At(x, 2) = x < 99 ? 0xFF : 0x10;
  return p;
}

TEST(PcxWriter, StretchedFilesDecodeToTheSamePixelsAndPalette) {
  char tmpl[] = "/tmp/art_pcx_XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  const artgen::Picture pictures[] = {Fixture(4, 2, {1, 1, 0xC0, 2, 0xFE, 0xFE, 0xFE, 9}), Wide()};
  for (const artgen::Picture& pic : pictures) {
    const size_t compact = artgen::PcxBytes(pic);
    for (size_t extra : {0u, 1u, 2u, 3u, 17u, 400u}) {
      SCOPED_TRACE(std::to_string(pic.width) + " wide, " + std::to_string(extra) + " extra bytes");
      const auto file = artgen::EncodePcx(pic, compact + extra);
      ASSERT_TRUE(file.has_value());
      ASSERT_EQ(file->size(), compact + extra);
      // The palette marker and 768 colour bytes end the file, so the marker sits 769 bytes from
      // the end. Extra bytes must therefore go in before it.
      EXPECT_EQ((*file)[file->size() - 769], 0x0C);
      // The temporary stream closes at the end of this statement, so the file is complete on disk
      // before the loader opens it.
      std::ofstream(dir / "pic.pcx", std::ios::binary)
          .write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size()));
      const artcheck::Decoded d = artcheck::LoadPcxFile(dir, "pic.pcx");
      for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) ASSERT_EQ(d.At(x, y), pic.At(x, y)) << x << ", " << y;
      EXPECT_EQ(d.At(pic.width, 0), 0xEE) << "nothing beyond the row";
      for (int i = 0; i < 256; ++i)
        EXPECT_EQ(d.dac[static_cast<size_t>(i)], (artcheck::Rgb6{pic.palette[static_cast<size_t>(i)].r,
                                                                  pic.palette[static_cast<size_t>(i)].g,
                                                                  pic.palette[static_cast<size_t>(i)].b}));
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(PcxWriter, RowsNeverShareARunAndAFileTooBigForItsSlotIsRefused) {
  artgen::Picture p(2, 2, 0x33);  // one value everywhere: still one run per row
  // C2h is C0h plus a count of 2. A run carried across the row end would give C4h, 33h instead.
  EXPECT_EQ(artgen::EncodeRows(p), (std::vector<uint8_t>{0xC2, 0x33, 0xC2, 0x33}));
  EXPECT_FALSE(artgen::EncodePcx(p, artgen::PcxBytes(p) - 1).has_value());
}

}  // namespace
}  // namespace art_test
