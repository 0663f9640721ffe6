// The web page's backend of the player (player.h): the web build's stand-in for the window
// (frontend/window.h), in a browser. The player paces, picks and decides what is shown exactly as it
// does for the window; this file gives it the page's canvas, the page's Web Audio and the page's clock,
// and hands it the page's keys and controls.
//
// Picture: what the player presents is handed to the page as RGBA bytes (web/page.js draws it into its
// canvas, in its one presentFrame function). The page tells the rate of its display (measured from the
// browser's animation frames) for the player's refresh grid; the presentation modes of --present
// (native, nearest, blend) are the player's.
//
// Time: the page's clock is the browser's (performance.now); sleeping yields to the browser
// (emscripten_sleep, under Asyncify): the machine runs on the page's main thread. The page never sleeps
// in a frame listener: there it asks the machine for its turn (Machine::WantHostTurn), and paces, takes
// its controls and yields in that turn, at the program's next wait or poll. So the only calls beneath a
// yield are the program's own on the way to that wait, and only those carry Asyncify's cost of resuming
// (cmake/web.cmake lists what is left out of it).
//
// Sound: the mixer's samples go to Web Audio in blocks of one frame, each scheduled right after the one
// before, after 50 ms of silence (the page's AudioContext; silent when the page has none). What is
// heard is the context's clock mapped back onto the blocks scheduled. A pause fades the sound out in
// kEdge (a gain ramp of the page's), a resume plays the kept samples from the moment given, faded in.
//
// Keys and controls: the page queues key events (the machine's key names) and controls (pause, play, a
// step, seeks to a moment, a frame or a part). Keys are taken at each frame, where a replay gives them
// again; controls in the page's turn and while paused. Keys are
// dropped while a seek replays the run (the program is not where the user sees it yet); keys held when
// the run ends, or at a seek, are released. The controls are the page's own buttons: no key the program
// reads is ever taken for them.
//
// Seeks (when the page is the run's one output besides --keys-out): the runner replays the run from
// power-on (run.cpp); meanwhile the page is told how far the replay has come, and the browser gets its
// turn every kSeekYieldEvery of wall time. The parts met so far go to the page for its timeline.
//
// Headless (--headless): no picture, no sound, no pacing; the machine runs as fast as it can and yields
// to the browser every kYieldEvery of wall time so that the page stays alive.
//
// Left out: the window's end prompt (the last screen stays), its on-picture bar (the page has its own
// control bar), F12 screenshots, Alt+Enter (the page has its own fullscreen button).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/frontend/keys.h"
#include "platform/frontend/options.h"
#include "platform/frontend/output.h"
#include "platform/frontend/player.h"
#include "platform/machine.h"
#include "platform/vga/frame.h"

namespace pc {

class WebAudio;

// The page's clock: the browser's, in seconds; sleeping yields to the browser.
class WebClock : public HostClock {
 public:
  double Now() override;
  void SleepUntil(double wall) override;
};

// Tells the page how far a replay to the run's start has come (virtual seconds; `to` 0 when the start
// is a part not met yet), and lets the browser have its turn (the machine's) at most every
// WebPage::kSeekYieldEvery.
void ShowReplayProgress(Machine& machine, double at, double to);

class WebPage : public Output, public SeekingFrontend, private Player::Screen {
 public:
  static constexpr double kYieldEvery = 0.050;  // headless: wall seconds between two yields
  // While a seek replays the run: wall seconds between two yields (each costs the browser's turn, a few
  // milliseconds), the page's progress and controls taken at each.
  static constexpr double kSeekYieldEvery = 0.100;

  WebPage(const Options& options, Machine& machine, KeyHistory* keys = nullptr);
  ~WebPage() override;

  bool WantsPixels() const override { return !headless_; }
  void OnFrame(const vga::Frame& frame) override;
  // Takes the page's keys and controls and paces (player.h); may throw SeekRequest.
  void Poll() override;
  void Finish(int exit_code) override;

  void OfferSeeks(RunMap* map) override { map_ = map; }
  void WhileSeeking() override;
  void Attach(Machine& machine) override;

 private:
  // What a turn of the page does, by what asked for it (the first of these that did).
  enum class TurnFor { kBreath, kSeek, kPace };
  // Asks the machine for the page's turn.
  void Want(TurnFor what);
  // The page's turn (Machine::SetHostTurn): paces and takes the controls, or yields to the browser.
  void Turn();

  bool Show(const vga::Frame& picture) override;
  // The page's keys, and its controls, since the last look.
  void TakeKeys();
  void TakeControls();
  void Control(int kind, double value);
  void Seek(SeekRequest::Kind kind, double seconds, int64_t frame);
  void TellState();
  void TellParts();

  Machine* machine_;
  KeyHistory own_keys_;             // the history kept when none is given
  KeyHistory& keys_;
  bool headless_;
  WebClock clock_;
  std::unique_ptr<WebAudio> audio_;
  Player player_;
  RunMap* map_ = nullptr;           // set when seeks are offered
  std::vector<uint8_t> rgba_;       // the picture handed to the page
  double last_yield_ = 0;
  TurnFor turn_ = TurnFor::kBreath;  // what the next turn does
  int64_t frame_count_ = 0;         // frames seen
  int64_t late_ = 0;                // presentations that showed an older frame than the pick's
  double first_wall_ = -1;          // the page's time at the first presentation
  // What the page was told last: the state, the parts.
  int told_state_ = -1;
  std::string told_parts_;
};

}  // namespace pc
