// The window over SDL (window.h): the display's rate, the picture presented by OpenGL or into the
// window's surface, the sound queue, the keys turned into the machine's key events and the player's
// controls, the control bar, full screen and the screenshot; and the libraries SDL loads kept mapped.
#include "platform/frontend/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cmath>

#include "platform/audio/mixer.h"
#include "platform/frontend/end_prompt.h"
#include "platform/vga/font.h"
#include "platform/vga/timing.h"
#include "platform/vga/vga.h"
#include "platform/frontend/host_audio.h"
#include "platform/frontend/keep_loaded.h"
#include "platform/frontend/png.h"
#include "platform/frontend/wall_clock.h"

namespace pc {
namespace {

// Whether the renderer's OpenGL is drawn by the processor (Mesa's llvmpipe, softpipe or swrast).
bool SoftwareGl() {
  using GetString = const unsigned char* (*)(unsigned int);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get || !SDL_GL_GetCurrentContext()) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = get(kGlRenderer);
  if (!name) return false;
  const std::string renderer(reinterpret_cast<const char*>(name));
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (renderer.find(soft) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// --- Pieces --------------------------------------------------------------------------------------------

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!wayland || !*wayland)) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

std::optional<Key> KeyForScancode(int code) {
  switch (code) {
    case SDL_SCANCODE_LEFT: return Key::kLeft;
    case SDL_SCANCODE_RIGHT: return Key::kRight;
    case SDL_SCANCODE_UP: return Key::kUp;
    case SDL_SCANCODE_DOWN: return Key::kDown;
    case SDL_SCANCODE_HOME: return Key::kHome;
    case SDL_SCANCODE_END: return Key::kEnd;
    case SDL_SCANCODE_ESCAPE: return Key::kEsc;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return Key::kEnter;
    case SDL_SCANCODE_SPACE: return Key::kSpace;
    default: break;
  }
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) {
    return static_cast<Key>(static_cast<int>(Key::kF1) + (code - SDL_SCANCODE_F1));
  }
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
    return static_cast<Key>(static_cast<int>(Key::kA) + (code - SDL_SCANCODE_A));
  }
  return std::nullopt;
}

// --- The window ----------------------------------------------------------------------------------------

Window::Window(const Options& options, Machine& machine, KeyHistory* keys, HostClock& clock)
    : machine_(&machine),
      keys_(keys ? *keys : own_keys_),
      clock_(clock),
      program_(options.program),
      prompt_(DosPrompt(options.prompt)),
      exit_at_end_(options.exit_at_end),
      player_(options.present, *this, nullptr, keys_, clock) {
  player_.SetMachine(machine);
  look_ = options.look;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw OptionError(std::string("cannot open a window: ") + SDL_GetError());
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  int w = 960, h = 720;
  SDL_Rect usable{};
  if (options.scale > 0) {
    w = 640 * options.scale;
    h = 480 * options.scale;
  } else if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    // The default size, or the largest 4:3 size that fits the display.
    const double fit = std::min({1.0, usable.w / 960.0, usable.h / 720.0});
    w = static_cast<int>(960 * fit) / 4 * 4;
    h = w * 3 / 4;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_OPENGL;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(program_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window_) {
    const std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw OptionError("cannot open a window: " + why);
  }
  // The looks' shader, where OpenGL can run it: with a graphics card always, with OpenGL on the processor
  // for crt alone (sharp costs less drawn by the processor into the window's surface).
  std::string why;
  gl_ = look::GlLook::Create(window_, why, look_ == look::Look::kCrt);
  KeepLibrariesLoaded();
  if (!gl_ && look_ == look::Look::kCrt) {
    std::fprintf(stderr, "%s: --look crt needs OpenGL 3.3 (%s); showing the sharp look\n", program_.c_str(),
                 why.c_str());
    look_ = look::Look::kSharp;
  }
  if (gl_) {
    player_.vsync = SDL_GL_SetSwapInterval(1) == 0;
  } else {
    // The renderer's OpenGL context asks for the attributes' defaults; left at the 3.3 core profile the
    // look asked for, SDL would destroy the window and make another for it, and the keys pressed in the
    // first one would be lost.
    SDL_GL_ResetAttributes();
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  }
  // SDL has loaded the X11 and OpenGL libraries; they stay (see the end of this file).
  KeepLibrariesLoaded();
  if (renderer_ && SoftwareGl()) {
    // OpenGL done by the processor (a display without a graphics card, such as Xvfb) costs far more
    // than scaling the picture ourselves into the window's own surface.
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (renderer_) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) player_.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    // The picture is 4:3 whatever the window's shape: bars fill the rest.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  } else if (!gl_) {
    // The surface in the X server's shared memory, not one more OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->format->BytesPerPixel != 4) {
      const std::string why = surface ? "the window's pixels are not 32-bit" : SDL_GetError();
      SDL_DestroyWindow(window_);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw OptionError("cannot open a window: " + why);
    }
  }
  LearnDisplayRate();
  if (renderer_) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  }
  audio_ = std::make_unique<HostAudio>(machine_->mixer());
  player_.SetAudio(audio_.get());
}

