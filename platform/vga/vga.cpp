#include "platform/vga/vga.h"

#include <algorithm>
#include <cstring>

#include "platform/vga/timing.h"

namespace pc::vga {
namespace {

// Nearest-dot resampling of one line from one width to another.
void Resample(const uint32_t* from, int from_width, uint32_t* to, int to_width) {
  for (int x = 0; x < to_width; ++x) to[x] = from[x * from_width / to_width];
}

}  // namespace

Vga::Vga(Machine& machine) : machine_(machine) {
  Reset();
  machine_.MapPorts(0x3B0, 0x3DF, this);
  machine_.AddTimedDevice(this);
}

Vga::~Vga() = default;

void Vga::Reset() {
  blocks_.misc_output = 0;
  blocks_.seq = Sequencer{};
  blocks_.gc = GraphicsController{};
  blocks_.crtc = Crtc{};
  blocks_.attr = AttributeController{};
  blocks_.dac = Dac{};
  blocks_.memory.Clear();
  changed_ = true;
}

// --- Ports ----------------------------------------------------------------------------------------

uint8_t Vga::In(uint16_t port) {
  Blocks& b = blocks_;
  switch (port) {
    case 0x3C0: return b.attr.ReadIndex();
    case 0x3C1: return b.attr.ReadData();
    case 0x3C2: return 0x00;  // Input Status 0
    case 0x3C4: return b.seq.ReadIndex();
    case 0x3C5: return b.seq.ReadData();
    case 0x3C6: return b.dac.regs.pixel_mask;
    case 0x3C7: return b.dac.ReadState();
    case 0x3C8: return b.dac.regs.write_index;
    case 0x3C9: return b.dac.ReadData();
    case 0x3CA: return 0x00;  // feature control
    case 0x3CC: return b.misc_output;
    case 0x3CE: return b.gc.ReadIndex();
    case 0x3CF: return b.gc.ReadData();
    case 0x3D4: return b.crtc.ReadIndex();
    case 0x3D5: return b.crtc.ReadData();
    case 0x3DA:
      b.attr.ResetFlipFlop();
      return StatusAt(machine_.Now());
    default: return 0xFF;
  }
}

void Vga::Out(uint16_t port, uint8_t value) {
  Blocks& b = blocks_;
  changed_ = true;
  switch (port) {
    case 0x3C0: b.attr.Write(value); break;
    case 0x3C2: b.misc_output = value; break;
    case 0x3C4: b.seq.WriteIndex(value); break;
    case 0x3C5: b.seq.WriteData(value); break;
    case 0x3C6: b.dac.WriteMask(value); break;
    case 0x3C7: b.dac.WriteReadIndex(value); break;
    case 0x3C8: b.dac.WriteWriteIndex(value); break;
    case 0x3C9: b.dac.WriteData(value); break;
    case 0x3CE: b.gc.WriteIndex(value); break;
    case 0x3CF: b.gc.WriteData(value); break;
    case 0x3D4: b.crtc.WriteIndex(value); break;
    case 0x3D5: b.crtc.WriteData(value); break;
    default: break;
  }
}

// --- Memory ---------------------------------------------------------------------------------------

uint8_t Vga::ReadMem(uint32_t offset) { return blocks_.memory.Read(offset, blocks_.seq, blocks_.gc); }

void Vga::WriteMem(uint32_t offset, uint8_t value) {
  changed_ = true;
  blocks_.memory.Write(offset, value, blocks_.seq, blocks_.gc);
}

// --- Timing ---------------------------------------------------------------------------------------

uint8_t Vga::StatusAt(Picos t) {
  const int64_t line = LineAt(t);
  const int in_frame = static_cast<int>(line % kLinesPerFrame);
  uint8_t v = 0;
  if (t >= BlankStart(line)) v |= 0x01;
  if (in_frame >= kRetraceFirst && in_frame <= kRetraceLast) v |= 0x08;
  return v;
}

Picos Vga::NextStatusChange() const {
  const Picos now = machine_.Now();
  const int64_t line = LineAt(now);
  const Picos blank = BlankStart(line);
  return now < blank ? blank : LineStart(line + 1);
}

Picos Vga::NextEvent() const { return next_line_start_; }

void Vga::RunUntil(Picos now) {
  while (next_line_start_ <= now) {
    const int64_t n = next_line_++;
    next_line_start_ = LineStart(next_line_);
    StartLine(n);
  }
}

void Vga::StartLine(int64_t n) {
  const int y = static_cast<int>(n % kLinesPerFrame);
  if (y == 0) {
    stride_ = LineWidth(KindOf(blocks_));
    // Every line of the frame is drawn into the buffer, so one of the right size needs no clearing.
    if (rendering_ && pixels_.size() != static_cast<size_t>(stride_) * kActiveLines) {
      pixels_.assign(static_cast<size_t>(stride_) * kActiveLines, 0u);
    }
  }
  if (y < kActiveLines) {
    if (y == 0) frame_clean_ = true;
    if (changed_) frame_clean_ = false;
    if (!rendering_) {
      renderer_.Line(blocks_, y, frame_number_, nullptr, changed_);
    } else {
      uint32_t* row = pixels_.data() + static_cast<size_t>(y) * stride_;
      const LineKind kind = KindOf(blocks_);
      if (frame_clean_ && previous_clean_ && kind != LineKind::kText && LineWidth(kind) == stride_ &&
          frame_.width == stride_) {
        // Nothing changed since the last frame began: this line is that frame's line.
        renderer_.Line(blocks_, y, frame_number_, nullptr, false);
        std::memcpy(row, frame_.rgb.data() + static_cast<size_t>(y) * stride_, sizeof(uint32_t) * stride_);
      } else if (LineWidth(kind) == stride_) {
        renderer_.Line(blocks_, y, frame_number_, row, changed_);
      } else {
        line_.resize(kTextWidth);
        renderer_.Line(blocks_, y, frame_number_, line_.data(), true);
        Resample(line_.data(), LineWidth(kind), row, stride_);
      }
    }
    changed_ = false;
  } else if (y == kRetraceFirst) {
    renderer_.Latch(blocks_);
    DeliverFrame(LineStart(n));
  }
}

void Vga::DeliverFrame(Picos time) {
  frame_.number = frame_number_++;
  frame_.time = time;
  frame_.mode = CurrentMode();
  frame_.width = frame_.mode == DisplayMode::kText ? kTextWidth : kGraphicsWidth;
  frame_.height = kActiveLines;
  const bool had_previous = previous_clean_;
  previous_clean_ = false;
  frame_.same_as_previous = false;
  if (rendering_ && pixels_.size() == static_cast<size_t>(stride_) * kActiveLines) {
    if (frame_.mode != DisplayMode::kText && frame_clean_ && frame_.width == stride_) {
      frame_.same_as_previous = had_previous;
      previous_clean_ = true;
    }
    if (frame_.width == stride_) {
      frame_.rgb.swap(pixels_);
    } else {
      frame_.rgb.resize(static_cast<size_t>(frame_.width) * kActiveLines);
      for (int y = 0; y < kActiveLines; ++y) {
        Resample(pixels_.data() + static_cast<size_t>(y) * stride_, stride_,
                 frame_.rgb.data() + static_cast<size_t>(y) * frame_.width, frame_.width);
      }
    }
  } else {
    frame_.rgb.clear();
  }
  if (handler_) handler_(frame_);
}

DisplayMode Vga::CurrentMode() const {
  const Blocks& b = blocks_;
  if (b.seq.ScreenOff() || !b.attr.DisplayEnabled()) return DisplayMode::kOff;
  if (!b.attr.Graphics()) return DisplayMode::kText;
  return b.seq.Chain4() ? DisplayMode::kMode13h : DisplayMode::kUnchained;
}

void Vga::SetFrameHandler(std::function<void(const Frame&)> handler) { handler_ = std::move(handler); }

void Vga::SetRendering(bool wanted) {
  if (wanted && !rendering_) {
    // Lines of this frame already scanned out show black.
    pixels_.assign(static_cast<size_t>(stride_) * kActiveLines, 0u);
    changed_ = true;
  }
  rendering_ = wanted;
}

int64_t Vga::FrameNumber() const { return frame_number_; }

}  // namespace pc::vga
