#include "platform/frontend/run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/frontend/headless.h"
#include "platform/frontend/keys.h"
#include "platform/frontend/media.h"
#include "platform/frontend/options.h"
#include "platform/frontend/output.h"
#include "platform/frontend/outputs.h"
#include "platform/frontend/player.h"
#include "platform/frontend/quote.h"
#include "platform/frontend/stop_signals.h"
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "platform/frontend/web_page.h"
#else
#include "platform/frontend/window.h"
#endif
#include "platform/vga/frame.h"
#include "platform/vga/timing.h"

namespace pc {
namespace {

constexpr int kExitBadOptions = 2;
constexpr int kExitFault = 3;

TimeOfDay HostTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  TimeOfDay t;
  t.hour = static_cast<uint8_t>(local.tm_hour);
  t.minute = static_cast<uint8_t>(local.tm_min);
  t.second = static_cast<uint8_t>(std::min(local.tm_sec, 59));
  t.hundredths = static_cast<uint8_t>(now.tv_nsec / 10'000'000);
  return t;
}

MachineConfig MakeMachineConfig(const Options& o) {
  MachineConfig c = o.machine;
  // A headless run sees the same time of day every time, so that runs repeat exactly.
  c.time_of_day = o.window && !o.fixed_clock ? HostTimeOfDay() : TimeOfDay{};
  for (const char* name : {"ULTRASND", "BLASTER"}) {
    if (const char* value = std::getenv(name)) c.environment.emplace_back(name, value);
  }
  std::error_code ec;
  c.current_directory = o.disk ? *o.disk : std::filesystem::current_path(ec);
  if (ec) c.current_directory = ".";
  if (!o.prompt.empty()) c.prompt = o.prompt;
  return c;
}

void WriteStdout(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// A trace line's event: what follows "<frame> <milliseconds> ".
std::string_view EventOf(std::string_view line) {
  for (int field = 0; field < 2; ++field) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return {};
    line.remove_prefix(space + 1);
  }
  return line;
}

// The moment --part NAME begins for the outputs: the end of the first frame the part draws (the frame
// being scanned out when its begin event comes), so that the first frame shown is the part's own. Found
// by running the program from power-on as the run will (the same machine, time of day and keys), on a
// machine that replays (it writes no file), without pictures.
Picos FindPartStart(const ProgramInfo& program, const MachineConfig& config, const Options& o) {
  MachineConfig replay = config;
  replay.replay = true;
  replay.unheard = true;
  Machine machine(replay);
  machine.SetFramesWanted(false);
  bool begun = false;
  std::optional<Picos> found;
  machine.SetTraceSink([&](std::string_view line) {
    if (PartBegun(program, EventOf(line)) == *o.part) begun = true;
  });
  KeyHistory keys;
  size_t next_key = 0;
  machine.AddFrameListener([&](const vga::Frame& frame) {
    if (begun) {
      found = frame.time;
      throw RunStopped{"part found"};
    }
    ApplyScript(machine, o.key_script, next_key, frame.number + 1, keys);
  });
  if (o.until) machine.SetStopTime(*o.until);
  try {
    ApplyScript(machine, o.key_script, next_key, 0, keys);
    program.main(machine);
  } catch (const ProcessExit&) {
  } catch (const RunStopped&) {
  } catch (const MachineFault&) {
  }
  if (!found) {
    throw OptionError("--part " + *o.part + ": the part does not run" +
                      (o.until ? " before the end of the run (--until " + o.until_text + ")" : std::string(" in this run")));
  }
  return *found;
}

// A replay to a later start that takes longer than a second tells on a terminal how far it has come.
class ReplayProgress {
 public:
#ifdef __EMSCRIPTEN__
  // The page shows the progress itself (ShowReplayProgress).
  explicit ReplayProgress(const char* program) : program_(program), terminal_(false) {}
#else
  explicit ReplayProgress(const char* program) : program_(program), terminal_(::isatty(2) != 0) {}
#endif
  ~ReplayProgress() { Done(); }
  void Show(Picos now, int64_t target_frame) {
    if (!terminal_) return;
    const auto wall = std::chrono::steady_clock::now();
    if (!started_) {
      started_ = true;
      since_ = wall;
    }
    if (wall - since_ < std::chrono::seconds(1)) return;
    std::fprintf(stderr, "\r%s: replaying the run to %.1f s: %.1f s", program_, ToSeconds(vga::FrameTime(target_frame)),
                 ToSeconds(now));
    shown_ = true;
  }
  void Done() {
    if (shown_) std::fprintf(stderr, "\n");
    shown_ = false;
    started_ = false;
  }

