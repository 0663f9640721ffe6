#include "dawnsight/music/replay.h"

#include <xmp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dawnsight/wrap.h"
#include "runtime/file.h"

namespace dawnsight {
namespace {

constexpr u16 kPitCommand = 0x43;
constexpr u16 kPitChannel0 = 0x40;
constexpr u8 kChannel0Mode3LowHigh = 0x36;  // channel 0, low then high byte, mode 3, binary
constexpr u16 kPicCommand = 0x20;
constexpr u8 kEndOfInterrupt = 0x20;
constexpr u32 kBiosDivisor = 65536;
constexpr u8 kTimerVector = 0x08;

// One look at the tick counter in the fade's busy wait.
constexpr pc::Picos kFadePoll = 20 * pc::kPicosPerMicro;
// The player reads module files of up to this size; anything longer is not a module it can play.
constexpr size_t kMaxModuleBytes = 16u << 20;
constexpr size_t kMaxNameLength = 254;
constexpr s32 kFullGain = 1 << 24;
// Gain change per sample while gliding: one volume unit per kVolumeGlideSamples.
constexpr s32 kGlideStep = kFullGain / Replay::kMaxVolume / Replay::kVolumeGlideSamples;

s16 Scale(s16 v, int64_t gain) { return Signed16((v * gain) >> 24); }

xmp_context Context(void* p) { return static_cast<xmp_context>(p); }

// The module's channels by its signature word, or 0 for a file that is not a module of the family.
int SignatureChannels(const std::vector<u8>& bytes) {
  constexpr size_t kSignatureAt = 1080;
  if (bytes.size() < kSignatureAt + 4) return 0;
  const std::string word(bytes.begin() + kSignatureAt, bytes.begin() + kSignatureAt + 4);
  if (word == "M.K." || word == "FLT4") return 4;
  if (word == "6CHN") return 6;
  if (word == "8CHN" || word == "OCTA") return 8;
  return 0;
}

// Whether the file holds everything its header announces: the patterns up to the highest one in the order
// table and every sample's data. The card's player reads a module by those lengths; a file that ends
// early is one it cannot play.
bool Complete(const std::vector<u8>& bytes, int channels) {
  constexpr size_t kSampleHeaders = 20, kSampleHeaderBytes = 30, kSamples = 31, kOrderAt = 952, kPatternsAt = 1084;
  size_t patterns = 0;
  for (size_t i = 0; i < 128; ++i) patterns = std::max<size_t>(patterns, bytes[kOrderAt + i] + 1u);
  size_t need = kPatternsAt + patterns * 64 * static_cast<size_t>(channels) * 4;
  for (size_t s = 0; s < kSamples; ++s) {
    const size_t at = kSampleHeaders + s * kSampleHeaderBytes + 22;
    need += 2 * (size_t{bytes[at]} << 8 | bytes[at + 1]);
  }
  return bytes.size() >= need;
}

}  // namespace

Replay::Replay(pc::Machine& machine) : machine_(machine), xmp_(xmp_create_context()) {
  if (auto value = machine_.GetEnv("ULTRASND")) port_ = PortFromUltrasnd(*value);
  handler_ = machine_.InstallHandler([this](pc::Regs& r) { TimerTick(r); });
}

Replay::~Replay() {
  if (playing_) {
    // The machine may be going away with us: give the timer interrupt back without letting time pass
    // (the timer keeps its fast rate; the program that ends this way has stopped anyway).
    machine_.SetVector(kTimerVector, old_timer_);
  }
  if (in_mixer_) machine_.mixer().RemoveSource(this);
  if (rendering_) xmp_end_player(Context(xmp_));
  if (loaded_) xmp_release_module(Context(xmp_));
  xmp_free_context(Context(xmp_));
}

u16 Replay::PortFromUltrasnd(std::string_view value) {
  if (value.size() >= 4 && value[3] == ',' && value[1] >= '0' && value[1] <= '9') {
    return Wrap16(0x200 + 16 * (value[1] - '0'));
  }
  return 0x220;
}

void Replay::ReplayInit() {
  machine_.Trace("ReplayInit");
  if (playing_) ReplayStop();
  ResetCard();
}

void Replay::ReplayLoad(std::string_view file_name) {
  ReplayStop();
  std::string event = "ReplayLoad " + std::string(file_name);
  if (file_name.size() > kMaxNameLength) {
    machine_.Trace(event + ": name too long");
    return;
  }
  std::vector<u8> bytes;
  if (!ReadFile(file_name, bytes)) {
    machine_.Trace(event + ": not read");
    return;
  }
  const int channels = SignatureChannels(bytes);
  if (channels == 0) {
    machine_.Trace(event + ": not a module");
    return;
  }
  if (!Complete(bytes, channels)) {
    machine_.Trace(event + ": file ends early");
    return;
  }
  if (xmp_load_module_from_memory(Context(xmp_), bytes.data(), static_cast<long>(bytes.size())) != 0) {
    machine_.Trace(event + ": not a module");
    return;
  }
  loaded_ = true;
  volume_ = kMaxVolume;
  machine_.Trace(event + ": loaded");
}

void Replay::ReplayStart() {
  if (!loaded_ || playing_) {
    machine_.Trace("ReplayStart: nothing to start");
    return;
  }
  machine_.Trace("ReplayStart");
  machine_.mixer().RunUntil(machine_.Now());
  if (xmp_start_player(Context(xmp_), static_cast<int>(pc::audio::kSampleRate), 0) != 0) return;
  xmp_set_player(Context(xmp_), XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
  xmp_set_player(Context(xmp_), XMP_PLAYER_MIX, kStereoSeparation);
  rendering_ = true;
  gain_ = volume_ * (kFullGain / kMaxVolume);
  rise_ = 0;
  if (!in_mixer_) {
    machine_.mixer().AddSource(this);
    in_mixer_ = true;
  }
  ticks_ = 0;
  HookTimer();
  playing_ = true;
}

void Replay::ReplayFadeTo(u16 volume) {
  const u8 target = Wrap8(std::min<u16>(volume, kMaxVolume));
  machine_.Trace("ReplayFadeTo " + std::to_string(target));
  if (!playing_ || volume_ == target) return;
  while (volume_ != target) {
    const u32 start = ticks_;
    while (ticks_ - start < kTicksPerFadeStep) machine_.Wait(kFadePoll);
    machine_.mixer().RunUntil(machine_.Now());
    volume_ = Wrap8(target > volume_ ? volume_ + 1 : volume_ - 1);
  }
}

void Replay::ReplayStop() {
  machine_.Trace("ReplayStop");
  if (playing_) {
    UnhookTimer();
    machine_.mixer().RunUntil(machine_.Now());
    KeepTail();
    xmp_end_player(Context(xmp_));
    rendering_ = false;
  }
  if (loaded_) xmp_release_module(Context(xmp_));
  loaded_ = false;
  playing_ = false;
}

void Replay::Render(pc::Picos, pc::Picos, std::span<s16> out) {
  if (!rendering_ || xmp_play_buffer(Context(xmp_), out.data(), static_cast<int>(out.size() * sizeof(s16)), 0) != 0) {
    std::fill(out.begin(), out.end(), s16{0});
  } else {
    ApplyGain(out);
  }
  // What sounded when the player stopped dies away on top of whatever follows.
  for (size_t i = 0; i < out.size() && tail_at_ < tail_.size(); ++i, ++tail_at_) {
    out[i] = Signed16(std::clamp(out[i] + tail_[tail_at_], -32768, 32767));
  }
}

// The master volume as a gain gliding towards it, and the rise at the start.
void Replay::ApplyGain(std::span<s16> out) {
  const s32 target = volume_ * (kFullGain / kMaxVolume);
  for (size_t i = 0; i + 1 < out.size(); i += 2) {
    if (gain_ < target) gain_ = std::min(target, gain_ + kGlideStep);
    if (gain_ > target) gain_ = std::max(target, gain_ - kGlideStep);
    int64_t g = gain_;
    if (rise_ < kEdgeSamples) g = g * ++rise_ / kEdgeSamples;
    out[i] = Scale(out[i], g);
    out[i + 1] = Scale(out[i + 1], g);
  }
}

// The next 5 ms of the music, faded from the gain it has to 0: played after the stop instead of a cut.
void Replay::KeepTail() {
  std::vector<s16> next(2 * kEdgeSamples);
  if (xmp_play_buffer(Context(xmp_), next.data(), static_cast<int>(next.size() * sizeof(s16)), 0) != 0) return;
  ApplyGain(next);
  tail_.assign(tail_.begin() + static_cast<long>(std::min(tail_at_, tail_.size())), tail_.end());
  tail_at_ = 0;
  tail_.resize(std::max(tail_.size(), next.size()), 0);
  for (size_t i = 0; i < next.size(); ++i) {
    const int64_t fade = kEdgeSamples - static_cast<int64_t>(i / 2);  // kEdgeSamples .. 1
    tail_[i] = Signed16(std::clamp<int64_t>(tail_[i] + next[i] * fade / (kEdgeSamples + 1), -32768, 32767));
  }
}

// --- The timer ---------------------------------------------------------------------------------------

void Replay::TimerTick(pc::Regs& r) {
  ++ticks_;
  chain_count_ += kTimerDivisor;
  if (chain_count_ >= kBiosDivisor) {
    // The replaced handler's tick is due: it acknowledges the interrupt itself.
    chain_count_ -= kBiosDivisor;
    machine_.CallHandler(old_timer_, r);
  } else {
    machine_.Out(kPicCommand, kEndOfInterrupt);
  }
}

void Replay::SetTimerDivisor(u32 divisor) {
  const u16 reload = Wrap16(divisor & 0xFFFF);  // 65536 is written as 0
  machine_.Out(kPitCommand, kChannel0Mode3LowHigh);
  machine_.Out(kPitChannel0, Wrap8(reload & 0xFF));
  machine_.Out(kPitChannel0, Wrap8(reload >> 8));
}

void Replay::HookTimer() {
  pc::Regs r;
  r.ax = 0x3500 | kTimerVector;  // get vector: ES:BX
  machine_.Int(0x21, r);
  old_timer_ = pc::FarPtr{r.bx, r.es};
  machine_.Cli();
  pc::Regs s;
  s.ax = 0x2500 | kTimerVector;  // set vector from DS:DX
  s.ds = handler_.seg;
  s.dx = handler_.off;
  machine_.Int(0x21, s);
  chain_count_ = 0;
  SetTimerDivisor(kTimerDivisor);
  machine_.Sti();
}

void Replay::UnhookTimer() {
  machine_.Cli();
  SetTimerDivisor(kBiosDivisor);
  pc::Regs s;
  s.ax = 0x2500 | kTimerVector;
  s.ds = old_timer_.seg;
  s.dx = old_timer_.off;
  machine_.Int(0x21, s);
  machine_.Sti();
}

// --- The card and the file ---------------------------------------------------------------------------

void Replay::ResetCard() {
  const auto reg8 = [this](u8 reg, u8 value) {
    machine_.Out(Wrap16(port_ + 0x103), reg);
    machine_.Out(Wrap16(port_ + 0x105), value);
  };
  const auto settle = [this] {
    for (int i = 0; i < 7; ++i) machine_.In(Wrap16(port_ + 0x006));
  };
  reg8(0x4C, 0x00);
  settle();
  reg8(0x4C, 0x01);
  settle();
  reg8(0x41, 0x00);
  reg8(0x45, 0x00);
  reg8(0x49, 0x00);
  for (u8 v = 0; v < 32; ++v) {
    machine_.Out(Wrap16(port_ + 0x102), v);
    reg8(0x00, 0x03);  // voice stopped
    reg8(0x0D, 0x03);  // volume ramp stopped
  }
  reg8(0x4C, 0x03);  // running, output enabled
}

bool Replay::ReadFile(std::string_view name, std::vector<u8>& bytes) {
  runtime::DosFile file(machine_);
  if (file.Open(name, runtime::kOpenRead).failed) return false;
  constexpr u16 kChunk = 0x8000;
  bool ok = true;
  for (;;) {
    const size_t at = bytes.size();
    if (at >= kMaxModuleBytes) {
      ok = false;
      break;
    }
    bytes.resize(at + kChunk);
    const runtime::DosResult read = file.Read(bytes.data() + at, kChunk);
    if (read.failed || read.value > kChunk) {
      ok = false;
      bytes.resize(at);
      break;
    }
    bytes.resize(at + read.value);
    if (read.value < kChunk) break;
  }
  file.Close();
  return ok && !bytes.empty();
}

}  // namespace dawnsight
