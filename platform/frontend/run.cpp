#include "platform/frontend/run.h"

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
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
#include "platform/frontend/output_file.h"
#include "platform/frontend/player.h"
#include "platform/frontend/quote.h"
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
  if (o.keys_out) files.emplace_back("--keys-out", *o.keys_out);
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
  std::string until, from, part, frame_log, frames_png, keys, keys_out, trace, cpu = "80486", gus, wav, record,
      fps, present = "blend", disk, look = "sharp", size, frame;
  std::vector<std::string> screenshots;
  bool no_vga = false, no_gus = false, no_adlib = false;

  app.add_flag("--headless", o.headless, "No window; virtual time runs as fast as the host allows");
  app.add_option("--until", until, "End the run after SECONDS of virtual time (exit code 0)")->type_name("SECONDS");
  CLI::Option* from_option =
      app.add_option("--from", from, "Begin every output and the window at SECONDS of virtual time (the run "
                                     "replays from power-on to there unseen)")
          ->type_name("SECONDS");
  std::string part_names;
  for (const std::string& n : program.parts) part_names += (part_names.empty() ? "" : ", ") + n;
  if (!program.parts.empty()) {
    app.add_option("--part", part, "Begin every output and the window at the first frame of a part: " + part_names)
        ->type_name("NAME")
        ->excludes(from_option);
  }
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
                 "How the picture is drawn in the window, on the page and in --record: sharp (default) or crt (a 1994 VGA "
                 "monitor)")
      ->type_name("LOOK");
  app.add_option("--size", size, "Height of --record: 1080, 1440 or 2160 (4:3 picture; default 720)")->type_name("H");
  app.add_option("--frame", frame, "Frame of --record: 4:3 (default) or 16:9 (the picture pillarboxed)")
      ->type_name("SHAPE");
  if (program.reads_keys) {
    app.add_option("--keys", keys,
                   "Key script: lines <frame> <key> <down|up>; keys F1..F10, Left, Right, Up, Down, Home, End, Esc, "
                   "Enter, Space, A..Z; '#' starts a comment")
        ->type_name("FILE");
    app.add_option("--keys-out", keys_out, "Write the run's key events (a window's keys too) as a key script")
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
  app.add_flag("--fixed-clock", o.fixed_clock,
               "A run in real time sees the time of day 09:00:00.00 at power-on, as a headless run does");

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
      {"--until", &until}, {"--from", &from}, {"--part", &part}, {"--keys-out", &keys_out},
      {"--frame-log", &frame_log}, {"--frames-png", &frames_png}, {"--keys", &keys},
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
  if (!from.empty()) {
    o.from = ParseSeconds("--from", from);
    o.from_text = from;
    if (o.until && *o.from > *o.until) {
      throw OptionError("--from " + from + ": it lies after the end of the run (--until " + until + ")");
    }
    o.start = *o.from;
  }
  if (!part.empty()) {
    if (std::find(program.parts.begin(), program.parts.end(), part) == program.parts.end()) {
      throw OptionError("--part: no part '" + part + "' (one of " + part_names + ")");
    }
    o.part = part;
  }
  if (!keys_out.empty()) o.keys_out = keys_out;
  if (!frame_log.empty()) o.frame_log = frame_log;
#ifdef __EMSCRIPTEN__
  // The web build has no PNG encoder.
  if (!frames_png.empty()) throw OptionError("--frames-png: the web build writes no PNG files");
  if (!screenshots.empty()) throw OptionError("--screenshot-at: the web build writes no PNG files");
#endif
  if (const CLI::Option* given = app.get_option_no_throw("--look"); given && given->count() > 0) o.look_given = true;
  if (!frames_png.empty()) o.frames_png = frames_png;
  for (const std::string& s : screenshots) {
    Screenshot shot = ParseScreenshotOption(s);
    if (o.until && shot.time > *o.until) {
      throw OptionError("--screenshot-at " + s + ": " + shot.seconds + " s lies after the end of the run (--until " +
                        until + ")");
    }
    if (o.from && shot.time < *o.from) {
      throw OptionError("--screenshot-at " + s + ": " + shot.seconds + " s lies before the start (--from " + from + ")");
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

// A trace line's event: what follows "<frame> <milliseconds> ".
std::string_view EventOf(std::string_view line) {
  for (int field = 0; field < 2; ++field) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return {};
    line.remove_prefix(space + 1);
  }
  return line;
}

// The key script's lines due at or before frame, applied through the history that keeps them.
void ApplyScript(Machine& machine, const std::vector<KeyScriptLine>& script, size_t& next, int64_t frame,
                 KeyHistory& history) {
  while (next < script.size() && script[next].frame <= frame) {
    const KeyScriptLine& k = script[next++];
    if (const std::optional<Key> key = ParseKeyName(k.key)) history.Press(machine, *key, k.down);
  }
}

// The moment --part NAME begins for the outputs: the end of the first frame the part draws (the frame
// being scanned out when its begin event comes), so that the first frame shown is the part's own. Found
// by running the program from power-on as the run will (the same machine, time of day and keys), on a
// machine that replays (it writes no file), without pictures.
Picos FindPartStart(const ProgramInfo& program, const MachineConfig& config, const Options& o) {
  MachineConfig replay = config;
  replay.replay = true;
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

// --keys-out FILE: the run's key events as a key script, written when the run is over.
class KeysOut : public Output {
 public:
  KeysOut(const std::filesystem::path& path, const KeyHistory& keys, std::string program)
      : file_("--keys-out", path), keys_(keys), program_(std::move(program)) {}
  bool WantsPixels() const override { return false; }
  void OnFrame(const vga::Frame&) override {}
  void Finish(int) override {
    const std::string script = keys_.Script(program_);
    std::string_view rest = script;
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      file_.WriteLine(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    file_.Close();
  }

 private:
  TextFile file_;
  const KeyHistory& keys_;
  std::string program_;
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

std::string WindowKeysHelp(const std::string& program) {
  return "In the window:\n"
         "  Alt+Enter             fullscreen on and off\n"
         "  F12                   the picture on screen as " + program + "-shot-<frame>.png in the current directory\n"
         "  Ctrl+Space            pause and play (the programs never see a key with Ctrl)\n"
         "  Ctrl+.                one frame on (pausing first); its sound is not played\n"
         "  Ctrl+Left, Ctrl+Right 5 seconds back, forward\n"
         "  Ctrl+PageUp           the start of the previous part\n"
         "  Ctrl+Home             the start of the part on screen\n"
         "  Ctrl+PageDown         the start of the next part\n"
         "                        (a seek replays the run from power-on; offered when the window is the run's\n"
         "                        one output)\n"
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

  // The outputs, in this order: trace, frame log, PNG frames, screenshots, then window, sound and video.
  // Each makes its files under temporary names, so that a refused start leaves every existing file as it
  // was; the PNG directory is made last, once everything else could be set up.
  std::vector<std::unique_ptr<Output>> outputs;
  TraceFile* trace = nullptr;
  // The outputs begin with the frame on screen at options.start.
  int64_t first_frame = options.start > 0 ? vga::FrameOnScreenAt(options.start) : 0;
  try {
    if (options.trace) {
      auto t = std::make_unique<TraceFile>(*options.trace, *machine, first_frame);
      trace = t.get();
      outputs.push_back(std::move(t));
    }
    if (options.frame_log) outputs.push_back(std::make_unique<FrameLog>(*options.frame_log));
    const size_t png_place = outputs.size();
    if (!options.screenshots.empty()) outputs.push_back(std::make_unique<Screenshots>(options.screenshots));
    if (options.keys_out) outputs.push_back(std::make_unique<KeysOut>(*options.keys_out, keys, program.name));
    for (auto& o : MakeMediaOutputs(options, *machine, keys)) outputs.push_back(std::move(o));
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

  // A window that is the run's one output (besides --keys-out) offers seeks: a seek replays the run from
  // power-on on a new machine (the same configuration and time of day, the files as at power-on, the
  // keys of the history at their frames), unseen, to the target, where the window goes on.
  RunMap map;
#ifdef __EMSCRIPTEN__
  struct NoWindow {
    void WhileSeeking() {}
    void Attach(Machine&) {}
  }* window = nullptr;
#else
  Window* window = nullptr;
  bool seekable = true;
  for (const auto& o : outputs) {
    if (auto* w = dynamic_cast<Window*>(o.get())) window = w;
    else if (!dynamic_cast<KeysOut*>(o.get())) seekable = false;
  }
  if (window && seekable) window->OfferSeeks(&map);
#endif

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
  constexpr int kRenderAhead = 4;   // frames rendered before the first one shown
  constexpr int kSeekPollEvery = 32;  // frames between two looks at the window while a seek replays
  for (int pass = 0;; ++pass) {
    Machine& m = *machine;
    // Until the first frame shown the run goes on unseen and unheard, as fast as the host allows; frames
    // are rendered again a few frames before, so that the first one shown is whole.
    begun = first_frame == 0 && !part_after;
    bool rendering = pixels && (begun || part_after);
    m.SetFramesWanted(rendering);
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
    m.AddFrameListener([&](const vga::Frame& frame) {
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
        if (!begun && window && pass > 0 && frame.number % kSeekPollEvery == 0) window->WhileSeeking();
        if (!begun && frame.number % kSeekPollEvery == 0) {
          progress.Show(frame.time, first_frame);
#ifdef __EMSCRIPTEN__
          // The page stays alive while the run is replayed, and shows how far it has come.
          ShowReplayProgress(ToSeconds(frame.time), part_after ? 0.0 : ToSeconds(vga::FrameTime(first_frame)));
          emscripten_sleep(0);
#endif
        }
        if (begun) progress.Done();
      }
      if (begun) {
        for (auto& o : outputs) o->OnFrame(frame);
        for (auto& o : outputs) o->Poll();
      }
      if (stop_signal) throw RunStopped{"signal"};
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
          const int signal = stop_signal;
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
            m.Spend(LineStart(1));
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
