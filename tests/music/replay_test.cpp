/*
 * Drives the module player on an emulated PC and judges it by the timer, the interrupt vector and
 * the sound it leaves behind. Modules are built byte by byte in memory and, for the tests that
 * load one, written to a scratch directory that the machine takes as its current directory. Time
 * passes when a test spends it or a fade waits. The sound tests attach a sink to the mixer, and
 * before they read it the mixer must be run up to the machine's present, or the last stretch is
 * missing.
 */
#include "dawnsight/music/replay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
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

// A four-channel module of one pattern: sample 1 (looped whole) played on one channel at row 0.
std::vector<uint8_t> TinyModule(const std::vector<int8_t>& data, int channel = 0, uint16_t period = 428,
                                const std::string& signature = "M.K.") {
  // The parts add up to fixed offsets that tests below cut at: 20 title bytes and 31 headers of 30
  // bytes reach 950, the song length, the 127 and 128 order bytes reach 1080, the signature ends
  // at 1084 and the pattern at 2108.
  std::vector<uint8_t> m(20, 0);  // title
  const auto put16 = [&](uint16_t v) {
    m.push_back(static_cast<uint8_t>(v >> 8));
    m.push_back(static_cast<uint8_t>(v & 0xFF));
  };
  // Lengths are stored in words, so data needs an even number of bytes: 64 bytes give 32, while an
  // odd last byte would be written but not counted.
  const uint16_t words = static_cast<uint16_t>(data.size() / 2);
  for (int s = 0; s < 31; ++s) {
    m.insert(m.end(), 22, 0);
    put16(s == 0 ? words : 0);  // length in words
    m.push_back(0);             // finetune
    m.push_back(s == 0 ? 64 : 0);
    put16(0);                    // loop start
    // The loop spans the whole sample, so one note sounds for as long as a test listens. The
    // unused samples get a loop length of one word, the format's way of saying no loop.
    put16(s == 0 ? words : 1);  // loop length
  }
  m.push_back(1);    // song length
  m.push_back(127);
  m.insert(m.end(), 128, 0);
  for (char c : signature) m.push_back(static_cast<uint8_t>(c));
  std::vector<uint8_t> pattern(1024, 0);
  // A row holds four cells of 4 bytes, so on row 0 channel 2 starts at byte 8. Period 428 (0x1AC)
  // becomes 01 AC 10 00: the sample number is split, its high nibble in byte 0 and its low nibble
  // at the top of byte 2, beside an empty effect.
  uint8_t* cell = &pattern[static_cast<size_t>(4 * channel)];
  cell[0] = static_cast<uint8_t>(period >> 8);  // sample 1
  cell[1] = static_cast<uint8_t>(period & 0xFF);
  cell[2] = 0x10;
  m.insert(m.end(), pattern.begin(), pattern.end());
  for (int8_t v : data) m.push_back(static_cast<uint8_t>(v));
  return m;
}

// A square wave, 64 bytes a cycle.
std::vector<int8_t> Square() {
  std::vector<int8_t> d;
  for (int i = 0; i < 64; ++i) d.push_back(static_cast<int8_t>(i < 32 ? 0x60 : -0x60));
  return d;
}
std::vector<uint8_t> TinyModule() { return TinyModule(Square()); }

// A constant level: the output is then the player's gain and panning, sample by sample.
std::vector<int8_t> Level() { return std::vector<int8_t>(64, 0x40); }

