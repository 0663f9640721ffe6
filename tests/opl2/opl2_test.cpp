#include "platform/devices/opl2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/machine.h"

namespace pc {
namespace {

// Everything the mixer hands out.
struct Collect : audio::Sink {
  std::vector<int16_t> values;
  void OnSamples(int64_t, std::span<const int16_t> stereo) override {
    values.insert(values.end(), stereo.begin(), stereo.end());
  }
};

// A register write as a program makes it: index, six status reads, value, 35 status reads.
void Write(Machine& m, uint8_t reg, uint8_t value) {
  m.Out(0x388, reg);
  for (int i = 0; i < 6; ++i) m.In(0x388);
  m.Out(0x389, value);
  for (int i = 0; i < 35; ++i) m.In(0x388);
}

// A plain sustained tone on channel 0: modulator silent, carrier loud, key on at the given block and
// F-number.
void ToneOn(Machine& m, uint8_t carrier_wave = 0) {
  Write(m, 0x20, 0x21);  // modulator: sustain, multiplier 1
  Write(m, 0x23, 0x21);  // carrier
  Write(m, 0x40, 0x3F);  // modulator silent
  Write(m, 0x43, 0x00);  // carrier loudest
  Write(m, 0x60, 0xF0);
  Write(m, 0x63, 0xF0);  // fastest attack, no decay
  Write(m, 0x80, 0x0F);
  Write(m, 0x83, 0x0F);  // sustain at the peak, fastest release
  Write(m, 0xE3, carrier_wave);
  Write(m, 0xC0, 0x00);
  Write(m, 0xA0, 0x44);
  Write(m, 0xB0, 0x32);  // key on, block 4, F-number 244h: about 440 Hz
}

double Rms(const std::vector<int16_t>& v, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

TEST(Opl2, StatusReadsZeroWhenPresentAndTheBusFloatsWithout) {
  for (bool adlib : {true, false}) {
    MachineConfig c;
    if (!adlib) c.Remove("adlib");
    Machine m(c);
    EXPECT_EQ(m.In(0x388), adlib ? 0x00 : 0xFF) << adlib;
    EXPECT_EQ(m.card<Opl2>() != nullptr, adlib);
  }
}

// The timer test a driver runs: reset both timers, check the status is clear, start timer 1 at FFh, wait
// past one step, expect the timer 1 and interrupt flags; a masked timer raises nothing.
TEST(Opl2, TimersOverflowAfterTheirStepsUnlessMasked) {
  Machine m(MachineConfig{});
  Write(m, 0x04, 0x60);
  Write(m, 0x04, 0x80);
  EXPECT_EQ(m.In(0x388), 0x00);
  Write(m, 0x02, 0xFF);
  Write(m, 0x04, 0x21);  // start timer 1, mask timer 2
  m.Spend(40 * kPicosPerMicro);
  EXPECT_EQ(m.In(0x388) & 0xE0, 0x00) << "a count of one step takes 80 us";
  m.Spend(60 * kPicosPerMicro);
  EXPECT_EQ(m.In(0x388) & 0xE0, 0xC0);
  Write(m, 0x04, 0x60);
  Write(m, 0x04, 0x80);
  EXPECT_EQ(m.In(0x388), 0x00);

  // Timer 2 at F0h: 16 steps of 320 us.
  Write(m, 0x03, 0xF0);
  Write(m, 0x04, 0x42);  // start timer 2, mask timer 1
  m.Spend(5000 * kPicosPerMicro);
  EXPECT_EQ(m.In(0x388), 0x00);
  m.Spend(200 * kPicosPerMicro);
  EXPECT_EQ(m.In(0x388), 0xA0);

  // A masked timer that runs raises no flag.
  Write(m, 0x04, 0x80);
  Write(m, 0x04, 0x61);
  m.Spend(kPicosPerMilli);
  EXPECT_EQ(m.In(0x388), 0x00);
}

TEST(Opl2, RegistersLandInTheirOperatorsAndChannels) {
  Machine m(MachineConfig{});
  Write(m, 0x40 + 0x12, 0x15);  // channel 8's modulator
  Write(m, 0x43 + 0x12, 0x2A);  // channel 8's carrier (offset 15h)
  Write(m, 0xB7, 0x31);
  Write(m, 0xC8, 0x0B);
  Write(m, 0x46, 0x3F);          // offset 06h: no operator
  Write(m, 0xB9, 0x20);          // no channel 9
  const Opl2::State& s = m.card<Opl2>()->state();
  EXPECT_EQ(s.ksl_total_level[0x12], 0x15);
  EXPECT_EQ(s.ksl_total_level[0x15], 0x2A);
  EXPECT_EQ(s.ksl_total_level[0x06], 0x00);
  EXPECT_EQ(s.key_block_fnum[7], 0x31);
  EXPECT_EQ(s.feedback_connection[8], 0x0B);
  EXPECT_EQ(s.address, 0xB9);
}

// The tone starts at the time of the key-on write: silence before it, sound after, and silence again
// after the key goes off with the fastest release.
TEST(Opl2, SoundStartsAtTheWriteAndStopsAfterKeyOff) {
  Machine m(MachineConfig{});
  Collect out;
  m.mixer().AddSink(&out);
  m.Spend(10 * kPicosPerMilli);
  ToneOn(m);
  const Picos on = m.Now();
  m.Spend(100 * kPicosPerMilli);
  Write(m, 0xB0, 0x12);  // key off
  const Picos off = m.Now();
  m.Spend(400 * kPicosPerMilli);
  m.mixer().RunUntil(m.Now());
  const auto index = [](Picos t) { return static_cast<size_t>(2 * audio::SamplesBefore(t)); };
  EXPECT_EQ(Rms(out.values, 0, index(on) - 200), 0.0);
  EXPECT_GT(Rms(out.values, index(on + 5 * kPicosPerMilli), index(off)), 2000.0);
  // The fastest release is over within milliseconds; the output's high-pass (32 ms) then settles.
  EXPECT_LT(Rms(out.values, index(off + 250 * kPicosPerMilli), out.values.size()), 2.0);

  // About 440 Hz: count the rising zero crossings of the left channel over 50 ms.
  int crossings = 0;
  const size_t from = index(on + 20 * kPicosPerMilli), to = index(on + 70 * kPicosPerMilli);
  for (size_t i = from + 2; i < to; i += 2) crossings += out.values[i - 2] < 0 && out.values[i] >= 0;
  EXPECT_NEAR(crossings, 22, 1);
  m.mixer().RemoveSink(&out);
}

// Without the waveform select enable bit the carrier plays a sine whatever E0h holds.
TEST(Opl2, WaveformsNeedTheSelectEnableBit) {
  const auto render = [](bool enable, uint8_t wave) {
    Machine m(MachineConfig{});
    Collect out;
    m.mixer().AddSink(&out);
    Write(m, 0x01, enable ? 0x20 : 0x00);  // the same time either way
    ToneOn(m, wave);
    m.Spend(50 * kPicosPerMilli);
    m.mixer().RunUntil(m.Now());
    m.mixer().RemoveSink(&out);
    return out.values;
  };
  EXPECT_EQ(render(false, 1), render(false, 0));
  EXPECT_NE(render(true, 1), render(true, 0));
  EXPECT_EQ(render(true, 0), render(false, 0));
}

}  // namespace
}  // namespace pc
