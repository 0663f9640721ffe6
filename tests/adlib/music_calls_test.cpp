// The viewer's music calls on a machine: the AdLib test deciding the start, the level bytes of the notes
// the kit starts as the meter draws them, the music stalling during a slide.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/devices/opl2.h"
#include "pxo94nfo/info_data.h"
#include "pxo94nfo/music.h"
#include "pxo94nfo/text_screen.h"
#include "tests/support/files.h"
#include "tests/viewer/viewer_fixture.h"
#include "tools/hscc/score.h"

namespace pxo94nfo {
namespace {

using testing::StatusPort;
using testing::ViewerRun;

const uint8_t* Song() { return InfoData.data() + kSongOffset; }

// One loud note (both total levels 0) at row 0 of channel 0, then nothing.
std::vector<uint8_t> OneLoudNote() {
  std::string track = "C-4";
  for (int i = 1; i < 64; ++i) track += " .";
  const hscc::CompileResult r = hscc::CompileScore(
      "instrument 0 n\n  modulator mult=1 ar=15 sustain=1\n  carrier mult=1 ar=15 sustain=1\nend\n"
      "track t\n  " + track + "\nend\npattern 0\n  0 t\nend\norder 0\n", "one note");
  EXPECT_TRUE(r.ok()) << r.error;
  return r.song;
}

TEST(MusicCalls, TheDataBlockCarriesTheCompiledSong) {
  const std::vector<uint8_t> song = testsupport::ReadBytes(SONG_FILE);
  ASSERT_EQ(song.size(), kSongSize);
  EXPECT_TRUE(std::equal(song.begin(), song.end(), Song()));
}

// Status 00h (the card) and 06h start the kit; FFh (no card) starts nothing and the stop does nothing.
TEST(MusicCalls, StatusDecidesWhetherTheKitStarts) {
  struct Case { const char* machine; uint8_t status; bool starts; };
  for (const Case c : {Case{"card", 0x00, true}, Case{"06h", 0x06, true}, Case{"none", 0xFF, false}}) {
    pc::MachineConfig config;
    if (c.status != 0x00) config.Remove("adlib");
    ViewerRun run(config);
    StatusPort port(c.status);
    if (c.status == 0x06) run.machine.MapPorts(0x388, 0x389, &port);
    Viewer& v = *run.viewer;
    const pc::FarPtr tick = run.machine.GetVector(0x1C);
    StartMusic(v, Song());
    EXPECT_EQ(v.music.MusicOn, c.starts ? 1 : 0) << c.machine;
    EXPECT_EQ(v.music.kit.playing(), c.starts) << c.machine;
    EXPECT_EQ(run.machine.GetVector(0x1C) == tick, !c.starts) << c.machine;
    if (c.status == 0x06) {
      EXPECT_GT(port.writes, 0) << "the kit writes the chip at 388h/389h";
    }
    run.machine.Spend(pc::kPicosPerSecond);
    EXPECT_EQ(v.music.kit.ticks() > 15, c.starts) << c.machine;
    StopMusic(v);
    EXPECT_FALSE(v.music.kit.playing());
    EXPECT_TRUE(run.machine.GetVector(0x1C) == tick) << c.machine;
    if (!c.starts) {
      for (uint8_t l : v.music.kit.ChannelLevels) EXPECT_EQ(l, 0xFF);
    }
  }
}

// Cells [first, first + count) of a recorded row hold the bar character in attr, and no other cell does.
void ExpectBar(const uint16_t* row, int first, int count, uint8_t attr, const std::string& what) {
  const uint16_t bar = static_cast<uint16_t>(attr << 8 | 0xDC);
  for (int c = 0; c < 80; ++c) {
    EXPECT_EQ(row[c] == bar, c >= first && c < first + count) << what << ", cell " << c;
  }
}

// The bar widths of every level for both offsets, each channel drawn alone.
TEST(MusicCalls, MeterWidthsForBothOffsets) {
  const int kOffset3[16] = {2, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29};
  const int kOffset8[16] = {2, 4, 6, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24};
  struct Bar { int channel, row; enum { kRight, kLeft, kMiddle } grows; bool offset8; uint8_t attr; };
  const Bar bars[] = {{0, 0, Bar::kRight, false, 0x1F}, {2, 2, Bar::kRight, false, 0x59},
                      {4, 0, Bar::kLeft, false, 0x2F},  {5, 2, Bar::kLeft, false, 0x5A},
                      {6, 2, Bar::kMiddle, true, 0x5B}, {8, 0, Bar::kMiddle, true, 0x3F}};
  ViewerRun run;
  Viewer& v = *run.viewer;
  SetupTextScreen(v);
  DrawLevelMeter(v);
  run.RecordFrames();
  std::vector<std::pair<const Bar*, int>> drawn;
  for (const Bar& b : bars) {
    for (int level = 0; level <= 16; ++level) {
      v.music.kit.ChannelLevels.fill(0xFF);
      v.music.kit.ChannelLevels[static_cast<size_t>(b.channel)] = level == 16 ? 0xFF : static_cast<uint8_t>(level);
      DrawLevelMeter(v);
      drawn.emplace_back(&b, level);
    }
  }
  ASSERT_EQ(run.frames.size(), drawn.size());
  for (size_t i = 0; i < drawn.size(); ++i) {
    const Bar& b = *drawn[i].first;
    const int level = drawn[i].second;
    const int w = level == 16 ? 0 : b.offset8 ? kOffset8[level] : kOffset3[level];
    const uint16_t* row = b.row == 0 ? run.frames[i].row0 : run.frames[i].row2;
    const int first = b.grows == Bar::kRight ? 0 : b.grows == Bar::kLeft ? 80 - w : 40 - w / 2;
    ExpectBar(row, first, w, b.attr, "channel " + std::to_string(b.channel) + ", level " + std::to_string(level));
  }
}

// One loud note: a bar of 29 cells on the tick of the note, one step shorter each tick, gone 16 ticks
// after the note; the other channels never show a bar.
TEST(MusicCalls, OneLoudNoteMakesABarThatShrinksEachTick) {
  ViewerRun run;
  Viewer& v = *run.viewer;
  SetupTextScreen(v);
  std::vector<uint8_t> song = OneLoudNote();
  StartMusic(v, song.data());
  DrawLevelMeter(v);
  run.RecordFrames();
  std::vector<uint32_t> ticks;
  while (v.music.kit.ticks() < 20) {
    ticks.push_back(v.music.kit.ticks());
    DrawLevelMeter(v);
  }
  ASSERT_EQ(run.frames.size(), ticks.size());
  const int kOffset3[16] = {2, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29};
  bool seen_full = false;
  for (size_t i = 0; i < ticks.size(); ++i) {
    // The note starts on the first tick; the level is 15 then and one less on every later tick.
    const int since = static_cast<int>(ticks[i]) - 1;
    const int w = since >= 0 && since <= 15 ? kOffset3[15 - since] : 0;
    seen_full = seen_full || w == 29;
    ExpectBar(run.frames[i].row0, 0, w, 0x1F, "tick " + std::to_string(ticks[i]));
    ExpectBar(run.frames[i].row2, 0, 0, 0x59, "tick " + std::to_string(ticks[i]));
  }
  EXPECT_TRUE(seen_full);
  EXPECT_EQ(v.music.kit.ChannelLevels[0], 0xFF) << "gone after 16 ticks";
}

// A slide holds the interrupt flag clear for its 80 frames: no tick is played during it, the one the
// interrupt controller held comes at its end, and the rate resumes.
TEST(MusicCalls, MusicStallsDuringASlideAndResumes) {
  ViewerRun run;
  Viewer& v = *run.viewer;
  SetupTextScreen(v);
  StartMusic(v, Song());
  run.machine.Spend(pc::kPicosPerSecond / 2);
  const uint32_t before = v.music.kit.ticks();
  std::vector<uint32_t> during;
  run.machine.AddFrameListener([&](const pc::vga::Frame&) { during.push_back(v.music.kit.ticks()); });
  const pc::Picos start = run.machine.Now();
  SlideInFromRight(v);
  EXPECT_GT(run.machine.Now() - start, pc::kPicosPerSecond);
  ASSERT_GE(during.size(), 79u);
  for (uint32_t t : during) EXPECT_EQ(t, before);
  EXPECT_EQ(v.music.kit.ticks(), before + 1);
  run.machine.Spend(pc::kPicosPerSecond);
  EXPECT_NEAR(v.music.kit.ticks(), before + 1 + 18, 1);
}

}  // namespace
}  // namespace pxo94nfo
