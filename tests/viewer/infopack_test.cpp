// The InfoData packer: each source checked against its item's shape, with a message naming the item, the
// file and the line; the packed block as the program holds it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pxo94nfo/info_data.h"
#include "pxo94nfo/self_size.h"
#include "tests/support/process_run.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::Lines;
using testsupport::ReadFile;

// Each test works on its own copy of the sources and a zero-filled song of exactly kSongSize
// bytes, so it can damage either one without touching the source tree. Pack() hands both to the
// packer and returns its exit code and error text.
class Infopack : public testsupport::ProcessTest {
 protected:
  Infopack() : ProcessTest("infopack") {}

  // Tests also call this in mid-run to start over. The copy has no overwrite option and throws on
  // files already there, so it relies on the base SetUp for a directory without them.
  void SetUp() override {
    ProcessTest::SetUp();
    data_ = dir_ / "data";
    fs::copy(DATA_SOURCE_DIR, data_, fs::copy_options::recursive);
    song_ = dir_ / "song.hsc";
    std::ofstream(song_, std::ios::binary) << std::string(pxo94nfo::kSongSize, '\0');
  }

  testsupport::Result Pack() { return RunProgram(INFOPACK, {data_.string(), song_.string(), (dir_ / "out.cpp").string()}); }

  // Replaces line n (1-based) of a source.
  void SetLine(const std::string& file, size_t n, const std::string& text) {
    // The whole file is read before the stream below truncates it. A line number of 0 or past the
    // end throws from at() and leaves the source as it was.
    std::vector<std::string> lines = Lines(ReadFile(data_ / file));
    lines.at(n - 1) = text;
    std::ofstream out(data_ / file, std::ios::trunc);
    for (const std::string& l : lines) out << l << "\n";
  }

  fs::path data_, song_;
};

TEST_F(Infopack, TheSourcesPackIntoTheBlockTheProgramHolds) {
  const auto r = Pack();
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string out = ReadFile(dir_ / "out.cpp");
  // The block in the program is the one packed from the same sources (with the build's song).
  std::string bytes;
  // Sixteen logo bytes in decimal, each with its comma, must stand unbroken in the output. The
  // song here is all zeros, so the comparison keeps to the logo.
  for (size_t i = pxo94nfo::kLogoOffset; i < 16 + pxo94nfo::kLogoOffset; ++i) {
    bytes += std::to_string(pxo94nfo::InfoData[i]) + ",";
  }
  EXPECT_THAT(out, HasSubstr(bytes));
  EXPECT_FALSE(fs::exists(dir_ / "out.cpp.tmp"));
}

TEST_F(Infopack, TextIsConvertedToCodePage437AndShortRowsAreFilled) {
  // The F1 contents page has the square of code page 437 (FEh) and rows shorter than 80.
  const uint8_t* page = pxo94nfo::InfoData.data() + pxo94nfo::kPageAOffset;
  // This reads the block linked into the test, not a Pack() result. Byte 79 is the last cell of
  // the first 80-wide row, so a space there shows the filling.
  EXPECT_EQ(page[8], 0xFE);
  EXPECT_EQ(page[79], ' ');
}

TEST_F(Infopack, ASourceThatDoesNotFitStopsTheBuildNamingItemFileAndLine) {
  struct Case {
    const char* file;
    size_t line;
    std::string text;
    const char* message;
  };
  // Columns count characters from 1: the tab after "abc" is column 4, the euro sign after nine
  // characters column 10. Eighty dashes fail only because the intro is 79 wide.
  const Case cases[] = {
      {"f2_group.txt", 5, std::string(81, 'x'), "chapter F2 (f2_group.txt) line 5: 81 characters, the item is 80 wide"},
      {"title_art.txt", 2, "abc\tdef", "title art (title_art.txt) line 2, column 4: a tab"},
      {"end_box.txt", 3, "price: 5 €", "end box (end_box.txt) line 3, column 10: U+20AC is not a character of code page 437"},
      {"intro.txt", 7, std::string(80, '-'), "intro text (intro.txt) line 7: 80 characters, the item is 79 wide"},
      {"logo.txt", 4, "  * changed *", "logo (logo.txt): codes as"},
  };
  for (const Case& c : cases) {
    // Starts again from clean sources, or the bad line of the case before would still be in the
    // data.
    SetUp();
    SetLine(c.file, c.line, c.text);
    const auto r = Pack();
    EXPECT_EQ(r.code, 1) << c.file;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.file;
    EXPECT_FALSE(fs::exists(dir_ / "out.cpp")) << c.file;
  }
}

