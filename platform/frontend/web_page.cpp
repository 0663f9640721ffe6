#include "platform/frontend/web_page.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/frontend/web_look.h"

// The page's side (web/page.js hands these to the module as Module.webPage).
// clang-format off
EM_JS(void, web_draw, (const uint8_t* rgba, int width, int height, double frame), {
  Module.webPage.draw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  Module.webPage.drawn(frame);
});
EM_JS(double, web_push_sound, (const int16_t* stereo, int samples), {
  return Module.webPage.pushSound(HEAP16.subarray(stereo >> 1, (stereo >> 1) + samples * 2));
});
EM_JS(double, web_sound_queued, (), { return Module.webPage.soundQueued(); });
EM_JS(int, web_sound_open, (), { return Module.webPage.soundOpen() ? 1 : 0; });
EM_JS(int, web_take_key, (char* name, int size), {
  const k = Module.webPage.takeKey();
  if (!k) return -1;
  stringToUTF8(k.name, name, size);
  return k.down ? 1 : 0;
});
EM_JS(void, web_refresh, (int on), { Module.webPage.refresh(!!on); });
EM_JS(void, web_report, (const char* text), { Module.webPage.report(UTF8ToString(text)); });
EM_JS(void, web_replaying, (double at, double to), { if (Module.webPage.replaying) Module.webPage.replaying(at, to); });
// clang-format on

namespace pc {
namespace {

WebPage* current = nullptr;

double Wall() { return emscripten_get_now() / 1000.0; }

// Sleeps (yielding to the browser) until wall time `wall`.
void SleepUntil(double wall) {
  const double ms = (wall - Wall()) * 1000.0;
  emscripten_sleep(ms > 0 ? static_cast<unsigned>(std::ceil(ms)) : 0);
}

}  // namespace

// The mixer's samples to Web Audio, one block a frame.
class WebAudio : public audio::Sink {
 public:
  explicit WebAudio(audio::Mixer& mixer) : mixer_(mixer), open_(web_sound_open() != 0) {
    if (open_) mixer_.AddSink(this);
  }
  ~WebAudio() override {
    if (open_) mixer_.RemoveSink(this);
  }
  WebAudio(const WebAudio&) = delete;
  WebAudio& operator=(const WebAudio&) = delete;

  bool Open() const { return open_; }
  void Start() {
    if (!open_ || started_) return;
    started_ = true;
    std::vector<int16_t> silence(static_cast<size_t>(WebPage::kQueueStart * audio::kSampleRate) * audio::kChannels);
    web_push_sound(silence.data(), static_cast<int>(silence.size() / audio::kChannels));
  }
  void OnSamples(int64_t, std::span<const int16_t> stereo) override {
    if (started_) pending_.insert(pending_.end(), stereo.begin(), stereo.end());
  }
  // Schedules what the mixer made since the last call.
  void Flush() {
    if (pending_.empty()) return;
    web_push_sound(pending_.data(), static_cast<int>(pending_.size() / audio::kChannels));
    pending_.clear();
  }
  double Queued() const { return open_ ? web_sound_queued() : 0; }

