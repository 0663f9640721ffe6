/*
 * Checks the PCX loader by building small files in memory, drawing them into a work buffer or
 * video memory and comparing bytes inside and around the picture. Pcx makes a file with a known
 * palette, Load stores it under one fixed name and draws it, and PutArchive places it inside an
 * archive at the offset its directory gives. Where a stray write has to show, the buffer is filled
 * with a marker value before the draw. Error cases run through ExitCodeOf, where -1 stands for a
 * call that came back.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "dawnsight/gfx/archive_directory.h"
#include "gfx_fixture.h"
#include "platform/vga/ports.h"

namespace dawnsight::testing {
namespace {

// A PCX file: the header fields the loader reads, the given run-length data and a palette trailer in
// which colour i is (4i, 4i+1, 4i+2) mod 256.
std::vector<uint8_t> Pcx(uint16_t width, uint16_t height, const std::vector<uint8_t>& data, uint8_t bits = 8,
                         uint8_t marker = 0x0C) {
  // 128 header bytes, then the data, then 769 trailer bytes: one marker and 256 times 3 colour
  // bytes.
  std::vector<uint8_t> f(128 + data.size() + 769, 0);
  f[0] = 0x0A;
  f[1] = 5;
  f[2] = 1;
  f[3] = bits;
  f[4] = 3;  // Xmin 3, Ymin 7: only the differences count
  f[6] = 7;
  // The corners are inclusive and stored low byte first, hence the - 1: a width of 320 gives Xmax
  // 322, stored as 42h 01h.
  f[8] = static_cast<uint8_t>((3 + width - 1) & 0xFF);
  f[9] = static_cast<uint8_t>((3 + width - 1) >> 8);
  f[10] = static_cast<uint8_t>((7 + height - 1) & 0xFF);
  f[11] = static_cast<uint8_t>((7 + height - 1) >> 8);
  size_t at = 128;
  for (uint8_t b : data) f[at++] = b;
  f[at++] = marker;
  for (int i = 0; i < 256; ++i) {
    // 4 * 64 is 256 and wraps to 0, so the palette repeats after 64 colours.
    f[at++] = static_cast<uint8_t>(4 * i);
    f[at++] = static_cast<uint8_t>(4 * i + 1);
    f[at++] = static_cast<uint8_t>(4 * i + 2);
  }
  return f;
}

class PcxTest : public GfxTest {
 protected:
  void Load(const std::vector<uint8_t>& file, uint16_t x, uint16_t y, uint16_t target, uint8_t transparent) {
    PutFile("pic.pcx", file);
    gfx().pcx.LoadPcxFile("pic.pcx", x, y, target, transparent);
  }
  // Puts file as image n of an archive of full length filled with 0EEh.
  void PutArchive(const Archive& a, uint16_t n, std::vector<uint8_t> file) {
    std::vector<uint8_t> bytes(a.length, 0xEE);
    // n counts from 1, as in the loader's calls, so 0 must not be passed here. The file has to fit
    // the entry's size; the gap between its data and its trailer keeps the EEh filling.
    const ArchiveEntry& e = a.images[n - 1];
    // The trailer goes to the end of the entry, as the directory's size says.
    std::copy(file.begin(), file.end() - 769, bytes.begin() + e.offset);
    std::copy(file.end() - 769, file.end(), bytes.begin() + e.offset + e.size - 769);
    PutFile(a.file_name, bytes);
  }
};

TEST_F(PcxTest, RunLengthCases) {
  struct Case {
    const char* name;
    uint16_t width, height;
    std::vector<uint8_t> data;
    std::vector<uint8_t> rows;  // width*height pixels expected, row by row
  };
  // A byte from C0h up is a run: its low six bits are the count and the next byte is the value, so
  // C3h 9 gives 9 9 9. C0h has count 0 and does not swallow the byte after it: in C0h 5 C0h C2h 7
  // the 5 is a plain pixel and C2h still starts a run, which gives 5 7 7. A pixel of C0h or more
  // therefore has to be written as a run of one, C1h FFh.
  const Case cases[] = {
      {"singles", 3, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {"run of 3 writes 3", 4, 2, {0xC3, 9, 1, 2, 3, 4, 5}, {9, 9, 9, 1, 2, 3, 4, 5}},
      {"run ending a row", 4, 2, {0xC4, 9, 1, 2, 3, 4}, {9, 9, 9, 9, 1, 2, 3, 4}},
      {"C0h leaves no run", 3, 1, {0xC0, 5, 0xC0, 0xC2, 7}, {5, 7, 7}},
      {"pixel value above BFh", 2, 1, {0xC1, 0xFF, 0xC1, 0xC0}, {0xFF, 0xC0}},
      {"run crossing a row goes on", 3, 2, {1, 0xC4, 8, 2}, {1, 8, 8, 8, 8, 2}},
      {"run crossing the last row stops", 2, 1, {0xC5, 6}, {6, 6}},
  };
  for (const Case& c : cases) {
    std::fill_n(WorkA(), 2000, 0xAA);
    Load(Pcx(c.width, c.height, c.data), 0, 0, kWorkA, 0);
    for (uint16_t r = 0; r < c.height; ++r) {
      for (uint16_t col = 0; col < c.width; ++col) {
        EXPECT_EQ(WorkA()[r * 320 + col], c.rows[r * c.width + col]) << c.name << " at " << col << "," << r;
      }
      // The pixel right of each row must keep the filling; a run that is not wrapped at the
      // picture's width would land here.
      EXPECT_EQ(WorkA()[r * 320 + c.width], 0xAA) << c.name << " row " << r;
    }
    EXPECT_EQ(WorkA()[c.height * 320], 0xAA) << c.name;
  }
}

TEST_F(PcxTest, FullPictureWritesOnlyThePictureAndInstallsThePalette) {
  std::vector<uint8_t> data;
  // The remainder keeps each value below C0h, so every pixel is one literal byte and the data is
  // exactly 64000 bytes long.
  for (int i = 0; i < 64000; ++i) data.push_back(static_cast<uint8_t>((i / 320 + i % 320) % 0xC0));
  // Fills the rest of the 64 KB segment behind the picture: 64000 + 1536 = 65536.
  std::fill_n(WorkA() + 64000, 1536, 0x77);
  Load(Pcx(320, 200, data), 0, 0, kWorkA, 0);
  EXPECT_EQ(WorkA()[0], 0);
  EXPECT_EQ(WorkA()[63999], (199 + 319) % 0xC0);
  for (int i = 64000; i < 65536; ++i) ASSERT_EQ(WorkA()[i], 0x77) << i;
  EXPECT_EQ(Dac(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(Dac(10), (Rgb{10, 10, 10}));    // (40, 41, 42) / 4
  EXPECT_EQ(Dac(255), (Rgb{63, 63, 63}));   // (252, 253, 254) / 4 (the byte wraps at 1020)
}

TEST_F(PcxTest, TransparencyAndPlacement) {
  // The run C2h 0 covers the end of row 0 and the start of row 1, so zeros have to be skipped
  // inside a run and across a row change too.
  const std::vector<uint8_t> data = {0, 5, 0xC2, 0, 6, 0xC1, 7};  // rows: 0 5 0 / 0 6 7
  struct Case {
    uint8_t transparent;
    bool zeros_written;
  };
  // The value 1 alone among these makes zeros transparent; 2 acts like 0, so the argument is not a
  // plain true or false.
  for (const Case c : {Case{1, false}, Case{2, true}, Case{0, true}}) {
    std::fill_n(WorkB(), 65536, 0x33);
    Load(Pcx(3, 2, data), 10, 4, kWorkB, c.transparent);
    const uint16_t at = 4 * 320 + 10;
    EXPECT_EQ(WorkB()[at], c.zeros_written ? 0 : 0x33) << int(c.transparent);
    EXPECT_EQ(WorkB()[at + 1], 5);
    EXPECT_EQ(WorkB()[at + 2], c.zeros_written ? 0 : 0x33);
    EXPECT_EQ(WorkB()[at + 320], c.zeros_written ? 0 : 0x33);
    EXPECT_EQ(WorkB()[at + 321], 6);
    EXPECT_EQ(WorkB()[at + 322], 7);
    EXPECT_EQ(WorkB()[at - 1], 0x33);
    EXPECT_EQ(WorkB()[at + 3], 0x33);
    EXPECT_EQ(WorkB()[at + 640], 0x33);
  }
}

TEST_F(PcxTest, RefusedHeaderDrawsNothingAndKeepsThePalette) {
  gfx().palette.SetDacColor(10, 1, 2, 3);
  // The data is valid, so a loader that ignored the depth would leave 4 in the first pixel and set
  // colour 10 to (10, 10, 10).
  Load(Pcx(2, 1, {4, 4}, /*bits=*/1), 0, 0, kWorkA, 0);
  EXPECT_EQ(WorkA()[0], 0);
  EXPECT_EQ(Dac(10), (Rgb{1, 2, 3}));
}

