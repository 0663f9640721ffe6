#include "platform/frontend/run.h"

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include <utility>
#include <sstream>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/frontend/headless.h"
#include "platform/frontend/keys.h"
#include "platform/frontend/media.h"
#include "platform/frontend/options.h"
#include "platform/frontend/output.h"
#include "platform/frontend/output_file.h"
#include "platform/frontend/quote.h"
#include "platform/vga/frame.h"

namespace pc {
namespace {

constexpr int kExitBadOptions = 2;
constexpr int kExitFault = 3;

struct HelpShown {
  int code;
};

// --help in CLI11's layout, with two changes: an option's column names only its value, and an option
// that excludes others says so at the end of its description, as a sentence.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* opt) const override {
    std::string out;
    if (opt->get_type_size() != 0 && !opt->get_type_name().empty()) out += " " + opt->get_type_name();
    if (opt->get_type_size() != 0 && opt->get_expected_max() == CLI::detail::expected_max_vector_size) out += " ...";
    return out;
  }
  std::string make_option_desc(const CLI::Option* opt) const override {
    std::string out = opt->get_description();
    const auto& excluded = opt->get_excludes();
    std::string names;
    for (auto it = excluded.begin(); it != excluded.end(); ++it) {
      names += (names.empty() ? "" : std::next(it) == excluded.end() ? " or " : ", ") + (*it)->get_name();
    }
    if (!names.empty()) out += "; not together with " + names;
    return out;
  }
};

// The key script is read whole before the run: only a plain file (a pipe or a device would block or
// never end), and no larger than kMaxKeyScript.
constexpr size_t kMaxKeyScript = 16 << 20;

