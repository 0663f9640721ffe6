#include "platform/frontend/recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/frontend/options.h"
#include "tests/support/scratch_dir.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Standard output of a command line made of fixed words and our own temporary paths.
std::string Capture(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
  }
  return out;
}

TEST(ScaleNearest, BothModesFillTheSameFourToThreePicture) {
  for (const int width : {640, 720}) {
    vga::Frame f;
    f.width = width;
    f.height = 400;
    f.rgb.resize(static_cast<size_t>(width) * 400);
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < width; ++x) f.rgb[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(x << 12 | y);
    }
    std::vector<uint32_t> out;
    ScaleNearest(f, kRecordWidth, kRecordHeight, out);
    ASSERT_EQ(out.size(), static_cast<size_t>(kRecordWidth) * kRecordHeight);
    // Corners come from the corners; each output pixel from the source pixel under its centre.
    EXPECT_EQ(out.front(), 0u);
    EXPECT_EQ(out.back(), static_cast<uint32_t>((width - 1) << 12 | 399));
    const int x = 500, y = 333;
    const int sx = (2 * x + 1) * width / (2 * kRecordWidth), sy = (2 * y + 1) * 400 / (2 * kRecordHeight);
    EXPECT_EQ(out[static_cast<size_t>(y) * kRecordWidth + x], static_cast<uint32_t>(sx << 12 | sy)) << width;
  }
  // Graphics: each 320-wide pixel (two frame columns) becomes exactly three video columns.
  vga::Frame g;
  g.width = 640;
  g.height = 400;
  g.rgb.resize(640 * 400);
  for (size_t i = 0; i < g.rgb.size(); ++i) g.rgb[i] = static_cast<uint32_t>((i % 640) / 2);
  std::vector<uint32_t> out;
  ScaleNearest(g, kRecordWidth, kRecordHeight, out);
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

  const std::string probe = Capture("ffprobe -v error -count_frames -show_entries "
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
  const std::string pcm = Capture("ffmpeg -v error -i '" + file.string() + "' -f s16le -ac 1 -ar 48000 -");
  ASSERT_GT(pcm.size(), 48000u * 2);
  const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
  const size_t n = pcm.size() / 2;
  int crossings = 0;
  for (size_t i = 4800; i < n - 4800; ++i) crossings += s[i - 1] < 0 && s[i] >= 0;
  EXPECT_NEAR(crossings / (static_cast<double>(n - 9600) / 48000), 440.0, 3.0);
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

}  // namespace
}  // namespace pc
