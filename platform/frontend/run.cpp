#include "platform/frontend/run.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <sstream>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/frontend/headless.h"
#include "platform/frontend/keys.h"
#include "platform/frontend/media.h"
#include "platform/frontend/options.h"
#include "platform/frontend/output.h"
#include "platform/vga/frame.h"

namespace pc {
namespace {

constexpr int kExitBadOptions = 2;
constexpr int kExitFault = 3;

struct HelpShown {
  int code;
};

std::string ReadWholeFile(const std::string& option, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw OptionError(option + ": cannot read " + path.string() + ": " + std::strerror(errno));
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) throw OptionError(option + ": cannot read " + path.string());
  return s.str();
}

Options ParseCommandLine(int argc, char** argv, const ProgramInfo& program) {
  Options o;
  o.program = program.name;
  o.prompt = program.prompt;

  CLI::App app(program.description, program.name);
  app.option_defaults()->always_capture_default(false);
  std::string until, frame_log, frames_png, keys, trace, cpu = "80486", gus, wav, record;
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
  app.add_option("--keys", keys, "Key script: lines <frame> <key> <down|up>")->type_name("FILE");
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
  app.add_flag("--quiet", o.quiet, "No copy of the console text on standard output");
  app.add_flag("--fullscreen", o.fullscreen, "Start the window in fullscreen (Alt+Enter toggles)");
  app.add_option("--scale", o.scale, "Window size as a multiple of 640x480")->type_name("N")->check(CLI::Range(1, 16).description(""));
  app.add_flag("--exit-at-end", o.exit_at_end, "Close the window as soon as the program ends");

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
      {"--record", &record}};
  for (const auto& [option, value] : values) {
    const CLI::Option* given = app.get_option_no_throw(option);
    if (given && given->count() > 0 && value->empty()) throw OptionError(std::string(option) + ": the value is empty");
  }

  if (!until.empty()) {
    o.until = ParseSeconds("--until", until);
    o.until_text = until;
  }
  if (!frame_log.empty()) o.frame_log = frame_log;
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
    o.key_script = ParseKeyScript(ReadWholeFile("--keys", keys), keys);
  }
  if (!trace.empty()) o.trace = trace;
  const std::optional<CpuClass> cpu_class = ParseCpuClass(cpu);
  if (!cpu_class) throw OptionError("--cpu: unknown processor class '" + cpu + "' (one of " + CpuClassNames() + ")");
  o.cpu = *cpu_class;
  o.vga = !no_vga;
  if (no_gus) o.ultrasound.reset();
  else if (!gus.empty()) o.ultrasound = ParseGusOption(gus);
  o.adlib = !no_adlib;
  if (!wav.empty()) o.wav = wav;
  if (!record.empty()) o.record = record;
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
  c.time_of_day = o.window ? HostTimeOfDay() : TimeOfDay{};
  for (const char* name : {"ULTRASND", "BLASTER"}) {
    if (const char* value = std::getenv(name)) c.environment.emplace_back(name, value);
  }
  std::error_code ec;
  c.current_directory = std::filesystem::current_path(ec);
  if (ec) c.current_directory = ".";
  if (!o.prompt.empty()) c.prompt = o.prompt;
  return c;
}

void WriteStdout(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

int RunProgram(int argc, char** argv, const ProgramInfo& program) {
  const char* name = program.name.c_str();
  Options options;
  try {
    options = ParseCommandLine(argc, argv, program);
    options.window = !options.headless && WindowWanted(options);
  } catch (const HelpShown& h) {
    return h.code;
  } catch (const OptionError& e) {
    std::fprintf(stderr, "%s: %s\n%s: run with --help for the options\n", name, e.what(), name);
    return kExitBadOptions;
  }

  Machine machine(MakeMachineConfig(options));

  // The outputs, in this order: trace, frame log, PNG frames, screenshots, then window, sound and video.
  std::vector<std::unique_ptr<Output>> outputs;
  try {
    if (options.trace) outputs.push_back(std::make_unique<TraceFile>(*options.trace, machine));
    if (options.frame_log) outputs.push_back(std::make_unique<FrameLog>(*options.frame_log));
    if (options.frames_png) outputs.push_back(std::make_unique<PngFrames>(*options.frames_png));
    if (!options.screenshots.empty()) outputs.push_back(std::make_unique<Screenshots>(options.screenshots));
    for (auto& o : MakeMediaOutputs(options, machine)) outputs.push_back(std::move(o));
  } catch (const OptionError& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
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
  machine.AddFrameListener([&](const vga::Frame& frame) {
    ++frames_seen;
    for (auto& o : outputs) o->OnFrame(frame);
    for (auto& o : outputs) o->Poll();
    apply_keys(frame.number + 1);
  });
  if (!options.quiet) machine.SetHostOutput(WriteStdout);
  if (options.until) machine.SetStopTime(*options.until);

  int code = 0;
  bool ended_by_itself = false;  // DOS exit, a run-time error or a return from main
  const auto report = [name](const char* what) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", name, what);
  };
  try {
    apply_keys(0);
    program.main(machine);
    ended_by_itself = true;
  } catch (const ProcessExit& e) {
    code = e.code;
    ended_by_itself = true;
  } catch (const RunStopped& e) {
    if (e.reason == "until") {
      char line[96];
      std::snprintf(line, sizeof line, "stopped at %.3f s of virtual time (--until)", ToSeconds(machine.Now()));
      report(line);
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
    if (code == 0) code = kExitFault;
  }

  machine.SetStopTime(std::nullopt);
  try {
    for (auto& o : outputs) o->Finish(code);
  } catch (const OutputError& e) {
    report(e.what());
    if (code == 0) code = kExitFault;
  }
  std::fflush(stdout);
  return code;
}

}  // namespace pc