// Frames are kept interleaved, left then right. Side and Frames count in frames, but PeakSince
// counts in single values, so a frame number must be doubled before it is passed there.
struct Capture : pc::audio::Sink {
  std::vector<int16_t> samples;
  void OnSamples(int64_t, std::span<const int16_t> stereo) override {
    samples.insert(samples.end(), stereo.begin(), stereo.end());
  }
  // Left (0) or right (1) values from sample `from` on.
  std::vector<int> Side(int side, size_t from = 0, size_t count = SIZE_MAX) const {
    std::vector<int> v;
    // Frame 3 on the right starts at index 2 * 3 + 1 = 7, and steps of 2 stay on that side. A
    // start past the end gives an empty list, so callers that take back() must have captured
    // something.
    for (size_t i = 2 * from + static_cast<size_t>(side); i < samples.size() && v.size() < count; i += 2) {
      v.push_back(samples[i]);
    }
    return v;
  }
  size_t Frames() const { return samples.size() / 2; }
  int PeakSince(size_t from) const {
    int peak = 0;
    for (size_t i = from; i < samples.size(); ++i) peak = std::max(peak, std::abs(int{samples[i]}));
    return peak;
  }
};

// A machine whose mixed sound is captured, with the player on it; the capture ends with it.
struct Listening {
  explicit Listening(const pc::MachineConfig& config) : m(config) { m.mixer().AddSink(&capture); }
  // The mixer holds a pointer to the capture, so it is taken off before the members are destroyed.
  // That pointer is also why copying is deleted.
  ~Listening() { m.mixer().RemoveSink(&capture); }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;
  // Loads and starts the module, then plays on for ms milliseconds.
  void Play(std::string_view module, int64_t ms) {
    player.ReplayLoad(module);
    player.ReplayStart();
    PlayOn(ms);
  }
  // ms milliseconds more, mixed up to the present.
  void PlayOn(int64_t ms) {
    // Spending time moves the machine's clock; running the mixer then delivers the samples up to
    // that moment, so capture.Frames() afterwards marks the present.
    m.Spend(ms * pc::kPicosPerMilli);
    m.mixer().RunUntil(m.Now());
  }

  // The order matters twice: the player is built from m and must go before it, and the tests
  // unpack these members by position with a structured binding.
  pc::Machine m;
  Capture capture;
  Replay player{m};
};

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process number and test name keep tests that run side by side apart; the removal below
    // clears what an earlier process with the same number may have left.
    dir_ = fs::temp_directory_path() / ("replay-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    config_.current_directory = dir_;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes are on file
    // before a player opens it. An existing file is replaced, which lets loops reuse one name.
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
  }
  static uint32_t BiosTicks(pc::Machine& m) {
    // The BIOS keeps its tick count at 0040:006C, low byte first. Three bytes are enough, because
    // a day has about 1.57 million ticks and 24 bits hold 16.7 million.
    return m.Peek(0x40, 0x6C) | m.Peek(0x40, 0x6D) << 8 | m.Peek(0x40, 0x6E) << 16;
  }

  fs::path dir_;
  pc::MachineConfig config_;
};

TEST(ReplayPort, ComesFromUltrasnd) {
  struct Case { const char* value; uint16_t port; };
  // The port is read as hex digits that must be followed at once by a comma: \"240,1\" gives
  // 0x240, but \"240\" alone, a leading blank or a stray letter falls back to 0x220.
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
  const std::vector<uint8_t> good = TinyModule();
  std::vector<uint8_t> unsigned_module = good;
  std::copy_n("ABCD", 4, unsigned_module.begin() + 1080);
  const std::string text = "Extended Module: not one of ours\n";
  // Long enough to reach offset 1080, but the signature found there is BBBB.
  WriteFile("junk.mod", std::vector<uint8_t>(3000, 0x42));
  WriteFile("empty.mod", {});
  // These cuts end at different depths: 1000 bytes stop inside the order table, 1084 + 1024 keep
  // the header and the pattern but no sample data, and the last one lacks the final word of the
  // sample.
  WriteFile("header.mod", std::vector<uint8_t>(good.begin(), good.begin() + 1000));
  WriteFile("patterns.mod", std::vector<uint8_t>(good.begin(), good.begin() + 1084 + 1024));
  WriteFile("short.mod", std::vector<uint8_t>(good.begin(), good.end() - 2));
  WriteFile("unsigned.mod", unsigned_module);
  WriteFile("text.mod", std::vector<uint8_t>(text.begin(), text.end()));
  for (const char* name : {"missing.mod", "junk.mod", "empty.mod", "header.mod", "patterns.mod", "short.mod",
                           "unsigned.mod", "text.mod"}) {
    // A new machine for every name, so nothing left by one bad file can hide what the next one
    // does.
    pc::Machine m(config_);
    Replay player(m);
    const pc::FarPtr timer = m.GetVector(8);
    player.ReplayInit();
    player.ReplayLoad(name);
    EXPECT_FALSE(player.loaded()) << name;
    player.ReplayStart();
    EXPECT_FALSE(player.playing()) << name;
    // 65536 is the divisor the BIOS runs the timer at, 18.2 Hz; a start without a module must not
    // speed it up.
    EXPECT_EQ(m.pit().divisor(), 65536u) << name;
    const pc::Picos before = m.Now();
    player.ReplayFadeTo(0);
    EXPECT_EQ(m.Now(), before) << "a fade with nothing playing returns at once";
    // The fade asked for 0, yet the volume stays at 64: with nothing playing the request is
    // dropped, not remembered for the next tune.
    EXPECT_EQ(player.volume(), 64);
    player.ReplayStop();
    player.ReplayInit();
    EXPECT_EQ(m.GetVector(8), timer);
  }
}

