#include "platform/frontend/player.h"

#include <algorithm>

#include "platform/audio/mixer.h"
#include "platform/frontend/wall_clock.h"

namespace pc {
namespace {

// The frames kept behind the one a refresh last showed (a late present, a step).
constexpr size_t kMaxFrames = 16;

}  // namespace

Player::Player(present::Mode mode, Screen& screen, SoundDevice* audio, KeyHistory& keys, HostClock& clock)
    : mode_(mode), screen_(screen), audio_(audio), keys_(keys), wall_(clock) {}

void Player::OnFrame(const vga::Frame& frame) {
  if (!spare_.empty()) {
    frames_.push_back(std::move(spare_.back()));
    spare_.pop_back();
  } else {
    frames_.emplace_back();
  }
  frames_.back() = frame;  // copy assignment reuses the pixel buffer's storage
  if (!shown_) shown_ = &frames_.back();
  if (machine_) machine_->mixer().RunUntil(frame.time);
}

double Player::ClockNow() { return paused_ ? paused_at_ : clock_.Now(wall_.Now()); }

bool Player::Pace() {
  if (frames_.empty()) return true;
  if (!anchored_) {
    anchored_ = true;
    // The clock starts where the sound will: the first frame, less the silence queued before it.
    const double now = wall_.Now();
    const double first = ToSeconds(frames_.front().time);
    clock_.Start(now, first - (audio_ ? audio_->Ahead() : SoundDevice::kQueueStart));
    next_refresh_ = now;
    if (audio_) audio_->Start();
    if (paused_) {
      // Paused through a seek: the first frame is shown, and waits.
      paused_at_ = first;
      if (audio_) audio_->Pause(first);
      PresentPick(present::Pick{frames_.front().number, frames_.front().number, 0}, first);
    }
  }
  if (paused_) {
    // The machine may make the frames a step needs; the clock stands. A frame a step went to that has
    // come since is shown.
    const vga::Frame* due = nullptr;
    for (const vga::Frame& f : frames_) {
      if (ToSeconds(f.time) <= paused_at_) due = &f;
    }
    if (due && due->number > FrameShown()) {
      last_pick_ = present::Pick{due->number, due->number, 0};
      picked_ = true;
      native_last_ = due->number;
      PresentPick(last_pick_, paused_at_);
    }
    const bool go_on = ToSeconds(Newest().time) - paused_at_ < Lead();
    if (go_on) DropOldFrames();
    return go_on;
  }
  for (;;) {
    const double now = wall_.Now();
    if (audio_) {
      if (const std::optional<double> heard = audio_->Heard()) clock_.Observe(now, *heard);
    }
    PresentDue(now);
    // The machine goes on while its newest frame is less than the lead ahead of the clock.
    const double ahead = ToSeconds(Newest().time) - clock_.Now(now);
    const double lead = Lead();
    if (ahead < lead) break;
    double wake = now + (ahead - lead);
    if (mode_ != present::Mode::kNative) wake = std::min(wake, next_refresh_);
    wall_.SleepUntil(std::max(wake, now + 0.0005));
  }
  DropOldFrames();
  return true;
}

void Player::SetPaused(bool paused) {
  if (paused == paused_) return;
  const double now = wall_.Now();
  if (paused) {
    // The clock stands at the moment of the frame on screen, which stays there.
    paused_at_ = anchored_ ? clock_.Now(now) : 0;
    if (shown_ && anchored_) paused_at_ = std::min(paused_at_, ToSeconds(shown_->time));
    paused_ = true;
    if (audio_ && anchored_) audio_->Pause(paused_at_);
    return;
  }
  paused_ = false;
  if (!anchored_) return;
  clock_.Start(now, paused_at_);
  next_refresh_ = now;
  if (audio_) audio_->Resume(paused_at_);
}

void Player::StepFrame() {
  SetPaused(true);
  if (frames_.empty()) return;
  // The frame after the one on screen, when the machine has made it; else the clock moves a period on.
  const int64_t next = FrameShown() + 1;
  for (const vga::Frame& f : frames_) {
    if (f.number == next) {
      paused_at_ = std::max(paused_at_, ToSeconds(f.time));
      last_pick_ = present::Pick{f.number, f.number, 0};
      picked_ = true;
      native_last_ = f.number;
      PresentPick(last_pick_, paused_at_);
      return;
    }
  }
  paused_at_ += kFramePeriod;
}

void Player::Restart() {
  // The picture on screen stays until the first frame after the seek replaces it.
  if (shown_ && shown_ != &blend_) blend_ = *shown_;
  if (shown_) shown_ = &blend_;
  while (!frames_.empty()) {
    spare_.push_back(std::move(frames_.front()));
    frames_.pop_front();
  }
  if (spare_.size() > 8) spare_.resize(8);
  anchored_ = false;
  picked_ = false;
  native_last_ = -1;
}

void Player::PresentDue(double now) {
  const bool locked = present::LockedToFrames(meter_.Hz());
  if (mode_ == present::Mode::kNative || locked) {
    PresentNative(now, clock_.Now(now));
    return;
  }
  const double period = meter_.Period();
  // With vsync the presentation waits for the refresh: it starts half a period before.
  if (now < next_refresh_ - (vsync ? period / 2 : 0.0)) return;
  if (next_refresh_ < now - period) next_refresh_ = now;  // fallen behind: a new grid from here
  const double target = next_refresh_;
  const double time = clock_.Now(target);
  const double first = ToSeconds(frames_.front().time);
  present::Pick pick =
      present::PickAt(mode_, static_cast<double>(frames_.front().number) + (time - first) / kFramePeriod);
  // Never backwards (the clock corrected toward a stalled sound device).
  if (picked_ && (pick.frame < last_pick_.frame || (pick.frame == last_pick_.frame && pick.next == last_pick_.next &&
                                                    pick.weight < last_pick_.weight))) {
    pick = last_pick_;
  }
  bool waited = false;
  if (!picked_ || !(pick == last_pick_)) {
    last_pick_ = pick;
    picked_ = true;
    const double before = wall_.Now();
    PresentPick(pick, time);
    waited = vsync && wall_.Now() - before > 0.001;
  }
  if (waited) {
    const double after = wall_.Now();
    meter_.Observe(after);
    next_refresh_ = after + meter_.Period();
  } else {
    next_refresh_ += period;
  }
}

void Player::PresentNative(double now, double clock) {
  // The newest frame whose time has come.
  const vga::Frame* due = nullptr;
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
    if (ToSeconds(it->time) <= clock) {
      due = &*it;
      break;
    }
  }
  if (!due || due->number <= native_last_) return;
  native_last_ = due->number;
  const double period = meter_.Period();
  // Presented when a display refresh comes before the next frame is due (always on a 70 Hz display).
  const double next_due = now + (ToSeconds(due->time) + kFramePeriod - clock);
  if (next_refresh_ < now - period) next_refresh_ = now;
  if (next_refresh_ > next_due && !present::LockedToFrames(meter_.Hz())) return;
  last_pick_ = present::Pick{due->number, due->number, 0};
  picked_ = true;
  const double before = wall_.Now();
  PresentPick(last_pick_, clock);
  const double after = wall_.Now();
  // A present that waited for the vertical sync tells when the display refreshes.
  if (vsync && after - before > 0.001) {
    meter_.Observe(after);
    next_refresh_ = after + meter_.Period();
  } else {
    while (next_refresh_ <= next_due) next_refresh_ += period;
  }
}

