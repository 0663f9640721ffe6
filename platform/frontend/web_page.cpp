#include "platform/frontend/web_page.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/vga/timing.h"
#include "platform/frontend/kept_sound.h"
#include "platform/frontend/web_look.h"

// The page's side (web/page.js hands these to the module as Module.webPage).
// clang-format off
EM_JS(void, web_draw, (const uint8_t* rgba, int width, int height, double frame, double time), {
  Module.webPage.draw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, frame, time);
});
EM_JS(double, web_push_sound, (const int16_t* stereo, int samples), {
  return Module.webPage.pushSound(HEAP16.subarray(stereo >> 1, (stereo >> 1) + samples * 2));
});
EM_JS(double, web_sound_now, (), { return Module.webPage.soundNow(); });
EM_JS(void, web_sound_fade, (), { Module.webPage.soundFade(); });
EM_JS(int, web_sound_open, (), { return Module.webPage.soundOpen() ? 1 : 0; });
EM_JS(double, web_sound_latency, (), { return Module.webPage.soundLatency(); });
EM_JS(double, web_refresh_hz, (), { return Module.webPage.refreshHz || 60; });
EM_JS(int, web_take_key, (char* name, int size), {
  const k = Module.webPage.takeKey();
  if (!k) return -1;
  stringToUTF8(k.name, name, size);
  return k.down ? 1 : 0;
});
EM_JS(int, web_take_control, (double* value), {
  const c = Module.webPage.takeControl();
  if (!c) return -1;
  HEAPF64[value >> 3] = c.value || 0;
  return c.kind;
});
EM_JS(void, web_state, (int state, double time, double frame), { Module.webPage.state(state, time, frame); });
EM_JS(void, web_parts, (const char* parts, double newest), { Module.webPage.parts(UTF8ToString(parts), newest); });
EM_JS(void, web_report, (const char* text), { Module.webPage.report(UTF8ToString(text)); });
EM_JS(void, web_replaying, (double at, double to), { Module.webPage.replaying(at, to); });
// clang-format on

namespace pc {
namespace {

// The page's controls (web/page.js's CONTROL).
enum Control : int {
  kPauseOrPlay = 0,
  kStep = 1,
  kSeekBy = 2,      // value: seconds, back (negative) or forward
  kSeekTo = 3,      // value: the moment of the run, seconds
  kSeekToFrame = 4, // value: the frame
  kPreviousPart = 5,
  kCurrentPart = 6,
  kNextPart = 7,
  kMode = 8,        // value: the presentation mode (native 0, nearest 1, blend 2)
};

// What the page is told the player is doing.
enum State : int { kPlaying = 0, kPaused = 1, kSeeking = 2 };

double last_progress_yield = 0;

}  // namespace

double WebClock::Now() { return emscripten_get_now() / 1000.0; }

void WebClock::SleepUntil(double wall) {
  const double ms = (wall - Now()) * 1000.0;
  emscripten_sleep(ms > 0 ? static_cast<unsigned>(std::ceil(ms)) : 0);
}

void ShowReplayProgress(Machine& machine, double at, double to) {
  const double now = emscripten_get_now() / 1000.0;
  if (now - last_progress_yield < WebPage::kSeekYieldEvery) return;
  web_replaying(at, to);
  machine.WantHostTurn();  // the page's turn yields
  last_progress_yield = now;
}

// The mixer's samples to Web Audio, one block a frame.
class WebAudio : public audio::Sink, public SoundDevice {
 public:
  // The silence scheduled before the first samples: Web Audio's own output latency comes after it.
  static constexpr double kSilence = 0.050;

  explicit WebAudio(audio::Mixer& mixer) : mixer_(&mixer), open_(web_sound_open() != 0) {
    if (!open_) return;
    mixer_->AddSink(this);
    latency_ = std::clamp(web_sound_latency(), 0.0, 0.25);
  }
  ~WebAudio() override {
    if (open_) mixer_->RemoveSink(this);
  }
  WebAudio(const WebAudio&) = delete;
  WebAudio& operator=(const WebAudio&) = delete;

