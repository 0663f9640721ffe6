// The player behind a frontend that shows a run in real time (the window): the frames kept for
// presentation, the clock that paces virtual time to the sound, the refresh grid and what each refresh
// shows, the keys held down, and the player's own state: paused, stepping, seeking.
//
// The pacing rule: the player's clock reads virtual seconds. It runs with the wall clock and leans toward
// the time of the sound the device is playing (present::SoundClock), so that over any length picture and
// sound keep together; without a sound device the wall clock alone. The machine runs ahead of that clock
// by Lead (the sound queued before the speaker, and a frame more for the later frame of a blend) and
// waits there; the frames it makes meanwhile wait in the player until the clock reaches them, so each
// picture is seen when its sound is heard.
//
// Refreshes: the display refreshes at its own rate (RefreshMeter); where presentation waits for the
// vertical sync, the moments it returns set the grid; else the player keeps a steady grid at that rate.
// What a refresh shows is presentation.h's pick for the refresh's time on the clock (--present), or in
// native mode the newest frame due, presented when a refresh comes before the next frame is due.
//
// Pause: the clock stops, the picture stays, and the sound fades out (SoundDevice::Pause); the machine,
// kLead ahead of the stopped clock, waits. A step moves the clock on by one frame period: the next frame
// is shown, its sound is not played. Play goes on from the clock's time, the sound faded in.
//
// Seek: handled by the runner, which replays the run from power-on (see run.cpp); the player is told to
// start again (Restart) with the first frame after the seek.
//
// The wall clock is injectable (HostClock, wall_clock.h), so that a test can drive the player without the host's time.
//
// Backends: the window (window.h: SDL, the host's sound device) and the web page (web_page.h: the
// page's canvas, Web Audio). Each gives the player a Screen, a SoundDevice and a HostClock, and hands it
// its frames, keys and controls; what is paced, picked and shown is decided here alone.
//
// Left out: the screen itself (the backend's Show), events and keys of a particular toolkit.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/frontend/keys.h"
#include "platform/frontend/presentation.h"
#include "platform/frontend/wall_clock.h"
#include "platform/machine.h"
#include "platform/vga/frame.h"

namespace pc {

namespace audio {
class Mixer;
}

// The sound device a player paces to: the mixer's samples reach it from Start on, after kQueueStart of
// silence; Heard tells what it is playing. Pause fades the sound out without a click and holds the
// samples that come meanwhile; Resume plays them from a moment on, faded in. Attach takes a new
// machine's mixer (a seek), silent until Start.
class SoundDevice {
 public:
  static constexpr double kQueueStart = 0.040;  // seconds of silence queued before the first samples
  static constexpr double kEdge = 0.004;        // seconds of a fade at a pause and a resume

  virtual ~SoundDevice() = default;
  // Seconds of sound the device holds before it is heard: the silence queued at Start and the device's
  // own latency after it. The machine is kept that far ahead of the clock (and a frame more).
  virtual double Ahead() const { return kQueueStart; }
  virtual void Start() = 0;
  // The virtual time (seconds) of the sound playing now; nothing before the first samples.
  virtual std::optional<double> Heard() const = 0;
  virtual void Pause(double at) = 0;
  virtual void Resume(double at) = 0;
  virtual void Attach(audio::Mixer& mixer) = 0;
};

// What the player knows of the run: the parts met so far (by the frame each one's first picture is
// scanned out in), and the newest frame made. Kept by the runner across seeks.
struct RunMap {
  struct Part {
    std::string name;
    int64_t frame = 0;
  };
  std::vector<Part> parts;   // by frame
  int64_t newest_frame = 0;  // the latest frame any pass of the run has made
  // A seek under way: the frame being replayed and the frame it goes to (-1: the next part's, not yet
  // known).
  bool seeking = false;
  int64_t seek_at = 0, seek_to = 0;

  // The part on screen at frame (the last one begun at or before it), or nullptr.
  const Part* PartAt(int64_t frame) const {
    const Part* at = nullptr;
    for (const Part& p : parts) {
      if (p.frame <= frame) at = &p;
    }
    return at;
  }
  // Adds a part met at frame; a part of that name met before at another frame is forgotten (a seek back,
  // after which the keys, and so the parts, may come otherwise).
  void Met(const std::string& name, int64_t frame) {
    for (const Part& p : parts) {
      if (p.name == name && p.frame == frame) return;
    }
    std::erase_if(parts, [&](const Part& p) { return p.name == name; });
    parts.push_back(Part{name, frame});
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.frame < b.frame; });
  }
  // Forgets the parts met from frame on (their keys are forgotten: the run may go otherwise from there).
  void ForgetFrom(int64_t frame) {
    std::erase_if(parts, [frame](const Part& p) { return p.frame >= frame; });
    newest_frame = std::min(newest_frame, frame);
  }
};

// A control asks for a seek: thrown from the window's event handling to the runner, which replays the
// run to the target (see run.cpp).
struct SeekRequest {
  enum class Kind { kBy, kTo, kToFrame, kPreviousPart, kCurrentPart, kNextPart };
  Kind kind = Kind::kBy;
  double seconds = 0;  // kBy: how far, back (negative) or forward; kTo: the moment of the run
  int64_t frame = 0;   // kToFrame: the frame (a part's first, as the page's timeline knows it)
  int64_t origin = 0;  // the frame on screen when asked
  double origin_time = 0;  // the clock's time then (virtual seconds)
};

