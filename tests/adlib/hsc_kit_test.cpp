#include "pxo94nfo/hsc_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/devices/opl2.h"
#include "platform/machine.h"
#include "pxo94nfo/hsc_layout.h"
#include "tests/support/files.h"
#include "tools/hscc/score.h"

namespace pxo94nfo {
namespace {

struct Collect : pc::audio::Sink {
  std::vector<int16_t> values;
  void OnSamples(int64_t, std::span<const int16_t> stereo) override {
    values.insert(values.end(), stereo.begin(), stereo.end());
  }
};

double Rms(const std::vector<int16_t>& v, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to && i < v.size(); ++i) sum += static_cast<double>(v[i]) * v[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

size_t Index(pc::Picos t) { return static_cast<size_t>(2 * pc::audio::SamplesBefore(t)); }

std::vector<uint8_t> Compile(const std::string& score) {
  const hscc::CompileResult r = hscc::CompileScore(score, "test");
  EXPECT_TRUE(r.ok()) << r.error;
  return r.song;
}

// A one-pattern song: one note at row 0 on channel 0 with the given total levels, nothing else.
std::vector<uint8_t> OneNote(int carrier_tl, int modulator_tl) {
  std::string track = "C-4";
  for (int i = 1; i < 64; ++i) track += " .";
  return Compile("instrument 0 n\n  modulator mult=1 ar=15 sl=0 sustain=1 tl=" + std::to_string(modulator_tl) +
                 "\n  carrier mult=1 ar=15 sl=0 sustain=1 tl=" + std::to_string(carrier_tl) +
                 "\nend\ntrack t\n  " + track + "\nend\npattern 0\n  0 t\nend\norder 0\n");
}

std::vector<uint8_t> ViewerSong() { return testsupport::ReadBytes(SONG_FILE); }

void StartKit(pc::Machine& m, HscKit& kit, std::vector<uint8_t>& song, uint8_t bh = 0) {
  pc::Regs r;
  r.ax = HscKit::kStart << 8;
  r.bx = static_cast<uint16_t>(bh << 8);
  r.buffer = song.data();  // ES:SI
  m.CallHandler(kit.Entry(), r);
  ASSERT_FALSE(r.carry);
}

void StopKit(pc::Machine& m, HscKit& kit) {
  pc::Regs r;
  r.ax = HscKit::kStop << 8;
  m.CallHandler(kit.Entry(), r);
}

// Runs the machine until the kit has played n more ticks; returns the levels after each.
std::vector<std::array<uint8_t, 9>> RunTicks(pc::Machine& m, HscKit& kit, int n) {
  std::vector<std::array<uint8_t, 9>> levels;
  uint32_t seen = kit.ticks();
  while (static_cast<int>(levels.size()) < n) {
    m.Spend(pc::kPicosPerMilli);
    if (kit.ticks() != seen) {
      EXPECT_EQ(kit.ticks(), seen + 1) << "one tick at a time";
      seen = kit.ticks();
      levels.push_back(kit.ChannelLevels);
    }
  }
  return levels;
}

// The kit hooks the user tick, plays the song on the OPL2 about 18.2 times a second, each tick shorter than
// a vertical retrace, and gives the vector back and the chip silence when stopped.
TEST(HscKit, PlaysTheSongOnTheUserTickAndStopsCleanly) {
  pc::Machine m(pc::MachineConfig{});
  Collect out;
  m.mixer().AddSink(&out);
  HscKit kit(m);
  std::vector<uint8_t> song = ViewerSong();
  ASSERT_EQ(song.size(), hsc::kViewerSongBytes);
  EXPECT_EQ(HscKit::SongLength(song.data()), song.size());
  const pc::FarPtr before = m.GetVector(HscKit::kUserTick);
  StartKit(m, kit, song);
  EXPECT_FALSE(m.GetVector(HscKit::kUserTick) == before);
  EXPECT_TRUE(kit.playing());
  const pc::Picos start = m.Now();
  m.Spend(50 * pc::kPicosPerSecond);  // the first six order entries
  EXPECT_NEAR(kit.ticks(), 910, 1);
  // Every tick is shorter than a vertical retrace (two scan lines), so a program that polls for the
  // retrace while a tick runs still sees it.
  EXPECT_LT(kit.longest_tick(), pc::LineStart(2));
  StopKit(m, kit);
  const pc::Picos stop = m.Now();
  EXPECT_TRUE(m.GetVector(HscKit::kUserTick) == before);
  EXPECT_FALSE(kit.playing());
  const uint32_t ticks = kit.ticks();
  m.Spend(pc::kPicosPerSecond);
  m.mixer().RunUntil(m.Now());
  EXPECT_EQ(kit.ticks(), ticks) << "no ticks after the stop";
  const pc::Opl2::State& s = m.card<pc::Opl2>()->state();
  for (int ch = 0; ch < 9; ++ch) EXPECT_EQ(s.key_block_fnum[static_cast<size_t>(ch)] & 0x20, 0) << ch;
  EXPECT_GT(Rms(out.values, Index(start + pc::kPicosPerSecond), Index(stop)), 1000.0);
  // Every operator at its softest with its envelope run out, and the output's high-pass settled.
  EXPECT_LT(Rms(out.values, Index(stop + 250 * pc::kPicosPerMilli), out.values.size()), 2.0);
  for (uint8_t l : kit.ChannelLevels) EXPECT_EQ(l, HscKit::kNoNote);
  m.mixer().RemoveSink(&out);
}

// A note's level byte is set on the tick it starts, goes down by one a tick and is FFh 16 ticks later;
// the song loops, so the note comes again after its 64 rows of 2 ticks.
TEST(HscKit, LevelsFollowTheNotesAndTheSongLoops) {
  struct Case { int carrier, modulator; uint8_t level; };
  for (const Case c : {Case{0, 0, 15}, Case{40, 20, 8}, Case{63, 63, 0}}) {
    pc::Machine m(pc::MachineConfig{});
    HscKit kit(m);
    std::vector<uint8_t> song = OneNote(c.carrier, c.modulator);
    ASSERT_EQ(song.size(), hsc::SongBytes(1));
    StartKit(m, kit, song);
    for (uint8_t l : kit.ChannelLevels) EXPECT_EQ(l, HscKit::kNoNote) << "no note before the first tick";
    const auto levels = RunTicks(m, kit, 130);
    for (int t = 0; t < 130; ++t) {
      const int since = t < 128 ? t : t - 128;  // the note comes on ticks 0 and 128
      const uint8_t expected = since <= c.level ? static_cast<uint8_t>(c.level - since) : HscKit::kNoNote;
      EXPECT_EQ(levels[static_cast<size_t>(t)][0], expected) << "tl " << c.carrier << "/" << c.modulator << ", tick " << t;
      for (size_t ch = 1; ch < 9; ++ch) EXPECT_EQ(levels[static_cast<size_t>(t)][ch], HscKit::kNoNote);
    }
    if (c.level == 15) {
      EXPECT_EQ(levels[15][0], 0) << "still there 15 ticks after the note";
      EXPECT_EQ(levels[16][0], HscKit::kNoNote) << "gone 16 ticks after the note";
    }
  }
}

// While the interrupt flag is clear no tick is taken; one held tick comes at STI, then the rate resumes.
TEST(HscKit, TicksStallWhileInterruptsAreOff) {
  pc::Machine m(pc::MachineConfig{});
  HscKit kit(m);
  std::vector<uint8_t> song = ViewerSong();
  StartKit(m, kit, song);
  m.Spend(pc::kPicosPerSecond / 2);
  const uint32_t before = kit.ticks();
  m.Cli();
  m.Spend(80 * pc::kPicosPerSecond / 70);  // a slide: 80 frames
  EXPECT_EQ(kit.ticks(), before);
  m.Sti();
  EXPECT_EQ(kit.ticks(), before + 1) << "the tick the interrupt controller held";
  m.Spend(pc::kPicosPerSecond);
  EXPECT_NEAR(kit.ticks(), before + 1 + 18, 1);
}

// BH = 1 passes every tick on to the handler the kit replaced; BH = 0 does not.
TEST(HscKit, PassesTheTickOnOnlyWhenAsked) {
  for (uint8_t bh : {0, 1}) {
    pc::Machine m(pc::MachineConfig{});
    int previous = 0;
    m.SetVector(HscKit::kUserTick, m.InstallHandler([&](pc::Regs&) { ++previous; }));
    HscKit kit(m);
    std::vector<uint8_t> song = ViewerSong();
    StartKit(m, kit, song, bh);
    m.Spend(pc::kPicosPerSecond);
    EXPECT_GT(kit.ticks(), 17u);
    EXPECT_EQ(previous, bh ? static_cast<int>(kit.ticks()) : 0) << "BH " << int(bh);
  }
}

// Bytes that are no song, or a song the player would play outside its tables, start nothing: carry set,
// the tick left alone, the levels FFh.
TEST(HscKit, RefusesWhatIsNoSongOrCannotBePlayed) {
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;  // put there
  };
  const size_t order = hsc::kOrderOffset, cell = hsc::kPatternOffset + 2 * 9 * 3;  // row 3, channel 0
  for (const Case& c : {Case{"pattern 96: more than the player holds", order, {0x60}},
                        Case{"the song ends at once (the end goes on at entry 0)", order, {hsc::kOrderEnd}},
                        Case{"entry 0 a jump", order, {0x81}},
                        Case{"a jump to an entry that ends the song", order, {3, 0x80 + 2, hsc::kOrderEnd}},
                        Case{"instrument 200", cell, {hsc::kSetInstrument, 200}}}) {
    SCOPED_TRACE(c.what);
    pc::Machine m(pc::MachineConfig{});
    HscKit kit(m);
    std::vector<uint8_t> song = ViewerSong();
    std::copy(c.bytes.begin(), c.bytes.end(), song.begin() + static_cast<std::ptrdiff_t>(c.at));
    const pc::FarPtr before = m.GetVector(HscKit::kUserTick);
    pc::Regs r;
    r.ax = HscKit::kStart << 8;
    r.buffer = song.data();
    m.CallHandler(kit.Entry(), r);
    EXPECT_TRUE(r.carry);
    EXPECT_FALSE(kit.playing());
    EXPECT_TRUE(m.GetVector(HscKit::kUserTick) == before);
    EXPECT_EQ(kit.ChannelLevels[0], HscKit::kNoNote);
  }
}

}  // namespace
}  // namespace pxo94nfo
