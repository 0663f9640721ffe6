#include "platform/frontend/window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/audio/mixer.h"
#include "platform/frontend/end_prompt.h"
#include "platform/vga/vga.h"
#include "platform/frontend/host_audio.h"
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

// The frames kept behind the one a refresh last showed (a refresh of the end screen, a late present).
constexpr size_t kMaxFrames = 16;

// Keeps every shared object loaded now mapped until the process ends (the libraries that SDL loads
// for the window would otherwise be unloaded with it).
void KeepLibrariesLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && *info->dlpi_name) ::dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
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

Window::Window(const Options& options, Machine& machine)
    : machine_(machine),
      program_(options.program),
      prompt_(DosPrompt(options.prompt)),
      exit_at_end_(options.exit_at_end),
      mode_(options.present) {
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
    vsync_ = SDL_GL_SetSwapInterval(1) == 0;
  } else {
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
    if (SDL_GetRendererInfo(renderer_, &info) == 0) vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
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
  audio_ = std::make_unique<HostAudio>(machine_.mixer());
}

void Window::LearnDisplayRate() {
  SDL_DisplayMode mode{};
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  meter_ = present::RefreshMeter(SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0);
}

Window::~Window() {
  audio_.reset();
  gl_.reset();
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::OnFrame(const vga::Frame& frame) {
  if (!spare_.empty()) {
    frames_.push_back(std::move(spare_.back()));
    spare_.pop_back();
  } else {
    frames_.emplace_back();
  }
  frames_.back() = frame;  // copy assignment reuses the pixel buffer's storage
  if (!shown_) shown_ = &frames_.back();
  machine_.mixer().RunUntil(frame.time);
}

void Window::Poll() { Step(false); }

void Window::Step(bool finished) {
  HandleEvents(finished);
  if (frames_.empty()) return;
  if (!anchored_) {
    anchored_ = true;
    // The clock starts where the sound will: the first frame, less the silence queued before it.
    const double now = host_clock_->Now();
    clock_.Start(now, ToSeconds(frames_.front().time) - HostAudio::kQueueStart);
    next_refresh_ = now;
    audio_->Start();
  }
  for (;;) {
    const double now = host_clock_->Now();
    if (const std::optional<double> heard = audio_->Heard()) clock_.Observe(now, *heard);
    PresentDue(now);
    // The machine goes on while its newest frame is less than the lead ahead of the clock.
    const double ahead = ToSeconds(Newest().time) - clock_.Now(now);
    if (ahead < kLead) break;
    double wake = now + (ahead - kLead);
    if (mode_ != present::Mode::kNative) wake = std::min(wake, next_refresh_);
    host_clock_->SleepUntil(std::max(wake, now + 0.0005));
  }
  DropOldFrames();
}

void Window::PresentDue(double now) {
  const bool locked = present::LockedToFrames(meter_.Hz());
  if (mode_ == present::Mode::kNative || locked) {
    PresentNative(now, clock_.Now(now));
    return;
  }
  const double period = meter_.Period();
  // With vsync the presentation waits for the refresh: it starts half a period before.
  if (now < next_refresh_ - (vsync_ ? period / 2 : 0.0)) return;
  if (next_refresh_ < now - period) next_refresh_ = now;  // fallen behind: a new grid from here
  const double target = next_refresh_;
  const double time = clock_.Now(target);
  const double first = ToSeconds(frames_.front().time);
  present::Pick pick = present::PickAt(mode_, static_cast<double>(frames_.front().number) + (time - first) / kFramePeriod);
  // Never backwards (the clock corrected toward a stalled sound device).
  if (picked_ && (pick.frame < last_pick_.frame || (pick.frame == last_pick_.frame && pick.next == last_pick_.next &&
                                                    pick.weight < last_pick_.weight))) {
    pick = last_pick_;
  }
  bool waited = false;
  if (!picked_ || !(pick == last_pick_)) {
    last_pick_ = pick;
    picked_ = true;
    const double before = host_clock_->Now();
    PresentPick(pick, time);
    waited = vsync_ && host_clock_->Now() - before > 0.001;
  }
  if (waited) {
    const double after = host_clock_->Now();
    meter_.Observe(after);
    next_refresh_ = after + meter_.Period();
  } else {
    next_refresh_ += period;
  }
}

void Window::PresentNative(double now, double clock) {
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
  const double before = host_clock_->Now();
  PresentPick(last_pick_, clock);
  const double after = host_clock_->Now();
  // A present that waited for the vertical sync tells when the display refreshes.
  if (vsync_ && after - before > 0.001) {
    meter_.Observe(after);
    next_refresh_ = after + meter_.Period();
  } else {
    while (next_refresh_ <= next_due) next_refresh_ += period;
  }
}

void Window::PresentPick(const present::Pick& pick, double time) {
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
  Present(*picture);
  if (observer_) {
    const bool as_picked = picture == &blend_ || (pick.weight == 0 && a->number == pick.frame);
    const present::Pick shown = as_picked ? pick : present::Pick{a->number, a->number, 0};
    observer_(Presentation{time, pick, shown, picture});
  }
}

void Window::DropOldFrames() {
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
  ++presented_;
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
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED && shown_) Present(*shown_);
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
        if (const std::optional<Key> k = KeyForScancode(sc)) {
          held_[static_cast<size_t>(*k)] = true;
          machine_.keyboard().KeyEvent(*k, true);
        }
        break;
      }
      case SDL_KEYUP:
        if (const std::optional<Key> k = KeyForScancode(e.key.keysym.scancode)) {
          if (held_[static_cast<size_t>(*k)] && !finished) {
            held_[static_cast<size_t>(*k)] = false;
            machine_.keyboard().KeyEvent(*k, false);
          }
        }
        break;
      default:
        break;
    }
  }
}

void Window::ReleaseKeys() {
  for (size_t i = 0; i < held_.size(); ++i) {
    if (held_[i]) {
      held_[i] = false;
      machine_.keyboard().KeyEvent(static_cast<Key>(i), false);
    }
  }
}

void Window::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (shown_) Present(*shown_);
}

void Window::Screenshot() {
  if (!shown_ || shown_->rgb.empty()) return;
  char name[96];
  std::snprintf(name, sizeof name, "%s-shot-%06lld.png", program_.c_str(), static_cast<long long>(shown_->number));
  std::error_code ec;
  std::filesystem::path file = std::filesystem::absolute(name, ec);
  if (ec) file = name;
  try {
    WritePng(file, *shown_);
    std::fprintf(stderr, "screenshot: %s\n", file.c_str());
  } catch (const OutputError& e) {
    std::fprintf(stderr, "screenshot failed: %s\n", e.what());
  }
}

}  // namespace pc

// Under the leak checker of the sanitizer build. The libraries behind the window (the X11 client
// libraries, the OpenGL dispatch and its driver, D-Bus) are loaded by SDL at run time and unloaded again
// when the window closes: what they still held would be reported as lost, from a library no longer
// mapped, whose stack cannot be read. The window keeps them loaded instead (KeepLibrariesLoaded), so
// their memory stays reachable, and stacks are unwound from the unwind tables rather than frame pointers,
// which not every system library keeps, so a suppression by library name sees every frame.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

// D-Bus's client library loses a read buffer of the connection SDL opens when its video starts.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
