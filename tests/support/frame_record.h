// What a viewer of one run would see: every displayed frame of a fresh machine as its frame-log line
// ("<frame> <milliseconds> <mode> <hash>"), and the virtual time at which the run ended.
//
// Tests run the same drawing twice, through the byte path and through spans, and compare the two
// records line for line (CompareRecords); a difference names the first frame that differs.
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/vga/frame.h"

namespace pc::testing {

struct FrameRecord {
  std::vector<std::string> frames;  // one frame-log line per displayed frame
  Picos end = 0;                    // Machine::Now() when the drawing returned
};

// Runs draw on a fresh machine of config with every frame rendered, and records what it showed.
inline FrameRecord RecordFrames(const MachineConfig& config, bool spans,
                                const std::function<void(Machine&)>& draw) {
  Machine m(config);
  m.SetVideoSpans(spans);
  m.SetFramesWanted(true);
  FrameRecord record;
  m.AddFrameListener([&record](const vga::Frame& f) {
    char line[96];
    std::snprintf(line, sizeof line, "%" PRId64 " %" PRId64 " %s %016" PRIx64, f.number, f.time / kPicosPerMilli,
                  vga::ModeName(f.mode), f.Hash());
    record.frames.emplace_back(line);
  });
  draw(m);
  record.end = m.Now();
  return record;
}

// The first difference of two records, or an empty string when they are the same.
inline std::string FirstDifference(const FrameRecord& a, const FrameRecord& b) {
  const size_t n = std::min(a.frames.size(), b.frames.size());
  for (size_t i = 0; i < n; ++i) {
    if (a.frames[i] != b.frames[i]) return "frame " + std::to_string(i) + ": " + a.frames[i] + " / " + b.frames[i];
  }
  if (a.frames.size() != b.frames.size()) {
    return "frame count " + std::to_string(a.frames.size()) + " / " + std::to_string(b.frames.size());
  }
  if (a.end != b.end) return "end time " + std::to_string(a.end) + " / " + std::to_string(b.end) + " ps";
  return {};
}

// Runs draw through the byte path and through spans and expects the same frames and the same end time.
inline void ExpectSameThroughBothPaths(const MachineConfig& config, const std::function<void(Machine&)>& draw) {
  const FrameRecord bytes = RecordFrames(config, false, draw);
  const FrameRecord spans = RecordFrames(config, true, draw);
  EXPECT_GT(bytes.frames.size(), 0u);
  EXPECT_EQ(FirstDifference(bytes, spans), "");
}

}  // namespace pc::testing
