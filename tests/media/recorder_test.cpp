#include "platform/frontend/recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

#include "platform/frontend/options.h"
#include "tests/support/process_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using testsupport::ShellOutput;

// The default recording's sharp look: each 320-wide pixel of a graphics mode (two frame columns) is
// exactly three video columns, unmixed.
TEST(Recorder, DefaultSizeDrawsGraphicsPixelsThreeColumnsWide) {
  std::vector<uint32_t> frame(640 * 400), out(static_cast<size_t>(kRecordWidth) * kRecordHeight);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>((i % 640) / 2);
  look::LookRenderer renderer;
  renderer.Draw(RecordPicture{}.look, frame, 640, 400, kRecordWidth, kRecordHeight, out);
  for (int x = 0; x < kRecordWidth; ++x) ASSERT_EQ(out[static_cast<size_t>(x)], static_cast<uint32_t>(x / 3)) << x;
}

// A run with a tone, recorded: the file has an H.264 stream at 31469/449 frames a second holding every
// displayed frame, and an AAC stream of the tone, both as long as the frames.
TEST(Recorder, WritesBothStreamsAtTheDisplaysRate) {
  if (!FindProgram("ffmpeg") || !FindProgram("ffprobe")) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  const fs::path dir = testsupport::ScratchDir();
  const fs::path file = dir / "run.mp4";
  Machine machine{MachineConfig{}};
  audio::SineSource tone(440.0, 8000);
  machine.mixer().AddSource(&tone);
  int64_t frames = 0;
  {
    Recorder rec(file, machine);
    machine.SetFramesWanted(true);
    machine.AddFrameListener([&](const vga::Frame& f) {
      rec.OnFrame(f);
      ++frames;
    });
    machine.Spend(2 * kPicosPerSecond);
    rec.Finish(0);
  }
  machine.mixer().RemoveSource(&tone);
  ASSERT_GT(frames, 130);
  // The parts it was made of are gone.
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "run.mp4" || name.find("run.mp4") == std::string::npos) << name;
  }

  const std::string probe = ShellOutput("ffprobe -v error -count_frames -show_entries "
                                    "stream=codec_type,codec_name,r_frame_rate,nb_read_frames,duration,sample_rate "
                                    "-of default=noprint_wrappers=1 '" + file.string() + "'");
  EXPECT_THAT(probe, HasSubstr("codec_name=h264\ncodec_type=video\nr_frame_rate=31469/449\n"));
  EXPECT_THAT(probe, HasSubstr("nb_read_frames=" + std::to_string(frames) + "\n"));
  EXPECT_THAT(probe, HasSubstr("codec_name=aac\ncodec_type=audio\nsample_rate=48000\n"));
  const double length = static_cast<double>(frames) * 449 / 31469;
  std::istringstream lines(probe);
  std::string line;
  int durations = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("duration=", 0) == 0) {
      ++durations;
      EXPECT_NEAR(std::stod(line.substr(9)), length, 0.03) << line;
    }
  }
  EXPECT_EQ(durations, 2);

  // The sound is the tone: count its rising zero crossings in the decoded stream.
  const std::string pcm = ShellOutput("ffmpeg -v error -i '" + file.string() + "' -f s16le -ac 1 -ar 48000 -");
  ASSERT_GT(pcm.size(), 48000u * 2);
  const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
  const size_t n = pcm.size() / 2;
  int crossings = 0;
  for (size_t i = 4800; i < n - 4800; ++i) crossings += s[i - 1] < 0 && s[i] >= 0;
  EXPECT_NEAR(crossings / (static_cast<double>(n - 9600) / 48000), 440.0, 3.0);
}