 private:
  const char* program_;
  bool terminal_;
  bool started_ = false, shown_ = false;
  std::chrono::steady_clock::time_point since_;
};

}  // namespace

std::string PartBegun(const ProgramInfo& program, std::string_view event) {
  if (!event.starts_with(program.part_event)) return {};
  const std::string_view name = event.substr(program.part_event.size());
  for (const std::string& part : program.parts) {
    if (name == part) return part;
  }
  return {};
}

int RunProgram(int argc, char** argv, const ProgramInfo& program) {
  const char* name = program.name.c_str();
  // Messages show the command line's values quoted (see quote.h).
  const std::vector<std::string> args(argv, argv + argc);
  const auto printable = [&args](const char* message) { return Printable(message, args); };
  Options options;
  try {
    options = ParseOptions(argc, argv, program);
    options.window = !options.headless && WindowWanted(options);
  } catch (const HelpShown& h) {
    return h.code;
  } catch (const OptionError& e) {
    std::fprintf(stderr, "%s: %s\n%s: run with --help for the options\n", name, printable(e.what()).c_str(), name);
    return kExitBadOptions;
  }

  // The machine's configuration is made once: a replay of the run (--part) sees the same time of day.
  MachineConfig config = MakeMachineConfig(options);
  config.power_on_files = std::make_shared<PowerOnFiles>();
  if (options.part) {
    try {
      options.start = FindPartStart(program, config, options);
      for (const Screenshot& shot : options.screenshots) {
        if (shot.time < options.start) {
          char at[32];
          std::snprintf(at, sizeof at, "%.3f", ToSeconds(options.start));
          throw OptionError("--screenshot-at " + shot.seconds + ":" + shot.file.string() + ": " + shot.seconds +
                            " s lies before the start (--part " + *options.part + " begins at " + at + " s)");
        }
      }
    } catch (const OptionError& e) {
      std::fprintf(stderr, "%s: %s\n", name, e.what());
      return kExitBadOptions;
    }
  }

  auto machine_owned = std::make_unique<Machine>(config);
  Machine* machine = machine_owned.get();
  KeyHistory keys;

  // The outputs begin with the frame on screen at options.start.
  int64_t first_frame = options.start > 0 ? vga::FrameOnScreenAt(options.start) : 0;
  RunOutputs made;
  try {
    made = MakeOutputs(options, *machine, keys, first_frame);
  } catch (const OptionError& e) {
    std::fprintf(stderr, "%s: %s\n", name, printable(e.what()).c_str());
    return kExitBadOptions;
  }
  std::vector<std::unique_ptr<Output>>& outputs = made.list;
  TraceFile* trace = made.trace;
  const bool pixels = made.WantsPixels();
  const bool hashes = made.WantsHash();

  // A window that is the run's one output (besides --keys-out) offers seeks: a seek replays the run from
  // power-on on a new machine (the same configuration and time of day, the files as at power-on, the
  // keys of the history at their frames), unseen, to the target, where the window goes on.
  RunMap map;
  SeekingFrontend* window = nullptr;
  bool seekable = true;
  for (const auto& o : outputs) {
    if (auto* w = dynamic_cast<SeekingFrontend*>(o.get())) window = w;
    else if (!dynamic_cast<KeysOut*>(o.get())) seekable = false;
  }
  if (window && seekable) window->OfferSeeks(&map);
  if (!seekable) window = nullptr;

  std::optional<StopSignals> stop_signals;
  if (!options.window) stop_signals.emplace();  // the window ends its run on a close, SIGINT included

  int code = 0;
  bool ended_by_itself = false;  // DOS exit, a run-time error or a return from main
  bool ended_before = false;     // the program ended before the first frame to be shown
  bool begun = false;
  const auto report = [name, &printable](const char* what) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", name, printable(what).c_str());
  };

  // One pass of the run from power-on. A replay (pass > 0) gives the machine the history's first
  // `replayed` events at their frames, then the key script's lines from frame `cut` on; a pass that
  // goes to the start of the next part (part_after) begins its outputs with the first part begun after
  // that frame.
  size_t replayed = 0;
  int64_t cut = 0;
  std::optional<int64_t> part_after;
  ReplayProgress progress(name);
  int run_listener = -1;  // the pass's frame listener on its machine
  constexpr int kRenderAhead = 4;   // frames rendered before the first one shown
  constexpr int kSeekPollEvery = 32;  // frames between two looks at the window while a seek replays
#ifdef __EMSCRIPTEN__
  // The page shows the replay to a link's start as it shows a seek's, and takes its controls meanwhile.
  constexpr bool kWatchFirstReplay = true;
