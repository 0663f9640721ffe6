#include "tools/modgen/synth.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace modgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMiddleC = 261.6255653005986;  // C4
constexpr double kPeak = 0.94;                  // of full scale, after normalising
// The band limit: what a sample holds sounds below kTopFrequency at its highest rate, and never above
// kWidestLimit of the sample rate (cycles per sample).
constexpr double kTopFrequency = 8000;
constexpr double kWidestLimit = 0.42;

double C(int octave) { return kMiddleC * std::pow(2.0, octave - 4); }
int Samples(double seconds, double rate) { return 2 * static_cast<int>(std::lround(seconds * rate / 2)); }

// A loop of whole cycles: `cycles` periods in `length` bytes (even), the period as close to the wanted one
// as a loop of at most max_length allows.
struct Loop {
  int cycles = 1;
  int length = 2;
  double period() const { return static_cast<double>(length) / cycles; }
};

Loop FindLoop(double period, int min_length, int max_length, int cycles_step = 1) {
  Loop best;
  double best_error = 1e9;
  for (int k = cycles_step;; k += cycles_step) {
    const int length = 2 * static_cast<int>(std::lround(k * period / 2));
    if (length > max_length) break;
    if (length < min_length) continue;
    const double cents = std::abs(1200.0 * std::log2(length / (k * period)));
    if (cents < best_error - 1e-9) {
      best_error = cents;
      best = {k, length};
    }
    if (cents < 0.2) break;
  }
  return best;
}

// A deterministic white noise in -1..1.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// One-pole high-pass filter.
class HighPass {
 public:
  HighPass(double cutoff, double rate) : a_(1.0 / (1.0 + 2 * kPi * cutoff / rate)) {}
  double Next(double x) {
    y_ = a_ * (y_ + x - x_);
    x_ = x;
    return y_;
  }

 private:
  double a_, x_ = 0, y_ = 0;
};

// One-pole low-pass filter.
class LowPass {
 public:
  LowPass(double cutoff, double rate) : b_(1.0 - std::exp(-2 * kPi * cutoff / rate)) {}
  double Next(double x) { return y_ += b_ * (x - y_); }

 private:
  double b_, y_ = 0;
};