  bool Open() const { return open_; }
  int64_t Gaps() const { return gaps_; }
  double Ahead() const override { return kSilence + latency_; }

  void Start() override {
    if (!open_ || started_) return;
    started_ = true;
    ramp_done_ = 0;
    std::vector<int16_t> silence(static_cast<size_t>(kSilence * audio::kSampleRate) * audio::kChannels);
    web_push_sound(silence.data(), static_cast<int>(silence.size() / audio::kChannels));
  }

  void OnSamples(int64_t first, std::span<const int16_t> stereo) override {
    if (!started_) return;
    kept_.Add(first, stereo);
    if (paused_) return;
    if (pending_.empty()) pending_first_ = first;
    const size_t at = pending_.size();
    pending_.insert(pending_.end(), stereo.begin(), stereo.end());
    RampUp(std::span<int16_t>(pending_).subspan(at));
  }

  // Schedules what the mixer made since the last call.
  void Flush() {
    if (pending_.empty()) return;
    Push(pending_, pending_first_);
    pending_.clear();
  }

  std::optional<double> Heard() const override {
    if (!open_ || blocks_.empty()) return std::nullopt;
    const double now = web_sound_now();
    const Block* at = &blocks_.front();
    for (const Block& b : blocks_) {
      if (b.start <= now) at = &b;
    }
    const double into = std::min(now - at->start, static_cast<double>(at->count) / audio::kSampleRate);
    return static_cast<double>(at->first) / audio::kSampleRate + into;
  }

  void Pause(double) override {
    if (!open_ || paused_) return;
    paused_ = true;
    if (!started_) return;
    // The page ramps what is playing down over kEdge and drops what was scheduled after it.
    web_sound_fade();
    pending_.clear();
    blocks_.clear();
  }

  void Resume(double at) override {
    if (!open_ || !paused_) return;
    paused_ = false;
    if (!started_) return;
    const int64_t from = audio::SamplesBefore(static_cast<Picos>(std::max(at, 0.0) * static_cast<double>(kPicosPerSecond)));
    const std::vector<int16_t>& kept = kept_.samples();
    const int64_t have = static_cast<int64_t>(kept.size()) / 2;
    const int64_t start = std::clamp<int64_t>(from - kept_.first(), 0, have);
    std::vector<int16_t> rest(kept.begin() + 2 * start, kept.end());
    ramp_done_ = 0;
    RampUp(rest);
    if (!rest.empty()) Push(rest, kept_.first() + start);
  }

  void Attach(audio::Mixer& mixer) override {
    if (!open_) {
      mixer_ = &mixer;
      return;
    }
    mixer_->RemoveSink(this);
    mixer_ = &mixer;
    mixer_->AddSink(this);
    // What is playing fades out (as at a pause); silent until the new run starts.
    if (started_ && !paused_) web_sound_fade();
    started_ = paused_ = false;
    kept_.Clear();
    pending_.clear();
    blocks_.clear();
  }

 private:
  // A block scheduled: its first sample (the mixer's number), how many, and the context time it starts.
  struct Block {
    int64_t first = 0;
    int64_t count = 0;
    double start = 0;
  };

  void Push(const std::vector<int16_t>& stereo, int64_t first) {
    const int count = static_cast<int>(stereo.size() / audio::kChannels);
    const double start = web_push_sound(stereo.data(), count);
    // A block that could not follow the one before at once: the queue had run dry (an underrun).
    if (!blocks_.empty()) {
      const Block& last = blocks_.back();
      if (start > last.start + static_cast<double>(last.count) / audio::kSampleRate + 0.001) ++gaps_;
    }
    blocks_.push_back(Block{first, count, start});
    while (blocks_.size() > 64) blocks_.pop_front();
  }

  // The first kEdge of sound after a start or a resume rises from silence.
  void RampUp(std::span<int16_t> stereo) {
    const auto length = static_cast<int64_t>(kEdge * audio::kSampleRate);
    for (size_t i = 0; i + 1 < stereo.size() && ramp_done_ < length; i += 2, ++ramp_done_) {
      stereo[i] = static_cast<int16_t>(stereo[i] * ramp_done_ / length);
      stereo[i + 1] = static_cast<int16_t>(stereo[i + 1] * ramp_done_ / length);
    }
  }