// The recorder's resampling, on a bar of 4 white pixels moving one pixel a frame across 32: source
// frames go in one at a time, the video frames come out as soon as their frames are there (never asking
// for one older than the frame before), as many as the recording lasts, and each is what the
// presentation arithmetic gives for its time, the source frame (nearest) or the phase-weighted mix of
// two (blend, within 1 of 255 in every channel).
TEST(Recorder, ResamplingMeetsThePresentationArithmetic) {
  constexpr int kW = 32, kFrames = 351;  // five seconds
  const auto source = [](int64_t k, int x) -> uint32_t {
    return (x - k % kW + kW) % kW < 4 ? 0xFFFFFFu : static_cast<uint32_t>(k * 37 % 256) << 8;
  };
  const auto picture = [&](int64_t k) {
    std::vector<uint32_t> p(kW);
    for (int x = 0; x < kW; ++x) p[static_cast<size_t>(x)] = source(k, x);
    return p;
  };
  for (const present::Mode mode : {present::Mode::kNearest, present::Mode::kBlend}) {
    for (const int fps : kRecordRates) {
      SCOPED_TRACE(std::string(present::ModeName(mode)) + " at " + std::to_string(fps));
      Resampler resampler(mode, fps);
      std::vector<uint32_t> out;
      const auto show = [&](const std::vector<present::Pick>& picks, int64_t k) {
        for (const present::Pick& p : picks) {
          ASSERT_GE(p.frame, k - 1);
          ASSERT_LE(p.next, k);
          std::vector<uint32_t> mixed(kW);
          present::Mix(picture(p.frame), picture(p.next), p.weight, mixed);
          out.insert(out.end(), mixed.begin(), mixed.end());
        }
      };
      for (int64_t k = 0; k < kFrames; ++k) show(resampler.Add(k), k);
      show(resampler.Finish(kFrames), kFrames - 1);
      const size_t n = out.size() / kW;
      EXPECT_NEAR(static_cast<double>(n), kFrames * 449.0 / 31469 * fps, 1.0);
      const uint32_t* px = out.data();
      std::vector<int64_t> shown;  // nearest: the source frame each video frame shows
      for (size_t i = 0; i + 1 < n; ++i) {
        // The exact mix (blend) or the frame (nearest) of the video frame's time.
        const double position = static_cast<double>(i) / fps * present::kFrameRate;
        const auto frame = static_cast<int64_t>(std::floor(position));
        const double f = mode == present::Mode::kBlend ? position - static_cast<double>(frame) : 0.0;
        for (int x = 0; x < kW; ++x) {
          const uint32_t got = px[i * kW + static_cast<size_t>(x)];
          for (const int shift : {0, 8, 16}) {
            const double want = (source(frame, x) >> shift & 0xFF) * (1 - f) + (source(frame + 1, x) >> shift & 0xFF) * f;
            ASSERT_LE(std::abs((got >> shift & 0xFF) - want), 1.0) << "video frame " << i << " pixel " << x;
          }
        }
        if (mode == present::Mode::kNearest) {
          int bar = 0;
          while (bar < kW && !((px[i * kW + static_cast<size_t>(bar)] & 0xFF) == 0xFF &&
                               (px[i * kW + static_cast<size_t>((bar + kW - 1) % kW)] & 0xFF) != 0xFF)) {
            ++bar;
          }
          shown.push_back(bar);
        }
      }
      if (mode == present::Mode::kNearest && fps == 60) {
        // The bar advances one source frame a video frame but at a regular step of two, one in seven
        // source frames.
        std::vector<size_t> doubles;
        for (size_t i = 1; i < shown.size(); ++i) {
          const int64_t step = (shown[i] - shown[i - 1] + kW) % kW;
          ASSERT_TRUE(step == 1 || step == 2) << "video frame " << i << " step " << step;
          if (step == 2) doubles.push_back(i);
        }
        ASSERT_GT(doubles.size(), 40u);
        for (size_t i = 1; i < doubles.size(); ++i) {
          EXPECT_TRUE(doubles[i] - doubles[i - 1] == 5 || doubles[i] - doubles[i - 1] == 6) << doubles[i];
        }
      }
    }
  }
}