// A second-order low-pass section (a biquad of the bilinear transform) with quality q.
class Biquad {
 public:
  Biquad(double cutoff, double q, double rate) {
    const double w = 2 * kPi * cutoff / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
    b0_ = (1 - c) / 2 / a0;
    b1_ = (1 - c) / a0;
    b2_ = b0_;
    a1_ = -2 * c / a0;
    a2_ = (1 - alpha) / a0;
  }
  double Next(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_, b1_, b2_, a1_, a2_, x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// A fourth-order Butterworth low-pass over a whole one-shot: what is left above the cutoff falls by 24 dB
// an octave.
void LowPass4(std::vector<double>& v, double cutoff, double rate) {
  if (cutoff >= 0.5 * rate) return;
  Biquad a(cutoff, 0.5412, rate), b(cutoff, 1.3066, rate);
  for (double& x : v) x = b.Next(a.Next(x));
}

// The gain of a partial at nu cycles per sample under a band limit: 1 up to 70% of the limit, then a
// raised cosine down to 0 at it, so no partial appears or vanishes abruptly from one instrument to the next.
double Taper(double nu, double limit) {
  const double knee = 0.7 * limit;
  if (nu <= knee) return 1.0;
  if (nu >= limit) return 0.0;
  return 0.5 + 0.5 * std::cos(kPi * (nu - knee) / (limit - knee));
}

// Removes the mean of the looped part (a loop with an offset would hum at the loop rate), scales to
// the peak and rounds to 8 bits; the first two bytes become 0.
SampleData Finish(std::vector<double> v, uint32_t loop_start, uint32_t loop_length) {
  if (v.size() % 2) v.push_back(0);
  if (loop_length > 0) {
    double mean = 0;
    for (uint32_t i = loop_start; i < loop_start + loop_length; ++i) mean += v[i];
    mean /= loop_length;
    for (double& x : v) x -= mean;
  }
  double peak = 1e-12;
  for (double x : v) peak = std::max(peak, std::abs(x));
  SampleData s;
  s.data.resize(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    const long q = std::lround(v[i] / peak * kPeak * 127.0);
    s.data[i] = static_cast<int8_t>(std::clamp(q, -127L, 127L));
  }
  s.data[0] = s.data[1] = 0;
  s.loop_start = loop_start;
  s.loop_length = loop_length;
  return s;
}

// A one-shot sample ends at 0: its last `fade` values are faded out.
void FadeTail(std::vector<double>& v, int fade) {
  const int n = static_cast<int>(v.size());
  fade = std::min(fade, n);
  for (int i = 0; i < fade; ++i) v[static_cast<size_t>(n - 1 - i)] *= static_cast<double>(i) / fade;
}

// Smooth step 0..1 over [0, 1].
double Smooth(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3 - 2 * x);
}

// --- Pitched, looped instruments ----------------------------------------------------------------------

// A plucked bass: a bright saw whose brightness and level fall over the attack, then a steady loop.
SampleData Bass(double limit) {
  const double rate = kRateC2;
  const double wanted = rate / C(2);
  const Loop loop = FindLoop(wanted, 512, 4096);
  const double period = loop.period();
  const int attack = Samples(0.32, rate);
  const double tau = 0.07;
  const auto fall = [&](double t) {  // 1 at the start, 0 from the loop on, continuous
    const double end = attack / rate;
    if (t >= end) return 0.0;
    return (std::exp(-t / tau) - std::exp(-end / tau)) / (1 - std::exp(-end / tau));
  };
  const int harmonics = static_cast<int>(limit * period);
  std::vector<double> v(static_cast<size_t>(attack + loop.length));
  for (size_t n = 0; n < v.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    const double f = fall(t);
    const double bright = 4.5 + 28.0 * f;  // harmonics before the roll-off
    const double level = (0.62 + 0.38 * f) * std::min(1.0, t / 0.0015);
    double x = 0.6 * std::sin(2 * kPi * n / period);  // extra weight on the fundamental
    for (int h = 1; h <= harmonics; ++h) {
      x += Taper(h / period, limit) * std::exp(-(h - 1) / bright) / h * std::sin(2 * kPi * h * n / period);
    }
    v[n] = level * x;
  }
  return Finish(std::move(v), static_cast<uint32_t>(attack), static_cast<uint32_t>(loop.length));
}

// A string pad holding a whole chord (minor or major, just intonation) with three slightly detuned voices
// per chord tone and the root an octave below: it beats once a loop, so the loop is seamless.
SampleData Pad(bool major, double limit) {
  const double rate = kRateC2;
  const double wanted = rate / C(4);
  // The root's cycles in the loop: a multiple of 20, so that thirds (6/5, 5/4) and fifths (3/2) of it and
  // the octave below are whole numbers too.
  const Loop loop = FindLoop(wanted, 7000, 9000, 20);
  const int k = loop.cycles;
  const int third = major ? k * 5 / 4 : k * 6 / 5;
  const int tones[] = {k / 2, k, third, k * 3 / 2};
  const double weights[] = {0.55, 1.0, 0.8, 0.75};
  const int attack = Samples(0.22, rate);
  const double length = loop.length;
  std::vector<double> v(static_cast<size_t>(attack + loop.length), 0.0);
  for (int t = 0; t < 4; ++t) {
    for (int detune = -1; detune <= 1; ++detune) {
      const int cycles = tones[t] + detune;
      const double weight = weights[t] * (detune == 0 ? 1.0 : 0.7);
      const double phase = 0.37 * t + 1.3 * detune;
      for (int h = 1; cycles * h < limit * length; ++h) {
        const double a = Taper(cycles * h / length, limit) * weight * std::exp(-h / 4.5) / h;
        const double w = 2 * kPi * cycles * h / length;
        for (size_t n = 0; n < v.size(); ++n) v[n] += a * std::sin(w * static_cast<double>(n) + phase * h);
      }
    }
  }
  for (int n = 0; n < attack; ++n) v[static_cast<size_t>(n)] *= Smooth(static_cast<double>(n) / attack);
  return Finish(std::move(v), static_cast<uint32_t>(attack), static_cast<uint32_t>(loop.length));
}

// The chip square of arpeggio chords: odd harmonics, slightly rounded.
SampleData Square(double limit) {
  const double rate = kRateC2;
  const Loop loop = FindLoop(rate / C(4), 64, 4096);
  const double period = loop.period();
  const int attack = 64;
  std::vector<double> v(static_cast<size_t>(attack + loop.length));
  for (size_t n = 0; n < v.size(); ++n) {
    double x = 0;
    for (int h = 1; h < limit * period; h += 2) {
      x += Taper(h / period, limit) * std::exp(-h / 18.0) / h * std::sin(2 * kPi * h * n / period);
    }
    v[n] = x * std::min(1.0, static_cast<double>(n) / attack);
  }
  return Finish(std::move(v), static_cast<uint32_t>(attack), static_cast<uint32_t>(loop.length));
}

// The lead: a pulse whose width swings slowly (one swing a loop), with a little bite at the start.
SampleData Lead(double limit) {
  const double rate = kRateC2;
  const Loop loop = FindLoop(rate / C(4), 4400, 6000);
  const double period = loop.period();
  const int attack = Samples(0.12, rate);
  std::vector<double> v(static_cast<size_t>(attack + loop.length));
  for (size_t n = 0; n < v.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    const double width = 0.29 + 0.13 * std::sin(2 * kPi * static_cast<double>(n) / loop.length);
    const double bite = 1.0 - Smooth(t / (attack / rate));  // brighter during the attack
    double x = 0;
    for (int h = 1; h < limit * period; ++h) {
      const double roll = Taper(h / period, limit) * std::exp(-h / (7.0 + 10.0 * bite));
      x += roll * std::sin(kPi * h * width) / h * std::sin(2 * kPi * h * n / period);
    }
    v[n] = x * std::min(1.0, t / 0.003) * (0.85 + 0.15 * bite);
  }
  return Finish(std::move(v), static_cast<uint32_t>(attack), static_cast<uint32_t>(loop.length));
}

// A bell: inharmonic partials, each with its own decay; a one-shot.
SampleData Bell(double limit) {
  const double rate = kRateC2;
  const double f = C(5);
  struct Partial { double ratio, amplitude, decay; };
  const Partial partials[] = {
      {1.0, 1.0, 0.75}, {1.004, 0.35, 0.7}, {2.0, 0.42, 0.45}, {2.76, 0.32, 0.28}, {4.07, 0.16, 0.16}, {5.40, 0.12, 0.09},
  };
  std::vector<double> v(static_cast<size_t>(Samples(1.6, rate)), 0.0);
  for (const Partial& p : partials) {
    const double gain = Taper(p.ratio * f / rate, limit);
    if (gain == 0) continue;
    for (size_t n = 0; n < v.size(); ++n) {
      const double t = static_cast<double>(n) / rate;
      v[n] += gain * p.amplitude * std::exp(-t / p.decay) * std::sin(2 * kPi * p.ratio * f * t);
    }
  }
  for (size_t n = 0; n < v.size(); ++n) v[n] *= std::min(1.0, static_cast<double>(n) / 8);
  FadeTail(v, Samples(0.3, rate));
  return Finish(std::move(v), 0, 0);
}

// --- Drums (for playback at `rate`; each ends under the band limit) ------------------------------------

SampleData Kick(double rate, double limit) {
  std::vector<double> v(static_cast<size_t>(Samples(0.42, rate)));
  Noise noise(0x4B1C);
  LowPass click_filter(3000, rate);
  double phase = 0;
  for (size_t n = 0; n < v.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    const double f = 47 + 125 * std::exp(-t / 0.032);
    phase += 2 * kPi * f / rate;
    const double body = std::sin(phase) * std::exp(-t / 0.2) * std::min(1.0, t / 0.0008);
    const double click = click_filter.Next(noise.Next()) * std::exp(-t / 0.004) * 0.9;
    v[n] = std::tanh(1.8 * (body + click));
  }
  LowPass4(v, limit * rate, rate);
  FadeTail(v, Samples(0.06, rate));
  return Finish(std::move(v), 0, 0);
}

SampleData Snare(double rate, double limit) {
  std::vector<double> v(static_cast<size_t>(Samples(0.32, rate)));
  Noise noise(0x5A4E);
  HighPass hp(900, rate);
  LowPass lp(7000, rate);
  for (size_t n = 0; n < v.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    const double body = 0.55 * std::sin(2 * kPi * 188 * t) * std::exp(-t / 0.05) +
                        0.3 * std::sin(2 * kPi * 331 * t) * std::exp(-t / 0.03);
    const double rattle = lp.Next(hp.Next(noise.Next())) * 1.5 * std::exp(-t / 0.085);
    v[n] = (body + rattle) * std::min(1.0, t / 0.0006);
  }
  LowPass4(v, limit * rate, rate);
  FadeTail(v, Samples(0.08, rate));
  return Finish(std::move(v), 0, 0);
}

// Metal: the sum of six square waves at unrelated pitches (their odd partials up to the band limit) and
// some noise, high-passed, then low-passed at the limit.
std::vector<double> Metal(double seconds, double decay, uint32_t seed, double rate, double limit) {
  const double pitches[] = {411, 609, 739, 1045, 1080, 1600};
  std::vector<double> v(static_cast<size_t>(Samples(seconds, rate)));
  Noise noise(seed);
  HighPass hp1(4500, rate), hp2(4500, rate);
  for (size_t n = 0; n < v.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    double metal = 0;
    for (double p : pitches) {
      for (int h = 1; h * p < limit * rate; h += 2) metal += 4 / kPi / h * std::sin(2 * kPi * h * p * t);
    }
    const double x = 0.12 * metal + 0.9 * noise.Next();
    v[n] = hp2.Next(hp1.Next(x)) * std::exp(-t / decay) * std::min(1.0, t / 0.0004);
  }
  LowPass4(v, limit * rate, rate);
  return v;
}

SampleData Hat(double rate, double limit) {
  std::vector<double> v = Metal(0.09, 0.018, 0x4A7, rate, limit);
  FadeTail(v, Samples(0.03, rate));
  return Finish(std::move(v), 0, 0);
}

SampleData OpenHat(double rate, double limit) {
  std::vector<double> v = Metal(0.5, 0.13, 0x0BE7, rate, limit);
  FadeTail(v, Samples(0.12, rate));
  return Finish(std::move(v), 0, 0);
}

SampleData Crash(double rate, double limit) {
  std::vector<double> v = Metal(1.9, 0.55, 0xC8A5, rate, limit);
  // A crash has more body than a hat: some lower noise under the metal.
  Noise noise(0x77);
  HighPass hp(1800, rate);
  for (size_t n = 0; n < v.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    v[n] += 0.35 * hp.Next(noise.Next()) * std::exp(-t / 0.35);
  }
  LowPass4(v, limit * rate, rate);
  FadeTail(v, Samples(0.4, rate));
  return Finish(std::move(v), 0, 0);
}

SampleData Tom(double rate, double limit) {
  std::vector<double> v(static_cast<size_t>(Samples(0.55, rate)));
  Noise noise(0x7031);
  LowPass lp(2500, rate);
  double phase = 0;
  for (size_t n = 0; n < v.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    phase += 2 * kPi * (150 + 70 * std::exp(-t / 0.06)) / rate;
    const double body = std::sin(phase) * std::exp(-t / 0.17);
    const double hit = lp.Next(noise.Next()) * std::exp(-t / 0.01) * 0.5;
    v[n] = std::tanh(1.3 * (body + hit)) * std::min(1.0, t / 0.0006);
  }
  LowPass4(v, limit * rate, rate);
  FadeTail(v, Samples(0.12, rate));
  return Finish(std::move(v), 0, 0);
}

struct KindEntry {
  KindInfo info;
  SampleData (*make)(const Playback& p, double limit);
  // Cymbals keep their sizzle up to the sample's Nyquist frequency: made for a high rate (B-3 in the
  // tune), what they hold above 14 kHz is real sound that outweighs the images of what lies below it.
  bool cymbal = false;
};

const std::vector<KindEntry>& Table() {
  static const std::vector<KindEntry> table = {
      {{"bass", "plucked saw bass, C-2 sounds C2, sustains in its loop"}, [](const Playback&, double l) { return Bass(l); }},
      {{"padminor", "string pad of a minor chord on the note, C-2 sounds C4 minor"},
       [](const Playback&, double l) { return Pad(false, l); }},
      {{"padmajor", "string pad of a major chord on the note, C-2 sounds C4 major"},
       [](const Playback&, double l) { return Pad(true, l); }},
      {{"square", "chip square for arpeggios, C-2 sounds C4"}, [](const Playback&, double l) { return Square(l); }},
      {{"lead", "pulse lead with a slow width swing, C-2 sounds C4"}, [](const Playback&, double l) { return Lead(l); }},
      {{"bell", "bell, one-shot of 1.6 s, C-2 sounds C5"}, [](const Playback&, double l) { return Bell(l); }},
      {{"kick", "bass drum"}, [](const Playback& p, double l) { return Kick(p.rate, l); }},
      {{"snare", "snare drum"}, [](const Playback& p, double l) { return Snare(p.rate, l); }},
      {{"hat", "closed hi-hat"}, [](const Playback& p, double l) { return Hat(p.rate, l); }, true},
      {{"openhat", "open hi-hat"}, [](const Playback& p, double l) { return OpenHat(p.rate, l); }, true},
      {{"crash", "crash cymbal"}, [](const Playback& p, double l) { return Crash(p.rate, l); }, true},
      {{"tom", "tom, lower at lower notes"}, [](const Playback& p, double l) { return Tom(p.rate, l); }},
  };
  return table;
}

}  // namespace

const std::vector<KindInfo>& Kinds() {
  static const std::vector<KindInfo> kinds = [] {
    std::vector<KindInfo> k;
    for (const KindEntry& e : Table()) k.push_back(e.info);
    return k;
  }();
  return kinds;
}

double BandLimit(double top_rate) { return std::min(kWidestLimit, kTopFrequency / top_rate); }

SampleData Synthesise(const std::string& kind, const Playback& playback) {
  for (const KindEntry& e : Table()) {
    if (kind == e.info.kind) {
      const double top_rate = std::max(playback.top_rate, playback.rate);
      return e.make(playback, e.cymbal ? 0.5 : BandLimit(top_rate));
    }
  }
  throw std::invalid_argument("no instrument kind '" + kind + "'");
}

}  // namespace modgen
