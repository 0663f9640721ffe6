#include "platform/machine.h"

#include <algorithm>
#include <cstdio>

#include "platform/audio/mixer.h"
#include "platform/bios/bios.h"
#include "platform/bytes.h"
#include "platform/devices/cards.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/pit.h"
#include "platform/dos/dos.h"
#include "platform/pic.h"
#include "platform/vga/vga.h"

namespace pc {
namespace {

constexpr uint32_t kRamSize = 0x110000;         // 1 MB plus the high memory area
constexpr uint32_t kVideoFirst = 0xA0000;
constexpr uint32_t kVideoEnd = 0xC0000;
constexpr uint16_t kHandlerSegment = 0xF000;    // entry points of C++ handlers live in the BIOS ROM segment
constexpr uint16_t kHandlerFirstOffset = 0x1000;
constexpr int64_t kIntCycles = 30;               // INT n and IRET together, about 30 cycles on a 486

constexpr uint32_t Linear(uint16_t seg, uint16_t off) { return (static_cast<uint32_t>(seg) << 4) + off; }

}  // namespace

Machine::Machine(const MachineConfig& config)
    : config_(config), cpu_(&ProfileFor(config.cpu)), ram_(kRamSize, 0) {
  // Until the BIOS and the programs set them, vectors lead to a plain IRET; those of the interrupt
  // controller's lines acknowledge the request first, as the BIOS's default handlers do.
  const FarPtr iret = InstallHandler([](Regs&) {});
  const FarPtr irq_iret = InstallHandler([this](Regs&) { pic_->Out(0x20, 0x20); });
  for (int n = 0; n < 256; ++n) SetVector(static_cast<uint8_t>(n), n >= 8 && n < 16 ? irq_iret : iret);
  AddTimedDevice(mixer_.get());
  MapPorts(0x20, 0x21, pic_.get());
  pit_ = std::make_unique<Pit>(*this);
  MapPorts(0x40, 0x43, pit_.get());
  AddTimedDevice(pit_.get());
  vga_ = std::make_unique<vga::Vga>(*this);
  vga_->SetFrameHandler([this](const vga::Frame& f) {
    for (size_t i = 0; i < frame_listeners_.size(); ++i) frame_listeners_[i].second(f);
  });
  keyboard_ = std::make_unique<KeyboardController>(*this);
  cards_ = FitCards(*this, config_);
  // The BIOS and DOS set up the machine as the program finds it: text mode, the prompt on the screen. That
  // happened before the program was started, so it takes no virtual time: the program starts at time 0,
  // where every output (attached after the machine is built) sees the first frame and --until counts.
  bios_ = std::make_unique<Bios>(*this);
  dos_ = std::make_unique<Dos>(*this);
  powered_on_ = true;
}

Machine::~Machine() = default;

int Machine::AddFrameListener(std::function<void(const vga::Frame&)> listener) {
  frame_listeners_.emplace_back(next_frame_listener_, std::move(listener));
  return next_frame_listener_++;
}

void Machine::RemoveFrameListener(int listener) {
  std::erase_if(frame_listeners_, [listener](const auto& l) { return l.first == listener; });
}

void Machine::SetFramesWanted(bool wanted) { vga_->SetRendering(wanted); }

void Machine::SetFrameHashesWanted(bool wanted) { vga_->SetHashing(wanted); }

void Machine::SetFramePixelsWanted(bool wanted) { vga_->SetPixelsWanted(wanted); }

int64_t Machine::FrameNumber() const { return vga_->FrameNumber(); }

void Machine::SetStopTime(std::optional<Picos> t) {
  stop_time_ = t;
  Reschedule();
}

// --- Time ------------------------------------------------------------------------------------------

void Machine::Spend(Picos t) {
  ++op_serial_;
  if (!powered_on_) return;  // the BIOS's power-on work, before time 0
  const Picos target = now_ + t;
  while (next_deadline_ <= target) {
    now_ = std::max(now_, next_deadline_);
    Service();
  }
  now_ = std::max(now_, target);
}

void Machine::Wait(Picos t) {
  Spend(t);
  MaybeHostTurn();
}

// Kept out of line: in the web build the host sleeps in here, and only the functions on the way to it
// carry the cost of resuming there.
[[gnu::noinline]] void Machine::TakeHostTurn() {
  turn_wanted_ = false;
  host_turn_();
}

void Machine::Service() {
  if (!servicing_) {
    servicing_ = true;
    Picos next;
    for (;;) {
      next = stop_time_.value_or(INT64_MAX);
      for (TimedDevice* d : timed_) {
        Picos event = d->NextEvent();
        if (event <= now_) {
          // A device may throw from its work (a frame output that stops the run); the flag must not stay
          // set. Only this call is guarded: in the web build every call inside a cleanup's scope goes
          // through JavaScript, and the devices' NextEvent calls around it are the hottest of the run.
          try {
            d->RunUntil(now_);
          } catch (...) {
            servicing_ = false;
            throw;
          }
          event = d->NextEvent();
        }
        next = std::min(next, event);
      }
      if (next > now_ || (stop_time_ && next == *stop_time_)) break;
    }
    next_deadline_ = next;
    servicing_ = false;
    if (stop_time_ && now_ >= *stop_time_) {
      stop_time_.reset();
      Reschedule();
      // The sound up to the end, while its sources (which the program's end takes away) still play.
      mixer_->RunUntil(now_);
      throw RunStopped{"until"};
    }
  }
  DeliverInterrupts();
}

// --- Ports -----------------------------------------------------------------------------------------

uint8_t Machine::In(uint16_t port) {
  const uint8_t v = InNow(port);
  MaybeHostTurn();
  return v;
}

uint8_t Machine::InNow(uint16_t port) {
  const bool back_to_back = port == last_in_port_ && last_in_serial_ == op_serial_;
  Spend(cpu_->port_access);
  PortDevice* device = ports_[port];
  uint8_t v = 0xFF;
  if (device) {
    v = device->In(port);
    if (const Picos change = device->NextChange(port, v, back_to_back); change > now_) {
      Spend(change - now_);
      v = device->In(port);
      device->NextChange(port, v, false);  // the reads after the change start afresh
    }
  }
  last_in_port_ = port;
  last_in_serial_ = op_serial_;
  return v;
}

uint8_t Machine::InUntil(uint16_t port, uint8_t mask, uint8_t want) {
  for (;;) {
    const uint8_t v = In(port);
    if ((v & mask) == want) return v;
    PortDevice* device = ports_[port];
    if (!fast_waits_ || !powered_on_ || !device) continue;
    const PortDevice::Reads r = device->ReadsAhead(port, mask, want, cpu_->port_access, next_deadline_);
    if (r.count == 0) continue;
    now_ = r.time;
    op_serial_ += r.count;
    last_in_port_ = port;
    last_in_serial_ = op_serial_;
    if ((r.value & mask) == want) return r.value;
  }
}

void Machine::Out(uint16_t port, uint8_t value) {
  OutNow(port, value);
  MaybeHostTurn();
}

void Machine::OutNow(uint16_t port, uint8_t value) {
  Spend(cpu_->port_access);
  if (PortDevice* device = ports_[port]) device->Out(port, value);
  DeliverAtNextLine();  // an end of interrupt or a mask written may let a request through
}

// The machine takes interrupts when its clock serves a timed event, and the display's scan lines are
// such events for it whether or not the adapter draws them: a request that can be taken after a step
// that is not on the clock (an OUT to the interrupt controller, a request raised by a port access) is
// taken at the next line start.
void Machine::DeliverAtNextLine() {
  if (!interrupt_flag_ || delivering_ || servicing_ || !pic_->Pending()) return;
  RescheduleBy(LineStart(LineAt(now_) + 1));
}

void Machine::Out16(uint16_t port, uint16_t value) {
  Out(port, static_cast<uint8_t>(value & 0xFF));
  Out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

// --- Memory ----------------------------------------------------------------------------------------

uint8_t Machine::Peek(uint16_t seg, uint16_t off) {
  const uint32_t a = Linear(seg, off);
  if (a >= kVideoFirst && a < kVideoEnd) {
    Spend(cpu_->video_read);
    return vga_->ReadMem(a - kVideoFirst);
  }
  Spend(cpu_->ram_access);
  return ram_[a];
}

void Machine::Poke(uint16_t seg, uint16_t off, uint8_t value) {
  const uint32_t a = Linear(seg, off);
  if (a >= kVideoFirst && a < kVideoEnd) {
    Spend(cpu_->video_write);
    vga_->WriteMem(a - kVideoFirst, value);
    return;
  }
  Spend(cpu_->ram_access);
  if (a < kVideoFirst) ram_[a] = value;  // above the video window lies ROM
}

uint16_t Machine::PeekW(uint16_t seg, uint16_t off) {
  const uint8_t lo = Peek(seg, off);
  const uint8_t hi = Peek(seg, static_cast<uint16_t>(off + 1));
  return static_cast<uint16_t>(lo | (hi << 8));
}

void Machine::PokeW(uint16_t seg, uint16_t off, uint16_t value) {
  Poke(seg, off, static_cast<uint8_t>(value & 0xFF));
  Poke(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(value >> 8));
}


// --- Memory spans ----------------------------------------------------------------------------------

namespace {

enum class SegmentKind { kRam, kVideo, kMixed };

// Where the 64 KB of a segment lie: all in conventional memory, all in the video window, or across a
// boundary (those spans take the single calls).
SegmentKind KindOfSegment(uint16_t seg) {
  const uint32_t first = Linear(seg, 0), last = Linear(seg, 0xFFFF);
  if (last < kVideoFirst) return SegmentKind::kRam;
  if (first >= kVideoFirst && last < kVideoEnd) return SegmentKind::kVideo;
  return SegmentKind::kMixed;
}

}  // namespace

uint32_t Machine::FitBeforeDeadline(uint32_t i, uint32_t n, uint32_t row_length, const RowCharges& before_row,
                                    Picos each, Picos deadline, Picos& used) const {
  // The bytes i, i+1, ... whose every step ends before the deadline: the single calls would have serviced
  // nothing in between.
  const Picos room = deadline - now_;
  used = 0;
  if (room <= 0) return 0;
  auto fit = [&](Picos left, Picos unit, uint32_t most) -> uint32_t {
    if (left <= 0) return 0;
    if (unit <= 0) return most;
    return static_cast<uint32_t>(std::min<int64_t>(most, (left - 1) / unit));
  };
  if (before_row.steps == 0) {
    const uint32_t k = fit(room, each, n - i);
    used = k * each;
    return k;
  }
  const Picos charges = before_row.first + (before_row.steps > 1 ? before_row.second : 0);
  uint32_t at = i;
  // The rest of a row begun before.
  if (const uint32_t pos = at % row_length; pos != 0) {
    const uint32_t m = std::min(row_length - pos, n - at);
    const uint32_t j = fit(room, each, m);
    used += j * each;
    at += j;
    if (j < m) return at - i;
  }
  // Whole rows with their charges.
  const Picos row_cost = charges + row_length * each;
  const uint32_t rows = fit(room - used, row_cost, (n - at) / row_length);
  used += rows * row_cost;
  at += rows * row_length;
  // The start of one more row.
  if (at < n) {
    const uint32_t j = fit(room - used - charges, each, std::min(row_length, n - at));
    if (j) {
      used += charges + j * each;
      at += j;
    }
  }
  return at - i;
}

template <typename Fast, typename Single>
void Machine::RunSpan(uint32_t n, uint32_t row_length, const RowCharges& before_row, Picos each, bool fast_memory,
                      bool video_write, Fast fast, Single single) {
  if (!powered_on_ && fast_spans_ && fast_memory) {
    fast(0u, n);  // the BIOS's power-on work takes no time
    op_serial_ += n;
    return;
  }
  uint32_t i = 0;
  while (i < n) {
    // (The deadline of a write of video memory: also the next scan line to draw, after those due now.)
    const Picos deadline = video_write && fast_memory ? std::min(next_deadline_, vga_->DrawLinesDue()) : next_deadline_;
    if (fast_spans_ && fast_memory && deadline > now_) {
      Picos used;
      const uint32_t k = FitBeforeDeadline(i, n, row_length, before_row, each, deadline, used);
      if (k) {
        fast(i, k);
        now_ += used;
        op_serial_ += k;
        i += k;
        if (i == n) break;
      }
    }
    // A byte whose steps reach a deadline (or any byte of the reference path): the single calls.
    if (i % row_length == 0 && before_row.steps > 0) {
      Spend(before_row.first);
      if (before_row.steps > 1) Spend(before_row.second);
    }
    single(i);
    ++i;
  }
}

void Machine::WriteSpanOf(uint16_t seg, uint16_t off, const SpanShape& shape, const uint8_t* data, uint32_t period,
                          const RowCharges& before_row) {
  const SegmentKind kind = KindOfSegment(seg);
  const uint32_t base = Linear(seg, 0);
  auto value = [&](uint32_t i) { return period ? data[i % period] : data[i]; };
  // Rows that follow each other without a gap are one run to the memory.
  const bool contiguous = !shape.backward && shape.pitch == shape.width &&
                          (shape.tiles == 1 || shape.advance == shape.width * shape.rows) && shape.Bytes() <= 0xFFFF;
  // (Chosen by reference: a copy of the caller's shape, just stored field by field, would wait for
  // those stores.)
  const SpanShape row = Row(static_cast<uint16_t>(shape.Bytes()));
  const SpanShape& flat = contiguous ? row : shape;
  auto fast = [&](uint32_t first, uint32_t count) {
    if (kind == SegmentKind::kVideo) {
      vga_->WriteSpan(base - kVideoFirst, off, flat, first, count, data, period);
      return;
    }
    SpanCursor c(shape, off, first);
    for (uint32_t i = first; i < first + count;) {
      const uint32_t len = c.RunLength(first + count - i);
      uint8_t* to = &ram_[base + c.at()];
      for (uint32_t k = 0; k < len; ++k) *(c.backward() ? to - k : to + k) = value(i + k);
      c.Advance(len);
      i += len;
    }
  };
  auto single = [&](uint32_t i) { Poke(seg, SpanCursor(shape, off, i).at(), value(i)); };
  RunSpan(shape.Bytes(), shape.width, before_row, kind == SegmentKind::kVideo ? cpu_->video_write : cpu_->ram_access,
          kind != SegmentKind::kMixed, kind == SegmentKind::kVideo, fast, single);
}

void Machine::WriteSpan(uint16_t seg, uint16_t off, const SpanShape& shape, const uint8_t* data,
                        const RowCharges& before_row) {
  WriteSpanOf(seg, off, shape, data, 0, before_row);
  MaybeHostTurn();
}

void Machine::FillSpan(uint16_t seg, uint16_t off, const SpanShape& shape, uint8_t value,
                       const RowCharges& before_row) {
  WriteSpanOf(seg, off, shape, &value, 1, before_row);
  MaybeHostTurn();
}

void Machine::FillWords(uint16_t seg, uint16_t off, uint16_t value, uint32_t count) {
  const uint8_t pattern[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  for (uint32_t done = 0; done < count;) {
    const uint32_t words = std::min<uint32_t>(count - done, 0x8000);
    WriteSpanOf(seg, static_cast<uint16_t>(off + 2 * done), SpanShape{static_cast<uint16_t>(2 * words)}, pattern, 2,
                {});
    done += words;
  }
  MaybeHostTurn();
}

void Machine::ReadSpan(uint16_t seg, uint16_t off, const SpanShape& shape, uint8_t* out) {
  ReadSpanNow(seg, off, shape, out);
  MaybeHostTurn();
}

void Machine::ReadSpanNow(uint16_t seg, uint16_t off, const SpanShape& shape, uint8_t* out) {
  const SegmentKind kind = KindOfSegment(seg);
  const uint32_t base = Linear(seg, 0);
  auto fast = [&](uint32_t first, uint32_t count) {
    if (kind == SegmentKind::kVideo) {
      vga_->ReadSpan(base - kVideoFirst, off, shape, first, count, out + first);
      return;
    }
    SpanCursor c(shape, off, first);
    for (uint32_t i = first; i < first + count;) {
      const uint32_t len = c.RunLength(first + count - i);
      const uint8_t* from = &ram_[base + c.at()];
      for (uint32_t k = 0; k < len; ++k) out[i + k] = *(c.backward() ? from - k : from + k);
      c.Advance(len);
      i += len;
    }
  };
  auto single = [&](uint32_t i) { out[i] = Peek(seg, SpanCursor(shape, off, i).at()); };
  RunSpan(shape.Bytes(), shape.width, {}, kind == SegmentKind::kVideo ? cpu_->video_read : cpu_->ram_access,
          kind != SegmentKind::kMixed, false, fast, single);
}

void Machine::CopySpan(uint16_t seg, uint16_t from, uint16_t to, uint32_t n) {
  CopySpanNow(seg, from, to, n);
  MaybeHostTurn();
}

void Machine::CopySpanNow(uint16_t seg, uint16_t from, uint16_t to, uint32_t n) {
  const SegmentKind kind = KindOfSegment(seg);
  const uint32_t base = Linear(seg, 0);
  auto fast = [&](uint32_t first, uint32_t count) {
    for (uint32_t i = first; i < first + count;) {
      const uint16_t f = static_cast<uint16_t>(from + i), t = static_cast<uint16_t>(to + i);
      const uint32_t len = std::min({first + count - i, 0x10000u - f, 0x10000u - t});
      if (kind == SegmentKind::kVideo) {
        vga_->CopyRun(base - kVideoFirst + f, base - kVideoFirst + t, len);
      } else {
        for (uint32_t k = 0; k < len; ++k) ram_[base + t + k] = ram_[base + f + k];
      }
      i += len;
    }
  };
  auto single = [&](uint32_t i) {
    Poke(seg, static_cast<uint16_t>(to + i), Peek(seg, static_cast<uint16_t>(from + i)));
  };
  const Picos each =
      kind == SegmentKind::kVideo ? cpu_->video_read + cpu_->video_write : 2 * cpu_->ram_access;
  RunSpan(n, n ? n : 1, {}, each, kind != SegmentKind::kMixed, kind == SegmentKind::kVideo, fast, single);
}

// --- Interrupts ------------------------------------------------------------------------------------

FarPtr Machine::InstallHandler(std::function<void(Regs&)> handler) {
  handlers_.push_back(std::move(handler));
  return FarPtr{static_cast<uint16_t>(kHandlerFirstOffset + 4 * (handlers_.size() - 1)), kHandlerSegment};
}

FarPtr Machine::GetVector(uint8_t n) {
  const uint8_t* p = &ram_[4u * n];
  return FarPtr{Word(p), Word(p + 2)};
}

void Machine::SetVector(uint8_t n, FarPtr v) {
  uint8_t* p = &ram_[4u * n];
  SetWord(p, v.off);
  SetWord(p + 2, v.seg);
}

void Machine::Dispatch(uint8_t n, Regs& r) { DispatchTo(GetVector(n), n, r); }

void Machine::CallHandler(FarPtr handler, Regs& r) { DispatchTo(handler, 0xFF, r); }

void Machine::DispatchTo(FarPtr v, uint8_t n, Regs& r) {
  const uint32_t index = (v.off - kHandlerFirstOffset) / 4u;
  if (v.seg != kHandlerSegment || v.off < kHandlerFirstOffset || (v.off - kHandlerFirstOffset) % 4 != 0 ||
      index >= handlers_.size()) {
    char what[96];
    std::snprintf(what, sizeof what, "interrupt %02Xh: vector %04X:%04X leads to no code", n, v.seg, v.off);
    throw MachineFault{what};
  }
  Cycles(kIntCycles);
  // Copy the function: a handler may install further handlers, which can move the table.
  auto handler = handlers_[index];
  handler(r);
}

void Machine::Int(uint8_t n, Regs& r) {
  Dispatch(n, r);
  MaybeHostTurn();
}

void Machine::Cli() {
  Cycles(2);
  interrupt_flag_ = false;
}

void Machine::Sti() {
  Cycles(2);
  interrupt_flag_ = true;
  DeliverInterrupts();
}

void Machine::RaiseIrq(int irq) {
  pic_->Raise(irq);
  DeliverAtNextLine();
}

void Machine::DeliverInterrupts() {
  if (delivering_) return;
  delivering_ = true;
  while (interrupt_flag_) {
    const std::optional<int> irq = pic_->Pending();
    if (!irq) break;
    const uint8_t vector = pic_->Acknowledge(*irq);
    Regs r;
    interrupt_flag_ = false;  // the processor clears IF on entry; IRET sets it again
    try {
      Dispatch(vector, r);
    } catch (...) {
      interrupt_flag_ = true;
      delivering_ = false;
      throw;
    }
    interrupt_flag_ = true;
  }
  delivering_ = false;
}

// --- Processor -------------------------------------------------------------------------------------

void Machine::ExecuteTestInstruction(TestInstruction i) {
  Cycles(3);
  if (Executes(cpu_->cpu_class, i)) return;
  // Invalid opcode: interrupt 6 with the address of the faulting instruction as the return address.
  Regs r;
  constexpr uint16_t kAt = 0x0100;
  r.ip = kAt;
  const bool saved = interrupt_flag_;
  interrupt_flag_ = false;
  Dispatch(6, r);
  interrupt_flag_ = saved;
  DeliverAtNextLine();
  if (r.ip != kAt + 3) {
    throw MachineFault{"the invalid-opcode handler did not step over the 3-byte instruction"};
  }
}

// --- Process ---------------------------------------------------------------------------------------

void Machine::Exit(int code) { throw ProcessExit{code}; }

std::optional<std::string> Machine::GetEnv(std::string_view name) const {
  for (const auto& [k, v] : config_.environment) {
    if (k == name) return v;
  }
  return std::nullopt;
}

void Machine::Trace(std::string_view event) {
  if (event_watcher_) event_watcher_(event);
  if (!trace_sink_) return;
  char head[48];
  std::snprintf(head, sizeof head, "%lld %lld ", static_cast<long long>(FrameNumber()),
                static_cast<long long>(now_ / kPicosPerMilli));
  std::string line(head);
  line += event;
  trace_sink_(line);
}

}  // namespace pc
