/*
 * Checks the song compiler in three ways: by the bytes and error texts CompileScore returns, by
 * playing its songs in AdPlug on a chip that records register writes, and by running the finished
 * programs as processes. The build's own score and song serve as the full-size example, while
 * short scores written in the tests probe single rules. Songs pass to AdPlug through files in the
 * temporary directory, which the tests remove again.
 */
#include "tools/hscc/score.h"

#include <adplug/hsc.h>
#include <adplug/opl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "pxo94nfo/hsc_layout.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace hscc {
namespace {

namespace hsc = pxo94nfo::hsc;

using testsupport::ReadBytes;
using testsupport::ReadFile;

// The registers the player writes, last value of each.
struct RecordingOpl : Copl {
  std::map<int, int> regs;
  int key_ons = 0;
  void write(int reg, int val) override {
    // Counts a note when the key-on bit goes from 0 to 1. A write that changes the pitch while the
    // key is held does not count, and the old value has to be looked at before the next line
    // replaces it.
    if (reg >= 0xB0 && reg <= 0xB8 && (val & 0x20) && !(regs[reg] & 0x20)) ++key_ons;
    regs[reg] = val;
  }
  // The count of notes stays; a key-on after the reset counts as a new one, since the cleared
  // register reads as 0.
  void init() override { regs.clear(); }
};

std::filesystem::path TempPath(const std::string& name) {
  // The process number keeps test programs that run at the same time from sharing a file.
  return std::filesystem::temp_directory_path() / ("hscc_test_" + std::to_string(::getpid()) + "_" + name);
}

TEST(SongScore, CompilesToTheViewersSongTheSameEveryTime) {
  const std::string score = ReadFile(SCORE_FILE);
  const CompileResult a = CompileScore(score, "score.txt");
  // Stops here on failure, because the loop below indexes the song and an error leaves it empty.
  ASSERT_TRUE(a.ok()) << a.error;
  EXPECT_EQ(a.song.size(), hsc::kViewerSongBytes);
  EXPECT_EQ(a.patterns, static_cast<int>(hsc::kViewerSongPatterns));
  EXPECT_EQ(CompileScore(score, "score.txt").song, a.song);
  EXPECT_EQ(ReadBytes(SONG_FILE), a.song) << "the build's song is the score's";
  // The order list: its entries are the song's patterns, and the rest of the 51 bytes end the song.
  for (size_t i = 0; i < hsc::kOrderLength; ++i) {
    const uint8_t e = a.song[hsc::kOrderOffset + i];
    if (i < static_cast<size_t>(a.orders)) EXPECT_LT(e, hsc::kViewerSongPatterns) << i;
    else EXPECT_EQ(e, hsc::kOrderEnd) << i;
  }
}

// AdPlug takes the song from a file with the .hsc name it needs, and plays it: notes start on every
// channel within the first patterns.
TEST(SongScore, LoadsAndPlaysInTheLibraryFromAFile) {
  const std::filesystem::path file = TempPath("song.hsc");
  std::filesystem::copy_file(SONG_FILE, file, std::filesystem::copy_options::overwrite_existing);
  RecordingOpl opl;
  ChscPlayer player(&opl);
  CProvider_Filesystem fp;
  ASSERT_TRUE(player.load(file.string(), fp));
  EXPECT_EQ(player.getpatterns(), hsc::kViewerSongPatterns);
  std::map<int, int> seen;
  // 18 ticks a second for 30 seconds, 540 updates.
  for (int tick = 0; tick < 18 * 30; ++tick) {
    player.update();
    // Gathers the key-on bit over all ticks, so a channel that is silent again at the end still
    // counts as played.
    for (int ch = 0; ch < 9; ++ch) seen[ch] |= opl.regs[0xB0 + ch] & 0x20;
  }
  for (int ch = 0; ch < 9; ++ch) EXPECT_TRUE(seen[ch]) << "channel " << ch << " never played";
  EXPECT_GT(opl.key_ons, 300);  // the song's first 30 s: the intro, the groove and the theme

  // The same bytes under another name are not taken.
  const std::filesystem::path other = TempPath("song.bin");
  std::filesystem::copy_file(SONG_FILE, other, std::filesystem::copy_options::overwrite_existing);
  ChscPlayer refused(&opl);
  EXPECT_FALSE(refused.load(other.string(), fp));
  std::filesystem::remove(file);
  std::filesystem::remove(other);
}

// Every operator field reaches its register, the key-scale level bits included, which the player swaps on
// loading.
TEST(SongScore, InstrumentSettingsReachTheChipsRegisters) {
  const char* score = R"(
instrument 0 probe
  modulator mult=3 tl=17 ksl=1 ar=12 dr=5 sl=9 rr=4 wave=2 am=1 vib=0 sustain=1 ksr=0
  carrier   mult=7 tl=9  ksl=2 ar=14 dr=3 sl=1 rr=8 wave=1 am=0 vib=1 sustain=0 ksr=1
  feedback 6
  connection additive
end
instrument 1 other
  carrier ksl=3 tl=63
end
track t
  C-4
end
pattern 0
  0 t
end
order 0
)";
  const CompileResult r = CompileScore(score, "probe");
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.song.size(), hsc::SongBytes(1));
  const std::filesystem::path file = TempPath("probe.hsc");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the player opens it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(r.song.data()), r.song.size());
  RecordingOpl opl;
  ChscPlayer player(&opl);
  CProvider_Filesystem fp;
  ASSERT_TRUE(player.load(file.string(), fp));
  std::filesystem::remove(file);
  // Channel 0 has its modulator at register offset 0 and its carrier at offset 3. Here am is 80h,
  // sustain 20h and mult 3, together A3h.
  EXPECT_EQ(opl.regs[0x20], 0x80 | 0x20 | 3);
  EXPECT_EQ(opl.regs[0x23], 0x40 | 0x10 | 7);
  // The probe uses ksl 1 and 2 because their two bits change when swapped; 0 and 3 would look
  // right even if the compiler did not allow for the player's swap.
  EXPECT_EQ(opl.regs[0x40], 1 << 6 | 17);
  EXPECT_EQ(opl.regs[0x43], 2 << 6 | 9);
  // Attack sits in the high four bits and decay in the low four: 12 and 5 give C5h. Sustain level
  // and release are packed the same way at 80h.
  EXPECT_EQ(opl.regs[0x60], 0xC5);
  EXPECT_EQ(opl.regs[0x63], 0xE3);
  EXPECT_EQ(opl.regs[0x80], 0x94);
  EXPECT_EQ(opl.regs[0x83], 0x18);
  EXPECT_EQ(opl.regs[0xE0], 2);
  EXPECT_EQ(opl.regs[0xE3], 1);
  EXPECT_EQ(opl.regs[0xC0], 6 << 1 | 1);
  // No tick has run and channel 1 has no track, so this value shows that loading alone gives
  // channel 1 instrument 1.
  EXPECT_EQ(opl.regs[0x43 + 1], 3 << 6 | 63);  // channel 1's carrier
  player.update();
  EXPECT_EQ(opl.regs[0xB0] & 0x20, 0x20) << "the note of row 0 starts on the first tick";
}

