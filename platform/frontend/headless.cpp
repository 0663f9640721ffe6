#include "platform/frontend/headless.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/frontend/png.h"

namespace pc {

// --- TextFile --------------------------------------------------------------------------------------

TextFile::TextFile(const std::string& option, const std::filesystem::path& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) throw OptionError(option + ": cannot write " + path.string() + ": " + std::strerror(errno));
}

TextFile::~TextFile() {
  if (file_) std::fclose(file_);
}

void TextFile::WriteLine(std::string_view line) {
  if (!file_) return;
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fputc('\n', file_) == EOF) {
    throw OutputError("writing " + path_.string() + ": " + std::strerror(errno));
  }
}

void TextFile::Close() {
  if (!file_) return;
  const bool failed = std::ferror(file_) != 0;
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0 || failed) throw OutputError("writing " + path_.string() + ": " + std::strerror(errno));
}

// --- FrameLog --------------------------------------------------------------------------------------

void FrameLog::OnFrame(const vga::Frame& frame) {
  char line[96];
  std::snprintf(line, sizeof line, "%" PRId64 " %" PRId64 " %s %016" PRIx64, frame.number,
                static_cast<int64_t>(frame.time / kPicosPerMilli), vga::ModeName(frame.mode), frame.Hash());
  file_.WriteLine(line);
}

// --- PngFrames -------------------------------------------------------------------------------------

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
}

void PngFrames::OnFrame(const vga::Frame& frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06" PRId64 ".png", frame.number);
  WritePng(dir_ / name, frame);
}

// --- Screenshots -----------------------------------------------------------------------------------

Screenshots::Screenshots(std::vector<Screenshot> shots) : pending_(std::move(shots)) {
  for (const Screenshot& s : pending_) {
    std::ofstream probe(s.file, std::ios::binary | std::ios::trunc);
    if (!probe) {
      throw OptionError("--screenshot-at: cannot write " + s.file.string() + ": " + std::strerror(errno));
    }
  }
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Screenshot& a, const Screenshot& b) { return a.time < b.time; });
}

void Screenshots::OnFrame(const vga::Frame& frame) {
  // Every shot whose time lies before this frame shows the frame before it (or this one, the first).
  size_t done = 0;
  while (done < pending_.size() && pending_[done].time < frame.time) {
    WritePng(pending_[done].file, have_last_ ? last_ : frame);
    ++done;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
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
  if (!have_last_) {
    // No frame was ever displayed: the empty files stay, and the user is told.
    for (const Screenshot& s : pending_) {
      std::fprintf(stderr, "--screenshot-at %s: no frame was displayed; %s left empty\n", s.seconds.c_str(),
                   s.file.c_str());
    }
  } else {
    for (const Screenshot& s : pending_) WritePng(s.file, last_);
  }
  pending_.clear();
}

// --- TraceFile -------------------------------------------------------------------------------------

TraceFile::TraceFile(const std::filesystem::path& path, Machine& machine) : file_("--trace", path) {
  machine.SetTraceSink([this](std::string_view line) { file_.WriteLine(line); });
}

}  // namespace pc
