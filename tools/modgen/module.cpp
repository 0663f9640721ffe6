/*
 * Turns a parsed score into the bytes of a module, with its playing time and a sample list for the
 * report. Build expands the tracks into one grid of cells per distinct pattern, then sees the song
 * as a list of pointers to those grids, which TopRates and Seconds both walk. TopRates has to run
 * before synthesis because its rates go into Synthesise with each sample. The bytes come out in
 * file order: a fixed header patched in place, then the pattern cells, then the sample data.
 */
#include "tools/modgen/module.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>

#include "tools/modgen/synth.h"

namespace modgen {
namespace {

using Grid = std::array<std::array<Cell, kChannels>, kRows>;

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v >> 8);
  out[at + 1] = static_cast<uint8_t>(v);
}

// Playing time: rows counted through the order list with their speed and tempo, until the song ends or
// jumps back to a position it has played.
double Seconds(const std::vector<const Grid*>& song, int& loop_position) {
  int speed = 6, tempo = 125;
  double seconds = 0;
  std::vector<bool> played(song.size(), false);
  size_t position = 0;
  int row = 0;
  loop_position = -1;
  while (position < song.size()) {
    // Reaching row 0 of a position already marked is what counts as the loop; its time is not
    // added again.
    if (row == 0) {
      if (played[position]) {
        loop_position = static_cast<int>(position);
        break;
      }
      played[position] = true;
    }
    const Grid& g = *song[position];
    int jump = -1, next_row = -1;
    for (const Cell& c : g[static_cast<size_t>(row)]) {
      if (c.effect == 0xF) (c.param < 32 ? speed : tempo) = c.param;
      if (c.effect == 0xB) jump = c.param;
      // The two hex digits are read as decimal: parameter 12h means row 12, not 18.
      if (c.effect == 0xD) next_row = (c.param >> 4) * 10 + (c.param & 15);
    }
    // At speed 6 and tempo 125 a row lasts 6 * 2.5 / 125 = 0.12 s. An F effect on this row is
    // already applied.
    seconds += speed * 2.5 / tempo;
    if (jump >= 0 || next_row >= 0) {
      // B chooses the position and D the row, so the two combine on one row; D alone moves to the
      // next position.
      position = jump >= 0 ? static_cast<size_t>(jump) : position + 1;
      row = next_row >= 0 ? next_row : 0;
      // An entry in mid-pattern bypasses the row 0 test, so the position is marked here.
      if (row != 0 && position < song.size()) played[position] = true;
    } else if (++row == kRows) {
      row = 0;
      ++position;
    }
  }
  return seconds;
}

// The highest rate each sample is played at, by sample number: its notes at its finetune, raised by
// arpeggios to their upper note; a pitch slide up (1xx) may reach the top of the range, period 113. A note
// without a sample number plays the channel's last one. Vibrato's few cents are left out.
std::array<double, kMaxSamples + 1> TopRates(const Score& score, const std::vector<const Grid*>& song) {
  std::array<double, kMaxSamples + 1> top{};
  std::array<int, kMaxSamples + 1> finetune{};
  for (const SampleDef& s : score.samples) finetune[static_cast<size_t>(s.number)] = s.finetune;
  std::array<int, kChannels> current{};
  for (const Grid* g : song) {
    for (const auto& row : *g) {
      for (size_t c = 0; c < kChannels; ++c) {
        const Cell& cell = row[c];
        if (cell.sample != 0) current[c] = cell.sample;
        const auto n = static_cast<size_t>(current[c]);
        if (n == 0) continue;
        double rate = 0;
        if (cell.period != 0) rate = PeriodRate(cell.period);
        // Parameter 47h raises the note by 7 semitones, a factor of 2^(7/12), about 1.5.
        if (cell.effect == 0 && cell.param != 0 && rate > 0) {
          rate *= std::pow(2.0, std::max(cell.param >> 4, cell.param & 15) / 12.0);
        }
        if (cell.effect == 1 && cell.param != 0) rate = PeriodRate(113);
        // Finetune counts eighths of a semitone, 96 to the octave.
        top[n] = std::max(top[n], rate * std::pow(2.0, finetune[n] / 96.0));
      }
    }
  }
  return top;
}

}  // namespace

