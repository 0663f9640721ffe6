// The storyboard: the show at a glance, from one headless run of dawnsight on the default machine.
//   storyboard <data directory> <output.png> [frames per row]
// One row per stretch of the show, in its order: the start screen, each effect part that runs (its
// bounds taken from the sequencer's "begin <Name>" and "end <Name>" trace events, so new parts appear
// by themselves), and the end screen. Each row holds frames spread evenly over the stretch, its first
// and its last frame included, each under a label with the stretch, the frame number and the time.
//
// The run renders every frame; while a stretch runs, a bounded set of evenly spaced frames is kept
// (when it is full, every other one is dropped and the spacing doubles), and the row is chosen from it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dawnsight/control/main_program.h"
#include "dawnsight/demo.h"
#include "platform/machine.h"
#include "platform/vga/frame.h"
#include "tools/contact_sheet/sheet.h"

namespace {

constexpr int kCellW = 320, kCellH = 200, kLabelH = 11, kGap = 4;
constexpr size_t kKeep = 64;  // frames kept per stretch at most

struct Shot {
  int64_t frame = 0;
  pc::Picos time = 0;
  std::vector<uint32_t> rgb;  // kCellW x kCellH
};

struct Stretch {
  std::string name;
  std::vector<Shot> kept;
  int64_t stride = 1;  // frames between kept shots
  int64_t first = -1;  // the first frame of the stretch
};

// A 320 x 200 picture of a frame: one dot of each pixel (graphics modes are 640 x 400, text 720 x 400).
std::vector<uint32_t> Thumbnail(const pc::vga::Frame& f) {
  std::vector<uint32_t> out(static_cast<size_t>(kCellW) * kCellH, 0);
  if (f.rgb.empty()) return out;
  for (int y = 0; y < kCellH; ++y)
    for (int x = 0; x < kCellW; ++x) {
      const int sx = x * f.width / kCellW, sy = y * f.height / kCellH;
      out[static_cast<size_t>(y) * kCellW + x] = f.rgb[static_cast<size_t>(sy) * f.width + sx];
    }
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class Recorder {
 public:
  explicit Recorder(size_t per_row) : per_row_(per_row) { Begin("START SCREEN"); }

  void Frame(const pc::vga::Frame& f) {
    Stretch& s = stretches_.back();
    if (s.first < 0) s.first = f.number;
    if ((f.number - s.first) % s.stride != 0) return;
    s.kept.push_back({f.number, f.time, Thumbnail(f)});
    if (s.kept.size() >= kKeep) {
      std::vector<Shot> half;
      for (size_t i = 0; i < s.kept.size(); i += 2) half.push_back(std::move(s.kept[i]));
      s.kept = std::move(half);
      s.stride *= 2;
    }
    last_ = {f.number, f.time, Thumbnail(f)};
  }

  void Event(std::string_view line) {
    // "<frame> <milliseconds> <event>"
    const size_t a = line.find(' ');
    const size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    if (b == std::string_view::npos) return;
    const std::string_view event = line.substr(b + 1);
    if (event.rfind("begin ", 0) == 0) {
      Close();
      Begin(Upper(std::string(event.substr(6))));
    } else if (event.rfind("end ", 0) == 0) {
      Close();
      Begin("BETWEEN");
    } else if (event.rfind("shutdown", 0) == 0 && stretches_.back().name == "BETWEEN") {
      stretches_.back().name = "END SCREEN";
    }
  }

  // The rows: for each stretch that showed frames, per_row frames evenly spread, first and last included.
  std::vector<std::pair<std::string, std::vector<Shot>>> Rows() {
    Close();
    std::vector<std::pair<std::string, std::vector<Shot>>> rows;
    for (Stretch& s : stretches_) {
      if (s.kept.empty() || s.name == "BETWEEN") continue;
      std::vector<Shot> row;
      const size_t n = std::min(per_row_, s.kept.size());
      for (size_t k = 0; k < n; ++k) {
        const size_t i = n == 1 ? 0 : k * (s.kept.size() - 1) / (n - 1);
        row.push_back(s.kept[i]);
      }
      rows.emplace_back(s.name, std::move(row));
    }
    return rows;
  }

 private:
  void Begin(std::string name) { stretches_.push_back({std::move(name), {}, 1, -1}); }
  // The stretch's last frame joins its shots, so the row ends on what it leaves.
  void Close() {
    Stretch& s = stretches_.back();
    if (!last_.rgb.empty() && s.first >= 0 && last_.frame >= s.first &&
        (s.kept.empty() || s.kept.back().frame != last_.frame)) {
      s.kept.push_back(last_);
    }
  }

  size_t per_row_;
  std::vector<Stretch> stretches_;
  Shot last_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: storyboard <data directory> <output.png> [frames per row]\n");
    return 2;
  }
  const int per_row = argc == 4 ? std::atoi(argv[3]) : 6;
  if (per_row < 2 || per_row > 32) {
    std::fprintf(stderr, "storyboard: frames per row must be 2..32\n");
    return 2;
  }
  if (!std::filesystem::exists(std::filesystem::path(argv[1]) / "sighting.pxo")) {
    std::fprintf(stderr, "storyboard: no sighting.pxo in %s\n", argv[1]);
    return 2;
  }

  pc::MachineConfig config;
  config.current_directory = argv[1];
  config.prompt = "C:\\DAWN>dawnsight";
  pc::Machine machine(config);
  Recorder recorder(static_cast<size_t>(per_row));
  machine.SetTraceSink([&](std::string_view line) { recorder.Event(line); });
  machine.AddFrameListener([&](const pc::vga::Frame& f) { recorder.Frame(f); });
  machine.SetFramesWanted(true);
  int code = 0;
  {
    dawnsight::Demo demo(machine);
    try {
      dawnsight::DemoMain(demo);
    } catch (const pc::ProcessExit& e) {
      code = e.code;
    }
    // The end screen is written just before the exit: let the display show it.
    try {
      demo.gfx.vga.WaitVRetrace();
    } catch (const pc::ProcessExit&) {
    }
  }
  if (code != 0) {
    std::fprintf(stderr, "storyboard: dawnsight ended with exit code %d\n", code);
    return 1;
  }

  const auto rows = recorder.Rows();
  sheets::Sheet sheet{per_row * (kCellW + kGap) + kGap, static_cast<int>(rows.size()) * (kCellH + kLabelH + kGap) + kGap,
                      {}};
  sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 40);
  for (size_t r = 0; r < rows.size(); ++r) {
    const int y0 = kGap + static_cast<int>(r) * (kCellH + kLabelH + kGap);
    for (size_t c = 0; c < rows[r].second.size(); ++c) {
      const Shot& shot = rows[r].second[c];
      const int x0 = kGap + static_cast<int>(c) * (kCellW + kGap);
      char when[48];
      std::snprintf(when, sizeof when, " F%lld %.2fS", static_cast<long long>(shot.frame),
                    static_cast<double>(shot.time) / static_cast<double>(pc::kPicosPerSecond));
      sheets::Label(sheet, x0, y0, rows[r].first + when);
      for (int y = 0; y < kCellH; ++y)
        for (int x = 0; x < kCellW; ++x) {
          const uint32_t v = shot.rgb[static_cast<size_t>(y) * kCellW + x];
          sheet.Put(x0 + x, y0 + kLabelH + y, static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v));
        }
    }
  }
  if (!sheets::WritePng(argv[2], sheet)) {
    std::fprintf(stderr, "storyboard: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("storyboard: %zu rows written to %s\n", rows.size(), argv[2]);
  return 0;
}
