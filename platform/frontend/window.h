// The window of a run on a display: the VGA picture, the host's sound device, the keyboard, and the
// pacing of virtual time to wall time.
//
// Picture: each displayed frame (640x400 graphics with its scan doubling, 720x400 text) is shown at
// 4:3 in the look of --look (look.h: sharp or crt), letterboxed in a resizable window of scale x
// 640x480 (--scale N; 960x720 by default, smaller when the display is smaller). Alt+Enter (and
// --fullscreen) switches to the desktop's full screen; F12 writes the picture on screen as a PNG into
// the current directory and names it on standard error (the plain frame, not the look). Closing the
// window ends the run. The looks are drawn by OpenGL 3.3 with their shader (look_gl.h); where OpenGL is
// done by the processor (Mesa's llvmpipe, as under Xvfb) sharp is drawn by the processor's reference into
// the window's own surface instead, which costs less; without usable OpenGL the window says so once and
// shows sharp from the processor.
//
// Time: the window's clock is the sound's. It runs with the host's clock and leans toward the time of
// the sound the device is playing (what it has taken from the queue), so that over any length picture
// and sound keep together and neither drifts from the device's pace; without a sound device the host's
// clock alone. The machine runs ahead of that clock by the sound queue's length (kLead) and waits there;
// the frames it makes meanwhile wait in the window until the clock reaches them, so each picture is seen
// when its sound is heard.
//
// Presentation (--present, see presentation.h): the display refreshes at its own rate (60 Hz on most),
// learned from SDL's display mode and, where presentation waits for the vertical sync, from the moments
// it returns; without vsync (Xvfb) the window keeps its own steady grid of refreshes at that rate.
//   native: a frame is presented when its time comes and a refresh falls before the next frame is due,
//           so each refresh shows the latest frame and the frames two refreshes pass over are not shown.
//   nearest: each refresh shows the frame whose span covers the refresh's time: a regular pattern.
//   blend: each refresh shows the two frames around its time mixed by its phase.
// On a display at the VGA's rate (70 Hz) every mode presents each frame once. A refresh whose picture
// is the one already on screen is not presented again.
//
// Sound: the mixer's samples go to the host's sound device (48 kHz stereo) through SDL's queue, started
// with 40 ms of silence; the machine's lead keeps about as much queued (plus the device's own
// 512-sample buffer). A host without a sound device runs silently with one warning.
//
// Keys: key presses become key events of the machine's keyboard (set-1 codes at port 60h and the
// BIOS buffer), again at each repeat of a held key, and releases on release. Alt+Enter and F12 are the
// window's and never reach the program.
//
// The end: when the program has ended in text mode, DOS prints its prompt: the machine goes on, with
// the window alone taking its frames, and the BIOS teletype writes CR LF and the prompt line at the
// cursor, where the text mode's own cursor then blinks. When the program ended in a graphics mode, the
// prompt is drawn on the last picture instead. Either stays until a key is pressed or the window is
// closed; --exit-at-end closes the window at once.
//
// Files: window.cpp the window, its events, pacing and presentation; host_audio.* the sound device;
// end_prompt.* the end.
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
#include "platform/frontend/look.h"
#include "platform/frontend/look_gl.h"
#include "platform/frontend/options.h"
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

class Window : public Output {
 public:
  // The VGA's frame period, in seconds.
  static constexpr double kFramePeriod = static_cast<double>(kLinesPerFrame) / kScanLinesPerSecond;
  // How far the machine runs ahead of the clock: the sound queued before the speaker, and a frame
  // more for the later frame of a blend.
  static constexpr double kLead = 0.040 + kFramePeriod;

  // One presentation: the refresh's time on the window's clock (virtual seconds), what it shows and the
  // picture presented.
  struct Presentation {
    double time = 0;
    present::Pick pick;
    // What is on the screen: the pick itself, or, when its frames have not come yet (a host too slow to keep
    // the machine ahead) or are gone, the nearest frame kept, unmixed.
    present::Pick shown;
    const vga::Frame* picture = nullptr;
  };

