// The window of a run on a display: the VGA picture, the host's sound device, the keyboard and the
// player's controls, over the player (player.h), which paces virtual time to the sound and picks what
// each display refresh shows.
//
// Picture: each displayed frame (640x400 graphics with its scan doubling, 720x400 text) is shown at
// 4:3 in the look of --look (look.h: sharp or crt), letterboxed in a resizable window of scale x
// 640x480 (--scale N; 960x720 by default, smaller when the display is smaller). Alt+Enter (and
// --fullscreen) switches to the desktop's full screen; F12 writes the picture on screen as a PNG into
// the current directory and names it on standard error (the plain frame, not the look). Closing the
// window ends the run. Present is the one step from a picked picture to the pixels on the screen. The
// looks are drawn by OpenGL 3.3 with their shader (look_gl.h); where OpenGL is done by the processor
// (Mesa's llvmpipe, as under Xvfb) sharp is drawn by the processor's reference into the window's own
// surface instead, which costs less; without usable OpenGL the window says so once and shows sharp from
// the processor.
//
// Presentation (--present, see presentation.h and player.h): the display refreshes at its own rate
// (60 Hz on most), learned from SDL's display mode and, where presentation waits for the vertical sync,
// from the moments it returns; without vsync (Xvfb) the player keeps its own steady grid of refreshes.
//
// Sound: the mixer's samples go to the host's sound device (48 kHz stereo) through SDL's queue, started
// with 40 ms of silence; the machine's lead keeps about as much queued (plus the device's own
// 512-sample buffer). A host without a sound device runs silently with one warning.
//
// Keys: key presses become key events of the machine's keyboard (set-1 codes at port 60h and the
// BIOS buffer), again at each repeat of a held key, and releases on release; the key history keeps
// them with their frames. Alt+Enter and F12 are the window's and never reach the program, nor do the
// player's controls, all with Ctrl held (the programs read no modifier):
//   Ctrl+Space          pause and play
//   Ctrl+.              one frame on (pauses first); its sound is not played
//   Ctrl+Left, Right    5 seconds back, forward
//   Ctrl+PageUp         the start of the previous part
//   Ctrl+Home           the start of the part on screen
//   Ctrl+PageDown       the start of the next part
// A seek replays the run from power-on (see run.cpp); meanwhile the bar shows how far it has come. A
// seek is offered only when the window is the run's one output (besides --keys-out).
//
// The bar: for two seconds after each control, and while paused or seeking, a bar at the foot of the
// picture shows the time, the frame, the part on screen and a timeline of the run with the parts met so
// far marked. It is drawn over the presented picture only, never into the frames outputs see.
//
// The end: when the program has ended in text mode, DOS prints its prompt: the machine goes on, with
// the window alone taking its frames, and the BIOS teletype writes CR LF and the prompt line at the
// cursor, where the text mode's own cursor then blinks. When the program ended in a graphics mode, the
// prompt is drawn on the last picture instead. Either stays until a key is pressed or the window is
// closed; --exit-at-end closes the window at once.
//
// Files: window.cpp the window, its events and presentation; player.* the pacing and picks;
// host_audio.* the sound device; end_prompt.* the end.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/frontend/keys.h"
#include "platform/frontend/look.h"
#include "platform/frontend/look_gl.h"
#include "platform/frontend/options.h"
#include "platform/frontend/player.h"
#include "platform/frontend/output.h"
#include "platform/frontend/presentation.h"
#include "platform/frontend/wall_clock.h"
#include "platform/machine.h"
#include "platform/vga/frame.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace pc {

class HostAudio;

// Whether a display can be opened: DISPLAY or WAYLAND_DISPLAY is set and SDL's video starts.
bool DisplayAvailable();

// The machine's key for an SDL scan code, or nothing for keys the keyboard does not have.
std::optional<Key> KeyForScancode(int sdl_scancode);

class Window : public Output, public SeekingFrontend, private Player::Screen {
 public:
  static constexpr double kFramePeriod = Player::kFramePeriod;
  static constexpr double kLead = Player::kLead;
  using Presentation = Player::Presentation;
  // How long the bar stays after a control, seconds.
  static constexpr double kBarShown = 2.0;

