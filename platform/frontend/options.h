// The command-line options every program run on the virtual PC takes, parsed into one struct.
//
// Every option is one entry of the option table (OptionTable): its name, its value's name and help line
// for --help, how often it may be given, and its parser, which checks the value and sets its field of
// Options. An option that asks for an output (a file of the run) also says, in its entry, how the output
// is made from the parsed options; a card's options come from the list of cards (devices/cards.h).
// ParseOptions declares the table's options to CLI11, refuses an empty value where the entry does, then
// runs the parsers in the table's order (an option's parser may look at those before it: --fps at
// --record, --from at --until) and refuses two outputs naming one file. Everything that can be checked
// before the program starts is checked there (numbers, ranges, the key script); files are opened for
// writing by the outputs that use them. None of the options changes what the program does: they choose
// the machine, the outputs and the end.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/frontend/look.h"
#include "platform/frontend/run.h"
#include "platform/frontend/presentation.h"
#include "platform/cpu.h"
#include "platform/devices/cards.h"
#include "platform/frontend/output.h"
#include "platform/machine.h"
#include "platform/option_values.h"

namespace pc {

class KeyHistory;
struct OutputMaking;

struct Screenshot {
  Picos time = 0;                // --screenshot-at SECONDS:FILE
  std::string seconds;           // SECONDS as given, for messages
  std::filesystem::path file;
};

struct KeyScriptLine {
  int64_t frame = 0;             // applied when this frame starts
  std::string key;               // a key name as the keyboard's name parser takes it
  bool down = true;
  int line = 0;                  // line number in the script, for messages
};

struct Options {
  std::string program;           // the program's name, for messages

  // The run.
  bool headless = false;                     // --headless
  bool window = false;                       // the run shows a window (set by the runner from WindowWanted)
  std::optional<Picos> until;                // --until SECONDS
  std::string until_text;                    // SECONDS as given
  std::optional<Picos> from;                 // --from SECONDS
  std::string from_text;                     // SECONDS as given
  std::optional<std::string> part;           // --part NAME
  // Where the outputs begin (from --from, or found for --part before the run); 0: at power-on. The run
  // goes from power-on as always; before this moment nothing is shown, heard or written.
  Picos start = 0;

  // Every option given and taken, by name, with its values in the order given (a flag: one empty
  // value; an option of which the last one counts: that one). An output's entry reads its file here.
  std::map<std::string, std::vector<std::string>, std::less<>> given;
  // The value of the option, if given (of an option given each time, the last).
  const std::string* Value(std::string_view option) const;
  // The outputs the table's options can ask for, by option, in the order the outputs are listed
  // (outputs.h); set by ParseOptions.
  std::vector<std::pair<std::string, std::shared_ptr<const OutputMaking>>> outputs;

  // Headless outputs and inputs (besides the files of the outputs, in given).
  std::vector<Screenshot> screenshots;               // --screenshot-at SECONDS:FILE, in the order given
  std::optional<std::filesystem::path> keys;         // --keys FILE
  std::vector<KeyScriptLine> key_script;             // its lines, parsed
  bool quiet = false;                                // --quiet: no console mirror on standard output

  // The machine: its processor and devices (--cpu, --no-vga, --mouse and the cards' options set it);
  // the runner fills in the rest (time of day, environment, directory, prompt).
  MachineConfig machine;
  std::optional<std::filesystem::path> disk;         // --disk DIR: the DOS current directory (default: the host's)

  // Window, sound and video.
  bool fullscreen = false;                           // --fullscreen
  int scale = 0;                                     // --scale N (0: the window's default size)
  bool exit_at_end = false;                          // --exit-at-end: close the window when the program ends
  present::Mode present = present::Mode::kBlend;     // --present native|nearest|blend (window and --record)
  int fps = 0;                                       // --fps N of --record; 0: the VGA's own rate
  look::Look look = look::Look::kSharp;              // --look sharp|crt (window, page and --record)
  bool look_given = false;                           // --look was given (the page's menu follows it)
  int record_height = 0;                             // --size 1080|1440|2160 of --record; 0: 720
  bool record_wide = false;                          // --frame 16:9 of --record (4:3 without)
  bool fixed_clock = false;                          // --fixed-clock: a headless run's time of day in real time

