#include "platform/frontend/window.h"

#include "platform/frontend/end_prompt.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/vga/font.h"
#include "tests/support/moving_bar.h"
#include "tests/support/x_server.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// Each test on an X server of its own.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    display_ = server_.display();
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    options_.program = "wintest";
    options_.prompt = "C:\\TEST>";
    options_.window = true;
  }

  // The X screen (1280x1024) as RGB.
  std::vector<uint32_t> ScreenShot() const { return server_.Screen(); }

  static constexpr size_t kScreenW = 1280, kScreenH = 1024;
  testsupport::XServer server_{static_cast<int>(kScreenW), static_cast<int>(kScreenH)};
  static inline std::string display_;
  Options options_;
};

// A picture of 8 x 5 blocks of distinct colours.
vga::Frame Blocks(int width, int64_t number = 0) {
  vga::Frame f;
  f.number = number;
  f.width = width;
  f.height = 400;
  f.mode = width == 720 ? vga::DisplayMode::kText : vga::DisplayMode::kMode13h;
  f.rgb.resize(static_cast<size_t>(width) * 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < width; ++x) {
      const int bx = x * 8 / width, by = y / 80;
      f.rgb[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>((bx * 32 + 16) << 16 | (by * 48 + 24) << 8 | 0x80);
    }
  }
  return f;
}