TEST_F(PcxTest, UnmarkedTrailerKeepsTheDac) {
  gfx().palette.SetDacColor(10, 1, 2, 3);
  // The picture is drawn all the same; a missing marker affects the palette and nothing else.
  Load(Pcx(2, 1, {4, 4}, 8, /*marker=*/0x0B), 0, 0, kWorkA, 0);
  EXPECT_EQ(WorkA()[0], 4);
  EXPECT_EQ(Dac(10), (Rgb{1, 2, 3}));
}

TEST_F(PcxTest, PlanarTargetPutsColumnsIntoPlanes) {
  gfx().vga.SetUnchained();
  std::vector<uint8_t> data;
  for (uint8_t i = 1; i <= 8; ++i) data.push_back(i);
  Load(Pcx(8, 1, data), 0, 2, 1, 0);
  // Target 1 is the page at 16000, with 80 bytes a row. Column x goes to plane x mod 4 at byte x /
  // 4, so byte 0 of plane p holds column p with value p + 1.
  const uint16_t row = 16000 + 2 * 80;
  for (uint8_t plane = 0; plane < 4; ++plane) {
    // Read Map Select takes the plane in the high byte; without it each read would return the same
    // plane.
    m().Out16(pc::vga::kGcIndex, static_cast<uint16_t>(0x04 | (plane << 8)));
    EXPECT_EQ(Video(row), plane + 1) << int(plane);
    EXPECT_EQ(Video(row + 1), plane + 5) << int(plane);  // column 5 is plane 1, offset 1
  }
}