// The test program's moving bar recorded at 60 and 30 frames a second: the file has that rate by
// ffprobe, as many frames as the run lasts, and the tone the program starts with the red frame begins
// within one video frame of the first video frame that shows it.
TEST(Recorder, ResampledRecordingKeepsRateLengthAndSoundInStep) {
  if (!FindProgram("ffmpeg") || !FindProgram("ffprobe")) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  const fs::path dir = testsupport::ScratchDir();
  {
    std::ofstream keys(dir / "bar.keys");
    keys << "0 M down\n1 M up\n";
  }
  for (const auto& [fps, mode] : {std::pair{60, present::Mode::kNearest}, std::pair{60, present::Mode::kBlend},
                                  std::pair{30, present::Mode::kBlend}}) {
    SCOPED_TRACE(std::string(present::ModeName(mode)) + " at " + std::to_string(fps));
    const fs::path file = dir / "bar.mp4";
    const std::string run = std::string(TESTCARD_PATH) + " --headless --quiet --keys '" + (dir / "bar.keys").string() +
                            "' --trace '" + (dir / "t.txt").string() + "' --record '" + file.string() +
                            "' --fps " + std::to_string(fps) + " --present " + present::ModeName(mode) + " 2>&1";
    ShellOutput(run);
    ASSERT_TRUE(fs::exists(file));
    const std::string probe = ShellOutput("ffprobe -v error -count_frames -show_entries "
                                      "stream=codec_type,r_frame_rate,nb_read_frames,duration "
                                      "-of default=noprint_wrappers=1 '" + file.string() + "'");
    EXPECT_THAT(probe, HasSubstr("codec_type=video\nr_frame_rate=" + std::to_string(fps) + "/1\n"));
    // The run: from frame 0 to the frame after the exit (the trace's last line, in milliseconds).
    std::string last, line;
    std::istringstream trace(testsupport::ReadFile(dir / "t.txt"));
    while (std::getline(trace, line)) last = line;
    const double run_seconds = std::stod(last.substr(last.find(' ') + 1)) / 1000.0;
    std::istringstream lines(probe);
    double video = 0, sound = 0;
    int64_t frames = 0;
    std::string type;
    while (std::getline(lines, line)) {
      if (line.rfind("codec_type=", 0) == 0) type = line.substr(11);
      if (line.rfind("duration=", 0) == 0) (type == "video" ? video : sound) = std::stod(line.substr(9));
      if (line.rfind("nb_read_frames=", 0) == 0 && type == "video") frames = std::stoll(line.substr(15));
    }
    // Both within a video frame and a source frame of the run (it ends at the end of the frame after the
    // exit).
    EXPECT_NEAR(video, run_seconds, 1.0 / fps + 0.03);
    EXPECT_NEAR(sound, run_seconds, 0.03);
    EXPECT_NEAR(static_cast<double>(frames), video * fps, 1.0);

    // The video frame that is reddest (after the colour bars of the first frames), one line of it.
    const std::string rows = ShellOutput("ffmpeg -v error -i '" + file.string() +
                                     "' -vf crop=960:2:0:360 -f rawvideo -pix_fmt rgb24 -");
    const size_t row = 960 * 2 * 3, n = rows.size() / row;
    ASSERT_NEAR(static_cast<double>(n), static_cast<double>(frames), 1.0);
    size_t reddest = 0;
    int64_t most = 0;
    for (size_t i = static_cast<size_t>(fps) / 2; i < n; ++i) {
      int64_t red = 0;
      for (size_t x = 0; x < 960; ++x) {
        const auto* p = reinterpret_cast<const uint8_t*>(rows.data() + i * row + 3 * x);
        red += std::max(0, p[0] - p[1]);
      }
      if (red > most) most = red, reddest = i;
    }
    ASSERT_GT(most, 960 * 2);
    // The tone's start: the first sample above a quarter of its peak.
    const std::string pcm = ShellOutput("ffmpeg -v error -i '" + file.string() + "' -f s16le -ac 1 -ar 48000 -");
    const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
    const size_t count = pcm.size() / 2;
    int peak = 0;
    for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    ASSERT_GT(peak, 200);
    size_t onset = 0;
    while (onset < count && std::abs(static_cast<int>(s[onset])) <= peak / 4) ++onset;
    EXPECT_NEAR(static_cast<double>(onset) / 48000, static_cast<double>(reddest) / fps, 1.0 / fps);
  }
}