// The order must not be empty, and each name in it must be a defined pattern.
Module Build(const Score& score) {
  // Patterns get numbers in the order they are first played; a pattern never played is not stored.
  std::map<std::string, int> number;
  std::vector<Grid> grids;
  for (const std::string& name : score.order) {
    if (number.count(name)) continue;
    const auto def = std::find_if(score.patterns.begin(), score.patterns.end(),
                                  [&](const PatternDef& p) { return p.name == name; });
    Grid g{};
    for (int c = 0; c < kChannels; ++c) {
      if (def->tracks[c].empty()) continue;
      const Track& t = score.tracks.at(def->tracks[c]);
      for (int r = 0; r < kRows; ++r) g[static_cast<size_t>(r)][static_cast<size_t>(c)] = t.rows[static_cast<size_t>(r)];
    }
    number[name] = static_cast<int>(grids.size());
    grids.push_back(g);
  }

  // The starting speed and tempo go into free effect slots of the first row played.
  Grid& first = grids[0];
  for (const auto& [value, what] : {std::pair{score.speed, "speed"}, std::pair{score.tempo, "tempo"}}) {
    if (!value) continue;
    auto& row = first[0];
    // Effect 0 with a parameter is an arpeggio, so both must be 0 for a free slot. Speed fills its
    // slot first, which makes tempo take another channel.
    const auto slot = std::find_if(row.begin(), row.end(), [](const Cell& c) { return c.effect == 0 && c.param == 0; });
    if (slot == row.end()) {
      throw ScoreError(0, std::string("the ") + what + " needs a free effect on row 0 of pattern " + score.order[0]);
    }
    slot->effect = 0xF;
    slot->param = static_cast<uint8_t>(*value);
  }

  Module m;
  m.patterns = static_cast<int>(grids.size());
  m.song_length = static_cast<int>(score.order.size());

  std::vector<uint8_t>& out = m.bytes;
  // 20 bytes of title, 31 sample headers of 30, 2 + 128 for the order list and 4 for the tag make
  // 1084. The zeros pad short names.
  out.assign(1084, 0);
  std::copy(score.title.begin(), score.title.end(), out.begin());

  std::vector<const Grid*> song;
  // These pointers stay valid only while grids does not grow.
  for (const std::string& name : score.order) song.push_back(&grids[static_cast<size_t>(number[name])]);
  const std::array<double, kMaxSamples + 1> top_rates = TopRates(score, song);

  std::vector<SampleData> data(kMaxSamples);
  for (const SampleDef& s : score.samples) {
    SampleData d;
    Playback playback;
    playback.rate = s.alias.empty() ? kRateC2 : PeriodRate(s.alias_period);
    // A sample the song never plays has top rate 0 and falls back to its base rate.
    playback.top_rate = std::max(playback.rate, top_rates[static_cast<size_t>(s.number)]);
    try {
      d = Synthesise(s.kind, playback);
    } catch (const std::invalid_argument& e) {
      std::string kinds;
      for (const KindInfo& k : Kinds()) kinds += std::string(kinds.empty() ? "" : ", ") + k.kind;
      // main catches ScoreError alone, so the exception is converted and gains the score's line.
      throw ScoreError(s.line, std::string(e.what()) + " (kinds: " + kinds + ")");
    }
    // Lengths are stored as 16-bit counts of two-byte words, hence 131070 bytes at most.
    if (d.data.size() > 2 * 65535) throw ScoreError(s.line, "sample " + s.name + " is longer than a module holds");
    const size_t header = 20 + 30 * static_cast<size_t>(s.number - 1);
    std::copy(s.name.begin(), s.name.end(), out.begin() + static_cast<long>(header));
    Put16(out, header + 22, static_cast<uint32_t>(d.data.size() / 2));
    // A negative finetune becomes a four-bit two's complement value: -1 is stored as 15.
    out[header + 24] = static_cast<uint8_t>(s.finetune & 0x0F);
    out[header + 25] = static_cast<uint8_t>(s.volume);
    Put16(out, header + 26, d.loop_length ? d.loop_start / 2 : 0);
    // A loop length of one word marks a sample that does not loop.
    Put16(out, header + 28, d.loop_length ? d.loop_length / 2 : 1);
    m.samples.push_back({s.number, s.name, s.kind, d.data.size(), d.loop_length > 0});
    // Filed by number, so the data follows the order of the headers even if the score lists
    // samples otherwise.
    data[static_cast<size_t>(s.number - 1)] = std::move(d);
  }
  std::sort(m.samples.begin(), m.samples.end(), [](const auto& a, const auto& b) { return a.number < b.number; });

  out[950] = static_cast<uint8_t>(score.order.size());
  out[951] = 127;
  for (size_t i = 0; i < score.order.size(); ++i) out[952 + i] = static_cast<uint8_t>(number[score.order[i]]);
  out[1080] = 'M';
  out[1081] = '.';
  out[1082] = 'K';
  out[1083] = '.';

  for (const Grid& g : grids) {
    for (const auto& row : g) {
      for (const Cell& c : row) {
        // The sample number is split around the 12-bit period: sample 12h, period 1ACh, effect F,
        // parameter 06 gives 11 AC 2F 06.
        out.push_back(static_cast<uint8_t>((c.sample & 0xF0) | (c.period >> 8)));
        out.push_back(static_cast<uint8_t>(c.period & 0xFF));
        out.push_back(static_cast<uint8_t>((c.sample & 0x0F) << 4 | c.effect));
        out.push_back(c.param);
      }
    }
  }
  for (const SampleData& d : data) {
    for (int8_t v : d.data) out.push_back(static_cast<uint8_t>(v));
  }

  m.seconds = Seconds(song, m.loop_position);
  return m;
}

}  // namespace modgen
