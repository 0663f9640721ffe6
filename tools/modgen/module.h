// The module file: a 4-channel ProTracker module ("M.K.") made from a score and its synthesised samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/modgen/score.h"

namespace modgen {

struct Module {
  std::vector<uint8_t> bytes;
  int patterns = 0;       // patterns stored
  int song_length = 0;    // order entries
  double seconds = 0;     // playing time up to the end or the first jump back
  int loop_position = -1; // the order position the song jumps back to, or -1 when it ends
  struct SampleReport {
    int number;
    std::string name, kind;
    size_t bytes;
    bool looped;
  };
  std::vector<SampleReport> samples;
};

// Throws ScoreError when the score cannot become a module (a speed with no free effect slot to hold it,
// an unknown instrument kind).
Module Build(const Score& score);

}  // namespace modgen
