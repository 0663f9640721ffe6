#include "platform/frontend/recorder.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/frontend/options.h"
#include "platform/frontend/output_file.h"

extern char** environ;

namespace pc {
namespace {

namespace fs = std::filesystem;

double WallSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Starts argv[0] with argv (no shell), its standard input from stdin_fd when that is not -1. Returns
// the process id, or -1 with errno set.
int Spawn(const std::vector<std::string>& args, int stdin_fd, int close_fd) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
    posix_spawn_file_actions_addclose(&actions, stdin_fd);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (close_fd >= 0) posix_spawn_file_actions_addclose(&actions, close_fd);
  // A group of its own: an interrupt from the terminal reaches the runner, which ends the recording in
  // order, and not the encoder in the middle of it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

// Waits for the process; true when it exited with code 0.
bool WaitOk(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string FrameRate() { return std::to_string(kScanLinesPerSecond) + "/" + std::to_string(kLinesPerFrame); }

// The end of the first n recorded frames, counted from the first frame's time.
Picos VideoLength(int64_t n) { return PeriodStart(0, n, kLinesPerFrame, kScanLinesPerSecond); }

}  // namespace

std::optional<fs::path> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    const fs::path candidate = fs::path(dir.empty() ? "." : std::string(dir)) / name;
    if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate;
  }
  return std::nullopt;
}

Resampler::Resampler(present::Mode mode, int fps) : mode_(mode), fps_(fps) {}

present::Pick Resampler::PickOf(int64_t n) const {
  if (fps_ <= 0) return {n, n, 0};
  // n / fps seconds in source frames, exactly as a fraction of n * 31469 / (449 * fps).
  const int64_t num = n * kScanLinesPerSecond, den = static_cast<int64_t>(kLinesPerFrame) * fps_;
  return present::PickAt(mode_ == present::Mode::kBlend ? mode_ : present::Mode::kNearest,
                         static_cast<double>(num / den) + static_cast<double>(num % den) / static_cast<double>(den));
}

std::vector<present::Pick> Resampler::Add(int64_t k) {
  std::vector<present::Pick> picks;
  for (;;) {
    const present::Pick p = PickOf(next_);
    if (std::max(p.frame, p.next) > k) break;
    picks.push_back(p);
    ++next_;
  }
  return picks;
}

std::vector<present::Pick> Resampler::Finish(int64_t count) {
  std::vector<present::Pick> picks;
  for (;; ++next_) {
    present::Pick p = PickOf(next_);
    if (p.frame >= count) break;
    if (p.next >= count) p = {p.frame, p.frame, 0};
    picks.push_back(p);
  }
  return picks;
}

std::string VideoFilter(const RecordPicture& picture) {
  std::string filter;
  if (picture.wide) {
    filter = "pad=" + std::to_string(picture.FrameWidth()) + ":" + std::to_string(picture.height) + ":" +
              std::to_string((picture.FrameWidth() - picture.PictureWidth()) / 2) + ":0:black";
  }
  return filter;
}

namespace {
// The threads that draw a recorded frame's look: the encoder wants the rest of the machine.
int LookThreads() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 3, 1u, 4u)); }
}  // namespace