// `speed 3 2` gives the rows 3 and 2 ticks in turn: an Fx byte on every row (the length changes each row),
// in the highest channel whose cell is free.
TEST(SongScore, ASpeedCycleGoesIntoFreeCells) {
  const char* score = R"(
instrument 0 a
  carrier tl=0
end
track busy
  C-4:C4 .
end
pattern 0
  8 busy
  speed 3 2
end
order 0
)";
  const CompileResult r = CompileScore(score, "swing");
  ASSERT_TRUE(r.ok()) << r.error;
  const auto effect = [&](size_t row, size_t ch) {
    // A cell is two bytes with the effect second: with 9 channels, row 1 of channel 8 is at (9 +
    // 8) * 2 + 1 = 35.
    return r.song[hsc::kPatternOffset + (row * hsc::kChannels + ch) * 2 + 1];
  };
  for (size_t row = 0; row < hsc::kRows; ++row) {
    SCOPED_TRACE(row);
    // The two-step track repeats, so its effect fills channel 8 on even rows and the speed moves
    // down to channel 7. The low digit is the ticks less one: 3 ticks are F2h, 2 ticks F1h.
    if (row % 2 == 0) {
      EXPECT_EQ(effect(row, 8), 0xC4) << "the track's own effect stays";
      EXPECT_EQ(effect(row, 7), 0xF2);
    } else {
      EXPECT_EQ(effect(row, 8), 0xF1);
      EXPECT_EQ(effect(row, 7), 0x00);
    }
  }
  std::string crowded = "instrument 0 a\n  carrier tl=0\nend\ntrack fx\n  .:C4\nend\npattern 0\n";
  for (int ch = 0; ch < 9; ++ch) crowded += "  " + std::to_string(ch) + " fx\n";
  crowded += "  speed 3 2\nend\norder 0\n";
  const CompileResult full = CompileScore(crowded, "s");
  EXPECT_NE(full.error.find("s:17: row 0 has no channel without an effect for the speed"), std::string::npos)
      << full.error;
}

