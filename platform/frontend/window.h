// The window of a run on a display: the VGA picture, the host's sound device, the keyboard, and the
// pacing of virtual time to wall time.
//
// Picture: each displayed frame (640x400 graphics with its scan doubling, 720x400 text) is shown at
// 4:3, scaled with nearest neighbour (sharp pixels), letterboxed in a resizable window of scale x
// 640x480 (--scale N; 960x720 by default, smaller when the display is smaller). Alt+Enter (and
// --fullscreen) switches to the desktop's full screen; F12 writes the picture on screen as a PNG into
// the current directory and names it on standard error. Closing the window ends the run.
//
// Time: at each frame the window sleeps until wall time catches up with the frame's virtual time, so
// the program runs at the VGA's 70.09 frames a second. The display refreshes at its own rate (60 Hz on
// most): a frame is presented when a display refresh falls before the next frame is due, so each
// refresh shows the latest frame, and the frames that two refreshes pass over are the only ones not
// shown (10 a second at 60 Hz); no frame is shown twice. The presentation waits for the display's
// vertical sync where the renderer offers it, and the refresh times follow the moments it returns.
//
// Sound: the mixer's samples go to the host's sound device (48 kHz stereo) through SDL's queue, started
// with 40 ms of silence and kept between 25 and 55 ms (plus the device's own 512-sample buffer, about
// 50 ms from the machine to the speaker): the pacing leans a millisecond at a time against the device's
// clock when the queue leaves that range. A host without a sound device runs silently with one warning.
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
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/frontend/options.h"
#include "platform/frontend/output.h"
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

  // Opens the window and the sound device. Throws OptionError when the window cannot be opened.
  Window(const Options& options, Machine& machine);
  ~Window() override;

  bool WantsPixels() const override { return true; }
  void OnFrame(const vga::Frame& frame) override;
  // Handles the window's events, paces to wall time and presents. Throws RunStopped when closed.
  void Poll() override;
  // Shows the last screen with the prompt until a key or the close button (unless --exit-at-end).
  void Finish(int exit_code) override;

  // For tests: the frames presented so far, and the SDL window.
  int64_t Presented() const { return presented_; }
  SDL_Window* sdl_window() const { return window_; }

 private:
  void Step(bool finished);
  void ShowPromptOnTheMachine();
  void ShowPromptOnThePicture();
  void HandleEvents(bool finished);
  void Pace();
  void Present(const vga::Frame& frame);
  void PresentOnSurface(const vga::Frame& frame);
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
  std::vector<int> xs_, ys_;
  bool vsync_ = false;
  bool closed_ = false;             // the window was closed: the run ends without the prompt
  std::unique_ptr<HostAudio> audio_;

  vga::Frame last_;                 // the latest frame
  const vga::Frame* shown_ = nullptr;  // what is on screen (last_ or the end screen)
  int64_t presented_ = 0;
  std::array<bool, 64> held_{};     // keys the program has been told are down

  // Pacing: wall time (seconds) = origin_wall_ + (virtual time - origin_virtual_).
  bool anchored_ = false;
  double origin_wall_ = 0;
  Picos origin_virtual_ = 0;
  double refresh_period_ = 1.0 / 60;
  double next_refresh_ = 0;         // the wall time of the next display refresh
};

}  // namespace pc