void Window::LearnDisplayRate() {
  SDL_DisplayMode mode{};
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  player_.SetNominalRefresh(SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0);
}

Window::~Window() {
  audio_.reset();
  gl_.reset();
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::OnFrame(const vga::Frame& frame) { player_.OnFrame(frame); }

void Window::Poll() { Step(false); }

void Window::Step(bool finished) {
  for (;;) {
    HandleEvents(finished);
    if (player_.Pace()) break;
    // Paused: the picture stays (with the bar), the events are looked at every 10 ms.
    const double now = clock_.Now();
    if (bar_ && !player_.Paused() && now >= bar_until_) {
      bar_ = false;
      player_.ShowAgain();
    }
    clock_.SleepUntil(now + 0.010);
  }
  if (bar_ && !player_.Paused() && clock_.Now() >= bar_until_) {
    bar_ = false;
    player_.ShowAgain();
  }
}

bool Window::Show(const vga::Frame& picture) {
  const double before = clock_.Now();
  Present(picture);
  return clock_.Now() - before > 0.001;
}

void Window::Attach(Machine& machine) {
  machine_ = &machine;
  player_.SetMachine(machine);
  player_.Restart();
  audio_->Attach(machine.mixer());
}

void Window::WhileSeeking() {
  HandleEvents(false);
  bar_ = true;
  bar_until_ = clock_.Now() + kBarShown;
  player_.ShowAgain();
}

namespace {
// The largest 4:3 rectangle in the middle of a w x h drawable.
SDL_Rect PictureRect(int w, int h) {
  const int pw = std::min(w, h * 4 / 3);
  const int ph = pw * 3 / 4;
  return SDL_Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
}
}  // namespace

void Window::DrawSharp(const vga::Frame& frame, int w, int h) {
  cpu_picture_.resize(static_cast<size_t>(w) * h);
  cpu_look_.Draw(look::Look::kSharp, frame.rgb, frame.width, frame.height, w, h, cpu_picture_);
}

void Window::Present(const vga::Frame& frame) {
  if (frame.rgb.size() != static_cast<size_t>(frame.width) * frame.height || frame.rgb.empty()) return;
  if (!bar_) return PresentOnScreen(frame);
  with_bar_ = frame;  // copy assignment reuses the pixel buffer's storage
  DrawBar(with_bar_);
  PresentOnScreen(with_bar_);
}

void Window::PresentOnScreen(const vga::Frame& frame) {
  if (gl_) {
    PresentWithGl(frame);
    return;
  }
  if (!renderer_) {
    PresentOnSurface(frame);
    return;
  }
  int out_w = 0, out_h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) != 0 || out_w <= 0 || out_h <= 0) return;
  const SDL_Rect picture = PictureRect(out_w, out_h);
  if (picture.w <= 0 || picture.h <= 0) return;
  if (!texture_ || texture_w_ != picture.w || texture_h_ != picture.h) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, picture.w, picture.h);
    texture_w_ = picture.w;
    texture_h_ = picture.h;
    if (!texture_) return;
  }
  // Drawn at the picture's size on screen, so the texture is copied pixel for pixel.
  DrawSharp(frame, picture.w, picture.h);
  SDL_UpdateTexture(texture_, nullptr, cpu_picture_.data(), picture.w * 4);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
  SDL_RenderPresent(renderer_);
}

void Window::PresentWithGl(const vga::Frame& frame) {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  const SDL_Rect picture = PictureRect(w, h);
  if (picture.w <= 0 || picture.h <= 0) return;
  gl_->Draw(look_, frame.rgb, frame.width, frame.height, w, h, picture.x, picture.y, picture.w, picture.h);
  SDL_GL_SwapWindow(window_);
}

