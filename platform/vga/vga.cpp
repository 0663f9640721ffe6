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

Vga::Vga(Bus& bus) : machine_(bus) {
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
    case kAttrIndex: {
      const bool enabled = b.attr.DisplayEnabled();
      b.attr.Write(value);
      if (b.attr.DisplayEnabled() != enabled) PaletteSourceChanged();
      break;
    }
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

// Bit 0 is the display enable inverted: 0 on the dots DisplayDots of the lines DisplayLines, 1 everywhere
// else, so it rises once in the horizontal blanking of every displayed line and stays 1 from the end of
// the last displayed line to the start of the first of the next frame.
uint8_t Vga::StatusAtLineStart(int64_t line) const {
  const int in_frame = static_cast<int>(line % kLinesPerFrame);
  const Crtc& crtc = blocks_.crtc;
  uint8_t v = 0;
  if (in_frame >= crtc.DisplayLines() || crtc.DisplayDots() == 0) v |= kDisplayDisabled;
  if (in_frame >= kRetraceFirst && in_frame <= kRetraceLast) v |= kVerticalRetrace;
  return v;
}

Picos Vga::DisplayEndOf(int64_t line) const {
  const Crtc& crtc = blocks_.crtc;
  if (line % kLinesPerFrame >= crtc.DisplayLines()) return LineStart(line);
  return DotTime(line, std::min(crtc.DisplayDots(), kDotsPerLine));
}

uint8_t Vga::StatusAt(Picos t) const {
  const int64_t line = LineAt(t);
  uint8_t v = StatusAtLineStart(line);
  if (t >= DisplayEndOf(line)) v |= kDisplayDisabled;
  return v;
}

// The line running now is the last one started when the adapter is up to date with the clock (as it is
// at every port access once the machine runs); its display end is kept from its start.
bool Vga::LineRunningNow(Picos now) const {
  return next_line_ > 0 && current_line_start_ <= now && now < next_line_start_;
}

uint8_t Vga::StatusNow() const {
  const Picos now = machine_.Now();
  if (!LineRunningNow(now)) return StatusAt(now);
  uint8_t v = static_cast<uint8_t>(StatusAtLineStart(next_line_ - 1) & kVerticalRetrace);
  if (now >= current_display_end_) v |= kDisplayDisabled;
  return v;
}

Picos Vga::NextChange(uint16_t port, uint8_t value, bool back_to_back) {
  if (port != kInputStatus1) return 0;
  same_reads_ = back_to_back && value == poll_value_ ? same_reads_ + 1 : 1;
  poll_value_ = value;
  return same_reads_ >= 3 ? NextStatusChange() : 0;
}

// Within a line the status changes only at its display end; after that, at the start of the first line
// whose status differs (the vertical retrace's edges come within every frame).
Picos Vga::NextStatusChange() const {
  const Picos now = machine_.Now();
  int64_t line;
  Picos display_end;
  if (LineRunningNow(now)) {
    line = next_line_ - 1;
    display_end = current_display_end_;
  } else {
    line = LineAt(now);
    display_end = DisplayEndOf(line);
  }
  if (now < display_end) return display_end;
  const uint8_t value = static_cast<uint8_t>(StatusAtLineStart(line) | kDisplayDisabled);
  for (int64_t n = line + 1; n <= line + kLinesPerFrame; ++n) {
    if (StatusAtLineStart(n) != value) return LineStart(n);
  }
  return LineStart(line + kLinesPerFrame);
}

Picos Vga::NextEvent() const { return next_line_start_; }

void Vga::RunUntil(Picos now) {
  while (next_line_start_ <= now) {
    const int64_t n = next_line_++;
    current_line_start_ = next_line_start_;
    current_display_end_ = DisplayEndOf(n);
    next_line_start_ = LineStart(next_line_);
    StartLine(n);
  }
}

// The dot of the current line's picture (0..stride_) the beam is at now: the line's display dots
// kBlankStartDot stand for the stride_ dots of its row.
int Vga::RowDotNow() const {
  const Picos now = machine_.Now();
  const int64_t line = next_line_ - 1;
  const Picos from = LineStart(line), length = LineStart(line + 1) - from;
  const int64_t dot = (now - from) * kDotsPerLine / length;
  return static_cast<int>(std::min<int64_t>(dot, kBlankStartDot) * stride_ / kBlankStartDot);
}

// The attribute index's bit 5 changed during the current line: clear, the row goes black from this dot
// on (to the end of the line unless it is set again first); set again, the black ends at this dot, and on
// a line that began blanked the rest of the line is drawn.
void Vga::PaletteSourceChanged() {
  if (!current_row_ || !LineRunningNow(machine_.Now())) return;
  renderer_.LastLineAltered();
  const int x = RowDotNow();
  if (!blocks_.attr.DisplayEnabled()) {
    if (!row_blanked_ && blank_from_ < 0) blank_from_ = x;
    return;
  }
  if (blank_from_ >= 0) {
    std::fill(current_row_ + blank_from_, current_row_ + std::max(x, blank_from_), 0u);
    blank_from_ = -1;
  } else if (row_blanked_ && x < stride_) {
    line_.resize(kTextWidth);
    const LineKind kind = renderer_.Redraw(blocks_, frame_number_, line_.data());
    if (LineWidth(kind) == stride_) {
      std::copy(line_.begin() + x, line_.begin() + stride_, current_row_ + x);
    } else {
      std::vector<uint32_t> row(static_cast<size_t>(stride_));
      Resample(line_.data(), LineWidth(kind), row.data(), stride_);
      std::copy(row.begin() + x, row.end(), current_row_ + x);
    }
  }
  row_blanked_ = false;
}

void Vga::StartLine(int64_t n) {
  const int y = static_cast<int>(n % kLinesPerFrame);
  // The line that ends now: black to its end if the palette address source has not come back.
  if (current_row_ && blank_from_ >= 0) {
    std::fill(current_row_ + blank_from_, current_row_ + stride_, 0u);
    renderer_.LastLineAltered();
  }
  current_row_ = nullptr;
  blank_from_ = -1;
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
      current_row_ = row;
      row_blanked_ = !blocks_.attr.DisplayEnabled();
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
