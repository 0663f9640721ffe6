#include <cstdlib>

#include "gfx_fixture.h"
#include "platform/vga/ports.h"
#include "tests/support/files.h"

namespace dawnsight::testing {
namespace {

// LZW codes packed least significant bit first into 255-byte sub-blocks, with the code size the
// decoder will be reading at each code.
class LzwWriter {
 public:
  void Clear() {
    Put(256);
    next_ = 258;
    size_ = 9;
    first_ = true;
  }
  void Code(uint16_t c) {
    Put(c);
    if (!first_) {
      if (next_ < 4096) ++next_;
      if (next_ > (1u << size_) - 1 && size_ < 12) ++size_;
    }
    first_ = false;
  }
  std::vector<uint8_t> End() {
    Put(257);
    if (bits_ > 0) bytes_.push_back(static_cast<uint8_t>(acc_));
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bytes_.size(); i += 255) {
      const size_t n = std::min<size_t>(255, bytes_.size() - i);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(i), bytes_.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    out.push_back(0);
    return out;
  }

 private:
  void Put(uint16_t c) {
    acc_ |= static_cast<uint32_t>(c) << bits_;
    bits_ += size_;
    while (bits_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(acc_ & 0xFF));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  std::vector<uint8_t> bytes_;
  uint32_t acc_ = 0;
  int bits_ = 0;
  uint16_t next_ = 258;
  int size_ = 9;
  bool first_ = true;
};

// A GIF of one width x height image: global table colour i = (i, 2i, 3i) mod 256, the given data.
std::vector<uint8_t> Gif(uint16_t width, uint16_t height, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                            static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 0xF7, 0, 0};
  for (int i = 0; i < 256; ++i) {
    f.push_back(static_cast<uint8_t>(i));
    f.push_back(static_cast<uint8_t>(2 * i));
    f.push_back(static_cast<uint8_t>(3 * i));
  }
  const uint8_t desc[] = {0x2C, 0, 0, 0, 0, static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                          static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 0, 8};
  f.insert(f.end(), std::begin(desc), std::end(desc));
  f.insert(f.end(), data.begin(), data.end());
  f.push_back(0x3B);
  return f;
}

using testsupport::ReadBytes;

class GifTest : public GfxTest {
 protected:
  // Pixels and colours as the DAC and WorkA show them, against RGB bytes a tool decoded.
  void ExpectPicture(const std::vector<uint8_t>& rgb) {
    ASSERT_EQ(rgb.size(), 64000u * 3);
    std::array<Rgb, 256> dac;
    for (int c = 0; c < 256; ++c) dac[c] = Dac(static_cast<uint8_t>(c));
    for (int i = 0; i < 64000; ++i) {
      const Rgb expect{static_cast<uint8_t>(rgb[3 * i] / 4), static_cast<uint8_t>(rgb[3 * i + 1] / 4),
                       static_cast<uint8_t>(rgb[3 * i + 2] / 4)};
      ASSERT_EQ(dac[WorkA()[i]], expect) << "pixel " << i;
    }
  }
  bool Run(const std::string& cmd) { return std::system(("(" + cmd + ") >/dev/null 2>&1").c_str()) == 0; }
};

TEST_F(GifTest, ImageMagickPictureToBufferAndPage) {
  const std::string gif = Path("im.gif").string(), rgb = Path("im.rgb").string();
  if (!Run("convert -seed 3 -size 320x200 plasma:fractal -colors 256 '" + gif + "' && convert '" + gif +
           "' -depth 8 'rgb:" + rgb + "'")) {
    GTEST_SKIP() << "ImageMagick not available";
  }
  const std::vector<uint8_t> file = ReadBytes(gif);
  ASSERT_EQ(file[10] & 0x87, 0x87);  // a global table of 256 colours
  std::fill_n(WorkA() + 64000, 1536, 0x77);
  gfx().pcx.LoadPicture("im.gif", 0, 0, kWorkA, 0, 0);
  ExpectPicture(ReadBytes(rgb));
  for (int i = 64000; i < 65536; ++i) ASSERT_EQ(WorkA()[i], 0x77) << i;

  // The same picture to unchained page 0: each quarter is one plane.
  gfx().vga.SetUnchained();
  gfx().pcx.LoadPicture("im.gif", 0, 0, 0, 0, 0);
  for (uint8_t plane = 0; plane < 4; ++plane) {
    m().Out16(pc::vga::kGcIndex, static_cast<uint16_t>(0x04 | (plane << 8)));
    for (int j = 0; j < 16000; j += 7) ASSERT_EQ(Video(static_cast<uint16_t>(j)), WorkA()[4 * j + plane]) << j;
  }
}

// A tool's GIF rewritten with its colours moved into a local table, a junk global table and a comment and
// a graphic control extension before the image: the same picture.
TEST_F(GifTest, ExtensionsAndLocalColourTable) {
  const std::string gif = Path("im.gif").string(), rgb = Path("im.rgb").string();
  if (!Run("convert -seed 5 -size 320x200 plasma:fractal -colors 256 '" + gif + "' && convert '" + gif +
           "' -depth 8 'rgb:" + rgb + "'")) {
    GTEST_SKIP() << "ImageMagick not available";
  }
  std::vector<uint8_t> f = ReadBytes(gif);
  ASSERT_EQ(f[10] & 0x87, 0x87);
  const std::vector<uint8_t> table(f.begin() + 13, f.begin() + 13 + 768);
  size_t at = 13 + 768;
  while (f[at] == 0x21) {  // skip the tool's own extensions
    at += 2;
    while (f[at] != 0) at += f[at] + 1u;
    ++at;
  }
  ASSERT_EQ(f[at], 0x2C);
  std::vector<uint8_t> out(f.begin(), f.begin() + 13);
  out.insert(out.end(), 768, 0x99);
  const uint8_t ext[] = {0x21, 0xFE, 3, 'a', 'b', 'c', 0, 0x21, 0xF9, 4, 0, 10, 0, 0, 0};
  out.insert(out.end(), std::begin(ext), std::end(ext));
  out.insert(out.end(), f.begin() + static_cast<std::ptrdiff_t>(at), f.begin() + static_cast<std::ptrdiff_t>(at + 10));
  out.back() = static_cast<uint8_t>(out.back() | 0x87);  // local table of 256 colours
  out.insert(out.end(), table.begin(), table.end());
  out.insert(out.end(), f.begin() + static_cast<std::ptrdiff_t>(at + 10), f.end());
  PutFile("local.gif", out);
  ASSERT_TRUE(Run("convert '" + Path("local.gif").string() + "' -depth 8 'rgb:" + Path("local.rgb").string() + "'"));
  ASSERT_EQ(ReadBytes(Path("local.rgb")), ReadBytes(rgb));  // the tool agrees it is the same picture
  gfx().pcx.LoadPicture("local.gif", 0, 0, kWorkA, 0, 0);
  ExpectPicture(ReadBytes(rgb));
}

// ffmpeg writes an application extension, a graphic control extension and a local colour table.
TEST_F(GifTest, FfmpegPictureWithLocalColourTable) {
  const std::string gif = Path("ff.gif").string(), rgb = Path("ff.rgb").string();
  if (!Run("ffmpeg -nostdin -y -f lavfi -i testsrc=size=320x200:rate=1:duration=1 "
           "-vf 'split[a][b];[a]palettegen[p];[b][p]paletteuse' '" + gif + "' && ffmpeg -nostdin -y -i '" + gif +
           "' -f rawvideo -pix_fmt rgb24 '" + rgb + "'")) {
    GTEST_SKIP() << "ffmpeg not available";
  }
  const std::vector<uint8_t> f = ReadBytes(gif);
  size_t at = 13 + 768;
  int extensions = 0;
  for (; f[at] == 0x21; ++extensions) {
    at += 2;
    while (f[at] != 0) at += f[at] + 1u;
    ++at;
  }
  ASSERT_GE(extensions, 1);
  ASSERT_EQ(f[at + 9] & 0x87, 0x87);  // a local table of 256 colours
  gfx().palette.SetDacColor(0, 1, 1, 1);
  gfx().pcx.LoadPicture("ff.gif", 0, 0, kWorkA, 0, 0);
  ExpectPicture(ReadBytes(rgb));
}

TEST_F(GifTest, TransparencyAndPlacement) {
  LzwWriter w;
  w.Clear();
  for (uint16_t c : {0, 1, 2, 0, 3, 0, 0, 4}) w.Code(c);
  for (int i = 8; i < 640; ++i) w.Code(9);
  PutFile("t.gif", Gif(320, 2, w.End()));
  for (uint8_t transparent : {0, 1, 2}) {
    std::fill_n(WorkB(), 65536, 0x55);
    gfx().pcx.LoadPicture("t.gif", 4, 2, kWorkB, transparent, 0);
    const uint16_t at = 2 * 320 + 4;
    const uint8_t zero = transparent == 0 ? 0 : 0x55;
    const uint8_t want[] = {zero, 1, 2, zero, 3, zero, zero, 4, 9};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(WorkB()[at + i], want[i]) << int(transparent) << " " << i;
    EXPECT_EQ(WorkB()[at - 1], 0x55);
    EXPECT_EQ(WorkB()[at + 640], 0x55);
  }
  EXPECT_EQ(Dac(3), (Rgb{0, 1, 2}));
}

// Without clear codes the table fills at 4096 and decoding goes on with 12-bit codes.
TEST_F(GifTest, FullStringTableStopsGrowing) {
  LzwWriter w;
  w.Clear();
  for (int i = 0; i < 6000; ++i) w.Code(static_cast<uint16_t>(i % 251));
  w.Code(300);  // a code of the full table: the string of entry 300
  PutFile("full.gif", Gif(320, 200, w.End()));
  gfx().pcx.LoadPicture("full.gif", 0, 0, kWorkA, 0, 0);
  for (int i = 0; i < 6000; ++i) ASSERT_EQ(WorkA()[i], i % 251) << i;
  // Entry 300 was made from codes 42 and 43 after the clear (entry 258 + n from codes n and n + 1).
  EXPECT_EQ(WorkA()[6000], 42);
  EXPECT_EQ(WorkA()[6001], 43);
}

// Strings longer than the decode stack and more pixels than the picture: nothing beyond the buffers.
TEST_F(GifTest, LongStringsAndTooManyPixels) {
  LzwWriter w;
  w.Clear();
  w.Code(7);
  for (uint16_t c = 258; c < 1400; ++c) w.Code(c);  // each code the one being defined: 7, 77, 777, ...
  PutFile("long.gif", Gif(320, 200, w.End()));
  std::fill_n(WorkA() + 64000, 1536, 0x77);
  gfx().pcx.LoadPicture("long.gif", 0, 0, kWorkA, 0, 0);
  EXPECT_EQ(WorkA()[0], 7);
  EXPECT_EQ(WorkA()[63999], 7);
  for (int i = 64000; i < 65536; ++i) ASSERT_EQ(WorkA()[i], 0x77) << i;
}

TEST_F(GifTest, FilesThatEndEarly) {
  LzwWriter w;
  w.Clear();
  for (int i = 0; i < 500; ++i) w.Code(static_cast<uint16_t>(i % 200));
  std::vector<uint8_t> whole = Gif(320, 200, w.End());
  struct Case {
    const char* name;
    size_t keep;
  };
  for (const Case& c : {Case{"in the global table", 400}, Case{"in the descriptor", 13 + 768 + 5},
                        Case{"in the image data", whole.size() - 200}}) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.keep));
    PutFile("cut.gif", cut);
    EXPECT_EQ(ExitCodeOf([&] { gfx().pcx.LoadPicture("cut.gif", 0, 0, kWorkA, 0, 0); }), 100) << c.name;
  }
  // Data that stops at its terminator without an end code keeps what it decoded.
  std::vector<uint8_t> no_end = whole;
  PutFile("noend.gif", no_end);
  EXPECT_EQ(ExitCodeOf([&] { gfx().pcx.LoadPicture("noend.gif", 0, 0, kWorkA, 0, 0); }), -1);
  EXPECT_EQ(WorkA()[499], 499 % 200);
}

}  // namespace
}  // namespace dawnsight::testing
