// End to end under Xvfb, driven by xdotool: the player's controls in the window of a real run. Pause
// holds the picture, a step shows the next frame, a seek to a part shows that part's first frame (each
// compared with the headless run's frame of that number), and the controls never reach the program: the
// viewer's frames with pauses and steps between its keys are those of its headless run.
//
// What the window shows is waited for (up to a generous limit) rather than timed, so that a busy host
// only makes the test slower.
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/frontend/look.h"
#include "tests/support/process_run.h"
#include "tests/support/x_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::Result;

constexpr int kScreenW = 1280, kScreenH = 1024;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

Picture ReadPng(const fs::path& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture result;
  if (!png_image_begin_read_from_file(&image, p.c_str())) return result;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return result;
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  result.rgb.resize(static_cast<size_t>(result.width) * result.height);
  for (size_t i = 0; i < result.rgb.size(); ++i) {
    result.rgb[i] = static_cast<uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
  }
  return result;
}

// The moment frame k is complete, in seconds with 12 decimals (the frame on screen then is k).
std::string FrameSeconds(int64_t k) {
  const int64_t line = k * 449 + 412;
  const auto picos = static_cast<int64_t>((static_cast<__int128>(line) * 1'000'000'000'000 + 31468) / 31469);
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%012lld", static_cast<long long>(picos / 1'000'000'000'000),
                static_cast<long long>(picos % 1'000'000'000'000));
  return text;
}

class WindowControls : public testsupport::ProcessTest {
 protected:
  WindowControls() : ProcessTest("controls") {}

  void SetUp() override {
    ProcessTest::SetUp();
    ASSERT_TRUE(server_.ok()) << server_.error();
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ProcessTest::TearDown();
  }

