// The VGA adapter: its hardware blocks wired together, on the machine's bus and clock.
//
// The blocks live in their own files (seq, gc, crtc, attr, dac, memory, render, font); this class owns
// one of each, routes the ports 3C0h..3CFh and 3D4h/3D5h/3DAh to them, maps the processor's window
// A0000h..BFFFFh through the memory block, and scans the display out line by line (timing.h: 449 lines a
// frame, lines 0..399 shown, vertical retrace on lines 412..413). Only the start of each vertical retrace
// is on the machine's clock: the lines whose start has come are drawn just before anything changes what
// a line shows (a write of video memory or of a port) and at the retrace (see RunUntil in the source).
//
// Input Status 1: bit 3 is the vertical retrace (lines 412..413); bit 0 the display enable inverted,
// taken from the CRTC's display end and blanking registers at the start of each line: in the 400-line
// modes 0 on dots 0..639 of lines 0..399, else 1. So it rises once a line, 400 times a frame, and the
// last rise lasts from line 399 dot 640 to the start of the next frame.
//
// Latching: scan line n is produced from the registers, the DAC and video memory as they are at the
// start of line n (the adapter draws the lines started by then before every port or memory write), so a
// change made during line n shows from line n+1 on. The moments of the registers that differ:
// - start address (CRTC 0Ch/0Dh): latched when the vertical retrace begins (line 412) for the frame that
//   follows. A program that writes it just after the retrace begins sees it in the frame after next.
// - preset row scan (CRTC 08h): taken when line 0 of the frame starts, after the vertical blanking. A
//   value written during the retrace applies to the frame that follows it, together with whatever the
//   program writes to video memory by then.
// - pel panning (attribute 13h), line compare and the rest: read at the start of every line, so a value
//   written during the retrace applies to the whole frame that follows, one written mid-frame from the
//   next line on.
// - the palette address source (attribute index bit 5): to the dot. While it is clear the picture is
//   black, from the dot the write that clears it reaches to the dot the write that sets it again reaches.
//
// Frames: at the start of every vertical retrace the frame scanned out since the last one (lines
// 0..399) is handed to the frame handler: its number, the time, the display mode at that moment (off
// when the screen is switched off or blanked, text when the attribute controller is in text mode, 13h
// with chain-4, x otherwise), 720 or 640 dots by 400 lines and, when rendering is wanted, the pixels.
// Lines drawn in a mode of another width (a mode change within the frame) are resampled to the
// frame's width. A graphics frame in which no line saw a change, after a frame in which none did either,
// shows what that one showed: its lines are copied from it and it is marked same_as_previous. (They are
// copied only once a line of the frame is drawn anew or changed; a frame whose every line is the frame
// before's is handed over in that one's buffer.)
//
// Hashing (SetHashing, while rendering): each row of the frame is hashed as its line ends, a row the
// renderer copied from the row above without packing its pixels again, and the frame is handed over with
// its scanned_hash set (Frame::Hash). A frame whose lines are all the frame before's has that one's
// hash. Frames resampled to another width, and the frame under way when rendering began, are not
// hashed this way.
//
// Hash-only frames (SetHashing with SetPixelsWanted(false)): no frame of pixels is kept. Each line is
// drawn into one row (a 256-colour line straight into the bytes) and packed into its place in a frame of
// R, G, B bytes, which goes into the hash some rows at a time; a row the renderer copied from the row
// above is copied there as bytes, and a row left as the frame before's is already there. Every such
// frame is handed over with its hash and no pixels, the resampled ones and the one under way when
// rendering began (its lines before that black) included.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/bus.h"
#include "platform/vga/frame.h"
#include "platform/vga/render.h"
#include "platform/vga/timing.h"

namespace pc::vga {

class Vga : public Bus::PortDevice, public Bus::TimedDevice {
 public:
  explicit Vga(Bus& bus);
  ~Vga() override;

  // Power-on state: every register 0, the DAC black with pixel mask FFh, video memory cleared. (The
  // video BIOS programs a mode at start-up.)
  void Reset();