  // Opens the window and the sound device. Throws OptionError when the window cannot be opened. The keys
  // pressed in the window go to the program through keys, which keeps them; clock is the player's.
  Window(const Options& options, Machine& machine, KeyHistory* keys = nullptr, HostClock& clock = HostClock::System());
  ~Window() override;

  bool WantsPixels() const override { return true; }
  void OnFrame(const vga::Frame& frame) override;
  // Handles the window's events, paces to wall time and presents. Throws RunStopped when closed and
  // SeekRequest for a seek control (when seeks are offered).
  void Poll() override;
  // Shows the last screen with the prompt until a key or the close button (unless --exit-at-end).
  void Finish(int exit_code) override;

  // A seek: the run goes on on machine, from its first frame shown (a replay of the run).
  void Attach(Machine& machine) override;
  // While a seek replays the run: the bar with its progress over the last picture, and the events (a
  // newer seek throws SeekRequest, a close RunStopped).
  void WhileSeeking() override;
  // Seeks are offered (the window is the run's one output), with the run's map of parts.
  void OfferSeeks(RunMap* map) override { map_ = map; }
  Player& player() { return player_; }
  bool BarShown() const { return bar_; }

  // For tests: the frames presented so far, the SDL window, and a function told of each presentation
  // of the run's frames.
  int64_t Presented() const { return player_.Presented(); }
  SDL_Window* sdl_window() const { return window_; }
  void SetPresentationObserver(std::function<void(const Presentation&)> f) { player_.SetPresentationObserver(std::move(f)); }
  // The refresh rate in use, in Hz.
  double RefreshHz() const { return player_.RefreshHz(); }

 private:
  void Step(bool finished);
  void ShowPromptOnTheMachine();
  void ShowPromptOnThePicture();
  void HandleEvents(bool finished);
  // A control key (Ctrl held): whether it was one.
  bool Control(int sdl_scancode, bool repeat);
  void LearnDisplayRate();
  bool Show(const vga::Frame& picture) override;
  // The picture on the screen: the one step from a picked picture to pixels, with the bar over it.
  void Present(const vga::Frame& frame);
  void PresentOnScreen(const vga::Frame& frame);
  void PresentOnSurface(const vga::Frame& frame);
  // The picture on screen again (exposed, resized).
  void PresentAgain();
  void DrawBar(vga::Frame& picture);
  void PresentWithGl(const vga::Frame& frame);
  // The picture drawn sharp at w x h by the processor, in cpu_picture_.
  void DrawSharp(const vga::Frame& frame, int w, int h);
  void ToggleFullscreen();
  void Screenshot();
  void ReleaseKeys() { player_.ReleaseKeys(); }
  const vga::Frame& Newest() const { return player_.Newest(); }

  Machine* machine_;
  KeyHistory own_keys_;             // the history kept when none is given
  KeyHistory& keys_;
  HostClock& clock_;
  std::string program_;
  std::string prompt_;
  bool exit_at_end_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  // Without a renderer (OpenGL in software): the window's surface and the scaling tables for it.
  int surface_w_ = 0, surface_h_ = 0, scale_src_w_ = 0, scale_src_h_ = 0;
  // The look, and what draws it: the shader (gl_), or the processor (sharp only).
  look::Look look_;
  std::unique_ptr<look::GlLook> gl_;
  look::LookRenderer cpu_look_{1};
  std::vector<uint32_t> cpu_picture_;
  bool closed_ = false;             // the window was closed: the run ends without the prompt
  std::unique_ptr<HostAudio> audio_;
  Player player_;
  const vga::Frame* end_shown_ = nullptr;  // the end screen with the prompt, while it is shown

  // Controls.
  RunMap* map_ = nullptr;           // set when seeks are offered
  bool bar_ = false;                // the bar is over the picture
  double bar_until_ = 0;            // wall time the bar goes after a control
  vga::Frame with_bar_;             // the picture with the bar drawn over it
};

}  // namespace pc
