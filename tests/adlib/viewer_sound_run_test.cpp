// End to end: the delivered viewer run headless with --wav, with and without an AdLib. With the card the
// music sounds from the start of the screens through the wipe after ESC and stops before the end screen;
// without it the run is silent and otherwise the same, frame for frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_run.h"
#include "tests/support/wav.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Lines;
using testsupport::ReadFile;
using testsupport::Result;

const fs::path kViewer = fs::path(DIST_DIR) / "pxo94nfo";

// A fresh copy's run: a key for each intro stage, a chapter change, then ESC pressed and released.
constexpr int kEscUpFrame = 2205;
const std::string kKeys =
    "400 Space down\n405 Space up\n"
    "1500 Space down\n1505 Space up\n"
    "1700 Left down\n1705 Left up\n"
    "2200 Esc down\n" + std::to_string(kEscUpFrame) + " Esc up\n";

struct ViewerRunResult {
  Result result;
  std::vector<int16_t> samples;                  // left and right interleaved, 48 kHz
  std::vector<std::string> frames;               // frame log lines: "<frame> <ms> <mode> <hash>"
  std::map<std::string, std::pair<long, long>> events;  // trace event -> (frame, ms)
  std::vector<std::string> trace;                // the trace's events, in order
};

using testsupport::WavSamples;

double Rms(const std::vector<int16_t>& s, double from_seconds, double to_seconds) {
  const size_t a = std::min(s.size(), static_cast<size_t>(from_seconds * 48000) * 2);
  const size_t b = std::min(s.size(), static_cast<size_t>(to_seconds * 48000) * 2);
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += static_cast<double>(s[i]) * s[i];
  return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0.0;
}

class ViewerSound : public testsupport::ProcessTest {
 protected:
  ViewerSound() : ProcessTest("pxo94nfo-sound") {}

