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
  // The lines started so far, from the registers as they were: drawn, while rendering; else those that
  // read the register (every line reads the CRTC's, line 0 those of the sequencer and the attribute
  // controller).
  if (machine_.Now() >= draw_due_) {
    CatchUp(machine_.Now());
  } else if (!rendering_ && clock_started_) {
    if (port == kCrtcData) {
      CatchUp(machine_.Now());
      StartDeferredLines();
    } else if (port == kAttrIndex || port == kSeqData) {
      const int64_t line = LineAt(machine_.Now()), zero = line - line % kLinesPerFrame;
      if (zero >= (deferred_from_ >= 0 ? deferred_from_ : next_line_)) {
        CatchUp(machine_.Now());
        StartDeferredLineZero();
      }
    }
  }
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
  DrawLinesDue();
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

uint8_t Vga::StatusNow() const { return StatusSeenAt(machine_.Now()); }

uint8_t Vga::StatusSeenAt(Picos t) const {
  if (!LineRunningNow(t)) return StatusAt(t);
  uint8_t v = static_cast<uint8_t>(StatusAtLineStart(next_line_ - 1) & kVerticalRetrace);
  if (t >= current_display_end_) v |= kDisplayDisabled;
  return v;
}

Picos Vga::NextChange(uint16_t port, uint8_t value, bool back_to_back) {
  if (port != kInputStatus1) return 0;
  same_reads_ = back_to_back && value == poll_value_ ? same_reads_ + 1 : 1;
  poll_value_ = value;
  return same_reads_ >= 3 ? NextStatusChange() : 0;
}

// A busy wait on Input Status 1 goes as In makes it go: each read is NextChange's third of a value, or it
// waits for the next change and reads there. From a read at a change, when no two changes come within two
// reads of each other, it reads twice more and waits for the next change, at every change: a wait for a
// bit of mask that does not change there goes on to the first change that brings a new value of mask.
Bus::PortDevice::Reads Vga::ReadsAhead(uint16_t port, uint8_t mask, uint8_t want, Picos each, Picos limit) {
  Reads r;
  if (port != kInputStatus1) return r;
  constexpr uint8_t kAll = kDisplayDisabled | kVerticalRetrace;
  const bool regular = ShortestStatusGap() > 2 * each;
  Picos t = machine_.Now();
  uint8_t v = poll_value_;
  int same = same_reads_;
  for (;;) {
    const Picos read = t + each;
    if (read >= limit) break;
    uint8_t seen = StatusSeenAt(read);
    int now_same = seen == v ? same + 1 : 1;
    Picos at = read;
    bool at_change = false;
    if (now_same >= 3) {
      const Picos change = NextStatusChange(read, kAll);
      if (change >= limit) break;
      at = change;
      seen = StatusSeenAt(change);
      now_same = 1;
      at_change = true;
    }
    t = at;
    v = seen;
    same = now_same;
    ++r.count;
    if ((v & mask) == want) break;
    // (With the next change at or after limit there is nothing to go on to; so it is with every line on
    // the clock.)
    if (at_change && regular && NextStatusChange(t, kAll) < limit) {
      // To the change that brings a new value of mask, or else to the last change before limit.
      Picos next = NextStatusChange(t, mask);
      if (next >= limit || ((StatusSeenAt(next) ^ v) & mask) == 0) next = LastStatusChangeBefore(t, std::min(next, limit));
      if (next > t) {
        t = next;
        v = StatusSeenAt(next);
        same = 1;
        ++r.count;
        if ((v & mask) == want) break;
      }
    }
  }
  if (r.count == 0) return r;
  blocks_.attr.ResetFlipFlop();
  poll_value_ = v;
  same_reads_ = same;
  r.time = t;
  r.value = v;
  return r;
}

// The last time in (after, before) at which Input Status 1 changes, as reads find it; after when there is none.
// The changes are at line starts and at the display ends of displayed lines.
Picos Vga::LastStatusChangeBefore(Picos after, Picos before) const {
  const int64_t first = LineAt(after);
  for (int64_t n = LineAt(before - 1); n >= first; --n) {
    const Picos start = LineStart(n);
    const Picos end = LineRunningNow(start) ? current_display_end_ : DisplayEndOf(n);
    for (const Picos e : {end, start}) {
      if (e > after && e < before && StatusSeenAt(e) != StatusSeenAt(e - 1)) return e;
    }
  }
  return after;
}