void Player::PresentPick(const present::Pick& pick, double time) {
  // The frames of the pick, or the nearest ones kept: the last at or before pick.frame, the first at or
  // after pick.next.
  const vga::Frame* a = &frames_.front();
  const vga::Frame* b = nullptr;
  for (const vga::Frame& f : frames_) {
    if (f.number <= pick.frame) a = &f;
    if (!b && f.number >= pick.next) b = &f;
  }
  const vga::Frame* picture = a;
  if (pick.weight > 0 && b && b != a && b->number == a->number + 1 && !b->same_as_previous &&
      b->width == a->width && b->height == a->height && b->rgb.size() == a->rgb.size() && b->rgb != a->rgb) {
    blend_.number = a->number;
    blend_.time = a->time;
    blend_.mode = a->mode;
    blend_.width = a->width;
    blend_.height = a->height;
    blend_.rgb.resize(a->rgb.size());
    present::Mix(a->rgb, b->rgb, pick.weight, blend_.rgb);
    picture = &blend_;
  }
  shown_ = picture;
  Show(*picture);
  if (observer_) {
    const bool as_picked = picture == &blend_ || (pick.weight == 0 && a->number == pick.frame);
    const present::Pick shown = as_picked ? pick : present::Pick{a->number, a->number, 0};
    observer_(Presentation{time, pick, shown, picture});
  }
}

void Player::Show(const vga::Frame& picture) {
  if (picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height || picture.rgb.empty()) return;
  ++presented_;
  screen_.Show(picture);
}

void Player::ShowAgain() {
  if (shown_) screen_.Show(*shown_);
}

void Player::DropOldFrames() {
  // Frames before the one last shown are not shown again; the newest stays.
  int64_t keep_from = picked_ ? last_pick_.frame : -1;
  if (mode_ == present::Mode::kNative || present::LockedToFrames(meter_.Hz())) keep_from = std::max(keep_from, native_last_);
  while (frames_.size() > 1 && (frames_[1].number <= keep_from || frames_.size() > kMaxFrames)) {
    if (shown_ == &frames_.front()) break;
    spare_.push_back(std::move(frames_.front()));
    frames_.pop_front();
  }
  if (spare_.size() > 8) spare_.resize(8);
}

void Player::Key(pc::Key key, bool down) {
  if (!machine_) return;
  if (down) {
    held_[static_cast<size_t>(key)] = true;
    keys_.Press(*machine_, key, true);
  } else if (held_[static_cast<size_t>(key)]) {
    held_[static_cast<size_t>(key)] = false;
    keys_.Press(*machine_, key, false);
  }
}

void Player::ReleaseKeys() {
  for (size_t i = 0; i < held_.size(); ++i) {
    if (held_[i]) {
      held_[i] = false;
      if (machine_) keys_.Press(*machine_, static_cast<pc::Key>(i), false);
    }
  }
}

}  // namespace pc