  ViewerRunResult RunViewer(const std::string& name, std::vector<std::string> extra) {
    const fs::path dir = dir_ / name;
    fs::create_directories(dir);
    fs::copy_file(kViewer, dir / "pxo94nfo", fs::copy_options::overwrite_existing);
    std::ofstream(dir / "keys.txt") << kKeys;
    std::vector<std::string> args = {"--headless", "--keys", (dir / "keys.txt").string(),
                                     "--wav", (dir / "sound.wav").string(),
                                     "--frame-log", (dir / "frames.txt").string(),
                                     "--trace", (dir / "trace.txt").string(), "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    ViewerRunResult run;
    // The program reads its own file from the current directory: run it in its own.
    const fs::path saved = dir_;
    dir_ = dir;
    run.result = RunProgram(dir / "pxo94nfo", args);
    dir_ = saved;
    run.samples = WavSamples(ReadFile(dir / "sound.wav"));
    run.frames = Lines(ReadFile(dir / "frames.txt"));
    for (const std::string& line : Lines(ReadFile(dir / "trace.txt"))) {
      std::istringstream in(line);
      long frame = 0, ms = 0;
      std::string event;
      in >> frame >> ms;
      std::getline(in >> std::ws, event);
      run.trace.push_back(event);
      if (!run.events.count(event)) run.events[event] = {frame, ms};
    }
    return run;
  }
};

TEST_F(ViewerSound, MusicPlaysThroughTheWipeAndStopsBeforeTheEndScreen) {
  const ViewerRunResult run = RunViewer("card", {});
  ASSERT_EQ(run.result.code, 0) << run.result.err;
  for (const char* e : {"music start", "IntroLogo", "EnterViewer", "music stop", "EndScreen"}) {
    ASSERT_TRUE(run.events.count(e)) << e;
  }
  const double start = run.events.at("music start").second / 1000.0;
  const double enter = run.events.at("EnterViewer").second / 1000.0;
  const double stop = run.events.at("music stop").second / 1000.0;
  const double end_screen = run.events.at("EndScreen").second / 1000.0;
  ASSERT_EQ(run.frames.size() > static_cast<size_t>(kEscUpFrame), true);
  const double esc_up = std::stol(run.frames[kEscUpFrame].substr(run.frames[kEscUpFrame].find(' ') + 1)) / 1000.0;

  EXPECT_LT(start, run.events.at("IntroLogo").second / 1000.0 + 0.001);
  EXPECT_EQ(Rms(run.samples, 0, start), 0.0) << "nothing before the music starts";
  EXPECT_GT(Rms(run.samples, start + 0.5, enter), 1000.0) << "the intro";
  EXPECT_GT(Rms(run.samples, enter + 0.5, esc_up), 1000.0) << "the viewer";
  // ESC's release starts the wipe (about two seconds of clearing, cell by cell), with the music playing.
  EXPECT_GT(stop - esc_up, 1.5);
  EXPECT_GT(Rms(run.samples, esc_up + 0.2, stop - 0.1), 1000.0) << "the wipe";
  // The stop comes before the end screen, which is silent once the card's output has settled.
  EXPECT_LE(stop, end_screen);
  ASSERT_GT(run.samples.size() / 96000.0, stop + 0.35);
  EXPECT_LT(Rms(run.samples, stop + 0.25, run.samples.size() / 96000.0), 2.0) << "the end screen";
}

TEST_F(ViewerSound, WithoutAnAdLibTheRunIsSilentAndOtherwiseTheSame) {
  const ViewerRunResult card = RunViewer("card", {});
  const ViewerRunResult none = RunViewer("none", {"--no-adlib"});
  ASSERT_EQ(card.result.code, 0) << card.result.err;
  ASSERT_EQ(none.result.code, 0) << none.result.err;

  ASSERT_FALSE(none.samples.empty());
  EXPECT_EQ(none.samples.size(), card.samples.size());
  int16_t loudest = 0;
  for (int16_t v : none.samples) loudest = std::max<int16_t>(loudest, static_cast<int16_t>(std::abs(v)));
  EXPECT_EQ(loudest, 0);

  // The same events, but for the music calls, which a machine without a card does not make.
  std::vector<std::string> card_events;
  for (const std::string& e : card.trace) {
    if (e != "music start" && e != "music stop") card_events.push_back(e);
  }
  EXPECT_EQ(none.trace, card_events);

  // Frame for frame: the same count, times and modes. The same pictures but where the meter is drawn (the
  // two key waits of the intro and the viewer loop) and during the wipe: the wipe clears one cell every 13
  // scan lines, timed by the horizontal blanking, and a tick (some 20 us, longer than the 6 us of a
  // blanking interval) that falls into one of those waits costs it a scan line, so a frame now and then
  // shows one cell more or less cleared; the wipe ends in the same frame all the same.
  ASSERT_EQ(none.frames.size(), card.frames.size());
  const long logo = card.events.at("IntroLogo").first, scroller = card.events.at("IntroScroller").first;
  const long enter = card.events.at("EnterViewer").first, stop = card.events.at("music stop").first;
  EXPECT_EQ(none.events.at("EndScreen").first, card.events.at("EndScreen").first);
  int meter_frames = 0, differing = 0, compared = 0;
  for (size_t i = 0; i < card.frames.size(); ++i) {
    const std::string& a = card.frames[i];
    const std::string& b = none.frames[i];
    ASSERT_EQ(a.substr(0, a.rfind(' ')), b.substr(0, b.rfind(' '))) << "frame " << i;
    const long f = static_cast<long>(i);
    const bool meter = (f >= logo + 250 && f <= 406) || (f >= scroller + 144 + 720 && f <= 1506) ||
                       (f >= enter && f <= kEscUpFrame + 1);
    const bool wipe = f > kEscUpFrame && f <= stop + 1;
    if (!meter && !wipe) {
      EXPECT_EQ(a, b) << "frame " << i;
      ++compared;
    }
    if (f > enter + 100 && f < kEscUpFrame - 100) {
      ++meter_frames;
      differing += a != b;
    }
  }
  EXPECT_GT(compared, 1200);
  EXPECT_GT(differing, meter_frames * 3 / 4) << "the bars show in most frames of the viewer";
}

}  // namespace