TEST(Recorder, MissingFfmpegIsReportedBeforeTheRun) {
  const fs::path empty = testsupport::ScratchDir() / "no-tools";
  fs::create_directories(empty);
  // The test program, with a PATH that holds no ffmpeg: exit code 2 and a message naming it.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::setenv("PATH", empty.c_str(), 1);
    const std::string file = (testsupport::ScratchDir() / "never.mp4").string();
    ::execl(TESTCARD_PATH, TESTCARD_PATH, "--headless", "--quiet", "--record", file.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  std::string err;
  char buf[512];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) err.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_THAT(err, HasSubstr("--record: the ffmpeg program was not found"));
  EXPECT_THAT(err, ::testing::Not(HasSubstr("testcard done")));
}

// A test card for the looks' recordings: colour bars, fine lines and single pixels, shifted with the
// card's number so that each second's card differs from the next.
vga::Frame LookCard(int64_t number, int card) {
  vga::Frame f;
  f.number = number;
  f.time = PeriodStart(0, number + 1, kLinesPerFrame, kScanLinesPerSecond);
  f.width = 640;
  f.height = 400;
  f.mode = vga::DisplayMode::kMode13h;
  f.rgb.resize(640 * 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int sx = (x + 13 * card) % 640;
      uint32_t v = static_cast<uint32_t>((sx / 80) % 2 * 0xC0 << 16 | (sx / 160) % 2 * 0xC0 << 8 | (sx / 40) % 2 * 0xC0);
      if (y > 200) v = (y % 8 == 0 || sx % 9 == 0) ? 0xFFFFFFu : static_cast<uint32_t>(y / 2) << 8;
      f.rgb[static_cast<size_t>(y) * 640 + x] = v;
    }
  }
  return f;
}

// One decoded video frame (0-based) of an MP4 as RGB bytes.
std::string DecodeFrame(const fs::path& file, int index) {
  return ShellOutput("ffmpeg -v error -i '" + file.string() + "' -vf 'select=eq(n\\," + std::to_string(index) +
                 ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
}

double MeanDifference(const std::string& rgb, const std::vector<uint32_t>& want) {
  double sum = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    for (int ch = 0; ch < 3; ++ch) {
      sum += std::abs(static_cast<int>(static_cast<uint8_t>(rgb[3 * i + ch])) - static_cast<int>(want[i] >> (16 - 8 * ch) & 0xFF));
    }
  }
  return sum / (3.0 * static_cast<double>(want.size()));
}