TEST_F(PcxTest, ArchiveImageByDirectory) {
  PutArchive(kSightingArchive, 17, Pcx(2, 2, {1, 2, 3, 4}));
  gfx().palette.SetDacColor(10, 1, 2, 3);
  gfx().pcx.LoadArchiveImage(1, 17, 0, 0, kWorkA, 0, /*keepPalette=*/1);
  EXPECT_EQ(WorkA()[0], 1);
  EXPECT_EQ(WorkA()[321], 4);
  EXPECT_EQ(Dac(10), (Rgb{1, 2, 3}));
  // The same image again without keepPalette: now the file's colours replace the one set above.
  gfx().pcx.LoadArchiveImage(1, 17, 0, 0, kWorkA, 0, 0);
  EXPECT_EQ(Dac(10), (Rgb{10, 10, 10}));

  PutArchive(kPart1Archive, 5, Pcx(1, 1, {9}));
  gfx().pcx.LoadArchiveImage(11, 5, 4, 0, kWorkB, 0, 0);
  EXPECT_EQ(WorkB()[4], 9);
  // Codes and numbers outside the directories load nothing.
  for (auto [code, image] : {std::pair{3, 1}, std::pair{11, 6}, std::pair{1, 0}}) {
    gfx().pcx.LoadArchiveImage(static_cast<uint16_t>(code), static_cast<uint16_t>(image), 0, 0, kWorkB, 0, 0);
  }
  // The draw before went to column 4, so column 0 is still untouched unless one of the three
  // refused calls drew.
  EXPECT_EQ(WorkB()[0], 0);
}

TEST_F(PcxTest, ReadOnlyArchiveLoads) {
  PutArchive(kSightingArchive, 1, Pcx(1, 1, {9}));
  ::chmod(Path("sighting.pxo").c_str(), 0444);
  // The archive has to be opened for reading alone; asking for write access as well would fail on
  // this file mode.
  EXPECT_EQ(ExitCodeOf([&] { gfx().pcx.LoadArchiveImage(1, 1, 0, 0, kWorkA, 0, 0); }), -1);
  EXPECT_EQ(WorkA()[0], 9);
}

