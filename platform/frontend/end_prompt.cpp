#include "platform/frontend/end_prompt.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/bios/bda.h"
#include "platform/bios/bios.h"
#include "platform/bios/console.h"
#include "platform/audio/mixer.h"
#include "platform/frontend/host_audio.h"
#include "platform/frontend/wall_clock.h"
#include "platform/frontend/window.h"
#include "platform/machine.h"
#include "platform/vga/timing.h"
#include "platform/vga/vga.h"

namespace pc {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kCellHeight = 16;
using vga::kTextWidth;  // 80 cells of 9 dots

// Text row 0 of mode 03h with the prompt written at its start by the BIOS teletype, as the VGA renders
// it: 16 lines of 720 dots. With cursor_on, the row as a frame in the cursor's visible half of its blink
// shows it: of 16 frames, the one with the most lit dots in the cursor's cell.
std::vector<uint32_t> PromptRow(std::string_view prompt, bool cursor_on) {
  Machine m{MachineConfig{}};
  Regs mode;
  mode.ax = 0x0003;
  m.Int(0x10, mode);
  if (!cursor_on) {
    Regs cursor;
    cursor.ax = 0x0100;
    cursor.cx = 0x2000;  // cursor off
    m.Int(0x10, cursor);
  }
  m.bios().console().Teletype(prompt);
  const int cursor_col = std::min<int>(static_cast<int>(prompt.size()), kColumns - 1);
  const auto lit = [&](const std::vector<uint32_t>& row) {
    int n = 0;
    for (int y = 0; y < kCellHeight; ++y) {
      for (int x = 0; x < 9; ++x) n += row[static_cast<size_t>(y * kTextWidth + cursor_col * 9 + x)] != 0;
    }
    return n;
  };
  std::vector<uint32_t> best;
  int frames = 0;
  m.SetFramesWanted(true);
  m.AddFrameListener([&](const vga::Frame& f) {
    if (f.width != kTextWidth || f.rgb.size() < static_cast<size_t>(kTextWidth) * kCellHeight) return;
    // The first frame was under way before its pixels were wanted.
    if (++frames == 1) return;
    std::vector<uint32_t> row(f.rgb.begin(), f.rgb.begin() + kTextWidth * kCellHeight);
    if (best.empty() || lit(row) > lit(best)) best = std::move(row);
  });
  const Picos frame = PeriodStart(0, 1, kLinesPerFrame, kScanLinesPerSecond);
  while (frames < (cursor_on ? 17 : 2)) m.Spend(frame);
  return best;
}

}  // namespace

std::string DosPrompt(std::string_view line) {
  const size_t end = line.find('>');
  return std::string(end == std::string_view::npos ? line : line.substr(0, end + 1));
}

vga::Frame WithPrompt(const vga::Frame& last, std::string_view prompt, int cursor_row, bool cursor_on) {
  vga::Frame f = last;
  const int cell_w = f.width / kColumns;
  if (f.rgb.size() != static_cast<size_t>(f.width) * f.height || cell_w < 8 || f.height < kRows * kCellHeight) {
    return f;
  }
  // DOS starts a new line after the program's last one and prints the prompt there.
  int row = std::clamp(cursor_row, 0, kRows - 1) + 1;
  if (row >= kRows) {
    const size_t shift = static_cast<size_t>(kCellHeight) * f.width;
    std::move(f.rgb.begin() + static_cast<ptrdiff_t>(shift), f.rgb.end(), f.rgb.begin());
    std::fill(f.rgb.end() - static_cast<ptrdiff_t>(shift), f.rgb.end(), 0u);
    row = kRows - 1;
  }
  const std::vector<uint32_t> text = PromptRow(prompt, cursor_on);
  const int cells = std::min<int>(static_cast<int>(prompt.size()) + 1, kColumns);
  const int dots = std::min(cell_w, 9);
  for (int y = 0; y < kCellHeight; ++y) {
    const uint32_t* from = text.data() + static_cast<size_t>(y) * kTextWidth;
    uint32_t* to = f.rgb.data() + static_cast<size_t>(row * kCellHeight + y) * f.width;
    for (int col = 0; col < cells; ++col) {
      for (int x = 0; x < cell_w; ++x) to[col * cell_w + x] = x < dots ? from[col * 9 + x] : from[col * 9 + 8];
    }
  }
  return f;
}

void Window::Finish(int) {
  ReleaseKeys();
  machine_->mixer().RunUntil(machine_->Now());
  audio_->Drain();
  bar_ = false;
  // A closed window (or an interrupt signal, which SDL turns into a close) ends everything at once.
  if (exit_at_end_ || closed_ || !player_.Picture()) return;
  if (Newest().mode == vga::DisplayMode::kText) {
    try {
      ShowPromptOnTheMachine();
      return;
    } catch (const RunStopped&) {
      return;
    } catch (...) {
      // The machine cannot go on (a fault in what the program left hooked): draw the prompt instead.
    }
  }
  ShowPromptOnThePicture();
}

void Window::ShowPromptOnTheMachine() {
  // The run is over and every other output has finished (the runner has left the machine's frames): the
  // window takes the display alone, and DOS prints its prompt through the BIOS teletype as it does when a
  // program returns.
  bool done = false;
  // Paused when the program ended: the end comes as it would have.
  player_.SetPaused(false);
  const int listener = machine_->AddFrameListener([this, &done](const vga::Frame& f) {
    OnFrame(f);
    try {
      Step(true);
    } catch (const RunStopped&) {
      done = true;
    }
  });
  // However this ends, the frames stop coming here (the listener refers to this call's state).
  struct Unhook {
    Machine& machine;
    int listener;
    ~Unhook() { machine.RemoveFrameListener(listener); }
  } unhook{*machine_, listener};
  machine_->SetHostOutput({});
  machine_->SetStopTime(std::nullopt);
  machine_->bios().console().Teletype("\r\n" + prompt_);
  const Picos frame = PeriodStart(0, 1, kLinesPerFrame, kScanLinesPerSecond);
  while (!done) machine_->Spend(frame);
}

void Window::ShowPromptOnThePicture() {
  // The row of page 0's cursor: the high byte of its word in the BIOS data area.
  const int row = machine_->Ram(bda::kSegment)[bda::kCursorPos + 1];
  // The cursor blinks as the text mode's does: 8 frames on, 8 off.
  const double blink = 8 * kFramePeriod;
  std::array<vga::Frame, 2> screens = {WithPrompt(Newest(), prompt_, row, false), WithPrompt(Newest(), prompt_, row, true)};
  try {
    for (int phase = 1;; phase ^= 1) {
      end_shown_ = &screens[static_cast<size_t>(phase)];
      Present(*end_shown_);
      const double until = WallSeconds() + blink;
      for (double now = WallSeconds(); now < until; now = WallSeconds()) {
        SDL_WaitEventTimeout(nullptr, std::max(1, static_cast<int>((until - now) * 1000)));
        HandleEvents(true);
      }
    }
  } catch (const RunStopped&) {
    end_shown_ = nullptr;
  }
}

}  // namespace pc