// The least time between two changes of Input Status 1 by the registers as they are (a picosecond less, for
// the rounding of dot times): the display period or the blanking of a displayed line, else a whole line.
Picos Vga::ShortestStatusGap() const {
  const int dots = blocks_.crtc.DisplayDots(), lines = blocks_.crtc.DisplayLines();
  const int gap = dots > 0 && dots < kDotsPerLine && lines > 0 ? std::min(dots, kDotsPerLine - dots) : kDotsPerLine;
  return gap * (kPicosPerSecond / (kScanLinesPerSecond * kDotsPerLine)) - 1;
}

// Within a line the status changes only at its display end; after that, at the start of the first line
// whose status differs (the vertical retrace's edges come within every frame).
Picos Vga::NextStatusChange() const { return NextStatusChange(machine_.Now(), kDisplayDisabled | kVerticalRetrace); }

// The same for the bits of mask. The status at the start of a line depends only on the line's place in the
// frame, and changes only at the lines that start the frame, its blanking and its retrace and end the retrace:
// those are the lines to look at.
Picos Vga::NextStatusChange(Picos t, uint8_t mask) const {
  int64_t line;
  Picos display_end;
  if (LineRunningNow(t)) {
    line = next_line_ - 1;
    display_end = current_display_end_;
  } else {
    line = LineAt(t);
    display_end = DisplayEndOf(line);
  }
  if ((mask & kDisplayDisabled) && t < display_end) return display_end;
  const uint8_t value = static_cast<uint8_t>((StatusAtLineStart(line) | kDisplayDisabled) & mask);
  const int display_lines = blocks_.crtc.DisplayLines();
  const int bounds[] = {0, kRetraceFirst, kRetraceLast + 1, display_lines};
  const int nbounds = display_lines > 0 && display_lines < kLinesPerFrame ? 4 : 3;
  for (int64_t n = line + 1; n <= line + kLinesPerFrame;) {
    if ((StatusAtLineStart(n) & mask) != value) return LineStart(n);
    // The next line that starts a stretch of lines of one status.
    const int in_frame = static_cast<int>(n % kLinesPerFrame);
    int step = kLinesPerFrame;
    for (int k = 0; k < nbounds; ++k) {
      const int d = (bounds[k] - in_frame + kLinesPerFrame) % kLinesPerFrame;
      if (d > 0 && d < step) step = d;
    }
    n += step;
  }
  return LineStart(line + kLinesPerFrame);
}

Picos Vga::NextEvent() const { return next_event_; }

// Nothing but the start of the vertical retrace (the start address latched, the frame handed over) is on the
// clock. With rendering, the lines whose start has come are drawn in order, each from the blocks as they are
// then, just before anything changes what a line shows (a write of video memory, of a port: DrawLinesDue) and
// at the retrace: as nothing has changed since those lines began, each shows what it showed at its start.
// Without rendering the other lines' starts are deferred: what they do (the counters of the renderer from
// line 0 of the frame on, the frame's width at line 0) is done from the registers when it is needed, before
// a register it reads is written (Out) and when rendering is switched on, as those registers have not changed
// since those lines began. What the lines of a frame did is needed by nothing once its retrace has begun, but
// the frame's width.
void Vga::RunUntil(Picos now) {
  clock_started_ = true;
  CatchUp(now);
}

// (Until the machine's clock first runs, after power-on, no line has started.)
void Vga::CatchUp(Picos now) {
  if (!clock_started_) return;
  while (next_line_start_ <= now) {
    if (!rendering_) {
      const int64_t last = LineAt(now);
      const int64_t retrace = LineAt(RetraceStartFrom(next_line_));
      if (deferred_from_ < 0) deferred_from_ = next_line_;
      // The line running now keeps no display end of its own: the registers give it.
      current_row_ = nullptr;
      blank_from_ = -1;
      if (last < retrace) {
        next_line_ = last + 1;
        next_line_start_ = LineStart(next_line_);
        current_line_start_ = next_line_start_;
        break;
      }
      next_line_ = retrace;
      StartDeferredLineZero();
      deferred_from_ = -1;
      renderer_.LastLineAltered();
      next_line_start_ = LineStart(retrace);
    }
    const int64_t n = next_line_++;
    current_line_start_ = next_line_start_;
    current_display_end_ = DisplayEndOf(n);
    next_line_start_ = LineStart(next_line_);
    StartLine(n);
  }
  Schedule();
}