  std::string prompt;                                // the DOS prompt line of the program
};

// --help was asked for and has been printed: the run ends with this exit code.
struct HelpShown {
  int code;
};

// What an output is made from, once every option is parsed: the run's options and machine, the key
// history (the window adds its keys to it) and the first frame the outputs see.
struct OutputContext {
  const Options& options;
  Machine& machine;
  KeyHistory& keys;
  int64_t first_frame = 0;
};

// The output an option asks for (outputs.h makes them). Outputs are made in the table's order, after
// those made first and before those made last (the window or the page comes between the two), and take
// their frames and finish in the table's order, those made first leading.
struct OutputMaking {
  // The output, made when the option was given, from its value (of an option given each time, the last);
  // may throw OptionError (a file that cannot be written, a missing tool): the run then ends with exit
  // code 2 before the program starts.
  std::function<std::unique_ptr<Output>(const OutputContext&, const std::string& value)> make;
  // The files it writes, for the check that no two outputs write one file; when empty, the option's
  // values are the files.
  std::function<std::vector<std::filesystem::path>(const Options&)> files{};
  // Checked once the start of the outputs is known (Options::start, found for --part) and before the
  // machine is built; throws OptionError.
  std::function<void(const Options&)> check_start{};
  bool made_first = false;  // made and listed before the others' (its file is named first in a clash)
  bool made_last = false;   // made after the window: it makes a directory, which a refused start must not leave
};

// One command-line option.
struct OptionEntry {
  // How often it may be given.
  enum class Many {
    kOnce,  // once (a second one is refused)
    kLast,  // any number of times: the last one counts
    kEach,  // any number of times: each one counts, in the order given
  };
  std::string name{};                  // "--until"
  std::string value{};                 // its value's name in --help ("SECONDS"); empty: a flag, no value
  std::string help{};                  // its line in --help
  Many many = Many::kOnce;
  bool empty_is_bad = true;            // an empty value is refused as such (else the parser says why)
  std::vector<std::string> excludes{};  // options (before it in the table) it may not be given with
  // For --scale: CLI11's range check, whose message stands for the value.
  std::optional<std::pair<int, int>> range{};
  // Sets the option's field from its value ("" for a flag), or throws OptionError naming the option.
  // Runs once for each value given, after the parsers of the options before it in the table. Empty: the
  // value is only kept (Options::given), as the file of an output is.
  std::function<void(Options&, const std::string& value)> parse{};
  std::optional<OutputMaking> output{};  // an option that asks for an output
};

// The options the program takes, in the order --help lists them and their parsers run.
std::vector<OptionEntry> OptionTable(const ProgramInfo& program);

// The command line by the option table, with the program's name and prompt filled in. Throws OptionError
// (the message names the option), or HelpShown once --help is printed.
Options ParseOptions(int argc, char** argv, const ProgramInfo& program);

// The longest time a run may be given (--until, --screenshot-at), in seconds.
inline constexpr double kMaxSeconds = 9.0e6;

// A number of seconds of virtual time: decimal, at least one picosecond once rounded to the clock's
// picoseconds, at most kMaxSeconds. Throws OptionError naming the option and the range.
Picos ParseSeconds(const std::string& option, const std::string& text);

// The frame rates --fps takes besides "native".
inline constexpr int kRecordRates[] = {25, 30, 50, 60};

// "native" (0) or one of kRecordRates. Throws OptionError naming --fps.
int ParseFpsOption(const std::string& text);

// "native", "nearest" or "blend". Throws OptionError naming --present.
present::Mode ParsePresentOption(const std::string& text);

// "sharp" or "crt". Throws OptionError naming --look.
look::Look ParseLookOption(const std::string& text);

// "1080", "1440" or "2160" (the recording's height). Throws OptionError naming --size.
int ParseSizeOption(const std::string& text);

// "4:3" (false) or "16:9" (true). Throws OptionError naming --frame.
bool ParseFrameOption(const std::string& text);

// "SECONDS:FILE". Throws OptionError naming --screenshot-at.
Screenshot ParseScreenshotOption(const std::string& text);

// The key script: lines "<frame> <key> <down|up>", '#' starts a comment, blank lines are skipped. Key
// names are checked with the keyboard's name parser. Throws OptionError naming the file and the line.
std::vector<KeyScriptLine> ParseKeyScript(const std::string& text, const std::string& file_name);

}  // namespace pc