  // Opens the window and the sound device. Throws OptionError when the window cannot be opened.
  Window(const Options& options, Machine& machine);
  ~Window() override;

  bool WantsPixels() const override { return true; }
  void OnFrame(const vga::Frame& frame) override;
  // Handles the window's events, paces to wall time and presents. Throws RunStopped when closed.
  void Poll() override;
  // Shows the last screen with the prompt until a key or the close button (unless --exit-at-end).
  void Finish(int exit_code) override;

  // For tests: the frames presented so far, the SDL window, and a function told of each presentation
  // of the run's frames.
  int64_t Presented() const { return presented_; }
  SDL_Window* sdl_window() const { return window_; }
  void SetPresentationObserver(std::function<void(const Presentation&)> f) { observer_ = std::move(f); }
  // For tests: the host clock the window paces and presents by (the system's by default), set before
  // the first frame.
  void SetHostClock(HostClock& clock) { host_clock_ = &clock; }
  // The refresh rate in use, in Hz.
  double RefreshHz() const { return meter_.Hz(); }

 private:
  void Step(bool finished);
  void ShowPromptOnTheMachine();
  void ShowPromptOnThePicture();
  void HandleEvents(bool finished);
  void LearnDisplayRate();
  void PresentDue(double now);
  void PresentNative(double now, double clock);
  void PresentPick(const present::Pick& pick, double time);
  // Presents frame and returns whether the presentation waited for the display's refresh.
  bool PresentTimed(const vga::Frame& frame);
  void DropOldFrames();
  const vga::Frame& Newest() const { return frames_.empty() ? none_ : frames_.back(); }
  void Present(const vga::Frame& frame);
  void PresentOnSurface(const vga::Frame& frame);
  void PresentWithGl(const vga::Frame& frame);
  // The picture drawn sharp at w x h by the processor, in cpu_picture_.
  void DrawSharp(const vga::Frame& frame, int w, int h);
  void ToggleFullscreen();
  void Screenshot();
  void ReleaseKeys();

  Machine& machine_;
  std::string program_;
  std::string prompt_;
  bool exit_at_end_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  // Without a renderer (OpenGL in software): the window's surface and the scaling tables for it.
  int surface_w_ = 0, surface_h_ = 0, scale_src_w_ = 0, scale_src_h_ = 0;
  bool vsync_ = false;
  // The look, and what draws it: the shader (gl_), or the processor (sharp only).
  look::Look look_;
  std::unique_ptr<look::GlLook> gl_;
  look::LookRenderer cpu_look_{1};
  std::vector<uint32_t> cpu_picture_;
  bool closed_ = false;             // the window was closed: the run ends without the prompt
  std::unique_ptr<HostAudio> audio_;

  present::Mode mode_;
  // The run's frames from the oldest a refresh may still show to the newest, and buffers to reuse.
  std::deque<vga::Frame> frames_;
  std::vector<vga::Frame> spare_;
  vga::Frame none_;                 // Newest() before the first frame
  vga::Frame blend_;                // the mix of two frames being shown
  const vga::Frame* shown_ = nullptr;  // what is on screen (a frame of frames_, blend_ or the end screen)
  int64_t presented_ = 0;
  std::array<bool, 64> held_{};     // keys the program has been told are down
  std::function<void(const Presentation&)> observer_;

  // Time.
  HostClock* host_clock_ = &HostClock::System();
  bool anchored_ = false;           // the clock has started
  present::SoundClock clock_;       // virtual seconds, following the sound device
  present::RefreshMeter meter_{60};
  double next_refresh_ = 0;         // the wall time of the next display refresh
  present::Pick last_pick_;         // what the last refresh showed (nearest, blend)
  bool picked_ = false;             // last_pick_ is set
  int64_t native_last_ = -1;        // the newest frame native presentation has considered
};

}  // namespace pc