// (Before the clock first runs the adapter, its first run is due at once: that starts its lines.)
void Vga::Schedule() {
  if (!clock_started_) {
    next_event_ = 0;
    draw_due_ = kNoLineDue;
    return;
  }
  next_event_ = rendering_ && lines_on_clock_ ? next_line_start_ : RetraceStartFrom(next_line_);
  draw_due_ = rendering_ ? next_line_start_ : kNoLineDue;
}

// Line 0 of the frame of the last line started, if its start was deferred (before the registers it reads
// change: the sequencer's and the attribute controller's).
void Vga::StartDeferredLineZero() {
  if (deferred_from_ < 0) return;
  const int64_t last = next_line_ - 1, zero = last - last % kLinesPerFrame;
  if (deferred_from_ > zero) return;
  StartLine(zero);
  deferred_from_ = zero + 1 < next_line_ ? zero + 1 : -1;
}

// The deferred lines of the frame running now, in order (with the display end of the last one).
void Vga::StartDeferredLines() {
  if (deferred_from_ < 0) return;
  const int64_t last = next_line_ - 1, zero = last - last % kLinesPerFrame;
  if (deferred_from_ < zero) renderer_.LastLineAltered();
  for (int64_t n = std::max(deferred_from_, zero); n <= last; ++n) StartLine(n);
  deferred_from_ = -1;
  current_line_start_ = LineStart(last);
  current_display_end_ = DisplayEndOf(last);
}

Picos Vga::RetraceStartFrom(int64_t n) {
  const int in_frame = static_cast<int>(n % kLinesPerFrame);
  return LineStart(n + (kRetraceFirst - in_frame + kLinesPerFrame) % kLinesPerFrame);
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
  CopyPendingRows();
  TakeRowOutOfPlace();
  renderer_.LastLineAltered();
  row_copied_ = false;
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
    CopyPendingRows();
    TakeRowOutOfPlace();
    std::fill(current_row_ + blank_from_, current_row_ + stride_, 0u);
    renderer_.LastLineAltered();
    row_copied_ = false;
  }
  if (current_row_) FinishRow();
  current_row_ = nullptr;
  blank_from_ = -1;
  if (y == 0) {
    stride_ = LineWidth(KindOf(blocks_));
    if (rendering_) {
      // (A frame of the other sort has no rows of the frame before to take.)
      if (PackedWanted() != packed_) {
        packed_ = PackedWanted();
        previous_clean_ = false;
      }
      // Every line of the frame is drawn into the buffer, so one of the right size needs no clearing.
      if (packed_) {
        PreparePacked();
      } else if (pixels_.size() != static_cast<size_t>(stride_) * kActiveLines) {
        pixels_.assign(static_cast<size_t>(stride_) * kActiveLines, 0u);
      }
    }
  }
  if (y < kActiveLines) {
    if (y == 0) frame_clean_ = true;
    if (changed_) frame_clean_ = false;
    if (!rendering_) {
      renderer_.Line(blocks_, y, frame_number_, nullptr, changed_);
    } else {
      RenderRow(y);
    }
    changed_ = false;
  } else if (y == kRetraceFirst) {
    renderer_.Latch(blocks_);
    DeliverFrame(LineStart(n));
  }
}