 private:
  audio::Mixer& mixer_;
  bool open_;                     // the page has an AudioContext
  bool started_ = false;
  std::vector<int16_t> pending_;  // samples not yet handed to the page
};

WebPage::WebPage(const Options& options, Machine& machine, KeyHistory* keys)
    : machine_(machine), keys_(keys ? *keys : own_keys_), headless_(options.headless) {
  if (!headless_) {
    audio_ = std::make_unique<WebAudio>(machine_.mixer());
    mode_ = options.present;
    if (options.look_given) ChooseLookOnPage(options.look);
  }
  current = this;
  last_yield_ = Wall();
}

WebPage::~WebPage() {
  if (current == this) current = nullptr;
}

WebPage* WebPage::Current() { return current; }

void ShowReplayProgress(double at, double to) { web_replaying(at, to); }

void WebPage::OnFrame(const vga::Frame& frame) {
  ++frame_count_;
  if (headless_) return;
  if (latest_ < 0) first_frame_time_ = frame.time;
  frames_[static_cast<size_t>(frame.number & 1)] = frame;  // copy assignment reuses the pixel storage
  latest_ = frame.number;
  machine_.mixer().RunUntil(frame.time);
}

void WebPage::Poll() {
  if (headless_) {
    if (Wall() - last_yield_ >= kYieldEvery) {
      emscripten_sleep(0);
      last_yield_ = Wall();
    }
    return;
  }
  TakeKeys();
  audio_->Flush();
  Pace();
}

void WebPage::TakeKeys() {
  char name[16];
  for (int down; (down = web_take_key(name, sizeof name)) >= 0;) {
    const std::optional<Key> key = ParseKeyName(name);
    if (!key) continue;
    // A key goes down once: the page's repeats of a held key come as further presses, as the window's.
    held_[static_cast<size_t>(*key)] = down != 0;
    keys_.Press(machine_, *key, down != 0);
  }
}

void WebPage::ReleaseKeys() {
  for (size_t i = 0; i < held_.size(); ++i) {
    if (held_[i]) {
      held_[i] = false;
      keys_.Press(machine_, static_cast<Key>(i), false);
    }
  }
}

void WebPage::Pace() {
  const vga::Frame& frame = frames_[static_cast<size_t>(latest_ & 1)];
  double now = Wall();
  if (!anchored_) {
    anchored_ = true;
    origin_wall_ = now;
    origin_virtual_ = frame.time;
    audio_->Start();
    web_refresh(1);
  }
  if (audio_->Open()) {
    // Lean against the sound's clock: it, not the host's, consumes the samples.
    const double queued = audio_->Queued();
    if (queued > kQueueHigh) origin_wall_ += 0.001;
    if (queued < kQueueLow) origin_wall_ -= 0.001;
  }
  const double target = origin_wall_ + ToSeconds(frame.time - origin_virtual_);
  if (now - target > 1.0 / present::kFrameRate) ++late_;
  if (now < target) {
    SleepUntil(target);
  } else if (now - target > kMaxLag) {
    // The page cannot keep up: go on from here rather than race to catch up later.
    origin_wall_ += now - target;
    ++catch_ups_;
    emscripten_sleep(0);
  } else {
    emscripten_sleep(0);  // the browser's turn, however late
  }
}

void WebPage::Present(double wall) {
  if (latest_ < 0) return;
  if (mode_ == present::Mode::kNative || !anchored_) {
    if (latest_ != drawn_) Draw(frames_[static_cast<size_t>(latest_ & 1)]);
    return;
  }
  // The frames' position at this refresh, on the paced clock: nearest shows the frame on screen, blend
  // mixes from one frame behind, so that both of its frames are complete.
  const double virtual_now = ToSeconds(origin_virtual_) + (wall - origin_wall_);
  double position = (virtual_now - ToSeconds(first_frame_time_)) * present::kFrameRate;
  if (mode_ == present::Mode::kBlend) position -= 1;
  present::Pick pick = present::PickAt(mode_, position);
  const int64_t oldest = std::max<int64_t>(0, latest_ - 1);
  pick.frame = std::clamp(pick.frame, oldest, latest_);
  pick.next = std::clamp(pick.next, oldest, latest_);
  if (pick.next == pick.frame) pick.weight = 0;
  const vga::Frame& a = frames_[static_cast<size_t>(pick.frame & 1)];
  const vga::Frame& b = frames_[static_cast<size_t>(pick.next & 1)];
  if (pick.weight == 0 || a.width != b.width || a.height != b.height) {
    const int64_t shown = pick.weight == 0 ? pick.frame : pick.next;
    if (shown != drawn_ || drawn_weight_ != 0) Draw(shown == pick.frame ? a : b);
    drawn_weight_ = 0;
    return;
  }
  if (pick.frame == drawn_ && pick.weight == drawn_weight_) return;
  DrawMix(a, b, pick.weight);
  drawn_ = pick.frame;
  drawn_weight_ = pick.weight;
}

void WebPage::Draw(const vga::Frame& frame) {
  if (frame.rgb.empty()) return;
  rgba_.resize(frame.rgb.size() * 4);
  uint8_t* out = rgba_.data();
  for (const uint32_t c : frame.rgb) {
    *out++ = static_cast<uint8_t>(c >> 16);
    *out++ = static_cast<uint8_t>(c >> 8);
    *out++ = static_cast<uint8_t>(c);
    *out++ = 255;
  }
  SendLookValues(frame);
  web_draw(rgba_.data(), frame.width, frame.height, static_cast<double>(frame.number));
  drawn_ = frame.number;
}

void WebPage::DrawMix(const vga::Frame& a, const vga::Frame& b, int weight) {
  mix_.resize(a.rgb.size());
  present::Mix(a.rgb, b.rgb, weight, mix_);
  vga::Frame mixed;
  mixed.number = a.number;
  mixed.width = a.width;
  mixed.height = a.height;
  mixed.rgb.swap(mix_);
  Draw(mixed);
  mix_.swap(mixed.rgb);
}

void WebPage::Finish(int) {
  if (!headless_) {
    ReleaseKeys();
    web_refresh(0);
    if (latest_ >= 0) Draw(frames_[static_cast<size_t>(latest_ & 1)]);
  }
  char line[128];
  std::snprintf(line, sizeof line, "frames %lld late %lld catch-ups %lld", static_cast<long long>(frame_count_),
                static_cast<long long>(late_), static_cast<long long>(catch_ups_));
  web_report(line);
}

}  // namespace pc

// The page's refresh callback (requestAnimationFrame): the wall time in seconds.
extern "C" EMSCRIPTEN_KEEPALIVE void web_present(double wall) {
  if (pc::WebPage* page = pc::WebPage::Current()) page->Present(wall);
}