std::string ReadKeyScriptFile(const std::filesystem::path& path) {
  const auto fail = [&path](const std::string& why) { return OptionError("--keys: " + path.string() + ": " + why); };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw OptionError("--keys: cannot read " + path.string() + ": " + std::strerror(errno));
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw fail("not a regular file");
  const std::string too_large = "larger than " + std::to_string(kMaxKeyScript >> 20) + " MB";
  if (static_cast<uint64_t>(st.st_size) > kMaxKeyScript) throw fail(too_large);
  std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t done = 0;
  for (;;) {
    if (done == text.size()) {
      if (text.size() > kMaxKeyScript) throw fail(too_large);  // it grew while being read
      text.resize(std::min(kMaxKeyScript + 1, 2 * text.size()));
    }
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail(std::strerror(errno));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  text.resize(done);
  return text;
}

// A headless run ends on SIGINT or SIGTERM as --until ends it: the handler only notes the signal, and
// the run stops at the next frame. A second signal ends the process at once (the handler is reset).
volatile std::sig_atomic_t stop_signal = 0;

void NoteStopSignal(int signal) { stop_signal = signal; }

class StopSignals {
 public:
  StopSignals() {
    stop_signal = 0;
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction old_int_ {}, old_term_ {};
};

// Two outputs writing one file would corrupt it: refused before anything is written.
void RefuseSharedFiles(const Options& o) {
  std::vector<std::pair<std::string, std::filesystem::path>> files;
  if (o.trace) files.emplace_back("--trace", *o.trace);
  if (o.frame_log) files.emplace_back("--frame-log", *o.frame_log);
  if (o.frames_png) files.emplace_back("--frames-png", *o.frames_png);
  for (const Screenshot& s : o.screenshots) files.emplace_back("--screenshot-at", s.file);
  if (o.wav) files.emplace_back("--wav", *o.wav);
  if (o.record) files.emplace_back("--record", *o.record);
  for (size_t i = 0; i < files.size(); ++i) {
    for (size_t j = i + 1; j < files.size(); ++j) {
      if (SameFile(files[i].second, files[j].second)) {
        throw OptionError(files[i].first + " " + files[i].second.string() + " and " + files[j].first + " " +
                          files[j].second.string() + " name the same file");
      }
    }
  }
}

Options ParseCommandLine(int argc, char** argv, const ProgramInfo& program) {
  Options o;
  o.program = program.name;
  o.prompt = program.prompt;

  CLI::App app(program.description, program.name);
  app.formatter(std::make_shared<HelpFormatter>());
  app.footer(program.help + (program.help.empty() ? "" : "\n") + WindowKeysHelp(program.name));
  app.option_defaults()->always_capture_default(false);
  std::string until, frame_log, frames_png, keys, trace, cpu = "80486", gus, wav, record, fps,
              present = "blend", disk, look = "sharp", size, frame;
  std::vector<std::string> screenshots;
  bool no_vga = false, no_gus = false, no_adlib = false;

  app.add_flag("--headless", o.headless, "No window; virtual time runs as fast as the host allows");
  app.add_option("--until", until, "End the run after SECONDS of virtual time (exit code 0)")->type_name("SECONDS");
  app.add_option("--frame-log", frame_log, "One line per displayed frame: <frame> <milliseconds> <mode> <hash>")
      ->type_name("FILE");
  app.add_option("--frames-png", frames_png, "Every displayed frame as DIR/frame-NNNNNN.png")->type_name("DIR");
  app.add_option("--screenshot-at", screenshots, "The frame on screen at SECONDS as a PNG (repeatable)")
      ->type_name("SECONDS:FILE")
      ->allow_extra_args(false)
      ->take_all();
  app.add_option("--wav", wav, "The sound as a WAV file, 48 kHz stereo 16-bit")->type_name("FILE");
  app.add_option("--record", record, "Video and sound as an MP4 file (through ffmpeg)")->type_name("FILE");
  app.add_option("--fps", fps, "Frame rate of --record: 25, 30, 50, 60 or native (70.09, the default)")
      ->type_name("N");
  app.add_option("--present", present,
                 "How 70 Hz frames meet another display or video rate: native, nearest or blend (default)")
      ->type_name("MODE");
  app.add_option("--look", look,
                 "How the picture is drawn in the window and in --record: sharp (default) or crt (a 1994 VGA monitor)")
      ->type_name("LOOK");
  app.add_option("--size", size, "Height of --record: 1080, 1440 or 2160 (4:3 picture; default 720)")->type_name("H");
  app.add_option("--frame", frame, "Frame of --record: 4:3 (default) or 16:9 (the picture pillarboxed)")
      ->type_name("SHAPE");
  if (program.reads_keys) {
    app.add_option("--keys", keys,
                   "Key script: lines <frame> <key> <down|up>; keys F1..F10, Left, Right, Up, Down, Home, End, Esc, "
                   "Enter, Space, A..Z; '#' starts a comment")
        ->type_name("FILE");
  }
  app.add_option("--trace", trace, "Program events, one a line: <frame> <milliseconds> <event>")->type_name("FILE");
  app.add_option("--cpu", cpu, "Processor class: " + CpuClassNames() + " (default 80486)")->type_name("CLASS");
  app.add_flag("--no-vga", no_vga, "A machine without a VGA");
  app.add_flag("--mouse", o.mouse, "A machine with a mouse driver");
  CLI::Option* gus_option = nullptr;
  if (program.ultrasound_options) {
    gus_option = app.add_option("--gus", gus, "The UltraSound's port (hex) and memory in KB (default 240:1024)")
                     ->type_name("PORT[:KB]");
    app.add_flag("--no-gus", no_gus, "A machine without an UltraSound")->excludes(gus_option);
  }
  if (program.adlib_options) app.add_flag("--no-adlib", no_adlib, "A machine without an AdLib card");
#ifndef __EMSCRIPTEN__
  // The last one given counts: a launcher puts its own first and the user's own still wins.
  app.add_option("--disk", disk, "The directory the program sees as its DOS current directory (default: the "
                                 "current directory)")
      ->type_name("DIR")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
#endif
  app.add_flag("--quiet", o.quiet, "No copy of the console text on standard output");
  app.add_flag("--fullscreen", o.fullscreen, "Start the window in fullscreen (Alt+Enter toggles)");
  app.add_option("--scale", o.scale, "Window size as a multiple of 640x480")->type_name("N")->check(CLI::Range(1, 16).description(""));
  app.add_flag("--exit-at-end", o.exit_at_end, "Close the window as soon as the program ends");
#ifdef __EMSCRIPTEN__
  app.add_flag("--fixed-clock", o.fixed_clock, "The time of day 09:00:00.00 at power-on, as in a headless run");
#endif

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    throw HelpShown{0};
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(app.help().c_str(), stdout);
    throw HelpShown{0};
  } catch (const CLI::ParseError& e) {
    throw OptionError(e.what());
  }

  // An option given with an empty value is a bad value, not a missing option.
  const std::pair<const char*, const std::string*> values[] = {
      {"--until", &until}, {"--frame-log", &frame_log}, {"--frames-png", &frames_png}, {"--keys", &keys},
      {"--trace", &trace}, {"--cpu", &cpu},           {"--gus", &gus},               {"--wav", &wav},
      {"--record", &record}, {"--fps", &fps},       {"--present", &present}, {"--disk", &disk},
      {"--look", &look},     {"--size", &size},     {"--frame", &frame}};
  for (const auto& [option, value] : values) {
    const CLI::Option* given = app.get_option_no_throw(option);
    if (given && given->count() > 0 && value->empty()) throw OptionError(std::string(option) + ": the value is empty");
  }

  if (!until.empty()) {
    o.until = ParseSeconds("--until", until);
    o.until_text = until;
  }
  if (!frame_log.empty()) o.frame_log = frame_log;
#ifdef __EMSCRIPTEN__
  // The web build has no PNG encoder.
  if (!frames_png.empty()) throw OptionError("--frames-png: the web build writes no PNG files");
  if (!screenshots.empty()) throw OptionError("--screenshot-at: the web build writes no PNG files");
  // The page's canvas is scaled by the browser.
  if (const CLI::Option* given = app.get_option_no_throw("--look"); given && given->count() > 0) {
    throw OptionError("--look: the web page draws no looks");
  }
#endif
  if (!frames_png.empty()) o.frames_png = frames_png;
  for (const std::string& s : screenshots) {
    Screenshot shot = ParseScreenshotOption(s);
    if (o.until && shot.time > *o.until) {
      throw OptionError("--screenshot-at " + s + ": " + shot.seconds + " s lies after the end of the run (--until " +
                        until + ")");
    }
    o.screenshots.push_back(std::move(shot));
  }
  if (!keys.empty()) {
    o.keys = keys;
    o.key_script = ParseKeyScript(ReadKeyScriptFile(keys), keys);
  }
  if (!trace.empty()) o.trace = trace;
  const std::optional<CpuClass> cpu_class = ParseCpuClass(cpu);
  if (!cpu_class) throw OptionError("--cpu: unknown processor class '" + Quote(cpu) + "' (one of " + CpuClassNames() + ")");
  o.cpu = *cpu_class;
  o.vga = !no_vga;
  if (no_gus) o.ultrasound.reset();
  else if (!gus.empty()) o.ultrasound = ParseGusOption(gus);
  o.adlib = !no_adlib;
  if (!disk.empty()) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(disk, ec);
    if (!std::filesystem::is_directory(st)) {
      const std::string why = std::filesystem::exists(st) ? "not a directory"
                              : ec && st.type() != std::filesystem::file_type::not_found ? ec.message()
                                                                                            : "no such directory";
      throw OptionError("--disk: " + disk + ": " + why);
    }
    o.disk = std::filesystem::absolute(disk, ec);
  }
  if (!wav.empty()) o.wav = wav;
  if (!record.empty()) o.record = record;
  o.present = ParsePresentOption(present);
  if (!fps.empty()) {
    o.fps = ParseFpsOption(fps);
    if (!o.record) throw OptionError("--fps: only with --record FILE (the frame rate of the video)");
  }
  o.look = ParseLookOption(look);
  if (!size.empty()) {
    o.record_height = ParseSizeOption(size);
    if (!o.record) throw OptionError("--size: only with --record FILE (the height of the video)");
  }
  if (!frame.empty()) {
    o.record_wide = ParseFrameOption(frame);
    if (!o.record) throw OptionError("--frame: only with --record FILE (the shape of the video)");
  }
  RefuseSharedFiles(o);
  return o;
}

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
  MachineConfig c;
  c.cpu = o.cpu;
  c.vga = o.vga;
  c.mouse = o.mouse;
  c.ultrasound = o.ultrasound;
  c.adlib = o.adlib;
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

}  // namespace

