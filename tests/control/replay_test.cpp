/*
 * Plays a tiny module, built in memory and written to a scratch directory, through Replay on an
 * emulated PC. Time is virtual and moves on through Spend or a fade, so durations can be checked
 * to a fraction of a millisecond. The tests watch the timer divisor, interrupt vector 8, the BIOS
 * tick count and the mixer's output. The calls go load, start, stop, and a stop also unloads the
 * module. Samples reach Capture when the mixer is run up to the present moment.
 */
#include "dawnsight/control/replay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/devices/pit.h"
#include "platform/machine.h"

namespace dawnsight {
namespace {

namespace fs = std::filesystem;

// A four-channel module of one pattern: a looped square wave played on channel 0 at row 0.
std::vector<uint8_t> TinyModule() {
  // The parts add up to 2172 bytes: 20 of title, 31 sample headers of 30, 130 for the song length,
  // the next byte and the order table, 4 of signature, 1024 of pattern and 64 of sample data.
  std::vector<uint8_t> m(20, 0);  // title
  // Module files store words high byte first.
  const auto put16 = [&](uint16_t v) {
    m.push_back(static_cast<uint8_t>(v >> 8));
    m.push_back(static_cast<uint8_t>(v & 0xFF));
  };
  for (int s = 0; s < 31; ++s) {
    m.insert(m.end(), 22, 0);
    // 32 words match the 64 sample bytes appended at the end. The loop covers all of them, so the
    // single note goes on sounding for as long as a test needs it.
    put16(s == 0 ? 32 : 0);  // length in words
    m.push_back(0);          // finetune
    m.push_back(s == 0 ? 64 : 0);
    put16(0);                // loop start
    put16(s == 0 ? 32 : 1);  // loop length
  }
  m.push_back(1);    // song length
  m.push_back(127);
  // Every order entry names pattern 0, so one stored pattern is enough.
  m.insert(m.end(), 128, 0);
  for (char c : std::string("M.K.")) m.push_back(static_cast<uint8_t>(c));
  // 64 rows of 4 channels with 4 bytes a note.
  std::vector<uint8_t> pattern(1024, 0);
  // The low 12 bits of the first two bytes are 0x1AC, or 428; the high half of the third byte
  // gives the sample number, 1.
  pattern[0] = 0x01;  // sample 1, period 428
  pattern[1] = 0xAC;
  pattern[2] = 0x10;
  m.insert(m.end(), pattern.begin(), pattern.end());
  // Samples are signed bytes, so this is 32 values of +96 and 32 of -96, one period of the square
  // wave.
  for (int i = 0; i < 64; ++i) m.push_back(i < 32 ? 0x60 : 0xA0);
  return m;
}

struct Capture : pc::audio::Sink {
  std::vector<int16_t> samples;
  void OnSamples(int64_t, std::span<const int16_t> stereo) override {
    samples.insert(samples.end(), stereo.begin(), stereo.end());
  }
  // Counts in single values, with left and right interleaved. Widening to int lets -32768 have a
  // magnitude, and a start at or past the end gives 0.
  int PeakSince(size_t from) const {
    int peak = 0;
    for (size_t i = from; i < samples.size(); ++i) peak = std::max(peak, std::abs(int{samples[i]}));
    return peak;
  }
};

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name keep runs side by side apart; the directory is emptied first in
    // case an earlier process had the same id.
    dir_ = fs::temp_directory_path() / ("replay-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    config_.current_directory = dir_;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a test loads it.
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
  }
  // Joins the low three bytes of the BIOS tick count at 0040:006C. A whole day is about 1.57
  // million ticks, which fits in 24 bits.
  static uint32_t BiosTicks(pc::Machine& m) {
    return m.Peek(0x40, 0x6C) | m.Peek(0x40, 0x6D) << 8 | m.Peek(0x40, 0x6E) << 16;
  }