void Settle() {
  for (int i = 0; i < 10; ++i) {
    SDL_PumpEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST_F(WindowTest, ShowsBothModesScaledToFourToThree) {
  Machine machine{MachineConfig{}};
  Window window(options_, machine);
  int w = 0, h = 0, x0 = 0, y0 = 0;
  SDL_GetWindowSize(window.sdl_window(), &w, &h);
  SDL_GetWindowPosition(window.sdl_window(), &x0, &y0);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 720);
  for (const int width : {640, 720}) {
    const vga::Frame frame = Blocks(width);
    window.OnFrame(frame);
    window.Poll();
    Settle();
    window.Poll();
    const std::vector<uint32_t> screen = ScreenShot();
    ASSERT_EQ(screen.size(), kScreenW * kScreenH) << "no screenshot (xwd and convert)";
    // Every block appears where a 4:3 picture filling the window puts it: its centre and, one screen
    // pixel inside, its corners (so the scaling is neither stretched nor shifted).
    for (int by = 0; by < 5; ++by) {
      for (int bx = 0; bx < 8; ++bx) {
        const uint32_t want = frame.rgb[static_cast<size_t>(by * 80 + 40) * width + (bx * width / 8 + width / 16)];
        const int left = x0 + bx * 120, top = y0 + by * 144;
        for (const auto& [px, py] : {std::pair{left + 60, top + 72}, std::pair{left + 1, top + 1},
                                    std::pair{left + 118, top + 142}}) {
          EXPECT_EQ(screen[static_cast<size_t>(py) * kScreenW + static_cast<size_t>(px)], want)
              << "mode width " << width << " block " << bx << "," << by << " at " << px << "," << py;
        }
      }
    }
  }
}

TEST_F(WindowTest, KeysReachTheKeyboardExceptTheWindowsOwn) {
  Machine machine{MachineConfig{}};
  Window window(options_, machine);
  window.OnFrame(Blocks(640));
  const auto key = [](Uint32 type, SDL_Scancode sc, Uint16 mod = 0, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  };
  struct Case {
    Uint32 type;
    SDL_Scancode sc;
    Uint16 mod;
    Uint8 repeat;
    uint8_t port60;  // what port 60h shows afterwards
  };
  const Case cases[] = {
      {SDL_KEYDOWN, SDL_SCANCODE_A, 0, 0, 0x1E},
      {SDL_KEYDOWN, SDL_SCANCODE_A, 0, 1, 0x1E},        // a held key repeats its make code
      {SDL_KEYUP, SDL_SCANCODE_A, 0, 0, 0x9E},
      {SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 0, 0, 0x01},
      {SDL_KEYUP, SDL_SCANCODE_ESCAPE, 0, 0, 0x81},
      {SDL_KEYDOWN, SDL_SCANCODE_F12, 0, 0, 0x81},      // the screenshot key: nothing new
      {SDL_KEYUP, SDL_SCANCODE_F12, 0, 0, 0x81},
      {SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT, 0, 0x81},  // Alt+Enter: full screen, not a key
      {SDL_KEYUP, SDL_SCANCODE_RETURN, 0, 0, 0x81},
  };
  const fs::path shot = fs::absolute("wintest-shot-000000.png");
  fs::remove(shot);
  for (const Case& c : cases) {
    key(c.type, c.sc, c.mod, c.repeat);
    window.Poll();
    EXPECT_EQ(machine.In(0x60), c.port60) << "scancode " << c.sc << " type " << c.type;
  }
  EXPECT_TRUE(fs::exists(shot)) << "F12 writes the picture on screen";
  fs::remove(shot);
  EXPECT_TRUE(SDL_GetWindowFlags(window.sdl_window()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

TEST_F(WindowTest, PacesToWallTimeAndPresentsEachFrameAtMostOnce) {
  Machine machine{MachineConfig{}};
  Window window(options_, machine);
  int64_t frames = 0;
  machine.SetFramesWanted(true);
  machine.AddFrameListener([&](const vga::Frame& f) {
    window.OnFrame(f);
    window.Poll();
    ++frames;
  });
  machine.Spend(kPicosPerSecond / 20);  // the first frame anchors the pacing
  const auto start = std::chrono::steady_clock::now();
  const int64_t first = frames;
  machine.Spend(kPicosPerSecond / 2);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int64_t paced = frames - first;
  // The window's clock follows the sound device, and SDL's dummy device takes a block of 512 samples
  // (10.7 ms) every 10 ms: it plays up to 7% fast.
  EXPECT_GE(wall, 0.5 / 1.07 - 2.0 / 70) << "virtual time ran ahead of the sound device";
  EXPECT_GE(paced, 34);
  EXPECT_LE(window.Presented(), frames);
}

TEST_F(WindowTest, ClosingEndsTheRunAndAKeyEndsTheLastScreen) {
  Machine machine{MachineConfig{}};
  {
    Window window(options_, machine);
    window.OnFrame(Blocks(720));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_THROW(window.Poll(), RunStopped);
  }
  Window window(options_, machine);
  window.OnFrame(Blocks(720));
  window.Poll();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_SPACE;
  SDL_PushEvent(&e);
  window.Finish(0);  // returns once the key is seen
  SUCCEED();
}

// The whole path of a window run: the test program runs in the window to its end; then DOS's prompt
// shows under its last line, and a key closes the window with the program's exit code.
TEST_F(WindowTest, AWindowRunEndsWithThePromptUntilAKey) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(TESTCARD_PATH, TESTCARD_PATH, "--quiet", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // However the test ends, the program does not outlive it.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaper{pid};
  // The window is centred on the 1280x1024 screen; a text row is 16 x 1.8 screen lines.
  std::vector<uint32_t> screen;
  const auto grey_in_rows = [&](int first_row, int last_row) {
    int count = 0;
    for (int y = static_cast<int>(152 + first_row * 28.8); y < static_cast<int>(152 + (last_row + 1) * 28.8); ++y) {
      for (int x = 160; x < 160 + 960; ++x) count += screen[static_cast<size_t>(y) * kScreenW + x] == 0xAAAAAA;
    }
    return count;
  };
  // The prompt is drawn in the font's glyphs on the last row with text: look at the centre of each
  // dot of "C:\TEST>" there (drawn sharp, the pixel there is at least half the dot's).
  const auto font = vga::DefaultFont8x16();
  const std::string prompt = "C:\\TEST>";
  const auto prompt_on_row = [&](int row) {
    for (size_t col = 0; col < prompt.size(); ++col) {
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          const int sx = 160 + static_cast<int>((static_cast<double>(col) * 9 + x + 0.5) * 960 / 720);
          const int sy = 152 + static_cast<int>((row * 16 + y + 0.5) * 1.8);
          const bool dot = font[static_cast<uint8_t>(prompt[col]) * 16u + static_cast<unsigned>(y)] & (0x80 >> x);
          const uint32_t px = screen[static_cast<size_t>(sy) * kScreenW + static_cast<size_t>(sx)];
          if (((px >> 16 & 0xFF) > 0x55) != dot) return false;
        }
      }
    }
    return true;
  };
  // After the prompt only the cursor's cell (its lines 13 and 14) may be lit: not the command the start's
  // prompt line shows ("C:\TEST>testcard").
  const auto nothing_after_prompt = [&](int row) {
    for (int y = static_cast<int>(152 + row * 28.8); y < static_cast<int>(152 + (row + 1) * 28.8); ++y) {
      const int line = static_cast<int>((y - 152) / 1.8) % 16;
      const int from = 160 + static_cast<int>(prompt.size() * 9 * 960 / 720) + (line == 13 || line == 14 ? 12 : 0);
      for (int x = from; x < 160 + 960; ++x) {
        if (screen[static_cast<size_t>(y) * kScreenW + static_cast<size_t>(x)] == 0xAAAAAA) return false;
      }
    }
    return true;
  };
  // The program takes 3 s of its own; wait for its end: the prompt below its last line of text (for as
  // long as a loaded host may take; the limit only keeps a broken run from hanging the test).
  const auto end_screen = [&] {
    int last = -1;
    for (int row = 0; row < 25; ++row) last = grey_in_rows(row, row) > 0 ? row : last;
    return last >= 1 && grey_in_rows(last - 1, last - 1) > 0 && prompt_on_row(last) && nothing_after_prompt(last);
  };
  for (int i = 0; i < 480; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    screen = ScreenShot();
    if (screen.size() == kScreenW * kScreenH && end_screen()) break;
  }
  ASSERT_EQ(screen.size(), kScreenW * kScreenH) << "no screenshot (xwd and convert)";
  EXPECT_TRUE(end_screen()) << "the prompt under the program's last line";
  const std::string key = "xdotool search --sync --name testcard windowfocus --sync key space >/dev/null 2>&1";
  EXPECT_EQ(std::system(("DISPLAY=" + display_ + " " + key).c_str()), 0);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 1200 && !ended; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  ASSERT_TRUE(ended) << "the window stayed open after a key";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

using testsupport::MovingBar;


// A host clock the test drives: it stands still while the window works and moves only when the window
// sleeps, to the moment it sleeps until. The window's pacing then sees a host that is never late.
class DrivenClock : public HostClock {
 public:
  double Now() override { return now_; }
  void SleepUntil(double wall) override { now_ = std::max(now_, wall); }

 private:
  double now_ = 1000;
};

// Each mode, presenting the bar for a second and a half on a host clock the test drives and without a
// sound device (the window's clock is then the host's alone): the refreshes keep a steady grid at the
// display's rate, each shows what the mode gives for its time, and the pictures are the source frames
// (nearest, native) or the mix of the two frames around the refresh's time by its phase (blend, within 1
// of 255). How a real host keeps up is measured by frontend_bench (BM_WindowPacing), not here.
TEST_F(WindowTest, PresentsTheMovingBarByTheModesArithmetic) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  for (const present::Mode mode : {present::Mode::kNearest, present::Mode::kBlend, present::Mode::kNative}) {
    SCOPED_TRACE(present::ModeName(mode));
    Machine machine{MachineConfig{}};
    options_.present = mode;
    DrivenClock clock;
    Window window(options_, machine, nullptr, clock);
    struct Seen {
      double time;
      present::Pick pick;
      present::Pick shown;
      std::vector<uint32_t> rgb;
    };
    std::vector<Seen> seen;
    window.SetPresentationObserver([&](const Window::Presentation& p) {
      seen.push_back({p.time, p.pick, p.shown, p.picture->rgb});
    });
    std::vector<vga::Frame> bars;
    for (int64_t k = 0; k < 106; ++k) bars.push_back(MovingBar(k));
    for (int64_t k = 0; k < 105; ++k) {
      window.OnFrame(bars[static_cast<size_t>(k)]);
      window.Poll();
    }
    const double hz = window.RefreshHz();
    ASSERT_GT(seen.size(), 40u);
    int two_frame_steps = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
      const Seen& s = seen[i];
      if (mode != present::Mode::kNative) {
        EXPECT_EQ(s.pick, present::PickAt(mode, s.time / Window::kFramePeriod)) << "refresh " << i;
      }
      // The machine keeps ahead of a host that is never late: every refresh shows what it picked.
      EXPECT_EQ(s.shown, s.pick) << "refresh " << i;
      if (i > 0) {
        EXPECT_GT(s.pick.frame * 256 + s.pick.weight, seen[i - 1].pick.frame * 256 + seen[i - 1].pick.weight)
            << "refresh " << i << ": a new picture each time";
        if (mode != present::Mode::kNative) {
          // Refreshes on one grid, one period apart: the picture changes at each (the bar moves faster than
          // the display). Only before the first frame's time (the sound's start) do refreshes show frame 0
          // again and are not presented.
          const double periods = (s.time - seen[i - 1].time) * hz;
          EXPECT_NEAR(periods, std::round(periods), 1e-6) << "refresh " << i;
          if (i > 1) {
            EXPECT_NEAR(periods, 1.0, 1e-6) << "refresh " << i;
          }
        }
        if (s.pick.frame - seen[i - 1].pick.frame == 2) ++two_frame_steps;
      }
      if (s.pick.weight > 0) {
        EXPECT_NEAR(s.pick.weight / 256.0, std::fmod(s.time / Window::kFramePeriod, 1.0), 0.01) << "refresh " << i;
      }
      const double phase = s.shown.weight / 256.0;
      // The picture: every pixel of the bar's rows, and the background.
      for (size_t px = static_cast<size_t>(100) * 640; px < static_cast<size_t>(301) * 640; px += 7) {
        for (const int shift : {0, 8, 16}) {
          const auto& a = bars[static_cast<size_t>(s.shown.frame)].rgb;
          const auto& b = bars[static_cast<size_t>(s.shown.frame + 1)].rgb;
          const double want = (a[px] >> shift & 0xFF) * (1 - phase) + (b[px] >> shift & 0xFF) * phase;
          ASSERT_LE(std::abs((s.rgb[px] >> shift & 0xFF) - want), 1.0)
              << "refresh " << i << " frame " << s.shown.frame << " weight " << s.shown.weight << " pixel " << px;
        }
      }
    }
    // At 60 Hz one refresh in six passes over a frame (native: the frame passed over is not shown); at
    // the frame rate none. Within one either way of the exact share, by where the grid starts.
    const double want = std::max(0.0, (present::kFrameRate - hz) / hz) * static_cast<double>(seen.size() - 1);
    EXPECT_NEAR(two_frame_steps, want, 1.5) << "of " << seen.size() << " refreshes at " << hz << " Hz";
  }
}

// The prompt lands one text row below the cursor's, in the text mode's glyphs and cursor (lines 13 and
// 14 of the cell after the prompt); at the bottom the picture moves up a row first. Text screens keep
// the ninth dot (repeating the eighth for line-drawing characters), graphics pictures have 8-dot cells.
// DOS's prompt after the program: the start's prompt line without the command typed after it.
TEST(WithPrompt, TheEndPromptIsThePromptWithoutTheCommand) {
  EXPECT_EQ(DosPrompt("C:\\DAWN>dawnsight"), "C:\\DAWN>");
  EXPECT_EQ(DosPrompt("C:\\PXO>pxo94nfo > out.txt"), "C:\\PXO>");
  EXPECT_EQ(DosPrompt("C:\\>"), "C:\\>");
  EXPECT_EQ(DosPrompt("READY"), "READY");
}

TEST(WithPrompt, DrawsThePromptBelowTheCursorRow) {
  const auto font = vga::DefaultFont8x16();
  const std::string text = "C:\\\xC4>";  // with a line-drawing character
  struct Case { int width, cursor_row, prompt_row, marker_from, marker_to; bool cursor; };
  for (const Case c : {Case{720, 5, 6, 390, 390, true}, Case{720, 24, 24, 390, 374, false},
                       Case{640, 10, 11, 390, 390, true}}) {
    const int cell = c.width / 80;
    vga::Frame f;
    f.width = c.width;
    f.height = 400;
    f.rgb.assign(static_cast<size_t>(c.width) * 400, 0x445566);
    f.rgb[static_cast<size_t>(c.marker_from) * c.width + 600] = 0x123456;
    const vga::Frame out = WithPrompt(f, text, c.cursor_row, c.cursor);
    EXPECT_EQ(out.rgb[static_cast<size_t>(c.marker_to) * c.width + 600], 0x123456u) << c.cursor_row;
    for (int col = 0; col < 80; ++col) {
      const uint8_t ch = col < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[static_cast<size_t>(col)]) : ' ';
      for (int y = 0; y < 16; ++y) {
        const bool cursor = c.cursor && col == static_cast<int>(text.size()) && (y == 13 || y == 14);
        const uint8_t bits = cursor ? 0xFF : font[ch * 16u + static_cast<unsigned>(y)];
        for (int x = 0; x < cell; ++x) {
          const bool ninth_on = ch >= 0xC0 && ch <= 0xDF && (bits & 1);
          const bool dot = x < 8 ? (bits & (0x80 >> x)) != 0 : ninth_on;
          // The prompt's cells and the cursor's are light grey on black; the rest of the row keeps the
          // picture, or is the black row that moving the picture up brought in.
          const uint32_t rest = c.cursor_row == 24 ? 0u : 0x445566u;
          const uint32_t want = col > static_cast<int>(text.size()) ? rest : dot ? 0xAAAAAAu : 0u;
          ASSERT_EQ(out.rgb[static_cast<size_t>(c.prompt_row * 16 + y) * c.width + col * cell + x], want)
              << "width " << c.width << " row " << c.prompt_row << " col " << col << " line " << y << " dot " << x;
        }
      }
    }
  }
}

}  // namespace
}  // namespace pc
