// The samples of a WAV file the programs wrote (48 kHz stereo 16-bit), for tests that listen to a run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace testsupport {

// The samples of the "data" chunk, left and right interleaved; empty when there is none.
inline std::vector<int16_t> WavSamples(const std::string& wav) {
  const auto byte = [&wav](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(wav[at])); };
  size_t at = 12;  // after "RIFF" <size> "WAVE"
  while (at + 8 <= wav.size()) {
    const uint32_t size = byte(at + 4) | byte(at + 5) << 8 | byte(at + 6) << 16 | byte(at + 7) << 24;
    if (wav.compare(at, 4, "data") == 0) {
      std::vector<int16_t> s(std::min<size_t>(size, wav.size() - at - 8) / 2);
      for (size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<int16_t>(byte(at + 8 + 2 * i) | byte(at + 9 + 2 * i) << 8);
      }
      return s;
    }
    at += 8 + size + (size & 1);  // chunks are padded to an even length
  }
  return {};
}

inline std::vector<int16_t> WavSamples(const std::filesystem::path& file) { return WavSamples(ReadFile(file)); }

}  // namespace testsupport