TEST_F(ReplayTest, TakesTheFourChannelSignatures) {
  for (const char* signature : {"M.K.", "FLT4"}) {
    WriteFile("tune.mod", TinyModule(Square(), 0, 428, signature));
    pc::Machine m(config_);
    Replay player(m);
    player.ReplayLoad("tune.mod");
    EXPECT_TRUE(player.loaded()) << signature;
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
  m.Spend(pc::kPicosPerSecond);
  // 1193182 / 1193 is about 1000.15 interrupts a second, hence the margin of 2.
  EXPECT_NEAR(player.ticks(), 1000, 2);
  // The BIOS count must still grow at its old rate although the timer runs about 55 times faster
  // (65536 / 1193 = 54.9). The margin is for a count in whole ticks, 18 or 19 in a second.
  EXPECT_NEAR(static_cast<double>(BiosTicks(m) - bios_before), 18.2, 1.0);

  // A second start changes nothing: the counter goes on.
  player.ReplayStart();
  EXPECT_GE(player.ticks(), 999u);

  player.ReplayStop();
  EXPECT_FALSE(player.playing());
  // A stop also drops the module, so playing again takes another load.
  EXPECT_FALSE(player.loaded());
  EXPECT_EQ(m.pit().divisor(), 65536u);
  EXPECT_EQ(m.GetVector(8), bios_timer);
}

TEST_F(ReplayTest, LoadWhilePlayingStopsFirst) {
  WriteFile("tune.mod", TinyModule());
  pc::Machine m(config_);
  Replay player(m);
  const pc::FarPtr bios_timer = m.GetVector(8);
  // No ReplayInit here: loading and starting work without it.
  player.ReplayLoad("tune.mod");
  player.ReplayStart();
  m.Spend(100 * pc::kPicosPerMilli);
  player.ReplayLoad("tune.mod");
  EXPECT_TRUE(player.loaded());
  EXPECT_FALSE(player.playing());
  EXPECT_EQ(m.pit().divisor(), 65536u);
  EXPECT_EQ(m.GetVector(8), bios_timer);
  player.ReplayStart();
  EXPECT_TRUE(player.playing());
  // No time has been spent since the start, so the count can be compared exactly.
  EXPECT_EQ(player.ticks(), 0u) << "a new start counts from 0";
}

TEST_F(ReplayTest, FadeOutTakesTenTicksPerStepAndRampsTheSoundSmoothlyToSilence) {
  WriteFile("tune.mod", TinyModule(Level()));
  Listening run(config_);
  auto& [m, capture, player] = run;
  run.Play("tune.mod", 200);
  // Channel 0 leans left and the sample is one constant level, so the last left value stands for
  // full volume in the comparisons below.
  const int steady = capture.Side(0).back();
  EXPECT_GT(steady, 1000) << "the tune sounds";

  const pc::Picos start = m.Now();
  player.ReplayFadeTo(200);  // clamped to 64, the volume it has: nothing to do
  EXPECT_EQ(m.Now(), start);
  // Play left the capture mixed up to the present, so this count is the first frame of the fade.
  // The fade itself spends the machine's time and returns when the last step is done.
  const size_t fade_from = capture.Frames();
  player.ReplayFadeTo(0);
  const double ms = static_cast<double>(m.Now() - start) / pc::kPicosPerMilli;
  // 64 steps of 10 timer ticks of 1193 / 1193182 s (0.99985 ms); the first step began between two ticks.
  const double tick_ms = 1193.0 / 1193182.0 * 1000.0;
  // In numbers, between 638.9 and 640.0 ms.
  EXPECT_GE(ms, (640 - 1) * tick_ms);
  EXPECT_LE(ms, 640 * tick_ms + 0.1);
  EXPECT_EQ(player.volume(), 0);
  EXPECT_TRUE(player.playing());

  // The gain glides: the level falls a little at every sample, never by a step of a volume unit
  // (steady / 64), and never rises.
  m.Spend(12 * pc::kPicosPerMilli);
  m.mixer().RunUntil(m.Now());
  const std::vector<int> fade = capture.Side(0, fade_from);
  int largest_fall = 0;
  for (size_t i = 1; i < fade.size(); ++i) {
    ASSERT_LE(fade[i], fade[i - 1]) << "at sample " << i << " of the fade";
    largest_fall = std::max(largest_fall, fade[i - 1] - fade[i]);
  }
  // Were steady 3200, the limit would be 4 a sample, where a bare volume step would fall by 50.
  // The 1 leaves room for rounding.
  EXPECT_LE(largest_fall, steady / 1000 + 1);
  EXPECT_LT(fade[fade.size() / 2], steady * 6 / 10) << "half way, the level is about half";
  EXPECT_GT(fade[fade.size() / 2], steady * 4 / 10);
  EXPECT_EQ(fade.back(), 0) << "silent at most 10 ms after the fade returned";

  const size_t silent_from = capture.Frames();
  m.Spend(100 * pc::kPicosPerMilli);
  m.mixer().RunUntil(m.Now());
  EXPECT_EQ(capture.PeakSince(2 * silent_from), 0);

  player.ReplayFadeTo(8);
  EXPECT_EQ(player.volume(), 8);
  player.ReplayStop();
}

// The largest change between two neighbouring values.
int LargestStep(const std::vector<int>& v) {
  // Rises and falls count alike. A list of fewer than two values gives 0, so a test should also
  // check that it captured sound.
  int step = 0;
  for (size_t i = 1; i < v.size(); ++i) step = std::max(step, std::abs(v[i] - v[i - 1]));
  return step;
}

TEST_F(ReplayTest, TheSoundRisesAtTheStartAndDiesAwayAfterAStopWithoutAClick) {
  // A sample that starts at full level: played as it is, its first value would be a click.
  WriteFile("tune.mod", TinyModule(Level()));
  Listening run(config_);
  auto& [m, capture, player] = run;
  player.ReplayLoad("tune.mod");
  m.Spend(3 * pc::kPicosPerMilli);
  player.ReplayStart();
  // The start is worked out from the clock, since the mixer has not been run over the 3 ms just
  // spent and the capture may lag behind.
  const size_t started = pc::audio::SamplesBefore(m.Now());
  m.Spend(50 * pc::kPicosPerMilli);
  m.mixer().RunUntil(m.Now());
  EXPECT_EQ(capture.PeakSince(0), capture.PeakSince(2 * started)) << "nothing before the start";
  const std::vector<int> left = capture.Side(0, started);
  const int steady = left.back();
  ASSERT_GT(steady, 1000);
  // With at most a hundredth of the level per sample, the rise has to spread over 100 samples or
  // more.
  EXPECT_LE(LargestStep(left), steady / 100) << "a rise, not a jump";
  EXPECT_EQ(left[Replay::kEdgeSamples + 10], steady) << "risen within 5 ms";

  // Stopped at full volume: the level dies away after the stop, then silence.
  const size_t stopped = capture.Frames();
  player.ReplayStop();
  m.Spend(20 * pc::kPicosPerMilli);
  m.mixer().RunUntil(m.Now());
  const std::vector<int> after = capture.Side(0, stopped);
  // LargestStep sees changes inside the list alone, so this check covers the join: the first value
  // after the stop must still be near full level.
  EXPECT_GT(after.front(), steady * 9 / 10);
  EXPECT_LE(LargestStep(after), steady / 100);
  EXPECT_EQ(after[Replay::kEdgeSamples + 1], 0);
  EXPECT_EQ(capture.PeakSince(2 * (stopped + Replay::kEdgeSamples + 1)), 0);

  // Loading while it plays stops it the same way.
  player.ReplayStart();
  EXPECT_FALSE(player.playing()) << "nothing loaded";
  player.ReplayLoad("tune.mod");
  player.ReplayStart();
  m.Spend(20 * pc::kPicosPerMilli);
  const size_t reloaded = capture.Frames();
  player.ReplayLoad("tune.mod");
  m.Spend(20 * pc::kPicosPerMilli);
  m.mixer().RunUntil(m.Now());
  // One frame early, so that the step across the join is measured too.
  EXPECT_LE(LargestStep(capture.Side(0, reloaded - 1)), steady / 100);
}

TEST_F(ReplayTest, ChannelsStandLeftRightRightLeftButNotHardApart) {
  const bool left_channel[] = {true, false, false, true};
  for (int channel = 0; channel < 4; ++channel) {
    WriteFile("tune.mod", TinyModule(Level(), channel));
    {
      Listening run(config_);
      auto& [m, capture, player] = run;
      run.Play("tune.mod", 50);
      const int near = capture.Side(left_channel[channel] ? 0 : 1).back();
      const int far = capture.Side(left_channel[channel] ? 1 : 0).back();
      // 60% separation: the far side gets a quarter of the near side's level (20% against 80%).
      EXPECT_GT(near, 1000) << channel;
      // Hard panning would give a ratio of 0 and no panning 1; the margin accepts 0.19 to 0.31.
      EXPECT_NEAR(static_cast<double>(far) / near, 0.25, 0.06) << channel;
      player.ReplayStop();
    }
  }
}

TEST_F(ReplayTest, SamplesAreInterpolatedBetweenTheirPoints) {
  // A triangle played at C-1 (about 4143 Hz): each of its points lasts 11.6 output samples. Nearest-point
  // playback holds each value (a staircase); the card's linear interpolation moves at every sample.
  std::vector<int8_t> triangle;
  // It climbs from -96 to 90, turns at 96 and falls to -90. Every neighbour differs by 6, the
  // loop's seam included, so the data itself has no flat spot that would count as held.
  for (int i = 0; i < 64; ++i) triangle.push_back(static_cast<int8_t>(i < 32 ? -96 + 6 * i : 96 - 6 * (i - 32)));
  WriteFile("tune.mod", TinyModule(triangle, 0, 856));
  Listening run(config_);
  auto& [m, capture, player] = run;
  run.Play("tune.mod", 100);
  const std::vector<int> left = capture.Side(0, 2400);  // from 50 ms on
  int held = 0;
  // A staircase would repeat its value in about 10.6 of every 11.6 samples, some 91%; the limit is
  // 5%.
  for (size_t i = 1; i < left.size(); ++i) held += left[i] == left[i - 1];
  EXPECT_LT(held, static_cast<int>(left.size()) / 20) << "of " << left.size() << " samples";
  player.ReplayStop();
}

}  // namespace
}  // namespace dawnsight
