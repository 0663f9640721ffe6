/*
 * Turns the mixer's sample blocks into a WAV file: a provisional header goes out first, samples
 * are appended and counted in bytes, and closing rewrites the header from that count before the
 * file is committed. The run's output drives the mixer up to the machine's current time, so that
 * the writer receives the sound made so far. It takes the writer off the mixer before closing it,
 * so no block arrives after the header is final.
 */
#include "platform/frontend/wav.h"

#include <algorithm>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "platform/frontend/options.h"

namespace pc {
namespace {

// The RIFF size field counts 36 header bytes besides the data, so this is the largest data size
// whose sum still fits in 32 bits.
constexpr uint32_t kMaxData = 0xFFFFFFFFu - 36;

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& path, const std::filesystem::path& shown) : file_(path, shown) {
  // A stream cannot have its header completed: it states the largest sizes, as for a length not known.
  if (file_.stream()) data_bytes_ = kMaxData;
  file_.Write(Header().data(), 44);
  // Back to 0, so that the count covers only samples really written.
  if (file_.stream()) data_bytes_ = 0;
}

std::array<uint8_t, 44> WavWriter::Header() const {
  const uint32_t data = data_bytes_ > kMaxData ? kMaxData : static_cast<uint32_t>(data_bytes_);
  std::array<uint8_t, 44> h{};
  std::memcpy(&h[0], "RIFF", 4);
  pc::SetDword(&h[4], 36 + data);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  pc::SetDword(&h[16], 16);                                         // format chunk size
  pc::SetWord(&h[20], 1);                                           // PCM
  pc::SetWord(&h[22], audio::kChannels);
  pc::SetDword(&h[24], audio::kSampleRate);
  pc::SetDword(&h[28], audio::kSampleRate * audio::kChannels * 2);  // bytes a second
  pc::SetWord(&h[32], audio::kChannels * 2);                        // bytes a sample frame
  pc::SetWord(&h[34], 16);                                          // bits a value
  std::memcpy(&h[36], "data", 4);
  pc::SetDword(&h[40], data);
  return h;
}

void WavWriter::OnSamples(int64_t first, std::span<const int16_t> stereo) {
  const int64_t count = static_cast<int64_t>(stereo.size()) / 2;
  // With start_ at 100, a block of 50 sample frames at 80 loses its first 20, one at 20 loses all
  // 50, and one at 120 is written whole.
  const int64_t skip = std::clamp<int64_t>(start_ - first, 0, count);
  Write(stereo.subspan(static_cast<size_t>(2 * skip)));
}

void WavWriter::Write(std::span<const int16_t> stereo) {
  if (!file_.open()) return;
  static_assert(std::endian::native == std::endian::little, "WAV data is little-endian, as the host");
  file_.Write(stereo.data(), stereo.size() * sizeof(int16_t));
  data_bytes_ += stereo.size() * sizeof(int16_t);
}

void WavWriter::Close() {
  if (!file_.open()) return;
  file_.WriteAt(0, Header().data(), 44);
  file_.Commit();
}

namespace {

WavWriter OpenWav(const std::filesystem::path& path) {
  try {
    return WavWriter(path);
  } catch (const OutputError& e) {
    throw OptionError(std::string("--wav: ") + e.what());
  }
}

}  // namespace

WavOutput::WavOutput(const std::filesystem::path& path, Machine& machine, Picos start)
    : machine_(machine), writer_(OpenWav(path)) {
  writer_.StartAt(audio::SamplesBefore(start));
  machine_.mixer().AddSink(&writer_);
}

WavOutput::~WavOutput() {
  if (attached_) machine_.mixer().RemoveSink(&writer_);
}

void WavOutput::OnFrame(const vga::Frame&) { machine_.mixer().RunUntil(machine_.Now()); }

void WavOutput::Finish(int) {
  try {
    machine_.mixer().RunUntil(machine_.Now());
  } catch (const OutputError&) {
    // The writer failed and removed its file; the failure was reported where it happened.
  }
  machine_.mixer().RemoveSink(&writer_);
  attached_ = false;
  writer_.Close();
}

}  // namespace pc
