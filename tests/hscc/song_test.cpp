// The viewer's song as music: enough patterns of its own, a key and a tempo that are not the demo's
// module's, and a quiet stretch that a listener hears, with the music building back after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "pxo94nfo/hsc_layout.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/wav.h"

namespace {

namespace hsc = pxo94nfo::hsc;
using testsupport::ReadBytes;

constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

// The pattern numbers of the order list, up to its end (jumps are followed no further).
std::vector<int> Order(const std::vector<uint8_t>& song) {
  std::vector<int> order;
  for (size_t i = 0; i < hsc::kOrderLength; ++i) {
    const uint8_t e = song[hsc::kOrderOffset + i];
    if (e >= hsc::kOrderJump) break;
    order.push_back(e);
  }
  return order;
}

const uint8_t* Cell(const std::vector<uint8_t>& song, int pattern, size_t row, size_t ch) {
  return &song[hsc::kPatternOffset + static_cast<size_t>(pattern) * hsc::kPatternBytes + (row * hsc::kChannels + ch) * 2];
}

// One round of the song: its length in ticks, row by row as the Fx effects set them (2 ticks a row until
// the first one), and the rows played.
struct Round {
  double ticks = 0;
  int rows = 0;
};

Round PlayThrough(const std::vector<uint8_t>& song) {
  Round r;
  int speed = 2;
  for (int p : Order(song)) {
    for (size_t row = 0; row < hsc::kRows; ++row) {
      for (size_t ch = 0; ch < hsc::kChannels; ++ch) {
        const uint8_t* c = Cell(song, p, row, ch);
        if (!(c[0] & hsc::kSetInstrument) && (c[1] >> 4) == 0xF) speed = (c[1] & 15) + 1;
      }
      r.ticks += speed;
      ++r.rows;
    }
  }
  return r;
}

// How long each pitch class sounds, in rows, over the pitched channels (a note is held until the channel's
// next note or key off).
using PitchClasses = std::array<double, 12>;

// The key whose profile (Krumhansl and Kessler's probe-tone ratings) matches the durations best: 0..11 the
// major keys on C..B, 12..23 the minor ones.
int Key(const PitchClasses& d) {
  static constexpr std::array<double, 12> kMajor = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
  static constexpr std::array<double, 12> kMinor = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
  const auto correlation = [&](const std::array<double, 12>& profile, int tonic) {
    double mx = 0, my = 0;
    for (int i = 0; i < 12; ++i) {
      mx += d[static_cast<size_t>(i)] / 12;
      my += profile[static_cast<size_t>((i - tonic + 12) % 12)] / 12;
    }
    double sxy = 0, sxx = 0, syy = 0;
    for (int i = 0; i < 12; ++i) {
      const double x = d[static_cast<size_t>(i)] - mx, y = profile[static_cast<size_t>((i - tonic + 12) % 12)] - my;
      sxy += x * y;
      sxx += x * x;
      syy += y * y;
    }
    return sxy / std::sqrt(sxx * syy);
  };
  int best = 0;
  double best_r = -2;
  for (int k = 0; k < 24; ++k) {
    const double r = correlation(k < 12 ? kMajor : kMinor, k % 12);
    if (r > best_r) {
      best_r = r;
      best = k;
    }
  }
  return best;
}

std::string KeyName(int key) {
  static const char* kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return std::string(kNames[key % 12]) + (key < 12 ? " major" : " minor");
}

// The song's channels 0 to 5 (6, 7 and 8 are the drums).
PitchClasses SongNotes(const std::vector<uint8_t>& song) {
  PitchClasses w{};
  std::array<int, 6> held{-1, -1, -1, -1, -1, -1};
  for (int p : Order(song)) {
    for (size_t row = 0; row < hsc::kRows; ++row) {
      for (size_t ch = 0; ch < held.size(); ++ch) {
        const uint8_t note = Cell(song, p, row, ch)[0];
        if (note >= 1 && note <= hsc::kNotes) held[ch] = (note - 1) % 12;
        if (note == hsc::kKeyOff) held[ch] = -1;
        if (held[ch] >= 0) w[static_cast<size_t>(held[ch])] += 1;
      }
    }
  }
  return w;
}

// The module's notes on its pitched samples (the drums are named kick, snare, hihat, openhat, crash and
// tom), pitch classes from ProTracker's periods (C-1 is period 856); also the speed and tempo of its first
// row.
PitchClasses ModuleNotes(const std::vector<uint8_t>& mod, int& speed, int& tempo) {
  PitchClasses w{};
  std::array<bool, 32> drum{};
  for (int s = 1; s <= 31; ++s) {
    const char* name = reinterpret_cast<const char*>(&mod[20 + 30 * static_cast<size_t>(s - 1)]);
    for (const char* d : {"kick", "snare", "hihat", "openhat", "crash", "tom"}) drum[static_cast<size_t>(s)] |= std::string(name) == d;
  }
  const int positions = mod[950];
  speed = 6;
  tempo = 125;
  std::array<int, 4> held{-1, -1, -1, -1};
  std::array<int, 4> sample{};
  for (int pos = 0; pos < positions; ++pos) {
    const uint8_t* pattern = &mod[1084 + 1024 * static_cast<size_t>(mod[952 + pos])];
    for (size_t row = 0; row < 64; ++row) {
      for (size_t ch = 0; ch < 4; ++ch) {
        const uint8_t* c = pattern + 16 * row + 4 * ch;
        const int period = (c[0] & 15) << 8 | c[1];
        const int s = (c[0] & 0xF0) | c[2] >> 4;
        if (pos == 0 && row == 0 && (c[2] & 15) == 0xF) (c[3] < 32 ? speed : tempo) = c[3];
        if (s != 0) sample[ch] = s;
        if (period != 0) {
          const auto semitones = static_cast<int>(std::lround(12 * std::log2(856.0 / period)));
          held[ch] = drum[static_cast<size_t>(sample[ch])] ? -1 : semitones % 12;
        }
        if ((c[2] & 15) == 0xC && c[3] == 0) held[ch] = -1;  // C00 silences the channel
        if (held[ch] >= 0) w[static_cast<size_t>(held[ch])] += 1;
      }
    }
  }
  return w;
}

TEST(ViewersSong, PlaysEightOrMoreDistinctPatterns) {
  const std::vector<uint8_t> song = ReadBytes(SONG_FILE);
  ASSERT_EQ(song.size(), hsc::kViewerSongBytes);
  std::set<std::vector<uint8_t>> distinct;
  for (int p : Order(song)) {
    const uint8_t* at = Cell(song, p, 0, 0);
    distinct.insert(std::vector<uint8_t>(at, at + hsc::kPatternBytes));
  }
  EXPECT_GE(distinct.size(), 8u);
  EXPECT_LE(song.size(), hsc::SongBytes(hsc::kMaxPatterns));
}

// Both tunes count a row as a sixteenth note: the song's beats a minute come from its ticks a row, the
// module's from its speed and tempo. The key: the one whose profile the notes' durations match best.
TEST(ViewersSong, HasAnotherKeyAndTempoThanTheModule) {
  const std::vector<uint8_t> song = ReadBytes(SONG_FILE);
  const std::vector<uint8_t> mod = ReadBytes(std::filesystem::path(DIST_DIR) / "sighting.mod");
  ASSERT_GT(mod.size(), 1084u);
  const Round round = PlayThrough(song);
  const double song_bpm = 60.0 / (4 * round.ticks / round.rows / kTicksPerSecond);
  int speed = 0, tempo = 0;
  const int module_key = Key(ModuleNotes(mod, speed, tempo));
  const double module_bpm = tempo * 6.0 / speed;
  EXPECT_NEAR(module_bpm, 125, 0.5);
  EXPECT_NEAR(song_bpm, 109, 1);
  EXPECT_GT(std::abs(song_bpm - module_bpm) / module_bpm, 0.05);
  // A key and its relative (A minor, C major) share their notes, and the profiles may take either; the
  // two tunes differ in their notes: the song has three sharps, the module none.
  const int song_key = Key(SongNotes(song));
  const auto relative_major = [](int key) { return key < 12 ? key : (key + 3) % 12; };
  EXPECT_EQ(KeyName(relative_major(module_key)), "C major") << KeyName(module_key);
  EXPECT_EQ(KeyName(relative_major(song_key)), "A major") << KeyName(song_key);
}

class SongHeard : public testsupport::ProcessTest {
 protected:
  SongHeard() : ProcessTest("song") {}
};

// One round through the viewer's kit and the card: over 7 s windows (a second apart), one window lies 8 dB
// or more below the loudest, and a later one comes back to within 3 dB of it.
TEST_F(SongHeard, HasAQuietStretchAndABuildBack) {
  const std::vector<uint8_t> song = ReadBytes(SONG_FILE);
  const double seconds = PlayThrough(song).ticks / kTicksPerSecond;
  ASSERT_GT(seconds, 120);
  const std::filesystem::path wav = dir_ / "song.wav";
  const testsupport::Result r =
      RunProgram(HSCLISTEN_EXE, {SONG_FILE, wav.string(), std::to_string(static_cast<int>(seconds))});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<int16_t> s = testsupport::WavSamples(wav);
  ASSERT_GE(s.size(), 2 * 48000 * static_cast<size_t>(seconds) - 2);
  std::vector<double> second_power;  // summed square of each second, both channels
  for (size_t at = 0; at + 96000 <= s.size(); at += 96000) {
    double p = 0;
    for (size_t i = at; i < at + 96000; ++i) p += static_cast<double>(s[i]) * s[i];
    second_power.push_back(p);
  }
  std::vector<double> window_db;
  for (size_t i = 0; i + 7 <= second_power.size(); ++i) {
    double p = 0;
    for (size_t j = i; j < i + 7; ++j) p += second_power[j];
    window_db.push_back(10 * std::log10(p / (7 * 96000.0) / (32768.0 * 32768.0) + 1e-20));
  }
  ASSERT_FALSE(window_db.empty());
  const double loudest = *std::max_element(window_db.begin(), window_db.end());
  bool quiet_then_back = false;
  double quietest = loudest;
  for (size_t i = 0; i < window_db.size(); ++i) {
    quietest = std::min(quietest, window_db[i]);
    if (window_db[i] > loudest - 8) continue;
    for (size_t j = i + 1; j < window_db.size(); ++j) quiet_then_back |= window_db[j] >= loudest - 3;
  }
  EXPECT_TRUE(quiet_then_back) << "loudest 7 s " << loudest << " dB, quietest " << quietest << " dB";
  EXPECT_GT(quietest, -60) << "quiet, not silent";
}

}  // namespace