  fs::path dir_;
  pc::MachineConfig config_;
};

TEST(ReplayPort, ComesFromUltrasnd) {
  struct Case { const char* value; uint16_t port; };
  // Three digits followed at once by a comma are read as hexadecimal. Anything else, such as "240"
  // without a comma or with leading spaces, falls back to 0x220.
  const Case cases[] = {
      {"240,1,1,11,7", 0x240}, {"260,5,5,11,7", 0x260}, {"210,1", 0x210},
      {"", 0x220}, {"2", 0x220}, {"240", 0x220}, {"  240,1,1", 0x220}, {"2x0,1", 0x220},
  };
  for (const Case& c : cases) EXPECT_EQ(Replay::PortFromUltrasnd(c.value), c.port) << c.value;

  pc::MachineConfig config;
  config.environment.push_back({"ULTRASND", "250,1,1,11,7"});
  pc::Machine m(config);
  EXPECT_EQ(Replay(m).port(), 0x250);
}

TEST_F(ReplayTest, AFileThePlayerCannotPlayLeavesItIdleAndTheCallsHarmless) {
  // 3000 bytes are more than the playable module below has, so the content is what gets refused,
  // not the length.
  WriteFile("junk.mod", std::vector<uint8_t>(3000, 0x42));
  for (const char* name : {"missing.mod", "junk.mod"}) {
    pc::Machine m(config_);
    Replay player(m);
    const pc::FarPtr timer = m.GetVector(8);
    player.ReplayInit();
    player.ReplayLoad(name);
    EXPECT_FALSE(player.loaded()) << name;
    player.ReplayStart();
    EXPECT_FALSE(player.playing()) << name;
    // 65536 is the BIOS rate of about 18.2 interrupts a second, so a refused start has not touched
    // the timer.
    EXPECT_EQ(m.pit().divisor(), 65536u) << name;
    const pc::Picos before = m.Now();
    // A fade is timed by the player's own ticks, and none come while it is idle; waiting for them
    // would never end. The volume stays at 64 although 0 was asked for.
    player.ReplayFadeTo(0);
    EXPECT_EQ(m.Now(), before) << "a fade with nothing playing returns at once";
    EXPECT_EQ(player.volume(), 64);
    player.ReplayStop();
    player.ReplayInit();
    EXPECT_EQ(m.GetVector(8), timer);
  }
}

TEST_F(ReplayTest, PlaysFromItsOwnThousandHertzTimerAndKeepsTheBiosClock) {
  WriteFile("tune.mod", TinyModule());
  pc::Machine m(config_);
  Replay player(m);
  const pc::FarPtr bios_timer = m.GetVector(8);
  player.ReplayInit();
  player.ReplayLoad("tune.mod");
  ASSERT_TRUE(player.loaded());
  EXPECT_FALSE(player.playing());
  player.ReplayStart();
  ASSERT_TRUE(player.playing());
  EXPECT_EQ(m.pit().divisor(), Replay::kTimerDivisor);
  EXPECT_NE(m.GetVector(8), bios_timer);

  const uint32_t bios_before = BiosTicks(m);
  // 1193182 / 1193 gives about 1000 player ticks in this second. The BIOS handler must still be
  // reached on roughly every 55th of them, or its clock would run fast or stand still.
  m.Spend(pc::kPicosPerSecond);
  EXPECT_NEAR(player.ticks(), 1000, 2);
  EXPECT_NEAR(static_cast<double>(BiosTicks(m) - bios_before), 18.2, 1.0);

  // A second start changes nothing: the counter goes on.
  player.ReplayStart();
  EXPECT_GE(player.ticks(), 999u);

  player.ReplayStop();
  EXPECT_FALSE(player.playing());
  EXPECT_FALSE(player.loaded());
  EXPECT_EQ(m.pit().divisor(), 65536u);
  EXPECT_EQ(m.GetVector(8), bios_timer);
}

TEST_F(ReplayTest, LoadWhilePlayingStopsFirst) {
  WriteFile("tune.mod", TinyModule());
  pc::Machine m(config_);
  Replay player(m);
  const pc::FarPtr bios_timer = m.GetVector(8);
  player.ReplayLoad("tune.mod");
  player.ReplayStart();
  m.Spend(100 * pc::kPicosPerMilli);
  // Loading has to give back the timer and its vector first. A start is ignored while playing, so
  // without that stop the next one could not count from 0.
  player.ReplayLoad("tune.mod");
  EXPECT_TRUE(player.loaded());
  EXPECT_FALSE(player.playing());
  EXPECT_EQ(m.pit().divisor(), 65536u);
  EXPECT_EQ(m.GetVector(8), bios_timer);
  player.ReplayStart();
  EXPECT_TRUE(player.playing());
  EXPECT_EQ(player.ticks(), 0u) << "a new start counts from 0";
}

TEST_F(ReplayTest, FadeOutTakesTenTicksPerStepAndSilencesTheSound) {
  WriteFile("tune.mod", TinyModule());
  pc::Machine m(config_);
  Capture capture;
  m.mixer().AddSink(&capture);
  Replay player(m);
  player.ReplayLoad("tune.mod");
  player.ReplayStart();
  m.Spend(200 * pc::kPicosPerMilli);
  // Brings the mixer up to the present, or the sound of the last 200 ms would not be in the
  // capture yet.
  m.mixer().RunUntil(m.Now());
  EXPECT_GT(capture.PeakSince(0), 1000) << "the tune sounds";

  const pc::Picos start = m.Now();
  player.ReplayFadeTo(200);  // clamped to 64, the volume it has: nothing to do
  EXPECT_EQ(m.Now(), start);
  player.ReplayFadeTo(0);
  const double ms = static_cast<double>(m.Now() - start) / pc::kPicosPerMilli;
  // 64 steps of 10 timer ticks of 1193 / 1193182 s (0.99985 ms); the first step began between two ticks.
  const double tick_ms = 1193.0 / 1193182.0 * 1000.0;
  // With a tick of 0.99985 ms the fade must last between 638.9 and 640.0 ms.
  EXPECT_GE(ms, (640 - 1) * tick_ms);
  EXPECT_LE(ms, 640 * tick_ms + 0.1);
  EXPECT_EQ(player.volume(), 0);
  // Fading to 0 silences the tune without stopping it, which is why the later fade to 8 can raise
  // the volume again.
  EXPECT_TRUE(player.playing());

  // Takes in the rest of the fade before the mark is set, so its last audible samples do not count
  // as part of the silence.
  m.mixer().RunUntil(m.Now());
  const size_t silent_from = capture.samples.size();
  m.Spend(100 * pc::kPicosPerMilli);
  m.mixer().RunUntil(m.Now());
  EXPECT_EQ(capture.PeakSince(silent_from), 0);

  player.ReplayFadeTo(8);
  EXPECT_EQ(player.volume(), 8);
  player.ReplayStop();
  // The capture is destroyed before the machine, so the mixer must let go of it first.
  m.mixer().RemoveSink(&capture);
}

}  // namespace
}  // namespace dawnsight