  void CopyDisk(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
      if (fs::exists(fs::path(DIST_DIR) / f)) fs::copy_file(fs::path(DIST_DIR) / f, dir_ / f);
    }
  }

  // Starts the program in a window on the test's X server (no sound device).
  void Start(const std::string& program, const std::vector<std::string>& args) {
    const std::string display = "DISPLAY=" + server_.display();
    std::vector<std::string> env = {display, "SDL_AUDIODRIVER=dummy", "HOME=" + dir_.string()};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {program, "--quiet"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path exe = dir_ / program;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const fs::path here = fs::current_path();
    fs::current_path(dir_);
    ASSERT_EQ(posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    fs::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
    window_ = Xdo("search --sync --name " + program);
    ASSERT_FALSE(window_.empty());
    window_ = window_.substr(0, window_.find('\n'));
    // Where the picture lies: the window's place on the screen.
    std::istringstream geometry(Xdo("getwindowgeometry --shell " + window_));
    for (std::string line; std::getline(geometry, line);) {
      if (line.starts_with("X=")) x_ = std::stoi(line.substr(2));
      if (line.starts_with("Y=")) y_ = std::stoi(line.substr(2));
    }
  }

  std::string Xdo(const std::string& args) {
    const std::string cmd = "DISPLAY=" + server_.display() + " xdotool " + args + " 2>/dev/null";
    return testsupport::ShellOutput(cmd);
  }
  void Keys(const std::string& keys) { Xdo("key --window " + window_ + " " + keys); }

  // The X screen as RGB.
  std::vector<uint32_t> Screen() const { return server_.Screen(); }

  // Whether the window's 960x720 picture shows frame (a 640x400 picture) above the bar: every 7th pixel
  // of a grid, each within 2 of 255 of the frame drawn in the sharp look by the processor's reference,
  // which the window's own surface uses where OpenGL is done by the processor.
  bool Shows(const std::vector<uint32_t>& screen, const Picture& frame) {
    if (screen.empty() || frame.rgb.empty()) return false;
    constexpr int kW = 960, kH = 720;
    std::vector<uint32_t> expected(static_cast<size_t>(kW) * kH);
    pc::look::LookRenderer renderer;
    renderer.Draw(pc::look::Look::kSharp, frame.rgb, frame.width, frame.height, kW, kH, expected);
    // The rows above the controls' bar, which is over the picture's foot while paused.
    for (int wy = 3; wy < 600; wy += 7) {
      for (int wx = 3; wx < kW; wx += 7) {
        const uint32_t a = screen[static_cast<size_t>(y_ + wy) * kScreenW + static_cast<size_t>(x_ + wx)];
        const uint32_t b = expected[static_cast<size_t>(wy) * kW + static_cast<size_t>(wx)];
        for (int shift : {0, 8, 16}) {
          if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
        }
      }
    }
    return true;
  }
  // Waits (up to three minutes: a seek replays the run from power-on, which a sanitized build on a busy
  // host makes slow) until the window shows frame.
  bool WaitFor(const Picture& frame) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (std::chrono::steady_clock::now() < until) {
      if (Shows(Screen(), frame)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The run's exit code, or -1 when it has not ended within five minutes (it is then killed): a run that
  // does not end fails the test rather than hanging it.
  int Wait() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= until) {
        ADD_FAILURE() << "the run did not end within five minutes";
        return -1;  // TearDown kills it
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  testsupport::XServer server_{kScreenW, kScreenH};
  pid_t pid_ = -1;
  std::string window_;
  int x_ = 0, y_ = 0;
};

const std::vector<std::string> kShowDisk = {"dawnsight", "sighting.pxo", "part1.pxo", "sighting.mod", "ufo.pcx"};

// The frame number of the trace line with this event, or -1.
int64_t EventFrame(const std::string& trace, const std::string& event) {
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with(" " + event)) return std::stoll(line);
  }
  return -1;
}

// Seconds of a frame's moment, as a number.
double FrameTimeSeconds(int64_t k) { return std::stod(FrameSeconds(k)); }

TEST_F(WindowControls, PauseStepAndSeekToAPartShowTheirFrames) {
  CopyDisk(kShowDisk);
  // The frames to be seen, from headless runs: RotozoomWindow's first and three on, and SlidingPanels'
  // first, as the parts' begin events give them.
  const Result traced = RunProgram(dir_ / "dawnsight", {"--headless", "--quiet", "--until", "80", "--trace", "trace.txt"},
                                   {}, dir_);
  ASSERT_EQ(traced.code, 0) << traced.err;
  const int64_t rotozoom = EventFrame(ReadFile(dir_ / "trace.txt"), "begin RotozoomWindow");
  const int64_t panels = EventFrame(ReadFile(dir_ / "trace.txt"), "begin SlidingPanels");
  ASSERT_GT(rotozoom, 0);
  ASSERT_GT(panels, rotozoom + 10);
  const std::string end = std::to_string(FrameTimeSeconds(panels) + 3);
  const Result headless = RunProgram(dir_ / "dawnsight",
                                     {"--headless", "--quiet", "--until", end, "--screenshot-at",
                                      FrameSeconds(rotozoom) + ":start.png", "--screenshot-at",
                                      FrameSeconds(rotozoom + 3) + ":a.png", "--screenshot-at",
                                      FrameSeconds(panels) + ":b.png"},
                                     {}, dir_);
  ASSERT_EQ(headless.code, 0) << headless.err;
  const Picture start = ReadPng(dir_ / "start.png"), stepped = ReadPng(dir_ / "a.png"),
                next_part = ReadPng(dir_ / "b.png");

  // In the window from a moment inside RotozoomWindow: pause, back to the part's start, three steps.
  const std::string inside = std::to_string((FrameTimeSeconds(rotozoom) + FrameTimeSeconds(panels)) / 2);
  Start("dawnsight", {"--fixed-clock", "--from", inside, "--until", std::to_string(FrameTimeSeconds(panels) + 2),
                      "--exit-at-end"});
  Keys("ctrl+space ctrl+Home");
  EXPECT_TRUE(WaitFor(start)) << "RotozoomWindow's first frame";
  Keys("ctrl+period ctrl+period ctrl+period");
  EXPECT_TRUE(WaitFor(stepped)) << "three steps on from RotozoomWindow's first frame";
  // Paused, the picture stays.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(Shows(Screen(), stepped));
  // The next part's first frame, still paused; then play to the end of the run.
  Keys("ctrl+Next");
  EXPECT_TRUE(WaitFor(next_part)) << "SlidingPanels' first frame";
  Keys("ctrl+space");
  EXPECT_EQ(Wait(), 0) << ReadFile(dir_ / "stderr.txt");
}

TEST_F(WindowControls, TheViewersTourGivesItsFramesWithControlsBetweenItsKeys) {
  CopyDisk({"pxo94nfo"});
  const Result headless = RunProgram(dir_ / "pxo94nfo",
                                     {"--headless", "--quiet", "--until", "16", "--keys", TOUR_KEYS, "--frame-log", "headless.txt"},
                                     {}, dir_);
  ASSERT_EQ(headless.code, 0) << headless.err;
  fs::remove(dir_ / "pxo94nfo");
  CopyDisk({"pxo94nfo"});  // the drive trailer as before the first run

  Start("pxo94nfo", {"--fixed-clock", "--until", "16", "--exit-at-end", "--keys", TOUR_KEYS, "--frame-log", "window.txt",
                     "--keys-out", "keys.txt"});
  const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
  pause();
  Keys("ctrl+space");
  pause();
  Keys("ctrl+period ctrl+period ctrl+Left ctrl+Next");
  pause();
  Keys("ctrl+space");
  pause();
  Keys("ctrl+space ctrl+period ctrl+space ctrl+Home ctrl+Prior ctrl+Right");
  EXPECT_EQ(Wait(), 0) << ReadFile(dir_ / "stderr.txt");
  const std::vector<std::string> in_window = testsupport::Lines(ReadFile(dir_ / "window.txt"));
  const std::vector<std::string> headless_frames = testsupport::Lines(ReadFile(dir_ / "headless.txt"));
  EXPECT_EQ(in_window.size(), headless_frames.size());
  for (size_t i = 0; i < std::min(in_window.size(), headless_frames.size()); ++i) {
    ASSERT_EQ(in_window[i], headless_frames[i]) << "frame log line " << i;
  }
  // The keys the run gave the program are the script's up to the end of the run, at their frames: none
  // of the controls.
  const auto events = [](const std::string& text, int64_t last_frame) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      if (std::stoll(line) <= last_frame) out.push_back(line);
    }
    return out;
  };
  const std::vector<std::string> frames = testsupport::Lines(ReadFile(dir_ / "headless.txt"));
  ASSERT_FALSE(frames.empty());
  const int64_t last = std::stoll(frames.back()) + 1;
  EXPECT_EQ(events(ReadFile(dir_ / "keys.txt"), last), events(ReadFile(TOUR_KEYS), last));
}

}  // namespace
