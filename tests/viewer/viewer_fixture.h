// A fresh machine and viewer for one test, with a data block of our own making, a view of text memory as
// the display sees it, and the state of the VGA registers at each start of vertical retrace.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/keyboard.h"
#include "platform/machine.h"
#include "platform/vga/vga.h"
#include "pxo94nfo/info_data.h"
#include "pxo94nfo/viewer.h"

namespace pxo94nfo::testing {

// One cell of the virtual screen as the adapter holds it: character, attribute.
inline uint16_t CellInMemory(pc::Machine& m, uint16_t row, uint16_t cell) {
  const uint16_t off = static_cast<uint16_t>(row * 320 + 2 * cell);
  const auto& mem = m.vga().blocks().memory;
  return static_cast<uint16_t>(mem.Plane(0, off) | (mem.Plane(1, off) << 8));
}

// A frame's record: the VGA registers and a few rows of text memory as they stand at the start of the
// retrace that ends it (the start address is then latched for the next frame; the preset row scan is taken
// when the next frame's first line starts), and the viewer's state at that moment.
struct FrameState {
  int64_t number = 0;
  uint16_t start_address = 0;
  uint8_t preset_row_scan = 0;
  uint8_t panning = 0;
  uint16_t line_compare = 0;
  uint8_t max_scan_line = 0;
  uint8_t attr_mode = 0;
  bool interrupts = true;
  ChapterState chapters;  // the viewer's state as the frame ended
  uint16_t row0[160] = {};
  uint16_t row2[160] = {};
  uint16_t row3[160] = {};
};

// A device in place of the AdLib at 388h..389h that answers every read with one status value and takes
// every write, counting both.
struct StatusPort : pc::Machine::PortDevice {
  explicit StatusPort(uint8_t v) : value(v) {}
  uint8_t In(uint16_t) override {
    ++reads;
    return value;
  }
  void Out(uint16_t, uint8_t) override { ++writes; }
  uint8_t value;
  int reads = 0, writes = 0;
};

// One key event of a test's script: at the start of frame `frame`, the key goes down or up.
struct KeyAt {
  int64_t frame;
  pc::Key key;
  bool down;
};

struct ViewerRun {
  explicit ViewerRun(pc::MachineConfig config = {}, const uint8_t* info = InfoData.data())
      : machine(std::move(config)) {
    machine.SetHostOutput([this](std::string_view utf8) { out += utf8; });
    viewer = std::make_unique<Viewer>(machine, info);
  }

  // Records the state of every frame from now on.
  void RecordFrames() {
    machine.AddFrameListener([this](const pc::vga::Frame& f) {
      const auto& b = machine.vga().blocks();
      FrameState s;
      s.number = f.number;
      s.start_address = b.crtc.StartAddress();
      s.preset_row_scan = b.crtc.regs.preset_row_scan;
      s.panning = b.attr.regs.pel_panning;
      s.line_compare = b.crtc.LineCompare();
      s.max_scan_line = b.crtc.regs.max_scan_line;
      s.attr_mode = b.attr.regs.mode_control;
      s.interrupts = machine.InterruptsEnabled();
      s.chapters = viewer->chapters;
      for (uint16_t c = 0; c < 160; ++c) {
        s.row0[c] = CellInMemory(machine, 0, c);
        s.row2[c] = CellInMemory(machine, 2, c);
        s.row3[c] = CellInMemory(machine, 3, c);
      }
      frames.push_back(s);
    });
  }

  // Presses and releases keys at the start of the given frames (frame numbers of the machine).
  void Keys(std::vector<KeyAt> script) {
    keys_ = std::move(script);
    machine.AddFrameListener([this](const pc::vga::Frame& f) {
      for (const KeyAt& k : keys_) {
        if (k.frame == f.number + 1) machine.keyboard().KeyEvent(k.key, k.down);
      }
    });
  }
  int64_t Frame() const { return machine.FrameNumber(); }

  // The frames recorded from frame `first` on whose state satisfies pred.
  template <typename P>
  int Count(P pred, int64_t first = 0) const {
    int n = 0;
    for (const FrameState& f : frames) n += f.number >= first && pred(f);
    return n;
  }
  const FrameState* At(int64_t number) const {
    for (const FrameState& f : frames) {
      if (f.number == number) return &f;
    }
    return nullptr;
  }

  pc::Machine machine;
  std::string out;
  std::unique_ptr<Viewer> viewer;
  std::vector<FrameState> frames;

 private:
  std::vector<KeyAt> keys_;
};

}  // namespace pxo94nfo::testing
