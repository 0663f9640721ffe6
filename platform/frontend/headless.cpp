#include "platform/frontend/headless.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <system_error>

#include "platform/frontend/png.h"

namespace pc {

// --- TextFile --------------------------------------------------------------------------------------

OutputFile TextFile::Open(const std::string& option, const std::filesystem::path& path) {
  try {
    return OutputFile(path);
  } catch (const OutputError& e) {
    throw OptionError(option + ": " + e.what());
  }
}

TextFile::TextFile(const std::string& option, const std::filesystem::path& path) : file_(Open(option, path)) {}

void TextFile::WriteLine(std::string_view line) {
  if (!file_.open()) return;
  file_.Write(line.data(), line.size());
  file_.Write("\n", 1);
}

void TextFile::Close() { file_.Commit(); }

// --- FrameLog --------------------------------------------------------------------------------------

void FrameLog::OnFrame(const vga::Frame& frame) {
  // A frame that shows what the one before showed has that one's hash.
  const uint64_t hash = frame.same_as_previous && have_last_hash_ ? last_hash_ : frame.Hash();
  last_hash_ = hash;
  have_last_hash_ = true;
  char line[96];
  std::snprintf(line, sizeof line, "%" PRId64 " %" PRId64 " %s %016" PRIx64, frame.number,
                static_cast<int64_t>(frame.time / kPicosPerMilli), vga::ModeName(frame.mode), hash);
  file_.WriteLine(line);
}

// --- PngFrames -------------------------------------------------------------------------------------

namespace {

// How many frames may be on their way to their files, a share for each encoder, before the machine waits
// for them. Deep enough that a worker woken late on a busy host does not leave the others idle.
constexpr size_t kQueuedFramesPerEncoder = 6;

int EncoderThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp<unsigned>(cores > 1 ? cores - 1 : 1, 1, 4));
}

}  // namespace

PngFrames::PngFrames(const std::filesystem::path& dir) : dir_(dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw OptionError("--frames-png: cannot create " + dir.string() + ": " + ec.message());
  if (!std::filesystem::is_directory(dir, ec)) {
    throw OptionError("--frames-png: " + dir.string() + " is not a directory");
  }
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    throw OptionError("--frames-png: cannot write into " + dir.string() + ": " + std::strerror(errno));
  }
  const int encoders = EncoderThreads();
  for (int i = 0; i < encoders; ++i) encoders_.emplace_back([this] { Encoder(); });
  writer_ = std::thread([this] { Writer(); });
}

PngFrames::~PngFrames() { Stop(); }

void PngFrames::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  encoded_.notify_all();
  for (std::thread& t : encoders_) {
    if (t.joinable()) t.join();
  }
  if (writer_.joinable()) writer_.join();
}

void PngFrames::Encoder() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || failure_ || !to_encode_.empty(); });
    if (failure_ || to_encode_.empty()) return;  // stopping, with nothing left to do, or failed
    std::unique_ptr<Job> job = std::move(to_encode_.front());
    to_encode_.erase(to_encode_.begin());
    lock.unlock();
    std::exception_ptr failed;
    try {
      if (!job->repeat) EncodePng(job->picture, job->png);
    } catch (...) {
      failed = std::current_exception();
    }
    lock.lock();
    to_write_.emplace(job->sequence, std::move(job));
    if (failed && !failure_) {
      failure_ = failed;
      work_.notify_all();
      space_.notify_all();
    }
    encoded_.notify_one();
  }
}

void PngFrames::Writer() {
  std::unique_lock lock(mutex_);
  for (;;) {
    encoded_.wait(lock, [this] {
      return failure_ || to_write_.count(written_) > 0 || (stopping_ && written_ == next_sequence_);
    });
    if (failure_ || to_write_.count(written_) == 0) return;
    std::unique_ptr<Job> job = std::move(to_write_.at(written_));
    to_write_.erase(written_);
    lock.unlock();
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06" PRId64 ".png", job->number);
    std::exception_ptr failed;
    try {
      if (!job->repeat) last_png_.swap(job->png);
      WriteWholeFile(dir_ / name, last_png_.data(), last_png_.size());
    } catch (...) {
      failed = std::current_exception();
    }
    lock.lock();
    if (failed && !failure_) {
      failure_ = failed;
      work_.notify_all();
    }
    ++written_;
    spare_.push_back(std::move(job));
    space_.notify_one();
  }
}