void Vga::RenderRow(int y) {
  if (y == 0) {
    lazy_ = true;
    pending_rows_ = 0;
    finished_rows_ = 0;
    hash_rows_ = hashing_;
    hasher_.Reset();
    packed_hash_.Reset();
    hashed_bytes_ = 0;
  }
  uint32_t* row = packed_ ? scan_row_.data() : pixels_.data() + static_cast<size_t>(y) * stride_;
  const LineKind kind = KindOf(blocks_);
  const bool drawn_above = y > 0 && row_drawn_;
  row_copied_ = false;
  row_drawn_ = false;
  row_in_place_ = false;
  if (frame_clean_ && previous_clean_ && kind != LineKind::kText && LineWidth(kind) == stride_ &&
      frame_.width == stride_) {
    // Nothing changed since the last frame began: this line is that frame's line (left there while every
    // line before it was too).
    renderer_.Line(blocks_, y, frame_number_, nullptr, false);
    if (lazy_ && pending_rows_ == y) {
      ++pending_rows_;
    } else {
      CopyPendingRows();
      if (!packed_) std::memcpy(row, frame_.rgb.data() + static_cast<size_t>(y) * stride_, sizeof(uint32_t) * stride_);
    }
    row_in_place_ = packed_;  // (hash-only: the frame before's row is where this one goes)
  } else if (LineWidth(kind) == stride_) {
    CopyPendingRows();
    if (packed_) {
      // Hash-only: a 256-colour line goes straight into its place in the packed frame (the renderer's
      // stores past it may reach the next row, which may be the frame before's).
      uint8_t* to = packed_frame_.data() + 3 * static_cast<size_t>(y) * stride_;
      uint8_t after[kPackSlack];
      std::memcpy(after, to + 3 * stride_, kPackSlack);
      renderer_.Line(blocks_, y, frame_number_, row, changed_, to);
      std::memcpy(to + 3 * stride_, after, kPackSlack);
      row_in_place_ = renderer_.LastLinePacked();
    } else {
      renderer_.Line(blocks_, y, frame_number_, row, changed_);
    }
    // A copy of the line before, which was drawn into the row above.
    row_copied_ = !row_in_place_ && drawn_above && renderer_.LastLineCopied();
    row_drawn_ = true;
  } else {
    CopyPendingRows();
    line_.resize(kTextWidth);
    renderer_.Line(blocks_, y, frame_number_, line_.data(), true);
    Resample(line_.data(), LineWidth(kind), row, stride_);
  }
  current_row_ = row;
  current_y_ = y;
  row_blanked_ = !blocks_.attr.DisplayEnabled();
}

void Vga::CopyPendingRows() {
  if (!lazy_) return;
  lazy_ = false;
  if (packed_) {
    pending_rows_ = 0;  // in place already; they go into the hash with the rows after them
    return;
  }
  const size_t n = static_cast<size_t>(pending_rows_) * stride_;
  if (n) std::memcpy(pixels_.data(), frame_.rgb.data(), sizeof(uint32_t) * n);
  // The rows among them whose lines have ended go into the hash now, in their order.
  if (hash_rows_) {
    for (int y = 0; y < std::min(finished_rows_, pending_rows_); ++y) {
      hasher_.Row(pixels_.data() + static_cast<size_t>(y) * stride_, static_cast<size_t>(stride_), false);
    }
  }
  pending_rows_ = 0;
}

void Vga::TakeRowOutOfPlace() {
  if (!row_in_place_) return;
  UnpackRgbBytes(packed_frame_.data() + 3 * static_cast<size_t>(current_y_) * stride_, static_cast<size_t>(stride_),
                 current_row_);
  row_in_place_ = false;
}

void Vga::PreparePacked() {
  const size_t bytes = 3 * static_cast<size_t>(stride_) * kActiveLines + kPackSlack;
  if (packed_frame_.size() != bytes) packed_frame_.assign(bytes, 0);
  if (scan_row_.size() != static_cast<size_t>(kTextWidth)) scan_row_.assign(kTextWidth, 0u);
}

// The rows 0..rows-1 have ended (or, before rendering began in the frame, are black): into the hash, once
// there are enough of them for one call, or all of them.
void Vga::HashPackedRows(int rows, bool all) {
  constexpr size_t kPiece = 16384;
  const size_t end = 3 * static_cast<size_t>(stride_) * rows;
  if (end <= hashed_bytes_ || (!all && end - hashed_bytes_ < kPiece)) return;
  packed_hash_.Update(packed_frame_.data() + hashed_bytes_, end - hashed_bytes_);
  hashed_bytes_ = end;
}

// The hash of the packed frame in the given width (resampled from stride_ when that differs).
uint64_t Vga::PackedFrameHash(int width) {
  if (width == stride_) {
    HashPackedRows(kActiveLines, true);
    return packed_hash_.Digest();
  }
  std::vector<uint8_t> resampled(3 * static_cast<size_t>(width) * kActiveLines);
  for (int y = 0; y < kActiveLines; ++y) {
    const uint8_t* from = packed_frame_.data() + 3 * static_cast<size_t>(y) * stride_;
    uint8_t* to = resampled.data() + 3 * static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) std::memcpy(to + 3 * x, from + 3 * (x * stride_ / width), 3);
  }
  ByteHasher h;
  h.Update(resampled.data(), resampled.size());
  return h.Digest();
}