TEST_F(PcxTest, FileFailuresEndWithTheRuntimeError) {
  // No archive was put in place by this test, so the open itself fails with code 2.
  EXPECT_EQ(ExitCodeOf([&] { gfx().pcx.LoadArchiveImage(1, 4, 0, 0, kWorkA, 0, 0); }), 2);
  EXPECT_EQ(ExitCodeOf([&] { gfx().pcx.LoadPcxFile("ufo.pcx", 0, 0, kWorkA, 0); }), 2);
  // A trailer cut short: error 100, with and without the palette kept.
  std::vector<uint8_t> shortfile = Pcx(1, 1, {9});
  // Drops the 769-byte trailer and adds 100 zero bytes: 128 + 1 + 100 = 229 bytes in the file.
  shortfile.resize(shortfile.size() - 769 + 100);
  PutFile("short.pcx", shortfile);
  EXPECT_EQ(ExitCodeOf([&] { gfx().pcx.LoadPcxFile("short.pcx", 0, 0, kWorkA, 0); }), 100);
  // The picture data is complete, but the archive ends 500 bytes early, inside the trailer of
  // image 5. The last call argument keeps the palette, so the code 100 shows that the trailer is
  // read even then.
  std::vector<uint8_t> archive(kPart1Archive.length - 500, 0);
  const std::vector<uint8_t> pic = Pcx(1, 1, {9});
  std::copy(pic.begin(), pic.end() - 769, archive.begin() + kPart1Archive.images[4].offset);
  PutFile("part1.pxo", archive);
  EXPECT_EQ(ExitCodeOf([&] { gfx().pcx.LoadArchiveImage(11, 5, 0, 0, kWorkA, 0, 1); }), 100);
  EXPECT_EQ(ExitCodeOf([&] { gfx().pcx.LoadPicture("none.gif", 0, 0, kWorkA, 0, 0); }), 2);
  // With 2 as the last argument the same missing file is no error and the call returns.
  EXPECT_EQ(ExitCodeOf([&] { gfx().pcx.LoadPicture("none.gif", 0, 0, kWorkA, 0, 2); }), -1);
}

// Pictures written by ImageMagick decode to the pixels and colours ImageMagick reports.
TEST_F(PcxTest, ImageMagickPicture) {
  const std::string pcx = Path("im.pcx").string();
  const std::string rgb = Path("im.rgb").string();
  // A fractal plasma of 200 colours: an 8-bit single-plane PCX with no row padding.
  const std::string cmd = "convert -seed 7 -size 320x200 plasma:fractal -type Palette -colors 200 '" + pcx +
                          "' 2>/dev/null && convert '" + pcx + "' -depth 8 'rgb:" + rgb + "'";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "ImageMagick not available";
  std::ifstream in(pcx, std::ios::binary);
  std::vector<uint8_t> header(128);
  in.read(reinterpret_cast<char*>(header.data()), 128);
  ASSERT_EQ(header[3], 8);   // 8 bits per pixel
  ASSERT_EQ(header[65], 1);  // one plane
  // Bytes 66 and 67 are the bytes per line, low byte first.
  ASSERT_EQ(header[66] | header[67] << 8, 320);  // no padding
  gfx().pcx.LoadPcxFile("im.pcx", 0, 0, kWorkA, 0);
  std::ifstream pixels(rgb, std::ios::binary);
  std::vector<uint8_t> want(64000 * 3);
  pixels.read(reinterpret_cast<char*>(want.data()), static_cast<std::streamsize>(want.size()));
  ASSERT_EQ(pixels.gcount(), 64000 * 3);
  // The palette is read once up front. Colours are compared rather than indices, since the RGB
  // file holds no indices.
  std::array<Rgb, 256> dac;
  for (int c = 0; c < 256; ++c) dac[c] = Dac(static_cast<uint8_t>(c));
  for (int i = 0; i < 64000; ++i) {
    const Rgb got = dac[WorkA()[i]];
    // The DAC has 6 bits a channel, so 8-bit values are divided by 4: 255 becomes 63.
    const Rgb expect{static_cast<uint8_t>(want[3 * i] / 4), static_cast<uint8_t>(want[3 * i + 1] / 4),
                     static_cast<uint8_t>(want[3 * i + 2] / 4)};
    ASSERT_EQ(got, expect) << "pixel " << i;
  }
}

}  // namespace
}  // namespace dawnsight::testing