  audio::Mixer* mixer_;
  bool open_;                     // the page has an AudioContext
  double latency_ = 0;            // the context's output latency, seconds
  bool started_ = false;
  bool paused_ = false;
  int64_t ramp_done_ = 0;
  std::vector<int16_t> pending_;  // samples not yet handed to the page
  int64_t pending_first_ = 0;
  KeptSound kept_{2 * 2 * audio::kSampleRate};  // the latest two seconds: what a resume plays from
  std::deque<Block> blocks_;
  int64_t gaps_ = 0;              // underruns
};

WebPage::WebPage(const Options& options, Machine& machine, KeyHistory* keys)
    : machine_(&machine),
      keys_(keys ? *keys : own_keys_),
      headless_(options.headless),
      player_(options.present, *this, nullptr, keys_, clock_) {
  player_.SetMachine(machine);
  // A pick whose frame had not come yet (the host did not keep the machine ahead) is shown late.
  player_.SetPresentationObserver([this](const Player::Presentation& p) {
    if (!(p.shown == p.pick)) ++late_;
    if (first_wall_ < 0) first_wall_ = clock_.Now();
  });
  if (!headless_) {
    audio_ = std::make_unique<WebAudio>(machine.mixer());
    if (audio_->Open()) player_.SetAudio(audio_.get());
    player_.SetNominalRefresh(web_refresh_hz());
    if (options.look_given) ChooseLookOnPage(options.look);
  }
  machine.SetHostTurn([this] { Turn(); });
  last_yield_ = clock_.Now();
}

WebPage::~WebPage() { machine_->SetHostTurn(nullptr); }

void WebPage::OnFrame(const vga::Frame& frame) {
  ++frame_count_;
  if (headless_) return;
  player_.OnFrame(frame);
}

void WebPage::Poll() {
  if (headless_) {
    if (clock_.Now() - last_yield_ >= kYieldEvery) Want(TurnFor::kBreath);
    return;
  }
  TellParts();
  TakeKeys();
  Want(TurnFor::kPace);
}

void WebPage::WhileSeeking() {
  const double now = clock_.Now();
  if (now - last_yield_ < kSeekYieldEvery) return;
  if (map_) {
    const double at = ToSeconds(vga::FrameTime(map_->seek_at));
    const double to = map_->seek_to >= 0 ? ToSeconds(vga::FrameTime(map_->seek_to)) : 0.0;
    web_replaying(at, to);
    TellParts();
  }
  if (!headless_) TakeKeys();
  Want(TurnFor::kSeek);
}

void WebPage::Want(TurnFor what) {
  turn_ = std::max(turn_, what);
  machine_->WantHostTurn();
}

void WebPage::Turn() {
  const TurnFor what = std::exchange(turn_, TurnFor::kBreath);
  if (what == TurnFor::kPace) {
    for (;;) {
      TakeControls();
      audio_->Flush();
      const bool go_on = player_.Pace();
      TellState();
      if (go_on) return;
      // Paused: the picture stays; the page's controls are looked at every 10 ms.
      clock_.SleepUntil(clock_.Now() + 0.010);
    }
  }
  if (what == TurnFor::kSeek && !headless_) TakeControls();
  emscripten_sleep(0);
  last_yield_ = clock_.Now();
}

void WebPage::Attach(Machine& machine) {
  machine_->SetHostTurn(nullptr);
  machine_ = &machine;
  machine.SetHostTurn([this] { Turn(); });
  turn_ = TurnFor::kBreath;
  player_.SetMachine(machine);
  player_.Restart();
  if (audio_) audio_->Attach(machine.mixer());
}

void WebPage::TakeKeys() {
  char name[16];
  for (int down; (down = web_take_key(name, sizeof name)) >= 0;) {
    const std::optional<Key> key = ParseKeyName(name);
    if (!key) continue;
    if (map_ && map_->seeking && down) continue;  // the program is not where the user sees it yet
    // A key goes down once: the page's repeats of a held key come as further presses, as the window's.
    player_.Key(*key, down != 0);
  }
}

void WebPage::TakeControls() {
  double value = 0;
  for (int kind; (kind = web_take_control(&value)) >= 0;) Control(kind, value);
}

void WebPage::Control(int kind, double value) {
  switch (kind) {
    case kPauseOrPlay: player_.SetPaused(!player_.Paused()); break;
    case kStep: player_.StepFrame(); break;
    case kSeekBy: Seek(SeekRequest::Kind::kBy, value, 0); break;
    case kSeekTo: Seek(SeekRequest::Kind::kTo, value, 0); break;
    case kSeekToFrame: Seek(SeekRequest::Kind::kToFrame, 0, static_cast<int64_t>(value)); break;
    case kPreviousPart: Seek(SeekRequest::Kind::kPreviousPart, 0, 0); break;
    case kCurrentPart: Seek(SeekRequest::Kind::kCurrentPart, 0, 0); break;
    case kNextPart: Seek(SeekRequest::Kind::kNextPart, 0, 0); break;
    case kMode:
      if (value >= 0 && value <= 2) player_.SetMode(static_cast<present::Mode>(static_cast<int>(value)));
      break;
    default: break;
  }
  TellState();
}

void WebPage::Seek(SeekRequest::Kind kind, double seconds, int64_t frame) {
  if (!map_) return;  // seeks are offered only when the page is the run's one output
  player_.ReleaseKeys();
  SeekRequest r;
  r.kind = kind;
  r.seconds = seconds;
  r.frame = frame;
  r.origin = std::max<int64_t>(player_.FrameShown(), 0);
  r.origin_time = player_.ClockNow();
  if (map_->seeking) {
    // A seek while seeking goes from where the first was going.
    r.origin = map_->seek_to >= 0 ? map_->seek_to : map_->seek_at;
    r.origin_time = ToSeconds(vga::FrameTime(r.origin));
  }
  told_state_ = kSeeking;
  web_state(kSeeking, r.origin_time, static_cast<double>(r.origin));
  throw r;
}

void WebPage::TellState() {
  const int state = map_ && map_->seeking ? kSeeking : player_.Paused() ? kPaused : kPlaying;
  if (state == told_state_) return;
  told_state_ = state;
  web_state(state, player_.ClockNow(), static_cast<double>(player_.FrameShown()));
}

void WebPage::TellParts() {
  if (!map_) return;
  std::string parts;
  for (const RunMap::Part& p : map_->parts) parts += p.name + " " + std::to_string(p.frame) + ";";
  if (parts == told_parts_) return;
  told_parts_ = parts;
  web_parts(parts.c_str(), static_cast<double>(map_->newest_frame));
}

bool WebPage::Show(const vga::Frame& picture) {
  rgba_.resize(picture.rgb.size() * 4);
  uint8_t* out = rgba_.data();
  for (const uint32_t c : picture.rgb) {
    *out++ = static_cast<uint8_t>(c >> 16);
    *out++ = static_cast<uint8_t>(c >> 8);
    *out++ = static_cast<uint8_t>(c);
    *out++ = 255;
  }
  SendLookValues(picture);
  web_draw(rgba_.data(), picture.width, picture.height, static_cast<double>(picture.number), ToSeconds(picture.time));
  return false;
}

void WebPage::Finish(int) {
  if (!headless_) {
    player_.ReleaseKeys();
    // The last screen stays.
    if (player_.Newest().number > player_.FrameShown() && !player_.Newest().rgb.empty()) Show(player_.Newest());
    if (audio_) audio_->Flush();
  }
  char line[192];
  std::snprintf(line, sizeof line, "frames %lld presented %lld late %lld sound gaps %lld in %.1f s",
                static_cast<long long>(frame_count_), static_cast<long long>(player_.Presented()),
                static_cast<long long>(late_), static_cast<long long>(audio_ ? audio_->Gaps() : 0),
                first_wall_ < 0 ? 0.0 : clock_.Now() - first_wall_);
  web_report(line);
}

}  // namespace pc
