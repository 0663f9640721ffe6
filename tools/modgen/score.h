// The score: the text a musician edits, read into samples, tracks, patterns and an order list.
//
// The format is described in tools/modgen/README.md. Parse() reads the whole text and throws
// ScoreError on the first mistake, with the line it was found on.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace modgen {

inline constexpr int kRows = 64;      // rows of a pattern (and of a track)
inline constexpr int kChannels = 4;   // channels of an M.K. module
inline constexpr int kMaxSamples = 31;
inline constexpr int kMaxOrder = 128;

// A mistake in the score: what and on which line (1-based; 0 when it concerns the whole score).
class ScoreError : public std::runtime_error {
 public:
  ScoreError(int line, const std::string& what);
  int line() const { return line_; }
  const std::string& message() const { return message_; }

 private:
  int line_;
  std::string message_;
};

// One row of one channel: what a tracker shows in one cell.
struct Cell {
  uint16_t period = 0;  // 0: no note
  uint8_t sample = 0;   // 0: no sample number
  uint8_t effect = 0;   // 0..15
  uint8_t param = 0;
  bool operator==(const Cell&) const = default;
};

struct SampleDef {
  int line = 0;
  int number = 0;  // 1..31
  std::string name;
  std::string kind;  // the instrument the synthesiser makes (synth.h lists them)
  int volume = 64;   // 0..64
  int finetune = 0;  // -8..7
  std::string alias;  // a drum name usable as a note in tracks ("K"), or empty
  uint16_t alias_period = 214;  // the note a drum name plays (C-3 unless note= says otherwise)
};

struct Track {
  int line = 0;
  std::string name;
  std::vector<Cell> rows;  // kRows of them
};

struct PatternDef {
  int line = 0;
  std::string name;
  std::string tracks[kChannels];  // track names, empty for a silent channel
};

struct Score {
  std::string title;
  std::optional<int> speed;  // ticks per row at the start, when the score sets it
  std::optional<int> tempo;  // beats per minute at the start, when the score sets it
  std::vector<SampleDef> samples;                 // in the order of the score
  std::map<std::string, Track> tracks;
  std::vector<PatternDef> patterns;               // in the order of the score
  std::vector<std::string> order;                 // pattern names
  std::vector<int> order_lines;                   // the line of each order entry
};

// The period of a note name at finetune 0 ("C-1" .. "B-3"), or nullopt.
std::optional<uint16_t> NotePeriod(const std::string& name);

Score Parse(const std::string& text);

}  // namespace modgen