void Window::PresentOnSurface(const vga::Frame& frame) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || surface->format->BytesPerPixel != 4) return;
  const SDL_PixelFormat* f = surface->format;
  const SDL_Rect picture = PictureRect(surface->w, surface->h);
  const int w = picture.w, h = picture.h, left = picture.x, top = picture.y;
  if (w <= 0 || h <= 0) return;
  if (surface->w != surface_w_ || surface->h != surface_h_ || frame.width != scale_src_w_ ||
      frame.height != scale_src_h_) {
    surface_w_ = surface->w;
    surface_h_ = surface->h;
    scale_src_w_ = frame.width;
    scale_src_h_ = frame.height;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(f, 0, 0, 0));
  }
  DrawSharp(frame, w, h);
  const bool plain = f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = cpu_picture_.data() + static_cast<size_t>(y) * w;
    auto* dst = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(top + y) * surface->pitch) + left;
    if (plain) {
      std::memcpy(dst, src, static_cast<size_t>(w) * 4);
    } else {
      for (int x = 0; x < w; ++x) {
        const uint32_t c = src[x];
        dst[x] = SDL_MapRGB(f, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c));
      }
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurfaceRects(window_, &picture, 1);
}

void Window::HandleEvents(bool finished) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        ReleaseKeys();
        closed_ = true;
        throw RunStopped{"window closed"};
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          ReleaseKeys();
          closed_ = true;
          throw RunStopped{"window closed"};
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && !finished) ReleaseKeys();
        // On another display, another refresh rate: learned again from its mode and presentations.
        if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) LearnDisplayRate();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) PresentAgain();
        break;
      case SDL_KEYDOWN: {
        const SDL_Scancode sc = e.key.keysym.scancode;
        if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT)) {
          if (!e.key.repeat) ToggleFullscreen();
          break;
        }
        if (sc == SDL_SCANCODE_F12) {
          if (!e.key.repeat) Screenshot();
          break;
        }
        if (finished) throw RunStopped{"key"};
        if ((e.key.keysym.mod & KMOD_CTRL) && Control(sc, e.key.repeat != 0)) break;
        if (map_ && map_->seeking) break;  // the program is not where the user sees it yet
        if (const std::optional<Key> k = KeyForScancode(sc)) player_.Key(*k, true);
        break;
      }
      case SDL_KEYUP:
        if (finished) break;
        if (const std::optional<Key> k = KeyForScancode(e.key.keysym.scancode)) player_.Key(*k, false);
        break;
      default:
        break;
    }
  }
}

bool Window::Control(int sc, bool repeat) {
  const auto seek = [this](SeekRequest::Kind kind, double seconds) {
    if (!map_) return;  // seeks are offered only when the window is the one output
    player_.ReleaseKeys();
    SeekRequest r;
    r.kind = kind;
    r.seconds = seconds;
    r.origin = std::max<int64_t>(player_.FrameShown(), 0);
    r.origin_time = player_.ClockNow();
    if (map_->seeking) {
      // A seek while seeking goes from where the first was going.
      r.origin = map_->seek_to >= 0 ? map_->seek_to : map_->seek_at;
      r.origin_time = ToSeconds(vga::FrameTime(r.origin));
    }
    bar_ = true;
    bar_until_ = clock_.Now() + kBarShown;
    throw r;
  };
  switch (sc) {
    case SDL_SCANCODE_SPACE:
      if (!repeat) player_.SetPaused(!player_.Paused());
      break;
    case SDL_SCANCODE_PERIOD: player_.StepFrame(); break;
    case SDL_SCANCODE_LEFT: seek(SeekRequest::Kind::kBy, -5); break;
    case SDL_SCANCODE_RIGHT: seek(SeekRequest::Kind::kBy, 5); break;
    case SDL_SCANCODE_PAGEUP: seek(SeekRequest::Kind::kPreviousPart, 0); break;
    case SDL_SCANCODE_HOME: seek(SeekRequest::Kind::kCurrentPart, 0); break;
    case SDL_SCANCODE_PAGEDOWN: seek(SeekRequest::Kind::kNextPart, 0); break;
    default: return false;
  }
  bar_ = true;
  bar_until_ = clock_.Now() + kBarShown;
  player_.ShowAgain();
  return true;
}

