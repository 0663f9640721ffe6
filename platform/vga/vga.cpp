#include "platform/vga/vga.h"

#include <algorithm>
#include <cstring>

#include "platform/vga/ports.h"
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
  machine_.MapPorts(kFirstPort, kLastPort, this);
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
    case kAttrIndex: return b.attr.ReadIndex();
    case kAttrRead: return b.attr.ReadData();
    case kMiscOutput: return 0x00;  // Input Status 0 at the same port
    case kSeqIndex: return b.seq.ReadIndex();
    case kSeqData: return b.seq.ReadData();
    case kDacPixelMask: return b.dac.regs.pixel_mask;
    case kDacReadIndex: return b.dac.ReadState();
    case kDacWriteIndex: return b.dac.regs.write_index;
    case kDacData: return b.dac.ReadData();
    case kFeatureRead: return 0x00;  // feature control
    case kMiscOutputRead: return b.misc_output;
    case kGcIndex: return b.gc.ReadIndex();
    case kGcData: return b.gc.ReadData();
    case kCrtcIndex: return b.crtc.ReadIndex();
    case kCrtcData: return b.crtc.ReadData();
    case kInputStatus1:
      b.attr.ResetFlipFlop();
      return StatusNow();
    default: return 0xFF;
  }
}

void Vga::Out(uint16_t port, uint8_t value) {
  Blocks& b = blocks_;
  changed_ = true;
  switch (port) {
    case kAttrIndex: b.attr.Write(value); break;
    case kMiscOutput: b.misc_output = value; break;
    case kSeqIndex: b.seq.WriteIndex(value); break;
    case kSeqData: b.seq.WriteData(value); break;
    case kDacPixelMask: b.dac.WriteMask(value); break;
    case kDacReadIndex: b.dac.WriteReadIndex(value); break;
    case kDacWriteIndex: b.dac.WriteWriteIndex(value); break;
    case kDacData: b.dac.WriteData(value); break;
    case kGcIndex: b.gc.WriteIndex(value); break;
    case kGcData: b.gc.WriteData(value); break;
    case kCrtcIndex: b.crtc.WriteIndex(value); break;
    case kCrtcData: b.crtc.WriteData(value); break;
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
  if (t >= BlankStart(line)) v |= kDisplayDisabled;
  if (in_frame >= kRetraceFirst && in_frame <= kRetraceLast) v |= kVerticalRetrace;
  return v;
}

// The line running now is the last one started when the adapter is up to date with the clock (as it is
// at every port access once the machine runs); its blanking start is kept from its start.
bool Vga::LineRunningNow(Picos now) const {
  return next_line_ > 0 && current_line_start_ <= now && now < next_line_start_;
}

uint8_t Vga::StatusNow() const {
  const Picos now = machine_.Now();
  if (!LineRunningNow(now)) return StatusAt(now);
  const int in_frame = static_cast<int>((next_line_ - 1) % kLinesPerFrame);
  uint8_t v = 0;
  if (now >= current_blank_start_) v |= kDisplayDisabled;
  if (in_frame >= kRetraceFirst && in_frame <= kRetraceLast) v |= kVerticalRetrace;
  return v;
}

Picos Vga::NextChange(uint16_t port, uint8_t value, bool back_to_back) {
  if (port != kInputStatus1) return 0;
  same_reads_ = back_to_back && value == poll_value_ ? same_reads_ + 1 : 1;
  poll_value_ = value;
  return same_reads_ >= 3 ? NextStatusChange() : 0;
}

Picos Vga::NextStatusChange() const {
  const Picos now = machine_.Now();
  if (LineRunningNow(now)) return now < current_blank_start_ ? current_blank_start_ : next_line_start_;
  const int64_t line = LineAt(now);
  const Picos blank = BlankStart(line);
  return now < blank ? blank : LineStart(line + 1);
}

Picos Vga::NextEvent() const { return next_line_start_; }

void Vga::RunUntil(Picos now) {
  while (next_line_start_ <= now) {
    const int64_t n = next_line_++;
    current_line_start_ = next_line_start_;
    current_blank_start_ = BlankStart(n);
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