TEST_F(Infopack, WrongRowCountsAndSongSizesAreRefused) {
  {
    // The block closes the stream, so the added line is on disk before the packer reads it.
    std::ofstream out(data_ / "f9_effects.txt", std::ios::app);
    out << "one line too many\n";
  }
  auto r = Pack();
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("chapter F9 (f9_effects.txt): 25 lines, the item has 24 rows"));

  SetUp();
  const size_t one_short = pxo94nfo::kSongSize - 1;
  std::ofstream(song_, std::ios::binary | std::ios::trunc) << std::string(one_short, '\0');
  r = Pack();
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("song (" + song_.string() + "): " + std::to_string(one_short) +
                               " bytes, the item has " + std::to_string(pxo94nfo::kSongSize)));
}

}  // namespace

namespace {

// The size patcher: the delivered program's size put into its one size field; nothing else changes.
class SelfSizePatcher : public testsupport::ProcessTest {
 protected:
  SelfSizePatcher() : ProcessTest("selfsize") {}
};

TEST_F(SelfSizePatcher, PatchesTheOneFieldInPlaceAndAgainChangesNothing) {
  // A file holding the field with zero sizes, between other bytes.
  std::string file(5000, 'a');
  // The explicit length copies the whole marker array, even if it holds a zero byte.
  std::string field(pxo94nfo::kSelfSizeMarker, sizeof pxo94nfo::kSelfSizeMarker);
  field += std::string(8, '\0');
  file.replace(1234, field.size(), field);
  const fs::path exe = dir_ / "prog";
  std::ofstream(exe, std::ios::binary) << file;
  fs::permissions(exe, fs::perms::owner_all);

  ASSERT_EQ(RunProgram(SELFSIZE, {exe.string()}).code, 0);
  const std::string patched = ReadFile(exe);
  ASSERT_EQ(patched.size(), file.size());
  EXPECT_EQ(patched.substr(0, 1234 + 16), file.substr(0, 1234 + 16));
  EXPECT_EQ(patched.substr(1234 + 24), file.substr(1234 + 24));
  // Reads a little-endian value from its top byte down. The cast stops sign extension: 5004 is
  // stored as 8C 13 00 00, and 8Ch as a signed char would set all the higher bits.
  const auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(patched[at + i]);
    return v;
  };
  // The 5000 bytes of the file plus the 4 that tracking appends to a copy.
  EXPECT_EQ(u32(1234 + 16), 5004u);
  EXPECT_EQ(u32(1234 + 20), 0x10000u);
  EXPECT_NE(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::none);

  // The size must come from the file's length, not from the field, or a second run would add 4
  // again.
  ASSERT_EQ(RunProgram(SELFSIZE, {exe.string()}).code, 0);
  EXPECT_EQ(ReadFile(exe), patched);
}

TEST_F(SelfSizePatcher, RefusesAFileWithoutOrWithTwoFields) {
  const std::string field = std::string(pxo94nfo::kSelfSizeMarker, sizeof pxo94nfo::kSelfSizeMarker) +
                            std::string(8, '\0');
  struct Case { std::string bytes; const char* message; };
  for (const Case& c : {Case{std::string(100, 'x'), "has no size field"},
                        Case{field + "yy" + field, "has more than one size field"}}) {
    const fs::path exe = dir_ / "prog";
    std::ofstream(exe, std::ios::binary | std::ios::trunc) << c.bytes;
    const auto r = RunProgram(SELFSIZE, {exe.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    // A refusal must leave the file byte for byte as it was.
    EXPECT_EQ(ReadFile(exe), c.bytes);
  }
}

}  // namespace
