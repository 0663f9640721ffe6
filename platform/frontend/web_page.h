// The web page's player: the web build's stand-in for the window (frontend/window.h), in a browser.
//
// Picture: each displayed frame is kept (the latest two, for a blend) and drawn into the page's canvas
// at each of the browser's display refreshes (requestAnimationFrame), at 4:3 in the page's layout, in
// one of the presentation modes of frontend/presentation.h (--present, which the page passes): native
// (the latest frame), nearest or blend (from the frames' position on the paced clock at the refresh;
// a blend one frame behind, so that its later frame is complete).
//
// Time: virtual time is paced to wall time at each frame as in the window, and leans a millisecond at a
// time against the Web Audio clock when the sound queued ahead of it leaves kQueueLow..kQueueHigh. The
// machine runs on the page's main thread; it yields to the browser while it waits (emscripten_sleep,
// under Asyncify). A frame completed more than a frame period after its moment is late; more than
// kMaxLag behind, the pacing starts again from there (a catch-up). Both are counted and reported on the
// console at the end ("web: frames N late N catch-ups N").
//
// Sound: the mixer's samples go to Web Audio in blocks of one frame, each scheduled right after the one
// before (the page's AudioContext; silent when the page has none).
//
// Keys: the page queues key events (the machine's key names) and the player hands them to the keyboard
// at each frame; keys held when the run ends are released.
//
// Headless (--headless): no picture, no sound, no pacing; the machine runs as fast as it can and yields
// to the browser every kYieldEvery of wall time so that the page stays alive.
//
// Left out: the window's end prompt (the last screen stays), F12 screenshots, Alt+Enter (the page has
// its own fullscreen button).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/devices/keyboard.h"
#include "platform/frontend/keys.h"
#include "platform/frontend/options.h"
#include "platform/frontend/output.h"
#include "platform/frontend/presentation.h"
#include "platform/machine.h"
#include "platform/vga/frame.h"

namespace pc {

class WebAudio;

// Tells the page how far a replay to the run's start has come (virtual seconds; `to` 0 when the start
// is a part not met yet).
void ShowReplayProgress(double at, double to);

class WebPage : public Output {
 public:
  static constexpr double kQueueStart = 0.060;  // seconds of silence scheduled before the first samples
  static constexpr double kQueueLow = 0.040;
  static constexpr double kQueueHigh = 0.080;
  static constexpr double kMaxLag = 0.100;
  static constexpr double kYieldEvery = 0.050;  // headless: wall seconds between two yields

  WebPage(const Options& options, Machine& machine, KeyHistory* keys = nullptr);
  ~WebPage() override;

  bool WantsPixels() const override { return !headless_; }
  void OnFrame(const vga::Frame& frame) override;
  void Poll() override;
  void Finish(int exit_code) override;

  // Draws what belongs to a display refresh at wall time `wall` (seconds); called by the page.
  void Present(double wall);

  // The page's player while a run is on (for the page's refresh callback), or nullptr.
  static WebPage* Current();

 private:
  void TakeKeys();
  void ReleaseKeys();
  void Pace();
  void Draw(const vga::Frame& frame);
  void DrawMix(const vga::Frame& a, const vga::Frame& b, int weight);

  Machine& machine_;
  KeyHistory own_keys_;             // the history kept when none is given
  KeyHistory& keys_;
  bool headless_;
  present::Mode mode_ = present::Mode::kNative;
  std::unique_ptr<WebAudio> audio_;

  std::array<vga::Frame, 2> frames_;  // the latest frame and the one before (by number's parity)
  int64_t latest_ = -1;               // the latest frame's number; -1 before the first
  int64_t drawn_ = -1;                // the frame drawn last (native and nearest)
  int drawn_weight_ = -1;             // the weight of the blend drawn last
  std::vector<uint8_t> rgba_;         // the canvas's pixels
  std::vector<uint32_t> mix_;         // a blend
  std::array<bool, 64> held_{};       // keys the program has been told are down

  // Pacing: wall time (seconds) = origin_wall_ + (virtual time - origin_virtual_).
  bool anchored_ = false;
  double origin_wall_ = 0;
  Picos origin_virtual_ = 0;
  Picos first_frame_time_ = 0;        // the time of frame 0's completion
  double last_yield_ = 0;
  int64_t late_ = 0;                  // frames completed over a frame period after their moment
  int64_t catch_ups_ = 0;             // restarts of the pacing after falling kMaxLag behind
  int64_t frame_count_ = 0;           // frames seen
};

}  // namespace pc