// The bar: a dark band over the foot of the picture, with a line of text (8x16 characters of the VGA's
// font, in the picture's pixels) and the timeline under it.
void Window::DrawBar(vga::Frame& f) {
  constexpr int kBarHeight = 40;
  if (f.height < kBarHeight || f.width < 320) return;
  const int top = f.height - kBarHeight;
  for (int y = top; y < f.height; ++y) {
    uint32_t* row = f.rgb.data() + static_cast<size_t>(y) * f.width;
    for (int x = 0; x < f.width; ++x) row[x] = (row[x] >> 2) & 0x3F3F3F;  // a quarter of its light
  }
  // The text: state, time, frame, part.
  const int64_t frame = std::max<int64_t>(player_.FrameShown(), 0);
  const double t = player_.ClockNow();
  char line[128];
  const RunMap::Part* part = map_ ? map_->PartAt(frame) : nullptr;
  const char* state = map_ && map_->seeking ? "seeking" : player_.Paused() ? "paused" : "playing";
  std::snprintf(line, sizeof line, "%s  %d:%06.3f  frame %lld  %s", state, static_cast<int>(t / 60),
                std::fmod(std::max(t, 0.0), 60.0), static_cast<long long>(frame), part ? part->name.c_str() : "");
  const std::span<const uint8_t, 4096> font = vga::DefaultFont8x16();
  for (int i = 0; line[i] && 8 * (i + 2) <= f.width; ++i) {
    const auto c = static_cast<uint8_t>(line[i]);
    for (int y = 0; y < 16; ++y) {
      const uint8_t bits = font[static_cast<size_t>(c) * 16 + static_cast<size_t>(y)];
      uint32_t* row = f.rgb.data() + static_cast<size_t>(top + 4 + y) * f.width + 8 * (i + 1);
      for (int x = 0; x < 8; ++x) {
        if (bits & (0x80 >> x)) row[x] = 0xE0E0E0;
      }
    }
  }
  // The timeline: the run so far, the parts marked, the frame on screen and a seek's progress.
  const int left = 8, right = f.width - 8, ty = top + 26, th = 8;
  const int64_t known = std::max<int64_t>({map_ ? map_->newest_frame : Newest().number, frame, 1});
  const auto x_of = [&](int64_t n) {
    return left + static_cast<int>(static_cast<double>(std::clamp<int64_t>(n, 0, known)) * (right - left - 1) /
                                   static_cast<double>(known));
  };
  const auto fill = [&](int x0, int x1, int y0, int y1, uint32_t c) {
    for (int y = std::max(y0, 0); y < std::min(y1, f.height); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x1, f.width); ++x) f.rgb[static_cast<size_t>(y) * f.width + x] = c;
    }
  };
  fill(left, right, ty, ty + th, 0x404040);
  fill(left, x_of(frame) + 1, ty, ty + th, 0x4080C0);
  if (map_) {
    for (const RunMap::Part& p : map_->parts) fill(x_of(p.frame), x_of(p.frame) + 2, ty - 3, ty + th + 3, 0xF0C040);
    if (map_->seeking) fill(left, x_of(map_->seek_at) + 1, ty + th / 2 - 1, ty + th / 2 + 1, 0xFFFFFF);
  }
  fill(x_of(frame) - 1, x_of(frame) + 2, ty - 4, ty + th + 4, 0xFFFFFF);
}

void Window::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  PresentAgain();
}

void Window::PresentAgain() {
  if (end_shown_) Present(*end_shown_);
  else player_.ShowAgain();
}

void Window::Screenshot() {
  const vga::Frame* shown = end_shown_ ? end_shown_ : player_.Picture();
  if (!shown || shown->rgb.empty()) return;
  char name[96];
  std::snprintf(name, sizeof name, "%s-shot-%06lld.png", program_.c_str(), static_cast<long long>(shown->number));
  std::error_code ec;
  std::filesystem::path file = std::filesystem::absolute(name, ec);
  if (ec) file = name;
  try {
    WritePng(file, *shown);
    std::fprintf(stderr, "screenshot: %s\n", file.c_str());
  } catch (const OutputError& e) {
    std::fprintf(stderr, "screenshot failed: %s\n", e.what());
  }
}

}  // namespace pc