void PngFrames::RethrowFailure() {
  if (!failure_ || reported_) return;
  reported_ = true;
  std::rethrow_exception(failure_);
}

void PngFrames::OnFrame(const vga::Frame& frame) {
  std::unique_ptr<Job> job;
  {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [this] {
      return failure_ || next_sequence_ - written_ < static_cast<int64_t>(kQueuedFramesPerEncoder * encoders_.size());
    });
    if (failure_) {
      lock.unlock();
      return RethrowFailure();
    }
    // A finished job is used again, but not the one whose picture the next frame is compared with.
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
      if (it->get() != previous_) {
        job = std::move(*it);
        spare_.erase(it);
        break;
      }
    }
  }
  if (!job) job = std::make_unique<Job>();
  job->sequence = next_sequence_++;
  job->number = frame.number;
  // The previous picture stays as it was while its job is kept from reuse; the threads only read it. The
  // adapter marks a frame that shows what the frame before it showed; any other is made ready for its
  // file here (its palette indexes are a quarter of its pixels' bytes, and are what the file is made
  // from) and compared with the previous picture.
  job->repeat = previous_ && frame.same_as_previous && frame.number == last_number_ + 1 &&
                frame.width == previous_->picture.width && frame.height == previous_->picture.height;
  last_number_ = frame.number;
  if (!job->repeat) {
    PreparePng(frame, job->picture);
    job->repeat = previous_ && job->picture == previous_->picture;
    if (!job->repeat) previous_ = job.get();
  }
  {
    std::lock_guard lock(mutex_);
    to_encode_.push_back(std::move(job));
  }
  work_.notify_one();
}

void PngFrames::Finish(int) {
  Stop();
  RethrowFailure();
}

// --- Screenshots -----------------------------------------------------------------------------------

Screenshots::Screenshots(std::vector<Screenshot> shots) : pending_(std::move(shots)) {
  for (const Screenshot& s : pending_) {
    try {
      OutputFile probe(s.file);  // a file can be made there; the shot's file comes when it is taken
    } catch (const OutputError& e) {
      throw OptionError(std::string("--screenshot-at: ") + e.what());
    }
  }
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Screenshot& a, const Screenshot& b) { return a.time < b.time; });
}

void Screenshots::OnFrame(const vga::Frame& frame) {
  // Every shot whose time lies before this frame shows the frame before it (or this one, the first). A
  // shot is taken off the list before it is written, so that a failure is reported once.
  while (!pending_.empty() && pending_.front().time < frame.time) {
    const Screenshot shot = pending_.front();
    pending_.erase(pending_.begin());
    WritePng(shot.file, have_last_ ? last_ : frame);
  }
  if (pending_.empty()) {
    last_.rgb = {};
    have_last_ = false;
    return;
  }
  last_ = frame;  // copy assignment reuses the pixel buffer's storage
  have_last_ = true;
}

void Screenshots::Finish(int) {
  if (pending_.empty()) return;
  std::vector<Screenshot> shots = std::move(pending_);
  pending_.clear();
  if (!have_last_) {
    // No frame was ever displayed: no file is made, and the user is told.
    for (const Screenshot& s : shots) {
      std::fprintf(stderr, "--screenshot-at %s: no frame was displayed; %s not written\n", s.seconds.c_str(),
                   s.file.c_str());
    }
    return;
  }
  std::optional<OutputError> failed;
  for (const Screenshot& s : shots) {
    try {
      WritePng(s.file, last_);
    } catch (const OutputError& e) {
      if (!failed) failed = e;
    }
  }
  if (failed) throw *failed;
}

// --- TraceFile -------------------------------------------------------------------------------------

TraceFile::TraceFile(const std::filesystem::path& path, Machine& machine, int64_t first_frame)
    : machine_(machine), file_("--trace", path), first_frame_(first_frame) {
  machine.SetTraceSink([this](std::string_view line) {
    if (machine_.FrameNumber() >= first_frame_) file_.WriteLine(line);
  });
}

TraceFile::~TraceFile() { machine_.SetTraceSink(nullptr); }

void TraceFile::Finish(int) {
  machine_.SetTraceSink(nullptr);
  file_.Close();
}

}  // namespace pc
