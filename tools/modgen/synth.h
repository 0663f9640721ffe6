// The instruments of the tune, made from nothing but arithmetic: every sample of the module is computed
// here as signed 8-bit data, the same bytes on every run.
//
// A pitched sample is tuned so that the note C-2 (period 428, played back at about 8287 Hz) sounds a C;
// its kind says which octave. Looped instruments hold a whole number of cycles of every partial in their
// loop, so the loop has no seam. Drums are made for playback at C-3 (about 16574 Hz) and fade to zero.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace modgen {

struct SampleData {
  std::vector<int8_t> data;  // even length; the first two bytes are 0
  uint32_t loop_start = 0;   // in bytes, even
  uint32_t loop_length = 0;  // in bytes, even; 0 = no loop
};

// The kinds the score may name, with a line on each.
struct KindInfo {
  const char* kind;
  const char* what;
};
const std::vector<KindInfo>& Kinds();

// The sample of a kind; throws std::invalid_argument for a kind not in Kinds().
SampleData Synthesise(const std::string& kind);

// Playback rates of the notes C-2 and C-3 (7093789.2 / (2 x period)).
inline constexpr double kRateC2 = 7093789.2 / (2 * 428);
inline constexpr double kRateC3 = 7093789.2 / (2 * 214);

}  // namespace modgen
