// The virtual PC that both programs run on.
//
// A Machine is the whole computer: the clock, the processor model, conventional memory with the interrupt
// vector table and the BIOS data area, the port bus with the interrupt controller and the timer, the VGA,
// the BIOS and DOS services and the devices of the configuration. Programs talk to it as they would to the
// real thing: IN and OUT on ports, reads and writes of memory through segment and offset, software
// interrupts with a register file, and the interrupt flag. Each of those steps takes virtual time; timer
// interrupts and the display's scan lines happen on the clock between the program's steps.
//
// There are no globals: every test can build a fresh Machine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bus.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/devices/ultrasound_map.h"
#include "platform/regs.h"
#include "platform/span.h"

// The web build keeps the machine's steps out of line beside the host's turn after them (its yield lies
// there, and Asyncify instruments a function as a whole); natively the compiler decides.
#ifdef __EMSCRIPTEN__
#define PC_STEP_OUT_OF_LINE [[gnu::noinline]]
#else
#define PC_STEP_OUT_OF_LINE
#endif

namespace pc {

namespace vga { class Vga; struct Frame; }
class Bios;
class Dos;
class Pit;
class KeyboardController;

// The time of day the machine's clock shows when it is switched on.
struct TimeOfDay {
  uint8_t hour = 9, minute = 0, second = 0, hundredths = 0;
};

// The files of a run as its first machine found them before it wrote to them (the viewer updates its own
// executable), so that a machine replaying the run (a start at a later moment, a seek) finds the disk as
// the run did at power-on. Shared by the machines of one run.
struct PowerOnFiles {
  std::map<std::string, std::vector<uint8_t>> contents;  // by path relative to the current directory
};

struct MachineConfig {
  CpuClass cpu = CpuClass::k80486;
  bool vga = true;                                   // false: a machine whose video BIOS has no VGA functions
  bool mouse = false;                                // a mouse driver on int 33h
  std::optional<UltrasoundConfig> ultrasound = UltrasoundConfig{};
  bool adlib = true;                                 // an AdLib card (OPL2 at 388h)
  TimeOfDay time_of_day;
  std::vector<std::pair<std::string, std::string>> environment;  // the DOS environment block
  std::filesystem::path current_directory = ".";      // the DOS current directory on the host
  std::string prompt = "C:\\>";                        // the DOS prompt line on the screen at start
  // Set: the run keeps each file's contents before this machine's first write to it (see dos.h).
  std::shared_ptr<PowerOnFiles> power_on_files;
  // A replay of the run: files read as power_on_files keeps them, and no write reaches the disk.
  bool replay = false;
  // A machine whose sound nobody hears, ever (a replay that only looks for a moment of the run): the
  // AdLib's samples are not computed, as nothing the program can read depends on them.
  bool unheard = false;
};

// Thrown to end the program: DOS function 4Ch, or a run-time error report.
struct ProcessExit {
  int code;
};

// Thrown when the run is ended from outside the program (--until, the window closed).
struct RunStopped {
  std::string reason;
};

// Thrown when the program does what would hang or crash a real machine (a jump to an empty vector).
struct MachineFault {
  std::string what;
};

class Machine final : public Bus {
 public:
  // Builds the machine as the program finds it when it starts, at virtual time 0: the BIOS has set text
  // mode 3 and shown the prompt line; the power-on work takes no virtual time.
  explicit Machine(const MachineConfig& config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  const CpuProfile& cpu() const { return *cpu_; }

  // --- Time (Now() on the bus) ---------------------------------------------------------------------
  // Charges n processor cycles of computation (the host may have its turn after them).
  void Cycles(int64_t n) {
    Spend(n * cpu_->cycle);
    MaybeHostTurn();
  }
  // Lets time pass (a busy wait, or work whose cost is known in time).
  void Spend(Picos t);
  // Ends the run when virtual time reaches t (RunStopped is thrown from the next step after it).
  void SetStopTime(std::optional<Picos> t);

  // A busy wait of the program whose length is known (a delay loop, a poll of memory that an interrupt
  // handler changes): lets t pass as Spend does, then gives the host its turn if it asked for one.
  void Wait(Picos t);

  // --- The host's turn ------------------------------------------------------------------------------
  // A host that runs the machine on a thread it must give back now and then (the web page, on the
  // browser's) asks for its turn where it learns that it is due, in a frame listener, and gets it after
  // the program's next step: an IN (a busy wait on a port is a run of them, InUntil too), an OUT, a span,
  // a software interrupt, charged work (Cycles, ChargeRamBytes) or a Wait (the BIOS's key wait is one);
  // never after a plain Spend, and never while an interrupt handler or a device runs. (Waits and polls
  // alone would not do: some parts draw for seconds without looking at the display.) There the
  // host may sleep, take its controls and throw (a seek, RunStopped) with only the program's own calls
  // beneath it: the devices, the adapter's scan-out, the mixer and the frame listeners are never under a
  // turn. A turn takes no virtual time and changes nothing the program can see. Without a host turn set,
  // asking does nothing.
  void SetHostTurn(std::function<void()> turn) {
    host_turn_ = std::move(turn);
    turn_wanted_ = false;
  }
  void WantHostTurn() { turn_wanted_ = static_cast<bool>(host_turn_); }
  bool HostTurnWanted() const { return turn_wanted_; }

  // --- Ports --------------------------------------------------------------------------------------
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  // A busy wait on a port: IN, then back to the IN while (value & mask) != want (IN AL,DX; AND/TEST; JZ
  // or JNZ). Returns the value that ended it. It does exactly what the same In calls would do one after
  // the other: each read is charged and its time and value are the same, interrupts and timed events
  // come between them the same way. A device that knows how its value goes on (the VGA's Input Status 1)
  // answers for the reads up to the next timed event in one call; only the host time differs.
  uint8_t InUntil(uint16_t port, uint8_t mask, uint8_t want);
  // Whether InUntil asks the device (the default) or makes the single reads itself (the reference it is
  // tested against).
  void SetFastWaits(bool fast) { fast_waits_ = fast; }
  // A 16-bit OUT: the low byte to port, the high byte to port + 1 (index and value of a VGA register).
  void Out16(uint16_t port, uint16_t value);

  // --- Memory -------------------------------------------------------------------------------------
  uint8_t Peek(uint16_t seg, uint16_t off);
  void Poke(uint16_t seg, uint16_t off, uint8_t value);
  uint16_t PeekW(uint16_t seg, uint16_t off);
  void PokeW(uint16_t seg, uint16_t off, uint16_t value);
  // Conventional memory seen directly, 64 KB from seg:0 (seg below A000h). Work done here is not charged
  // by the machine: the code that does it charges its own cycles.
  uint8_t* Ram(uint16_t seg) { return ram_.data() + (static_cast<uint32_t>(seg) << 4); }
  // Charges a string move of n bytes of conventional memory.
  void ChargeRamBytes(int64_t n) {
    Spend(n * cpu_->ram_access);
    MaybeHostTurn();
  }

  // --- Memory spans -------------------------------------------------------------------------------
  // Runs of byte accesses to one segment in one call, for drawing at the speed of the host. A span does
  // exactly what the same Peek and Poke calls would do one by one, in the same order: each byte is
  // charged as Peek or Poke charges it, and the span is split at every timed event that falls inside it
  // (a scan-line start, a timer tick, an interrupt), so the display, the DAC and every interrupt handler
  // see memory as the single accesses leave it. Only the host time differs.
  //
  // The bytes of a span are laid out as span.h describes: a plain row of n bytes is SpanShape{n}, a column
  // of n bytes SpanShape{1, n, 320}.
  // Writes data[0], data[1], ... along the shape.
  void WriteSpan(uint16_t seg, uint16_t off, const SpanShape& shape, const uint8_t* data,
                 const RowCharges& before_row = {});
  // Writes value at every byte of the shape.
  void FillSpan(uint16_t seg, uint16_t off, const SpanShape& shape, uint8_t value, const RowCharges& before_row = {});
  // Writes count words (each as PokeW does: low byte, then high byte) of value from off on.
  void FillWords(uint16_t seg, uint16_t off, uint16_t value, uint32_t count);
  // Reads the bytes of the shape into out[0], out[1], ...
  void ReadSpan(uint16_t seg, uint16_t off, const SpanShape& shape, uint8_t* out);
  // n string moves within the segment (REP MOVSB): a read at from + i, then its value written at to + i;
  // with write mode 1 set, a latch copy.
  void CopySpan(uint16_t seg, uint16_t from, uint16_t to, uint32_t n);
  // Whether spans take the host's fast path (the default) or make the single calls themselves (the
  // reference they are tested against).
  void SetVideoSpans(bool fast) { fast_spans_ = fast; }
  bool VideoSpans() const { return fast_spans_; }
  // What work costs in time, for RowCharges.
  Picos CyclesTime(int64_t n) const { return n * cpu_->cycle; }
  Picos RamBytesTime(int64_t n) const { return n * cpu_->ram_access; }

  // --- Interrupts ---------------------------------------------------------------------------------
  // INT n through the vector table.
  void Int(uint8_t n, Regs& r);
  // A far call to an interrupt handler (PUSHF; CALL FAR), as a handler does to chain to the one it replaced.
  void CallHandler(FarPtr handler, Regs& r);
  void Cli();
  void Sti();
  bool InterruptsEnabled() const { return interrupt_flag_; }
  // Gives C++ code an entry point that can stand in the vector table.
  FarPtr InstallHandler(std::function<void(Regs&)> handler);
  FarPtr GetVector(uint8_t n);
  void SetVector(uint8_t n, FarPtr p);

  // --- Processor ----------------------------------------------------------------------------------
  // Executes one 3-byte test instruction; a processor that lacks it raises interrupt 6, whose handler
  // must step the return address over the instruction.
  void ExecuteTestInstruction(TestInstruction i);
  // What PUSH SP pushes, given SP before it.
  uint16_t PushSpValue(uint16_t sp) const { return cpu_->push_sp_pushes_new ? static_cast<uint16_t>(sp - 2) : sp; }

  // --- Process ------------------------------------------------------------------------------------
  [[noreturn]] void Exit(int code);
  // The environment variable, as the program's environment block holds it.
  std::optional<std::string> GetEnv(std::string_view name) const;

  // --- Devices ------------------------------------------------------------------------------------
  // The board's devices (the timer, the keyboard controller and the VGA; the interrupt controller and
  // the mixer are the bus's), and the BIOS and DOS services.
  vga::Vga& vga() { return *vga_; }
  Bios& bios() { return *bios_; }
  Dos& dos() { return *dos_; }
  Pit& pit() { return *pit_; }
  KeyboardController& keyboard() { return *keyboard_; }
  // A device raises its interrupt request line: taken at the next scan-line start if it can be.
  void RaiseIrq(int irq) override;

  // The card of type D the machine holds (devices/cards.h), or nullptr.
  template <typename D>
  D* card() {
    for (const auto& c : cards_) {
      if (auto* d = dynamic_cast<D*>(c.get())) return d;
    }
    return nullptr;
  }

  // --- Outputs ------------------------------------------------------------------------------------
  // Every displayed frame, at the start of the vertical retrace that ends it, to each listener in the
  // order they were added. Returns the listener's number, for RemoveFrameListener.
  int AddFrameListener(std::function<void(const vga::Frame&)> listener);
  void RemoveFrameListener(int listener);
  // Whether anything wants the pixels of frames (the renderer skips the work otherwise).
  void SetFramesWanted(bool wanted);
  // Whether the frames' hashes are wanted: the adapter then hashes the pixels as it scans them out.
  void SetFrameHashesWanted(bool wanted);
  int64_t FrameNumber() const;
  // Program events for --trace: "<frame> <milliseconds> <event>".
  void SetTraceSink(std::function<void(std::string_view line)> sink) { trace_sink_ = std::move(sink); }
  bool Tracing() const { return static_cast<bool>(trace_sink_) || static_cast<bool>(event_watcher_); }
  // Program events as they come, without the frame and time (the player's map of the run's parts).
  void SetEventWatcher(std::function<void(std::string_view event)> watcher) { event_watcher_ = std::move(watcher); }
  void Trace(std::string_view event);
  // Console text mirrored to the host's standard output, UTF-8.
  void SetHostOutput(std::function<void(std::string_view utf8)> out) { host_out_ = std::move(out); }
  void HostOutput(std::string_view utf8) { if (host_out_) host_out_(utf8); }
  // The program waits for a key that has not come (Bus::KeyWait): the listener hears of the first such
  // wait only, and is dropped then.
  void SetKeyWaitListener(std::function<void(std::string_view how)> listener) { key_wait_ = std::move(listener); }

 private:
  void Service();
  // The steps themselves, without the host's turn after them.
  PC_STEP_OUT_OF_LINE uint8_t InNow(uint16_t port);
  PC_STEP_OUT_OF_LINE void OutNow(uint16_t port, uint8_t value);
  PC_STEP_OUT_OF_LINE void ReadSpanNow(uint16_t seg, uint16_t off, const SpanShape& shape, uint8_t* out);
  PC_STEP_OUT_OF_LINE void CopySpanNow(uint16_t seg, uint16_t from, uint16_t to, uint32_t n);
  // The host's turn, if it asked for one and the program itself is running (no handler, no device).
  void MaybeHostTurn() {
    if (turn_wanted_ && !delivering_ && !servicing_) [[unlikely]] TakeHostTurn();
  }
  void TakeHostTurn();
  void DeliverInterrupts();
  // An interrupt that can be taken now and was not is taken at the next scan-line start, or at an
  // earlier timed event: the next deadline comes no later than that line.
  void DeliverAtNextLine();
  void Dispatch(uint8_t n, Regs& r);
  void DispatchTo(FarPtr v, uint8_t n, Regs& r);
  template <typename Fast, typename Single>
  void RunSpan(uint32_t n, uint32_t row_length, const RowCharges& before_row, Picos each, bool fast_memory, Fast fast,
               Single single);
  uint32_t FitBeforeDeadline(uint32_t i, uint32_t n, uint32_t row_length, const RowCharges& before_row, Picos each,
                             Picos& used) const;
  PC_STEP_OUT_OF_LINE void WriteSpanOf(uint16_t seg, uint16_t off, const SpanShape& shape, const uint8_t* data, uint32_t period,
                   const RowCharges& before_row);

  MachineConfig config_;
  const CpuProfile* cpu_;
  std::optional<Picos> stop_time_;
  bool interrupt_flag_ = true;
  bool servicing_ = false;
  bool delivering_ = false;
  bool fast_spans_ = true;
  bool fast_waits_ = true;
  bool powered_on_ = false;  // set when the BIOS and DOS are set up; until then no time passes
  bool turn_wanted_ = false;  // the host asked for its turn
  std::function<void()> host_turn_;

  uint64_t op_serial_ = 0;                    // steps taken (every Spend)
  uint32_t last_in_port_ = 0x10000;           // the port of the last IN (none yet)
  uint64_t last_in_serial_ = ~uint64_t{0};    // op_serial_ when it ended

  std::vector<uint8_t> ram_;  // 1 MB + 64 KB of conventional memory and ROM space
  std::vector<std::function<void(Regs&)>> handlers_;
  std::vector<std::pair<int, std::function<void(const vga::Frame&)>>> frame_listeners_;
  int next_frame_listener_ = 0;
  std::function<void(std::string_view)> trace_sink_;
  std::function<void(std::string_view)> event_watcher_;
  std::function<void(std::string_view)> host_out_;

  std::unique_ptr<Pit> pit_;
  std::unique_ptr<vga::Vga> vga_;
  std::unique_ptr<KeyboardController> keyboard_;
  std::vector<std::unique_ptr<Device>> cards_;
  std::unique_ptr<Bios> bios_;
  std::unique_ptr<Dos> dos_;
};

}  // namespace pc