Recorder::Recorder(const fs::path& path, Machine& machine, present::Mode mode, int fps, RecordPicture picture)
    : machine_(machine), path_(path), picture_(picture), resampler_(mode, fps), renderer_(LookThreads()) {
  const std::optional<fs::path> ffmpeg = FindProgram("ffmpeg");
  if (!ffmpeg) {
    throw OptionError("--record: the ffmpeg program was not found on the PATH; install it (Debian package "
                      "ffmpeg) or leave out --record");
  }
  ffmpeg_ = *ffmpeg;
  // FILE is made beside itself under a temporary name and renamed when complete: a file can be made
  // there, and an existing FILE stays as it is until then.
  try {
    OutputFile probe(path);
  } catch (const OutputError& e) {
    throw OptionError(std::string("--record: ") + e.what());
  }
  // A device or a pipe (/dev/null) takes the file as ffmpeg writes it, and the parts go to the
  // temporary directory.
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  const bool stream = fs::exists(status) && !fs::is_regular_file(status);
  const fs::path beside = stream ? fs::temp_directory_path(ec) / path.filename() : path;
  video_tmp_ = TemporaryNameBeside(beside, "video-part");
  audio_tmp_ = TemporaryNameBeside(beside, "sound-part");
  final_tmp_ = stream ? fs::path() : TemporaryNameBeside(path, "part");
  try {
    sound_.emplace(audio_tmp_, path);
  } catch (const OutputError& e) {
    throw OptionError(std::string("--record: ") + e.what());
  }

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw OptionError(std::string("--record: pipe: ") + std::strerror(errno));
  const std::string size = std::to_string(picture_.PictureWidth()) + "x" + std::to_string(picture_.height);
  std::vector<std::string> args = {
      ffmpeg_.string(), "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
      // 0x00RRGGBB words in memory are the bytes B, G, R, 0.
      "-f", "rawvideo", "-pix_fmt", "bgr0", "-s", size, "-framerate", fps > 0 ? std::to_string(fps) : FrameRate(),
      "-i", "pipe:0", "-an"};
  if (const std::string filter = VideoFilter(picture_); !filter.empty()) {
    args.insert(args.end(), {"-vf", filter});
  }
  timescale_ = fps > 0 ? std::to_string(fps) : std::to_string(kScanLinesPerSecond);
  args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
                           "-video_track_timescale", timescale_, "-f", "mp4", video_tmp_.string()});
  // -nostdin only stops ffmpeg reading keys from the terminal; pipe:0 is still its standard input.
  encoder_pid_ = Spawn(args, fds[0], fds[1]);
  const int spawn_errno = errno;
  ::close(fds[0]);
  if (encoder_pid_ < 0) {
    ::close(fds[1]);
    Cleanup();
    throw OptionError("--record: cannot start " + ffmpeg_.string() + ": " + std::strerror(spawn_errno));
  }
  encoder_in_ = fds[1];
  // A larger pipe lets the encoder read a whole frame while the machine makes the next.
  ::fcntl(encoder_in_, F_SETPIPE_SZ, 1 << 20);
  writer_ = std::thread([this] { WriterLoop(); });
  piper_ = std::thread([this] { PipeLoop(); });
  machine_.mixer().AddSink(this);
  attached_ = true;
  tty_ = ::isatty(2) != 0;
}

Recorder::~Recorder() {
  if (attached_) machine_.mixer().RemoveSink(this);
  if (!finished_) {
    StopWriter();
    if (encoder_pid_ > 0) WaitOk(encoder_pid_);
    sound_.reset();
    Cleanup();
  }
}

void Recorder::Cleanup() {
  std::error_code ec;
  fs::remove(video_tmp_, ec);
  fs::remove(audio_tmp_, ec);
  if (!final_tmp_.empty()) fs::remove(final_tmp_, ec);
}

void Recorder::WriterLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || broken_ || !queue_.empty(); });
    if (queue_.empty() || broken_) break;
    Source source = std::move(queue_.front());
    queue_.pop_front();
    int slot = last_slot_;
    if (!source.same || slot < 0) {
      // A picture not waiting for the pipe and not being written.
      const auto free_slot = [this] {
        for (int s = 0; s < kSlots; ++s) {
          if (s != writing_ && std::find(pipe_queue_.begin(), pipe_queue_.end(), s) == pipe_queue_.end()) return s;
        }
        return -1;
      };
      changed_.wait(lock, [&] { return broken_ || free_slot() >= 0; });
      if (broken_) break;
      slot = free_slot();
      lock.unlock();
      std::vector<uint32_t>& drawn = slots_[slot];
      drawn.resize(static_cast<size_t>(picture_.PictureWidth()) * picture_.height);
      renderer_.Draw(picture_.look, source.rgb, source.width, source.height, picture_.PictureWidth(), picture_.height,
                     drawn);
      lock.lock();
    }
    last_slot_ = slot;
    pipe_queue_.push_back(slot);
    if (!source.rgb.empty()) spare_.push_back(std::move(source.rgb));
    changed_.notify_all();
  }
  drawing_done_ = true;
  changed_.notify_all();
}

void Recorder::PipeLoop() {
  // A write to an encoder that has gone fails with EPIPE instead of ending the process.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return drawing_done_ || !pipe_queue_.empty(); });
    if (pipe_queue_.empty()) return;
    writing_ = pipe_queue_.front();
    pipe_queue_.pop_front();
    lock.unlock();
    const std::vector<uint32_t>& drawn = slots_[writing_];
    const auto* p = reinterpret_cast<const uint8_t*>(drawn.data());
    size_t left = drawn.size() * sizeof(uint32_t);
    bool ok = true;
    while (left > 0) {
      const ssize_t n = ::write(encoder_in_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    lock.lock();
    writing_ = -1;
    if (!ok) {
      broken_ = true;
      queue_.clear();
      pipe_queue_.clear();
    }
    changed_.notify_all();
  }
}

void Recorder::StopWriter() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
  if (piper_.joinable()) piper_.join();
  if (encoder_in_ >= 0) {
    ::close(encoder_in_);
    encoder_in_ = -1;
  }
}

