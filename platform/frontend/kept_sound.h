// The latest samples the mixer made, kept by a sound device that pauses: what a resume plays from.
//
// The samples are the mixer's interleaved stereo, numbered by the mixer's sample count. A new batch that
// does not follow the last (a seek began the run again) starts the store afresh; when the store holds
// twice its length, the oldest go, down to its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pc {

class KeptSound {
 public:
  // length: how many int16 values (two a stereo sample) are kept at least, once that many came.
  explicit KeptSound(size_t length) : length_(length) {}

  void Add(int64_t first, std::span<const int16_t> stereo) {
    if (samples_.empty() || first_ + static_cast<int64_t>(samples_.size() / 2) != first) {
      samples_.clear();
      first_ = first;
    }
    samples_.insert(samples_.end(), stereo.begin(), stereo.end());
    if (samples_.size() > 2 * length_) {
      const size_t drop = samples_.size() - length_;
      samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(drop));
      first_ += static_cast<int64_t>(drop / 2);
    }
  }

  void Clear() { samples_.clear(); }

  const std::vector<int16_t>& samples() const { return samples_; }  // interleaved stereo
  int64_t first() const { return first_; }                           // the mixer's number of the first

 private:
  size_t length_;
  std::vector<int16_t> samples_;
  int64_t first_ = 0;
};

}  // namespace pc