void Vga::FinishRow() {
  ++finished_rows_;
  if (packed_) {
    if (!row_in_place_) {
      const size_t n = 3 * static_cast<size_t>(stride_);
      uint8_t* to = packed_frame_.data() + current_y_ * n;
      if (row_copied_) {
        std::memcpy(to, to - n, n);
      } else {
        // (The packing's stores past the row may reach the next row, which may be the frame before's.)
        uint8_t after[kPackSlack];
        std::memcpy(after, to + n, kPackSlack);
        PackRgbBytes(current_row_, static_cast<size_t>(stride_), to);
        std::memcpy(to + n, after, kPackSlack);
      }
    }
    row_in_place_ = false;
    if (!lazy_) HashPackedRows(current_y_ + 1, false);
    return;
  }
  if (!hash_rows_ || (lazy_ && current_y_ < pending_rows_)) return;  // a row left in the frame before
  if (static_cast<int>(hasher_.rows()) != current_y_) {
    hash_rows_ = false;  // rows out of order (rendering began within the frame): no hash from the scan-out
    return;
  }
  hasher_.Row(current_row_, static_cast<size_t>(stride_), row_copied_);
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
  if (rendering_ && packed_) {
    frame_.rgb.clear();
    if (frame_.mode != DisplayMode::kText && frame_clean_ && frame_.width == stride_) {
      frame_.same_as_previous = had_previous;
      previous_clean_ = true;
    }
    // Every row the frame before's: that frame's hash is this one's.
    if (!(lazy_ && pending_rows_ == kActiveLines)) frame_.scanned_hash.Set(PackedFrameHash(frame_.width));
  } else if (rendering_ && pixels_.size() == static_cast<size_t>(stride_) * kActiveLines) {
    if (frame_.mode != DisplayMode::kText && frame_clean_ && frame_.width == stride_) {
      frame_.same_as_previous = had_previous;
      previous_clean_ = true;
    }
    if (lazy_ && pending_rows_ == kActiveLines) {
      // Every row is the frame before's, left in its buffer: that frame's pixels and hash are this one's.
    } else if (frame_.width == stride_) {
      CopyPendingRows();
      frame_.rgb.swap(pixels_);
      if (hash_rows_ && hasher_.rows() == static_cast<size_t>(kActiveLines)) {
        frame_.scanned_hash.Set(hasher_.Digest());
      } else {
        frame_.scanned_hash.Clear();
      }
    } else {
      CopyPendingRows();
      frame_.rgb.resize(static_cast<size_t>(frame_.width) * kActiveLines);
      for (int y = 0; y < kActiveLines; ++y) {
        Resample(pixels_.data() + static_cast<size_t>(y) * stride_, stride_,
                 frame_.rgb.data() + static_cast<size_t>(y) * frame_.width, frame_.width);
      }
      frame_.scanned_hash.Clear();
    }
  } else {
    frame_.rgb.clear();
    frame_.scanned_hash.Clear();
  }
  lazy_ = false;
  pending_rows_ = 0;
  hash_rows_ = false;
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
  if (wanted == rendering_) return;
  // The lines begun so far as they were to be made: drawn, or deferred.
  CatchUp(machine_.Now());
  if (wanted) {
    StartDeferredLines();
    // Lines of this frame already scanned out show black.
    packed_ = PackedWanted();
    if (packed_) {
      PreparePacked();
      std::fill(packed_frame_.begin(), packed_frame_.end(), uint8_t{0});
      packed_hash_.Reset();
      hashed_bytes_ = 0;
    } else {
      pixels_.assign(static_cast<size_t>(stride_) * kActiveLines, 0u);
    }
    row_in_place_ = false;
    changed_ = true;
    lazy_ = false;
    pending_rows_ = 0;
    hash_rows_ = false;
    row_drawn_ = false;
  }
  rendering_ = wanted;
  Schedule();
  machine_.RescheduleBy(next_event_);
}

void Vga::SetHashing(bool wanted) {
  CatchUp(machine_.Now());
  hashing_ = wanted;
}

void Vga::SetLinesOnClock(bool on) {
  CatchUp(machine_.Now());
  lines_on_clock_ = on;
  Schedule();
  machine_.RescheduleBy(next_event_);
}

int64_t Vga::FrameNumber() const { return frame_number_; }

}  // namespace pc::vga