// Twenty seconds recorded at 2160 rows in the crt look at 60 frames a second (a new card each second):
// ffprobe shows 2880x2160 at 60/1 and 1200 frames, and the frame at 10.5 s is the processor's crt
// picture of that second's card, as close to it as the same encoder brings that picture alone (the
// codec's own error, measured by encoding the lossless reference), and far from the card before.
TEST(Recorder, CrtAt2160Rows60FramesASecondIsTheReferencePicture) {
  if (!FindProgram("ffmpeg") || !FindProgram("ffprobe")) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  const fs::path dir = testsupport::ScratchDir();
  const fs::path file = dir / "crt.mp4";
  constexpr int kFrames = 1401;  // 19.99 s: video frames 0 to 1199 start before its end
  RecordPicture picture;
  picture.look = look::Look::kCrt;
  picture.height = 2160;
  {
    Machine machine{MachineConfig{}};
    Recorder rec(file, machine, present::Mode::kBlend, 60, picture);
    vga::Frame f;
    for (int n = 0; n < kFrames; ++n) {
      if (n % 70 == 0) f = LookCard(n, n / 70);
      f.number = n;
      f.time = PeriodStart(0, n + 1, kLinesPerFrame, kScanLinesPerSecond);
      f.same_as_previous = n % 70 != 0;
      rec.OnFrame(f);
    }
    rec.Finish(0);
  }
  const std::string probe = ShellOutput("ffprobe -v error -select_streams v -count_frames -show_entries "
                                    "stream=width,height,r_frame_rate,nb_read_frames -of default=noprint_wrappers=1 '" +
                                    file.string() + "'");
  EXPECT_THAT(probe, HasSubstr("width=2880\nheight=2160\nr_frame_rate=60/1\n"));
  EXPECT_THAT(probe, HasSubstr("nb_read_frames=1200\n"));

  // Video frame 630 (10.5 s) shows source frames 735 and 736: card 10 alone.
  std::vector<uint32_t> want(static_cast<size_t>(2880) * 2160), before(want.size());
  look::LookRenderer renderer(4);
  renderer.Draw(look::Look::kCrt, LookCard(0, 10).rgb, 640, 400, 2880, 2160, want);
  renderer.Draw(look::Look::kCrt, LookCard(0, 9).rgb, 640, 400, 2880, 2160, before);
  const std::string got = DecodeFrame(file, 630);
  ASSERT_EQ(got.size(), want.size() * 3);
  // The reference through the same encoder on its own.
  {
    std::ofstream raw(dir / "ref.raw", std::ios::binary);
    raw.write(reinterpret_cast<const char*>(want.data()), static_cast<std::streamsize>(want.size() * 4));
  }
  ShellOutput("ffmpeg -v error -f rawvideo -pix_fmt bgr0 -s 2880x2160 -i '" + (dir / "ref.raw").string() +
          "' -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -y '" + (dir / "ref.mp4").string() + "'");
  const std::string alone = DecodeFrame(dir / "ref.mp4", 0);
  ASSERT_EQ(alone.size(), want.size() * 3);
  const double codec = MeanDifference(alone, want), recorded = MeanDifference(got, want);
  RecordProperty("codec_error", std::to_string(codec));
  RecordProperty("recorded_error", std::to_string(recorded));
  EXPECT_LE(recorded, 1.5 * codec + 0.5) << "the codec alone: " << codec;
  EXPECT_GT(MeanDifference(got, before), 4 * recorded);
}

// --frame 16:9 pillarboxes the 4:3 picture: 1920x1080 with black columns each side of 1440.
TEST(Recorder, WideFramePillarboxesThePicture) {
  if (!FindProgram("ffmpeg") || !FindProgram("ffprobe")) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  const fs::path dir = testsupport::ScratchDir();
  const fs::path file = dir / "wide.mp4";
  RecordPicture picture;
  picture.height = 1080;
  picture.wide = true;
  {
    Machine machine{MachineConfig{}};
    Recorder rec(file, machine, present::Mode::kNearest, 30, picture);
    vga::Frame f = LookCard(0, 0);
    std::fill(f.rgb.begin(), f.rgb.end(), 0xFFFFFFu);
    for (int n = 0; n < 70; ++n) {
      f.number = n;
      f.time = PeriodStart(0, n + 1, kLinesPerFrame, kScanLinesPerSecond);
      rec.OnFrame(f);
    }
    rec.Finish(0);
  }
  EXPECT_THAT(ShellOutput("ffprobe -v error -select_streams v -show_entries stream=width,height -of "
                      "default=noprint_wrappers=1 '" + file.string() + "'"),
              HasSubstr("width=1920\nheight=1080\n"));
  const std::string rgb = DecodeFrame(file, 10);
  ASSERT_EQ(rgb.size(), static_cast<size_t>(1920) * 1080 * 3);
  const auto at = [&](int x, int y) { return static_cast<uint8_t>(rgb[3 * (static_cast<size_t>(y) * 1920 + x)]); };
  EXPECT_LT(at(100, 540), 16);
  EXPECT_LT(at(1820, 540), 16);
  EXPECT_GT(at(960, 540), 240);
  EXPECT_GT(at(250, 540), 240);
  EXPECT_GT(at(1669, 540), 240);
}

}  // namespace
}  // namespace pc