  // Ports 3B0h..3DFh (mapped by the constructor).
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // The processor's window: offset 0..1FFFFh from A0000h, through the memory map select of GC 06h.
  uint8_t ReadMem(uint32_t offset);
  void WriteMem(uint32_t offset, uint8_t value);
  // Spans of the window from base (the window offset of a segment's byte 0): VideoMemory's spans.
  void WriteSpan(uint32_t base, uint16_t off, const SpanShape& shape, uint32_t first, uint32_t count,
                 const uint8_t* data, uint32_t period) {
    DrawLinesDue();
    changed_ = true;
    blocks_.memory.WriteSpan(base, off, shape, first, count, data, period, blocks_.seq, blocks_.gc);
  }
  void ReadSpan(uint32_t base, uint16_t off, const SpanShape& shape, uint32_t first, uint32_t count, uint8_t* out) {
    blocks_.memory.ReadSpan(base, off, shape, first, count, out, blocks_.seq, blocks_.gc);
  }
  void CopyRun(uint32_t from, uint32_t to, uint32_t n) {
    DrawLinesDue();
    changed_ = true;
    blocks_.memory.CopyRun(from, to, n, blocks_.seq, blocks_.gc);
  }

  // Before a change of what the display shows (a write of video memory): while rendering, the lines whose
  // start has come by now, drawn. Returns the start of the next line to draw: until then writes change
  // no line drawn (a span of writes ends before it).
  Picos DrawLinesDue() {
    if (machine_.Now() >= draw_due_) CatchUp(machine_.Now());
    return draw_due_;
  }

  // The clock: the next start of a vertical retrace; scanning out every line that has started by now.
  Picos NextEvent() const override;
  void RunUntil(Picos now) override;

  // Poll detection of Input Status 1 (3DAh). A read that finds the same value as the two reads just
  // before it, back to back, belongs to a loop that is still waiting for a change (a loop that exits on a
  // value has at most one read of it before the next loop, which then either exits at once on its own
  // first read or waits), so the answer is the register's next change. Two reads are not enough: a wait
  // for retrace followed by a wait for blanking reads the same value twice across the boundary of the two
  // loops, and the second loop's first read must see the present, not the future.
  Picos NextChange(uint16_t port, uint8_t value, bool back_to_back) override;
  // The reads of a busy wait on Input Status 1, from the timing (see the source).
  Reads ReadsAhead(uint16_t port, uint8_t mask, uint8_t want, Picos each, Picos limit) override;
  // Input Status 1 at time t by the registers as they are now: bit 0 outside the display enable (the
  // horizontal blanking of a displayed line, and every dot of the lines from the display end to the end
  // of the frame), bit 3 in vertical retrace.
  uint8_t StatusAt(Picos t) const;

  void SetFrameHandler(std::function<void(const Frame&)> handler);
  void SetRendering(bool wanted);
  // Hash every rendered frame while it is scanned out (from the next frame on).
  void SetHashing(bool wanted);
  // Whether frames are handed over with their pixels (the default). Without, a hashing adapter hands them
  // over with their hash only (rgb empty): each line is drawn into one row that stays in the first-level
  // cache and packed straight into the R, G, B bytes of the frame, which go into the hash (from the next
  // frame on, or from rendering's start).
  void SetPixelsWanted(bool wanted) { pixels_wanted_ = wanted; }
  // Whether every line start is on the clock while rendering, each line drawn as it starts (the reference
  // the lines drawn on demand are tested against), or only the retrace (the default).
  void SetLinesOnClock(bool on);
  // The number of the frame being scanned out now; it moves on at each start of vertical retrace,
  // before the frame that ended is handed over.
  int64_t FrameNumber() const;

  // The mode the next frame would be reported in, from the registers as they are.
  DisplayMode CurrentMode() const;
  // The blocks' state, for inspection (no time passes, nothing is changed).
  const Blocks& blocks() const { return blocks_; }

 private:
  // The next time a bit of Input Status 1 changes.
  Picos NextStatusChange() const;
  // Input Status 1 at the start (dot 0) of absolute line n, and the time the display enable of line n
  // ends (its start when the line is not displayed), by the registers as they are now.
  uint8_t StatusAtLineStart(int64_t n) const;
  Picos DisplayEndOf(int64_t n) const;
  bool LineRunningNow(Picos now) const;
  uint8_t StatusNow() const;
  // Input Status 1 as a read at time t finds it (t at or after the last line start the adapter has made).
  uint8_t StatusSeenAt(Picos t) const;
  // The next time after t that a bit of mask in Input Status 1 changes.
  Picos NextStatusChange(Picos t, uint8_t mask) const;
  // The start of the first vertical retrace at or after absolute line n.
  static Picos RetraceStartFrom(int64_t n);
  Picos ShortestStatusGap() const;
  Picos LastStatusChangeBefore(Picos after, Picos before) const;
  void StartLine(int64_t n);
  // The lines whose start has come by now, started (RunUntil without marking the clock as started).
  void CatchUp(Picos now);
  // next_event_ and draw_due_ from the lines started so far.
  void Schedule();
  void StartDeferredLineZero();
  void StartDeferredLines();
  int RowDotNow() const;
  void PaletteSourceChanged();
  void DeliverFrame(Picos time);
  // Scan-out of the displayed line y into the frame (rendering), and the end of the row drawn last.
  void RenderRow(int y);
  void FinishRow();
  // The rows so far taken from the frame before without copying them: copied into this frame's buffer.
  void CopyPendingRows();
  // Before the row of the line running now is changed (blanked in part): a row left in the packed frame
  // as the frame before's is unpacked into current_row_.
  void TakeRowOutOfPlace();
  // Hash-only frames (packed_): whether this frame is one, the buffers for it, and its rows that have
  // ended, into the hash (from the packed frame, some rows at a time, or all of them with `all`).
  bool PackedWanted() const { return hashing_ && !pixels_wanted_; }
  void PreparePacked();
  void HashPackedRows(int rows, bool all);
  uint64_t PackedFrameHash(int width);