std::string WindowKeysHelp(const std::string& program) {
  return "In the window:\n"
         "  Alt+Enter             fullscreen on and off\n"
         "  F12                   the picture on screen as " + program + "-shot-<frame>.png in the current directory\n"
         "  any other key         goes to the program, as the PC's keyboard gives it\n"
         "  closing the window    ends the run at once\n"
         "  after the end         the DOS prompt stays under the last screen until a key or the close button\n"
         "                        (--exit-at-end closes the window at once)\n";
}

int RunProgram(int argc, char** argv, const ProgramInfo& program) {
  const char* name = program.name.c_str();
  // Messages show the command line's values quoted (see quote.h).
  const std::vector<std::string> args(argv, argv + argc);
  const auto printable = [&args](const char* message) { return Printable(message, args); };
  Options options;
  try {
    options = ParseCommandLine(argc, argv, program);
    options.window = !options.headless && WindowWanted(options);
  } catch (const HelpShown& h) {
    return h.code;
  } catch (const OptionError& e) {
    std::fprintf(stderr, "%s: %s\n%s: run with --help for the options\n", name, printable(e.what()).c_str(), name);
    return kExitBadOptions;
  }

  Machine machine(MakeMachineConfig(options));

  // The outputs, in this order: trace, frame log, PNG frames, screenshots, then window, sound and video.
  // Each makes its files under temporary names, so that a refused start leaves every existing file as it
  // was; the PNG directory is made last, once everything else could be set up.
  std::vector<std::unique_ptr<Output>> outputs;
  try {
    if (options.trace) outputs.push_back(std::make_unique<TraceFile>(*options.trace, machine));
    if (options.frame_log) outputs.push_back(std::make_unique<FrameLog>(*options.frame_log));
    const size_t png_place = outputs.size();
    if (!options.screenshots.empty()) outputs.push_back(std::make_unique<Screenshots>(options.screenshots));
    for (auto& o : MakeMediaOutputs(options, machine)) outputs.push_back(std::move(o));
    if (options.frames_png) {
      outputs.insert(outputs.begin() + static_cast<std::ptrdiff_t>(png_place),
                     std::make_unique<PngFrames>(*options.frames_png));
    }
  } catch (const OptionError& e) {
    std::fprintf(stderr, "%s: %s\n", name, printable(e.what()).c_str());
    return kExitBadOptions;
  }

  bool pixels = false;
  for (const auto& o : outputs) pixels = pixels || o->WantsPixels();
  machine.SetFramesWanted(pixels);

  // Key script lines are applied when their frame starts, after the outputs have seen the frame before.
  size_t next_key = 0;
  const auto apply_keys = [&](int64_t starting_frame) {
    while (next_key < options.key_script.size() && options.key_script[next_key].frame <= starting_frame) {
      const KeyScriptLine& k = options.key_script[next_key++];
      PressKey(machine, k.key, k.down);
    }
  };
  int64_t frames_seen = 0;
  std::optional<StopSignals> stop_signals;
  if (!options.window) stop_signals.emplace();  // the window ends its run on a close, SIGINT included
  machine.AddFrameListener([&](const vga::Frame& frame) {
    ++frames_seen;
    for (auto& o : outputs) o->OnFrame(frame);
    for (auto& o : outputs) o->Poll();
    if (stop_signal) throw RunStopped{"signal"};
    apply_keys(frame.number + 1);
  });
  if (!options.quiet) machine.SetHostOutput(WriteStdout);
  // A headless run has no keyboard but the key script: without one, a program that waits for a key
  // would wait in silence for ever.
  if (!options.window && options.key_script.empty()) {
    machine.SetKeyWaitListener([&machine, name, reads_keys = program.reads_keys](std::string_view how) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s: at %.3f s of virtual time the program waits for a key (%.*s), and a headless run "
                   "has no keyboard%s; it waits on until --until or Ctrl+C\n",
                   name, ToSeconds(machine.Now()), static_cast<int>(how.size()), how.data(),
                   reads_keys ? ": give keys with --keys FILE (lines <frame> <key> <down|up>, see --help)" : "");
    });
  }
  if (options.until) machine.SetStopTime(*options.until);

  int code = 0;
  bool ended_by_itself = false;  // DOS exit, a run-time error or a return from main
  const auto report = [name, &printable](const char* what) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", name, printable(what).c_str());
  };
  try {
    apply_keys(0);
    program.main(machine);
    ended_by_itself = true;
  } catch (const ProcessExit& e) {
    code = e.code;
    ended_by_itself = true;
  } catch (const RunStopped& e) {
    if (e.reason == "until" || e.reason == "signal") {
      const int signal = stop_signal;
      char line[96];
      std::snprintf(line, sizeof line, "stopped at %.3f s of virtual time (%s)", ToSeconds(machine.Now()),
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
  machine.bios().console().Flush();

  try {
    machine.Trace("exit " + std::to_string(code));
    if (ended_by_itself) {
      // The display goes on showing what the program left on the screen. The frame in progress at the
      // exit was partly scanned before it, so the run goes on to the end of the next, whole frame: the
      // outputs see an end screen written just before the exit. Interrupts stay off meanwhile: no handler
      // of the program runs after it has ended.
      machine.Cli();
      const int64_t until_seen = frames_seen + 2;
      for (int line = 0; frames_seen < until_seen && line < 3 * kLinesPerFrame; ++line) machine.Spend(LineStart(1));
    }
  } catch (const RunStopped&) {
    // --until came first.
  } catch (const MachineFault&) {
  } catch (const OutputError& e) {
    report(e.what());
    code = kExitFault;
  }

  machine.SetStopTime(std::nullopt);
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