// A frontend that offers seeks (the window, the page): the runner hands it the run's map, calls it while
// a seek replays the run (it shows the progress and may throw a newer SeekRequest, or RunStopped), and
// gives it the new machine the run goes on on.
class SeekingFrontend {
 public:
  virtual ~SeekingFrontend() = default;
  virtual void OfferSeeks(RunMap* map) = 0;
  virtual void WhileSeeking() = 0;
  virtual void Attach(Machine& machine) = 0;
};

class Player {
 public:
  // The VGA's frame period, in seconds.
  static constexpr double kFramePeriod = static_cast<double>(kLinesPerFrame) / kScanLinesPerSecond;
  // How far the machine runs ahead of the clock: the sound queued before the speaker, and a frame more
  // for the later frame of a blend (kLead for the window's device; Lead for the device in use).
  static constexpr double kLead = SoundDevice::kQueueStart + kFramePeriod;
  double Lead() const { return (audio_ ? audio_->Ahead() : SoundDevice::kQueueStart) + kFramePeriod; }

  // What the player shows on: presents a picture and says whether the presentation waited for the
  // display's vertical refresh.
  class Screen {
   public:
    virtual ~Screen() = default;
    virtual bool Show(const vga::Frame& picture) = 0;
  };

  // One presentation: the refresh's time on the clock (virtual seconds), what it shows and the picture.
  struct Presentation {
    double time = 0;
    present::Pick pick;
    // What is on the screen: the pick itself, or, when its frames have not come yet (a host too slow to keep
    // the machine ahead) or are gone, the nearest frame kept, unmixed.
    present::Pick shown;
    const vga::Frame* picture = nullptr;
  };

  Player(present::Mode mode, Screen& screen, SoundDevice* audio, KeyHistory& keys, HostClock& clock = HostClock::System());

  void SetMachine(Machine& machine) { machine_ = &machine; }
  void SetAudio(SoundDevice* audio) { audio_ = audio; }
  // A frame of the run, kept until a refresh has shown it.
  void OnFrame(const vga::Frame& frame);
  // Paces: presents what is due and returns when the machine may go on (its newest frame less than kLead
  // ahead of the clock): true. While paused and the machine is far enough ahead: false, at once; the
  // caller handles its events, waits a little and calls again.
  bool Pace();
  // Starts the clock again from the next frame that comes, the frames kept and the sound dropped (after a
  // seek, on a new machine).
  void Restart();

  // Another presentation mode from the next refresh on.
  void SetMode(present::Mode mode) {
    mode_ = mode;
    picked_ = false;
  }
  // Pause and play; a step of one frame (pausing first).
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  void StepFrame();
  // The clock's time (virtual seconds), the frame on screen, the picture on screen (nullptr before one).
  double ClockNow();
  int64_t FrameShown() const { return shown_ ? shown_->number : -1; }
  const vga::Frame* Picture() const { return shown_; }
  // The newest frame the machine made (the player's frames, none_ before the first).
  const vga::Frame& Newest() const { return frames_.empty() ? none_ : frames_.back(); }

  // Keys: a key the user pressed or released goes to the program through the key history; a key the
  // program has been told is down is released once (focus lost, the end, a seek).
  void Key(pc::Key key, bool down);
  void ReleaseKeys();

  // The refresh rate in use, and what the display's mode says it is.
  double RefreshHz() const { return meter_.Hz(); }
  void SetNominalRefresh(double hz) { meter_ = present::RefreshMeter(hz); }
  bool vsync = false;  // presentations wait for the display's refresh

  int64_t Presented() const { return presented_; }
  void SetPresentationObserver(std::function<void(const Presentation&)> f) { observer_ = std::move(f); }
  // Presents the picture on screen again (an exposed window, a new overlay).
  void ShowAgain();

 private:
  void PresentDue(double now);
  void PresentNative(double now, double clock);
  void PresentPick(const present::Pick& pick, double time);
  void Show(const vga::Frame& picture);
  void DropOldFrames();

  present::Mode mode_;
  Screen& screen_;
  SoundDevice* audio_;
  KeyHistory& keys_;
  HostClock& wall_;
  Machine* machine_ = nullptr;

  // The run's frames from the oldest a refresh may still show to the newest, and buffers to reuse.
  std::deque<vga::Frame> frames_;
  std::vector<vga::Frame> spare_;
  vga::Frame none_;                   // Newest() before the first frame
  vga::Frame blend_;                  // the mix of two frames being shown
  const vga::Frame* shown_ = nullptr;  // what is on screen (a frame of frames_ or blend_)
  int64_t presented_ = 0;
  std::array<bool, 64> held_{};       // keys the program has been told are down
  std::function<void(const Presentation&)> observer_;

  // Time.
  bool anchored_ = false;             // the clock has started
  present::SoundClock clock_;         // virtual seconds, following the sound device
  present::RefreshMeter meter_{60};
  double next_refresh_ = 0;           // the wall time of the next display refresh
  present::Pick last_pick_;           // what the last refresh showed (nearest, blend)
  bool picked_ = false;               // last_pick_ is set
  int64_t native_last_ = -1;          // the newest frame native presentation has considered
  bool paused_ = false;
  double paused_at_ = 0;              // the clock's time while paused
};

}  // namespace pc