void Recorder::OnSamples(int64_t first, std::span<const int16_t> stereo) {
  if (!started_) {
    // The mixer may have made the sound of the first frame's moment before the frame arrives: the
    // latest samples wait here until it does.
    if (early_.empty()) early_first_ = first;
    early_.insert(early_.end(), stereo.begin(), stereo.end());
    constexpr size_t kEarlyKept = 2 * audio::kSampleRate / 4;  // a quarter of a second
    if (early_.size() > 2 * kEarlyKept) {
      const size_t drop = early_.size() - kEarlyKept;
      early_.erase(early_.begin(), early_.begin() + static_cast<std::ptrdiff_t>(drop));
      early_first_ += static_cast<int64_t>(drop / 2);
    }
    return;
  }
  // Keep the samples from sound_done_ on; those before the first frame are not recorded.
  const int64_t from = first_sample_ + sound_done_ + static_cast<int64_t>(pending_.size()) / 2;
  const int64_t count = static_cast<int64_t>(stereo.size()) / 2;
  const int64_t skip = std::clamp<int64_t>(from - first, 0, count);
  pending_.insert(pending_.end(), stereo.begin() + 2 * skip, stereo.end());
}

void Recorder::WriteSoundUpTo(int64_t end_sample) {
  const int64_t n = std::min<int64_t>(end_sample - sound_done_, static_cast<int64_t>(pending_.size()) / 2);
  if (n <= 0) return;
  sound_->Write(std::span<const int16_t>(pending_.data(), static_cast<size_t>(2 * n)));
  pending_.erase(pending_.begin(), pending_.begin() + 2 * n);
  sound_done_ += n;
}

void Recorder::OnFrame(const vga::Frame& frame) {
  if (!started_) {
    started_ = true;
    first_time_ = frame.time;
    first_sample_ = audio::SamplesBefore(frame.time);
    if (!early_.empty()) {
      const int64_t count = static_cast<int64_t>(early_.size()) / 2;
      const int64_t skip = first_sample_ - early_first_;
      if (skip >= 0 && skip < count) pending_.assign(early_.begin() + 2 * skip, early_.end());
      early_ = {};
    }
    last_number_ = frame.number - 1;
    wall_start_ = wall_last_progress_ = WallSeconds();
  }
  machine_.mixer().RunUntil(frame.time);
  // A frame the machine did not deliver stays on screen as the one before it.
  const int64_t copies = std::max<int64_t>(1, frame.number - last_number_);
  last_number_ = frame.number;
  const bool pixels = frame.rgb.size() == static_cast<size_t>(frame.width) * frame.height && !frame.rgb.empty();
  for (int64_t i = 0; i < copies; ++i) {
    const int64_t k = sources_++;
    Held& h = held_[k % 2];
    const Held& before = held_[(k + 1) % 2];
    h.k = k;
    if (k > 0 && (i + 1 < copies || frame.same_as_previous)) {
      // The picture of the frame before: its number and a copy of its pixels.
      h.picture = before.picture;
      h.width = before.width;
      h.height = before.height;
      h.rgb = before.rgb;
    } else {
      h.picture = k;
      h.width = std::max(1, frame.width);
      h.height = std::max(1, frame.height);
      if (pixels) {
        h.rgb.assign(frame.rgb.begin(), frame.rgb.end());
      } else {
        h.rgb.assign(static_cast<size_t>(h.width) * h.height, 0);
      }
    }
    Queue(resampler_.Add(k));
    ++frames_;
  }
  try {
    WriteSoundUpTo(audio::SamplesBefore(first_time_ + VideoLength(frames_)) - first_sample_);
  } catch (const OutputError& e) {
    failed_ = true;  // told once, here; Finish only cleans up
    throw OutputError(std::string("--record: ") + e.what());
  }
  Progress(false);
}

