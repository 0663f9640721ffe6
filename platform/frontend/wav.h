// The sound of a run as a WAV file: 48 kHz, stereo, 16-bit PCM.
//
// WavWriter is a sink of the machine's mixer that appends every block to the file. The file is written
// under a temporary name (see output_file.h); Close completes the header with the sizes of what the file
// holds and gives the file its name. A writer destroyed without Close, or one that cannot write (a full
// disk), leaves no file: a WAV file under its name always has a header that matches its data. A file
// longer than a WAV header can count (4 GB, about 6 hours) keeps the largest sizes it can state.
//
// WavOutput is the --wav FILE output of a run: a WavWriter connected to the machine's mixer, which
// produces the sound up to the current virtual time at each frame and at the end.
#pragma once

#include <cstdint>
#include <array>
#include <cstdio>
#include <filesystem>
#include <span>

#include "platform/audio/mixer.h"
#include "platform/frontend/output.h"
#include "platform/frontend/output_file.h"
#include "platform/machine.h"

namespace pc {

class WavWriter : public audio::Sink {
 public:
  // Creates the temporary file; throws OutputError when it cannot be created.
  // Messages name the file shown, else path.
  explicit WavWriter(const std::filesystem::path& path, const std::filesystem::path& shown = {});
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void OnSamples(int64_t first, std::span<const int16_t> stereo) override;
  // Samples numbered below first_sample are left out (a run whose outputs begin later).
  void StartAt(int64_t first_sample) { start_ = first_sample; }
  // Appends values (left, right interleaved). Throws OutputError when the disk is full.
  void Write(std::span<const int16_t> stereo);
  // Completes the header and closes the file; further calls do nothing. Throws OutputError on failure.
  void Close();

  int64_t SamplesWritten() const { return data_bytes_ / 4; }
  const std::filesystem::path& path() const { return file_.path(); }
  // The file being written (its temporary name until Close).
  const std::filesystem::path& temporary() const { return file_.temporary(); }

 private:
  std::array<uint8_t, 44> Header() const;

  OutputFile file_;
  uint64_t data_bytes_ = 0;
  int64_t start_ = 0;  // the first sample written
};

class WavOutput : public Output {
 public:
  // Throws OptionError naming --wav when the file cannot be created.
  // The file begins with the sound at virtual time start.
  WavOutput(const std::filesystem::path& path, Machine& machine, Picos start = 0);
  ~WavOutput() override;
  bool WantsPixels() const override { return false; }
  void OnFrame(const vga::Frame& frame) override;
  void Finish(int exit_code) override;

 private:
  Machine& machine_;
  WavWriter writer_;
  bool attached_ = true;
};

}  // namespace pc
