// The instruments of the tune, made from nothing but arithmetic: every sample of the module is computed
// here as signed 8-bit data, the same bytes on every run.
//
// A pitched sample is tuned so that the note C-2 (period 428, played back at about 8287 Hz) sounds a C;
// its kind says which octave. Looped instruments hold a whole number of cycles of every partial in their
// loop, so the loop has no seam. Drums are made for the rate of the note they are played at and fade to
// zero.
//
// Band limits: a card interpolates a sample linearly between its points, which mirrors whatever lies near
// the sample's own Nyquist frequency back into the top octave as images. Every instrument is therefore made
// for the highest rate the score plays it at: partials (and filtered noise) keep below a fraction of the
// sample rate that falls as that rate climbs, so that what sounds stays below about 8 kHz at the top note
// and the images stay small. The cymbals are the exception (synth.cpp says why).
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

// How the score plays a sample: the rate of the note a drum is made for (its alias note; pitched kinds
// are always tuned at C-2), and the highest rate any of its notes reaches (arpeggios, finetune and slides
// included).
struct Playback {
  double rate = 7093789.2 / (2 * 214);
  double top_rate = 7093789.2 / (2 * 214);
};

// The sample of a kind; throws std::invalid_argument for a kind not in Kinds().
SampleData Synthesise(const std::string& kind, const Playback& playback);

// The highest frequency, in cycles per sample, that a sample played at up to top_rate keeps.
double BandLimit(double top_rate);

// The playback rate of a period (7093789.2 / (2 x period)).
inline constexpr double PeriodRate(double period) { return 7093789.2 / (2 * period); }

// Playback rates of the notes C-2 and C-3 (7093789.2 / (2 x period)).
inline constexpr double kRateC2 = 7093789.2 / (2 * 428);
inline constexpr double kRateC3 = 7093789.2 / (2 * 214);

}  // namespace modgen