void Recorder::Queue(const std::vector<present::Pick>& picks) {
  for (const present::Pick& pick : picks) {
    const Held& a = held_[pick.frame % 2];
    const Held& b = held_[pick.next % 2];
    // The same picture twice is that picture; a mix of two sizes is the newer one.
    const bool mixed = pick.weight > 0 && a.picture != b.picture && a.width == b.width && a.height == b.height;
    const Held& shown = !mixed && pick.weight > 0 ? b : a;
    const int64_t key[3] = {shown.picture, mixed ? b.picture : shown.picture, mixed ? pick.weight : 0};
    Source source;
    source.same = std::equal(key, key + 3, queued_);
    std::copy(key, key + 3, queued_);
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return broken_ || queue_.size() < 3; });
      if (broken_) throw OutputError("--record: ffmpeg stopped taking frames; see its message above");
      if (!source.same && !spare_.empty()) {
        source.rgb = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    if (!source.same) {
      source.width = shown.width;
      source.height = shown.height;
      source.rgb.resize(shown.rgb.size());
      if (mixed) {
        present::Mix(a.rgb, b.rgb, pick.weight, source.rgb);
      } else {
        std::copy(shown.rgb.begin(), shown.rgb.end(), source.rgb.begin());
      }
    }
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(source));
    }
    changed_.notify_all();
    ++video_frames_;
  }
}

void Recorder::Progress(bool last) {
  const double now = WallSeconds();
  if (!last && now - wall_last_progress_ < (tty_ ? 0.5 : 10.0)) return;
  wall_last_progress_ = now;
  const double done = ToSeconds(VideoLength(frames_));
  const double speed = now > wall_start_ ? done / (now - wall_start_) : 0.0;
  std::fprintf(stderr, "%srecord: %.1f s of video, %.2fx real time%s", tty_ && !last ? "\r" : "", done, speed,
               tty_ && !last ? "" : "\n");
  std::fflush(stderr);
}

void Recorder::Finish(int) {
  if (finished_) return;
  finished_ = true;
  machine_.mixer().RunUntil(machine_.Now());
  machine_.mixer().RemoveSink(this);
  attached_ = false;
  const int64_t total = audio::SamplesBefore(first_time_ + VideoLength(frames_)) - first_sample_;
  if (started_ && !failed_) {
    try {
      Queue(resampler_.Finish(sources_));
    } catch (const OutputError&) {
      // The encoder has gone: told below.
    }
  }
  StopWriter();
  const bool video_ok = encoder_pid_ > 0 && WaitOk(encoder_pid_);
  encoder_pid_ = -1;
  if (failed_) {
    sound_.reset();
    Cleanup();
    return;
  }
  try {
    if (started_) {
      WriteSoundUpTo(total);
      // The program ended before the last frame's time on screen was over: silence for the rest.
      const std::vector<int16_t> silence(static_cast<size_t>(2 * std::max<int64_t>(0, total - sound_done_)), 0);
      sound_->Write(silence);
    }
    sound_->Close();
  } catch (const OutputError& e) {
    Cleanup();
    throw OutputError(std::string("--record: ") + e.what());
  }
  if (tty_) std::fputc('\n', stderr);
  if (broken_ || !video_ok || frames_ == 0) {
    Cleanup();
    throw OutputError(frames_ == 0 ? "--record: no frame was displayed, nothing recorded"
                                   : "--record: ffmpeg failed to encode the video");
  }
  const std::vector<std::string> args = {
      ffmpeg_.string(), "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
      "-f", "mp4", "-i", video_tmp_.string(), "-f", "wav", "-i", audio_tmp_.string(),
      "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k",
      "-video_track_timescale", timescale_, "-movflags", "+faststart",
      "-f", "mp4", final_tmp_.empty() ? path_.string() : final_tmp_.string()};
  const int pid = Spawn(args, -1, -1);
  const bool ok = pid > 0 && WaitOk(pid);
  std::error_code ec;
  if (ok && !final_tmp_.empty()) fs::rename(final_tmp_, path_, ec);
  Cleanup();
  if (!ok) throw OutputError("--record: ffmpeg failed to write " + path_.string());
  if (ec) throw OutputError("--record: writing " + path_.string() + ": " + ec.message());
  const double wall = WallSeconds() - wall_start_;
  std::fprintf(stderr, "record: wrote %s: %.2f s of video in %.2f s (%.2fx real time)\n", path_.c_str(),
               ToSeconds(VideoLength(frames_)), wall, wall > 0 ? ToSeconds(VideoLength(frames_)) / wall : 0.0);
}

}  // namespace pc