#else
  constexpr bool kWatchFirstReplay = false;
#endif
  for (int pass = 0;; ++pass) {
    Machine& m = *machine;
    // Until the first frame shown the run goes on unseen and unheard, as fast as the host allows; frames
    // are rendered again a few frames before, so that the first one shown is whole.
    begun = first_frame == 0 && !part_after;
    bool rendering = pixels && (begun || part_after);
    m.SetFramesWanted(rendering);
    m.SetFrameHashesWanted(hashes);
    bool last_frame = false;  // the run's last frame is being delivered (the program has ended)
    ended_before = false;
    map.seeking = pass > 0 && !begun;
    map.seek_at = 0;
    map.seek_to = part_after ? -1 : first_frame;
    size_t next_key = 0;  // the key script's next line
    while (next_key < options.key_script.size() && options.key_script[next_key].frame < cut) ++next_key;
    size_t next_replayed = 0;
    const auto apply_keys = [&](int64_t frame) {
      keys.Replay(m, next_replayed, frame, replayed);
      ApplyScript(m, options.key_script, next_key, frame, keys);
    };
    m.SetEventWatcher([&](std::string_view event) {
      const std::string part = PartBegun(program, event);
      if (part.empty()) return;
      map.Met(part, m.FrameNumber());
      if (part_after && m.FrameNumber() > *part_after) {
        first_frame = m.FrameNumber();
        part_after.reset();
        map.seek_to = first_frame;
      }
    });
    int64_t frames_seen = 0;
    run_listener = m.AddFrameListener([&](const vga::Frame& frame) {
      ++frames_seen;
      map.newest_frame = std::max(map.newest_frame, frame.number);
      if (!begun) {
        // The program ended before the start: its last screen is what stays, and what is shown.
        begun = (!part_after && frame.number >= first_frame) || last_frame;
        ended_before = last_frame && (part_after || frame.number < first_frame);
        if (!begun && pixels && !rendering && frame.number + 1 + kRenderAhead >= first_frame) {
          rendering = true;
          m.SetFramesWanted(true);
        }
        if (begun) map.seeking = false;
        map.seek_at = frame.number;
        if (!begun && window && (pass > 0 || kWatchFirstReplay) && frame.number % kSeekPollEvery == 0) {
          window->WhileSeeking();
        }
        if (!begun && frame.number % kSeekPollEvery == 0) {
          progress.Show(frame.time, first_frame);
#ifdef __EMSCRIPTEN__
          // The page stays alive while the run is replayed, and shows how far it has come (at most every
          // kSeekYieldEvery of wall time: each yield to the browser costs a few milliseconds).
          if (!window) {
            ShowReplayProgress(m, ToSeconds(frame.time), part_after ? 0.0 : ToSeconds(vga::FrameTime(first_frame)));
          }
#endif
        }
        if (begun) progress.Done();
      }
      if (begun) {
        for (auto& o : outputs) o->OnFrame(frame);
        for (auto& o : outputs) o->Poll();
      }
      if (StopSignals::Caught()) throw RunStopped{"signal"};
      apply_keys(frame.number + 1);
    });
    if (!options.quiet && pass == 0) m.SetHostOutput(WriteStdout);  // a replay prints nothing again
    // A headless run has no keyboard but the key script: without one, a program that waits for a key
    // would wait in silence for ever.
    if (!options.window && options.key_script.empty()) {
      m.SetKeyWaitListener([&m, name, reads_keys = program.reads_keys](std::string_view how) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: at %.3f s of virtual time the program waits for a key (%.*s), and a headless run "
                     "has no keyboard%s; it waits on until --until or Ctrl+C\n",
                     name, ToSeconds(m.Now()), static_cast<int>(how.size()), how.data(),
                     reads_keys ? ": give keys with --keys FILE (lines <frame> <key> <down|up>, see --help)" : "");
      });
    }
    if (options.until) m.SetStopTime(*options.until);

    code = 0;
    ended_by_itself = false;
    try {
      try {
        apply_keys(0);
        program.main(m);
        ended_by_itself = true;
      } catch (const ProcessExit& e) {
        code = e.code;
        ended_by_itself = true;
      } catch (const RunStopped& e) {
        if (e.reason == "until" || e.reason == "signal") {
          const int signal = StopSignals::Caught();
          char line[96];
          std::snprintf(line, sizeof line, "stopped at %.3f s of virtual time (%s)", ToSeconds(m.Now()),
                        e.reason == "until" ? "--until" : signal == SIGINT ? "SIGINT" : "SIGTERM");
          report(line);
          if (e.reason == "signal") code = 128 + signal;
        }
      } catch (const MachineFault& e) {
        report(("machine fault: " + e.what).c_str());
        code = kExitFault;
      } catch (const OutputError& e) {
        report(e.what());
        code = kExitFault;
      }
      // A line the program left without its end still reaches standard output.
      m.bios().console().Flush();

      try {
        if (trace) trace->WriteFromNow();
        m.Trace("exit " + std::to_string(code));
        if (ended_by_itself) {
          // The display goes on showing what the program left on the screen. The frame in progress at the
          // exit was partly scanned before it, so the run goes on to the end of the next, whole frame: the
          // outputs see an end screen written just before the exit. Interrupts stay off meanwhile: no
          // handler of the program runs after it has ended.
          m.Cli();
          if (!rendering && pixels) {
            rendering = true;
            m.SetFramesWanted(true);
          }
          const int64_t until_seen = frames_seen + 2;
          for (int line = 0; frames_seen < until_seen && line < 3 * kLinesPerFrame; ++line) {
            last_frame = frames_seen + 1 == until_seen;
            m.Wait(LineStart(1));  // a host that paces (the page) has its turn here
          }
        }
      } catch (const RunStopped&) {
        // --until came first.
      } catch (const MachineFault&) {
      } catch (const OutputError& e) {
        report(e.what());
        code = kExitFault;
      }
    } catch (const SeekRequest& seek) {
      // Where to: a moment, or the start of a part the run has met (or, ahead, the next one it meets).
      const int64_t newest = map.newest_frame + 1;
      std::optional<int64_t> target;
      const RunMap::Part* current = map.PartAt(seek.origin);
      switch (seek.kind) {
        case SeekRequest::Kind::kBy: {
          const double t = seek.origin_time + seek.seconds;
          target = t > 0 ? vga::FrameOnScreenAt(static_cast<Picos>(t * static_cast<double>(kPicosPerSecond))) : 0;
          break;
        }
        case SeekRequest::Kind::kTo:
          target = seek.seconds > 0
                       ? vga::FrameOnScreenAt(static_cast<Picos>(seek.seconds * static_cast<double>(kPicosPerSecond)))
                       : 0;
          break;
        case SeekRequest::Kind::kToFrame: target = std::max<int64_t>(seek.frame, 0); break;
        case SeekRequest::Kind::kCurrentPart: target = current ? current->frame : 0; break;
        case SeekRequest::Kind::kPreviousPart: {
          target = 0;
          for (const RunMap::Part& p : map.parts) {
            if (current && p.frame < current->frame) target = p.frame;
          }
          break;
        }
        case SeekRequest::Kind::kNextPart:
          for (const RunMap::Part& p : map.parts) {
            if (p.frame > seek.origin) {
              target = p.frame;
              break;
            }
          }
          break;
      }
      // The history holds on to the keys before the target (all of them, going forward); the key script's
      // later lines come again from there.
      cut = target ? std::min(*target, newest) : newest;
      // Without the keys after the target the run may go otherwise: the parts met after it, too, are
      // met again (or not).
      if (keys.ForgetFrom(cut) > 0) map.ForgetFrom(cut);
      replayed = keys.events().size();
      part_after = target ? std::nullopt : std::optional<int64_t>(seek.origin);
      first_frame = target.value_or(0);
      MachineConfig replay = config;
      replay.replay = true;
      // The program's state went with the unwinding; its machine goes once the window has left it.
      auto next = std::make_unique<Machine>(replay);
      if (window) window->Attach(*next);
      machine_owned = std::move(next);
      machine = machine_owned.get();
      continue;
    } catch (const RunStopped&) {
      // The window was closed while a seek replayed the run.
    }
    break;
  }
  // The run is over: its frames stop coming here (the listener refers to the pass's state), and the
  // outputs finish; the window may go on showing the machine's display.
  machine->RemoveFrameListener(run_listener);
  if (!begun || ended_before) {
    char line[160];
    std::snprintf(line, sizeof line, "the run ended at %.3f s of virtual time, before its outputs were to begin",
                  ToSeconds(machine->Now()));
    report(line);
  }

  machine->SetStopTime(std::nullopt);
  // Every output finishes, whatever another's fails.
  for (auto& o : outputs) {
    try {
      o->Finish(code);
    } catch (const OutputError& e) {
      report(e.what());
      code = kExitFault;  // an output is missing: that is what a script must learn
    }
  }
  std::fflush(stdout);
  return code;
}

}  // namespace pc