TEST(SongScore, ErrorsNameTheLine) {
  const std::string head = "instrument 0 a\n  carrier tl=0\nend\n";  // lines 1-3
  std::string many_zeros;
  // 51 entries, one more than the limit: the list has 51 bytes and needs one left for the end
  // mark.
  for (int i = 0; i < 51; ++i) many_zeros += " 0";
  struct Case { std::string score, expected; };
  const Case cases[] = {
      {head + "track t\n  H-4\nend\n", "s:5: unknown step 'H-4'"},
      {head + "track t\n  C-8\nend\n", "s:5: unknown step 'C-8'"},
      {head + "track t\n  C-4 D-4 E-4\nend\n", "s:6: track 't' has 3 steps"},
      {head + "track t\n  C-4:4F\nend\n", "s:5: effect 4F does nothing in the player"},
      {head + "track t\n  @nobody\nend\n", "s:5: unknown instrument 'nobody'"},
      {head + "pattern 0\n  0 missing\nend\norder 0\n", "s:5: unknown track 'missing'"},
      {head + "track t\n  C-4\nend\npattern 1\n  0 t\nend\norder 1\n", "pattern 0 is missing"},
      {head + "track t\n  C-4\nend\npattern 0\n  0 t\nend\norder 0 3\n", "s:10: the order plays pattern 3"},
      {head + "track t\n  B-7\nend\npattern 0\n  0 t +1\nend\norder 0\n", "s:8: track 't' transposed by +1"},
      {head + "track t\n  C-4\nend\npattern 0\n  0 t\n  0 t\nend\norder 0\n", "s:9: channel 0 already has a track"},
      {head + "track t\n  C-4:F1\nend\npattern 0\n  0 t\n  fx 0 0 F2\nend\norder 0\n", "s:9: row 0 of channel 0 already has an effect"},
      {head + "instrument 1 b\n  carrier tl=64\nend\n", "s:5: tl must be a number from 0 to 63, not '64'"},
      {head + "instrument 0 b\nend\n", "s:4: instrument number 0 is already 'a'"},
      {head + "instrument 1 b\n  carrier mult=1\n", "s:4: this block has no 'end'"},
      {head + "tune 0\n", "s:4: unknown word 'tune'"},
      {head + "track t\n  C-4\nend\npattern 0\n  0 t\nend\n", "the score has no order list"},
      {head + "order" + many_zeros + "\n", "s:4: the order list holds at most 50 entries"},
      {head + "pattern 0\n  speed 3 2 1\nend\n", "s:5: a speed cycle has 1, 2, 4, 8, 16, 32 or 64 row lengths"},
      {head + "pattern 0\n  speed 3 17\nend\n", "s:5: a row's ticks must be a number from 1 to 16, not '17'"},
  };
  for (const Case& c : cases) {
    const CompileResult r = CompileScore(c.score, "s");
    EXPECT_FALSE(r.ok()) << c.score;
    // A failed compile must not hand out a part of a song.
    EXPECT_TRUE(r.song.empty());
    EXPECT_NE(r.error.find(c.expected), std::string::npos) << "got: " << r.error << "\nwanted: " << c.expected;
  }
}

class HsccRun : public testsupport::ProcessTest {
 protected:
  HsccRun() : ProcessTest("hscc") {}
};

// The compiler writes the song whole or not at all, and names the score's line in its error.
TEST_F(HsccRun, WritesTheSongOrNothing) {
  const std::filesystem::path out = dir_ / "song.hsc";
  testsupport::Result r = RunProgram(HSCC_EXE, {SCORE_FILE, out.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // The program and the build must agree byte for byte.
  EXPECT_EQ(ReadBytes(out), ReadBytes(SONG_FILE));
  EXPECT_NE(r.out.find(std::to_string(hsc::kViewerSongBytes) + " bytes, " + std::to_string(hsc::kViewerSongPatterns) +
                      " patterns"),
            std::string::npos)
      << r.out;

  std::ofstream(dir_ / "bad.txt") << "instrument 0 a\nend\ntrack t\n  C-4 X-9\nend\n";
  // Removes the song of the first run, so that a file found after the failing run could come from
  // that run alone.
  std::filesystem::remove(out);
  r = RunProgram(HSCC_EXE, {(dir_ / "bad.txt").string(), out.string()});
  EXPECT_EQ(r.code, 1);
  // The message names the score by its file name without the directory.
  EXPECT_NE(r.err.find("hscc: bad.txt:4: unknown step 'X-9'"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  // The .part name must be gone as well, so a failure leaves no partial output behind.
  EXPECT_FALSE(std::filesystem::exists(out.string() + ".part"));

  r = RunProgram(HSCC_EXE, {(dir_ / "missing.txt").string(), out.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
}

// The listening tool plays the song as the viewer does, into a complete WAV file; what is no song gives
// no file.
TEST_F(HsccRun, ListeningWritesTheSongsSound) {
  const std::filesystem::path wav = dir_ / "song.wav";
  testsupport::Result r = RunProgram(HSCLISTEN_EXE, {SONG_FILE, wav.string(), "5"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<uint8_t> bytes = ReadBytes(wav);
  // A 44-byte header, then 5 seconds of 48000 frames with two 16-bit channels: 960044 bytes. A
  // shorter file would mean that the sound was cut off.
  ASSERT_EQ(bytes.size(), 44u + 5 * 48000 * 4);
  double sum = 0;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    // Samples are stored low byte first; the cast brings back the sign.
    const auto v = static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8);
    sum += static_cast<double>(v) * v;
  }
  // The root mean square over both channels. Silence would give 0, so the limit shows that notes
  // are heard without fixing the exact sound.
  EXPECT_GT(std::sqrt(sum / ((bytes.size() - 44) / 2)), 1000.0);

  const std::filesystem::path none = dir_ / "none.wav";
  // Ten bytes are too few for a song; the tool must refuse them before it creates the WAV file or
  // leave none behind.
  std::ofstream(dir_ / "short.hsc") << "not a song";
  r = RunProgram(HSCLISTEN_EXE, {(dir_ / "short.hsc").string(), none.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("is not an HSC song"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(none));
}

}  // namespace
}  // namespace hscc