  Bus& machine_;  // the machine, as a device reaches it
  Blocks blocks_;
  Renderer renderer_;
  std::function<void(const Frame&)> handler_;
  bool rendering_ = false;
  int64_t next_line_ = 0;       // absolute number of the next scan line to start
  Picos next_line_start_ = 0;   // LineStart(next_line_)
  bool clock_started_ = false;  // the machine has run the adapter on its clock
  int64_t deferred_from_ = -1;  // without rendering: the first line whose start is deferred (to next_line_ - 1)
  Picos next_event_ = 0;        // the next start of the vertical retrace (or with lines on the clock, next_line_start_)
  static constexpr Picos kNoLineDue = INT64_MAX;
  Picos draw_due_ = kNoLineDue; // with rendering, next_line_start_ (the next line to draw); else kNoLineDue
  Picos current_line_start_ = 0;   // LineStart(next_line_ - 1), once a line has started
  Picos current_display_end_ = 0;  // DisplayEndOf(next_line_ - 1), taken at that line's start
  int64_t frame_number_ = 0;
  bool changed_ = true;         // something changed since the last line was produced
  uint8_t poll_value_ = 0;      // the value of the last read of Input Status 1
  int same_reads_ = 0;          // back-to-back reads of Input Status 1 that returned poll_value_
  bool frame_clean_ = false;    // no line of the frame being scanned has seen a change so far
  bool previous_clean_ = false; // frame_.rgb holds the last frame, a graphics frame no line of which saw a change
  int stride_ = kTextWidth;     // dots per line of this frame's buffer (the width at line 0)
  std::vector<uint32_t> pixels_;  // 400 lines of stride_ dots
  std::vector<uint32_t> line_;    // one line in a width other than stride_
  uint32_t* current_row_ = nullptr;  // the pixels of the line running now, while it is a displayed line
  bool row_blanked_ = false;      // that line began with the attribute index bit 5 clear (drawn black)
  int blank_from_ = -1;           // the dot of that row from which it is black, while bit 5 is clear
  int current_y_ = 0;             // the row of current_row_
  bool row_copied_ = false;       // that row is the renderer's copy of the row above it, unaltered
  bool row_drawn_ = false;        // that row was drawn by the renderer in the frame's width
  // Rows 0..pending_rows_-1 are the frame before's (in frame_.rgb) and not yet copied into pixels_;
  // lazy_: no row of this frame has been drawn or changed yet, so rows may still be left there.
  bool lazy_ = false;
  int pending_rows_ = 0;
  bool hashing_ = false;          // SetHashing
  bool lines_on_clock_ = false;   // SetLinesOnClock
  bool hash_rows_ = false;        // this frame's rows go into hasher_ as they end
  int finished_rows_ = 0;         // rows of this frame whose line has ended
  RowHasher hasher_;
  bool pixels_wanted_ = true;     // SetPixelsWanted
  // Hash-only frames: this frame's rows are packed into packed_frame_ (400 rows of stride_ dots, R, G, B
  // bytes) as their lines end, from the one row scan_row_ they are drawn into; the rows left as the frame
  // before's are that frame's rows there (rows in place). hashed_bytes_ of them are in packed_hash_.
  bool packed_ = false;
  bool row_in_place_ = false;     // the row of the line running now is the frame before's, in packed_frame_
  std::vector<uint8_t> packed_frame_;
  std::vector<uint32_t> scan_row_;
  size_t hashed_bytes_ = 0;
  ByteHasher packed_hash_;
  Frame frame_;
};

}  // namespace pc::vga
