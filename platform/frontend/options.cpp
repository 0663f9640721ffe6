/*
 * Turns the command line into one checked Options struct, driven by a table in which each entry
 * carries its own parser and, for an output, the way to make it. ParseOptions hands the entries to
 * CLI11, which only stores strings; the entries' parsers then run in table order and fill the
 * struct. That order matters, since some parsers read what earlier ones left, such as the end time
 * or the kept value of --record. Bad input surfaces as OptionError, and the last step compares the
 * output files with each other before the struct is returned.
 */
#include "platform/frontend/options.h"

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <sstream>

#include "platform/frontend/headless.h"
#include "platform/frontend/keys.h"
#include "platform/frontend/media.h"
#include "platform/frontend/output_file.h"
#include "platform/frontend/outputs.h"
#include "platform/frontend/wav.h"
#include "platform/quote.h"

namespace pc {
namespace {

// The carriage return is in the set because std::getline cuts only at the newline, so a script
// with CRLF line ends would otherwise keep it on the last field. Text of nothing but blanks gives
// an empty string; once a first character is found, the search for the last one must succeed too.
std::string Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return std::string(s.substr(first, last - first + 1));
}

}  // namespace

// std::from_chars for a double (decimal, no leading space or plus sign): the web build's C++ library has
// none, so there strtod reads what the same characters allow.
static bool ParseDecimal(const std::string& text, double& value) {
#ifdef __EMSCRIPTEN__
  // strtod alone would also take leading blanks, a plus sign, hexadecimal, "inf" and "nan"; the
  // character filter shuts these out before it is called.
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos || text[0] == '+') return false;
  char* end = nullptr;
  // strtod reports a value out of range only through errno and leaves it alone on success, so an
  // old error must be cleared first.
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size();
#else
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  // Both tests are needed: from_chars stops at the first character it cannot use and still reports
  // success, so "1.5s" would pass as 1.5 without the comparison of p with the end.
  return ec == std::errc{} && p == end;
#endif
}

// Text that is no number, a value outside the range and one that rounds to nothing all become 0
// picoseconds, so one test refuses them. "0.5" gives 500,000,000,000; "4e-13" is 0.4 of a
// picosecond, rounds to 0 and is refused.
Picos ParseSeconds(const std::string& option, const std::string& text) {
  double seconds = 0;
  // from_chars accepts "inf" and "nan", so the finite test is still needed after a successful
  // parse. The range test below runs before the rounding, which keeps llround from being given a
  // product that does not fit in 64 bits.
  const bool number = !text.empty() && ParseDecimal(text, seconds) && std::isfinite(seconds);
  // Virtual time counts picoseconds in 64 bits: a run can last about 106 days; 9,000,000 s is within it.
  // The smallest step of the clock is a picosecond: a time that rounds to none is no time.
  const Picos picos = number && seconds > 0 && seconds <= kMaxSeconds
                          ? static_cast<Picos>(std::llround(seconds * static_cast<double>(kPicosPerSecond)))
                          : 0;
  if (picos <= 0) {
    throw OptionError(option + ": expected a number of seconds of virtual time from 0.000000000001 (one " +
                      "picosecond) to 9000000, got '" + text + "'");
  }
  return picos;
}

// 0 stands for the native rate, which is also the default of Options::fps. Numbers are compared as
// long long and the table's own int is returned, so a huge input cannot be narrowed into a rate
// that matches.
int ParseFpsOption(const std::string& text) {
  if (text == "native") return 0;
  if (const std::optional<long long> n = ParseInteger(text, 10)) {
    for (const int rate : kRecordRates) {
      if (*n == rate) return rate;
    }
  }
  throw OptionError("--fps: expected 25, 30, 50, 60 or native, got '" + Quote(text) + "'");
}

present::Mode ParsePresentOption(const std::string& text) {
  if (const std::optional<present::Mode> m = present::ParseMode(text)) return *m;
  throw OptionError("--present: expected native, nearest or blend, got '" + Quote(text) + "'");
}

look::Look ParseLookOption(const std::string& text) {
  if (const std::optional<look::Look> l = look::ParseLook(text)) return *l;
  throw OptionError("--look: expected sharp or crt, got '" + Quote(text) + "'");
}

// The text itself is compared, not a number, so "01080" or "1080p" is refused. The default height
// of 720 is not a choice here: it is what record_height 0 means when the option is absent.
int ParseSizeOption(const std::string& text) {
  if (text == "1080") return 1080;
  if (text == "1440") return 1440;
  if (text == "2160") return 2160;
  throw OptionError("--size: expected 1080, 1440 or 2160 (the video's height), got '" + Quote(text) + "'");
}

// The result goes straight into Options::record_wide: true means the wide 16:9 frame.
bool ParseFrameOption(const std::string& text) {
  if (text == "4:3") return false;
  if (text == "16:9") return true;
  throw OptionError("--frame: expected 4:3 or 16:9, got '" + Quote(text) + "'");
}

// Splits at the first colon, so the file name may hold more of them: "12.5:a:b.png" gives the time
// 12.5 s and the file "a:b.png". A missing colon, nothing before it or nothing after it is refused
// here; the number itself is checked by ParseSeconds.
Screenshot ParseScreenshotOption(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
    throw OptionError("--screenshot-at: expected SECONDS:FILE, got '" + Quote(text) + "'");
  }
  Screenshot s;
  // The text is kept beside the parsed time so that later messages can repeat the number as the
  // user typed it.
  s.seconds = text.substr(0, colon);
  s.time = ParseSeconds("--screenshot-at", s.seconds);
  s.file = text.substr(colon + 1);
  return s;
}

// Each line is cut at '#', trimmed and split at blanks into three fields. "  120 Left down # go"
// becomes frame 120, key "Left", down true. The first bad line ends the parse with an exception,
// so a caller gets the whole script or none of it.
std::vector<KeyScriptLine> ParseKeyScript(const std::string& text, const std::string& file_name) {
  std::vector<KeyScriptLine> lines;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    // Counted before blank and comment lines are skipped, so the number in a message is the one an
    // editor shows.
    ++number;
    const auto hash = raw.find('#');
    // Without a '#', hash is npos and substr takes the whole line.
    const std::string line = Trim(std::string_view(raw).substr(0, hash));
    if (line.empty()) continue;
    const auto fail = [&](const std::string& why) {
      return OptionError("--keys: " + file_name + " line " + std::to_string(number) + ": " + why + ": '" +
                         Quote(line) + "' (expected <frame> <key> <down|up>)");
    };
    std::istringstream fields(line);
    std::string frame_text, key, action, extra;
    fields >> frame_text >> key >> action;
    // An empty action means fewer than three fields, since the reads fill them from the left; a
    // successful read into extra means a fourth one.
    if (action.empty() || (fields >> extra)) throw fail("not three fields");
    const std::optional<long long> frame = ParseInteger(frame_text, 10);
    if (!frame || *frame < 0) throw fail("the frame is not a number 0 or greater");
    if (!KnownKeyName(key)) throw fail("unknown key '" + Quote(key) + "'");
    if (action != "down" && action != "up") throw fail("the action is not 'down' or 'up'");
    lines.push_back(KeyScriptLine{*frame, key, action == "down", number});
  }
  // Lines of the same frame keep their order.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const KeyScriptLine& a, const KeyScriptLine& b) { return a.frame < b.frame; });
  return lines;
}

namespace {

// --help in CLI11's layout, with two changes: an option's column names only its value, and an option
// that excludes others says so at the end of its description, as a sentence.
class HelpFormatter : public CLI::Formatter {
 public:
  // CLI11 prints this after the option's name. A flag has type size 0 and gets nothing; an option
  // that collects a list of values gets " ..." after its value's name.
  std::string make_option_opts(const CLI::Option* opt) const override {
    std::string out;
    if (opt->get_type_size() != 0 && !opt->get_type_name().empty()) out += " " + opt->get_type_name();
    if (opt->get_type_size() != 0 && opt->get_expected_max() == CLI::detail::expected_max_vector_size) out += " ...";
    return out;
  }
  // CLI11 records an exclusion on both options, so the sentence appears at each of the two, though
  // the table states it at one only.
  std::string make_option_desc(const CLI::Option* opt) const override {
    std::string out = opt->get_description();
    const auto& excluded = opt->get_excludes();
    std::string names;
    for (auto it = excluded.begin(); it != excluded.end(); ++it) {
      // The separator is chosen before each name but the first: " or " ahead of the last, ", "
      // ahead of the others. Three names come out as "--a, --b or --c".
      names += (names.empty() ? "" : std::next(it) == excluded.end() ? " or " : ", ") + (*it)->get_name();
    }
    if (!names.empty()) out += "; not together with " + names;
    return out;
  }
};

// The key script is read whole before the run: only a plain file (a pipe or a device would block or
// never end), and no larger than kMaxKeyScript.
constexpr size_t kMaxKeyScript = 16 << 20;

// Opens first and checks the open descriptor afterwards, so the type and size belong to the very
// file that is read, even if the path is replaced meanwhile. Failures are thrown as OptionError
// with the path and the reason.
std::string ReadKeyScriptFile(const std::filesystem::path& path) {
  const auto fail = [&path](const std::string& why) { return OptionError("--keys: " + path.string() + ": " + why); };
  // O_NONBLOCK lets the open of a pipe without a writer return at once, so that the file type test
  // below can refuse it; O_NOCTTY keeps a terminal named here from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw OptionError("--keys: cannot read " + path.string() + ": " + std::strerror(errno));
  // Closes the descriptor on every way out, including the throws below.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw fail("not a regular file");
  const std::string too_large = "larger than " + std::to_string(kMaxKeyScript >> 20) + " MB";
  if (static_cast<uint64_t>(st.st_size) > kMaxKeyScript) throw fail(too_large);
  // One byte more than the reported size leaves room for the read that finds the end: a file of
  // 100 bytes fills 100 of 101, and the next read returns 0 without the buffer having to grow.
  std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t done = 0;
  for (;;) {
    // A full buffer must grow before the next read, because a read of length 0 returns 0 and would
    // pass for the end of the file. Growth doubles but stops at one byte over the limit; filling
    // that byte proves the file too large.
    if (done == text.size()) {
      if (text.size() > kMaxKeyScript) throw fail(too_large);  // it grew while being read
      text.resize(std::min(kMaxKeyScript + 1, 2 * text.size()));
    }
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    // A signal interrupted the call before any data came; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail(std::strerror(errno));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  text.resize(done);
  return text;
}

// --disk DIR: a directory that exists, made absolute.
std::filesystem::path ParseDiskOption(const std::string& disk) {
  std::error_code ec;
  // The error_code form does not throw, which leaves the wording of the failure to the lines
  // below. Links are followed, so a link to a directory is accepted.
  const std::filesystem::file_status st = std::filesystem::status(disk, ec);
  if (!std::filesystem::is_directory(st)) {
    // A missing path can set ec as well, so the file type is looked at too: it gets the plain "no
    // such directory", and the system's message is left for other failures, such as a denied
    // permission.
    const std::string why = std::filesystem::exists(st) ? "not a directory"
                            : ec && st.type() != std::filesystem::file_type::not_found ? ec.message()
                                                                                          : "no such directory";
    throw OptionError("--disk: " + disk + ": " + why);
  }
  return std::filesystem::absolute(disk, ec);
}

// Two outputs writing one file would corrupt it: refused before anything is written. The files in the
// order the outputs are listed, so that a message names them in that order.
void RefuseSharedFiles(const Options& o) {
  std::vector<std::pair<std::string, std::filesystem::path>> files;
  for (const auto& [option, making] : o.outputs) {
    // An output with its own files function is asked for its paths, because its option's value is
    // more than a path (SECONDS:FILE). For the others the kept values are the paths; an option
    // that was not given has none and is passed over.
    if (making->files) {
      for (const std::filesystem::path& f : making->files(o)) files.emplace_back(option, f);
    } else if (const auto it = o.given.find(option); it != o.given.end()) {
      for (const std::string& f : it->second) files.emplace_back(option, f);
    }
  }
  // Compares every pair once, including two files of the same option: two --screenshot-at with one
  // file name clash just as --wav and --record would.
  for (size_t i = 0; i < files.size(); ++i) {
    for (size_t j = i + 1; j < files.size(); ++j) {
      if (SameFile(files[i].second, files[j].second)) {
        throw OptionError(files[i].first + " " + files[i].second.string() + " and " + files[j].first + " " +
                          files[j].second.string() + " name the same file");
      }
    }
  }
}

// An option of --record's video: refused without --record.
void NeedsRecord(const Options& o, const std::string& option, const std::string& what) {
  // Relies on --record standing before the calling option in the table, so that its value is
  // already kept. The order on the command line does not matter: "--fps 60 --record a.mp4" is
  // accepted.
  if (!o.Value("--record")) throw OptionError(option + ": only with --record FILE (the " + what + " of the video)");
}

#ifdef __EMSCRIPTEN__
constexpr bool kWebBuild = true;
#else
constexpr bool kWebBuild = false;
#endif

}  // namespace

// Null means not given. A flag that was given yields a pointer to an empty string, so callers must
// test the pointer and not the text. It points into the map and lasts only as long as that entry
// stays unchanged.
const std::string* Options::Value(std::string_view option) const {
  const auto it = given.find(option);
  return it == given.end() || it->second.empty() ? nullptr : &it->second.back();
}

// The order of the entries is part of the behaviour: parsers run in it, an excluded option must
// already stand before the one that names it, and outputs are listed by it. The lambdas outlive
// this call, so they capture what they need by value.
std::vector<OptionEntry> OptionTable(const ProgramInfo& program) {
  using Many = OptionEntry::Many;
  std::string part_names;
  for (const std::string& n : program.parts) part_names += (part_names.empty() ? "" : ", ") + n;
  const auto flag = [](bool Options::*field, bool value) {
    return [field, value](Options& o, const std::string&) { o.*field = value; };
  };
  // The web build writes no PNG files, and the browser scales the page's canvas.
  const auto not_on_the_web = [](const std::string& option, const std::string& why) {
    // Called from a parser, so the option still shows in --help and is refused only when it is
    // used.
    if (kWebBuild) throw OptionError(option + ": " + why);
  };

  std::vector<OptionEntry> t;
  t.push_back({.name = "--headless", .help = "No window; virtual time runs as fast as the host allows",
               .parse = flag(&Options::headless, true)});
  t.push_back({.name = "--until", .value = "SECONDS", .help = "End the run after SECONDS of virtual time (exit code 0)",
               .parse = [](Options& o, const std::string& v) {
                 o.until = ParseSeconds("--until", v);
                 o.until_text = v;
               }});
  t.push_back({.name = "--from", .value = "SECONDS",
               .help = "Begin every output and the window at SECONDS of virtual time (the run replays from "
                       "power-on to there unseen)",
               .parse = [](Options& o, const std::string& v) {
                 o.from = ParseSeconds("--from", v);
                 o.from_text = v;
                 // --until has been parsed by now because its entry comes first. Equal times pass:
                 // with --until 10, --from 10 is accepted and --from 10.5 is refused.
                 if (o.until && *o.from > *o.until) {
                   throw OptionError("--from " + v + ": it lies after the end of the run (--until " + o.until_text + ")");
                 }
                 o.start = *o.from;
               }});
  if (!program.parts.empty()) {
    t.push_back({.name = "--part", .value = "NAME",
                 .help = "Begin every output and the window at the first frame of a part: " + part_names,
                 .excludes = {"--from"},
                 .parse = [parts = program.parts, part_names](Options& o, const std::string& v) {
                   // Only the name is checked and stored. o.start stays 0 here, as the time of the
                   // part is not known until it is found before the run.
                   if (std::find(parts.begin(), parts.end(), v) == parts.end()) {
                     throw OptionError("--part: no part '" + v + "' (one of " + part_names + ")");
                   }
                   o.part = v;
                 }});
  }
  t.push_back({.name = "--frame-log", .value = "FILE",
               .help = "One line per displayed frame: <frame> <milliseconds> <mode> <hash>",
               .output = OutputMaking{.make = [](const OutputContext&, const std::string& file) {
                 return std::make_unique<FrameLog>(file);
               }}});
  t.push_back({.name = "--frames-png", .value = "DIR", .help = "Every displayed frame as DIR/frame-NNNNNN.png",
               .parse = [not_on_the_web](Options&, const std::string&) {
                 not_on_the_web("--frames-png", "the web build writes no PNG files");
               },
               .output = OutputMaking{.make = [](const OutputContext&,
                                                 const std::string& dir) { return std::make_unique<PngFrames>(dir); },
                                      .made_last = true}});
  t.push_back({.name = "--screenshot-at", .value = "SECONDS:FILE",
               .help = "The frame on screen at SECONDS as a PNG (repeatable)", .many = Many::kEach,
               .empty_is_bad = false,
               .parse = [not_on_the_web](Options& o, const std::string& v) {
                 not_on_the_web("--screenshot-at", "the web build writes no PNG files");
                 Screenshot shot = ParseScreenshotOption(v);
                 // A shot exactly at the end, or below exactly at the start, is accepted. These
                 // tests cover --from only; with --part the start is still unknown, and
                 // check_start does the same comparison later.
                 if (o.until && shot.time > *o.until) {
                   throw OptionError("--screenshot-at " + v + ": " + shot.seconds +
                                     " s lies after the end of the run (--until " + o.until_text + ")");
                 }
                 if (o.from && shot.time < *o.from) {
                   throw OptionError("--screenshot-at " + v + ": " + shot.seconds + " s lies before the start (--from " +
                                     o.from_text + ")");
                 }
                 o.screenshots.push_back(std::move(shot));
               },
               .output = OutputMaking{
                   .make = [](const OutputContext& c, const std::string&) {
                     // One output takes all the shots, so the value passed in is ignored and the
                     // parsed list is used instead.
                     return std::make_unique<Screenshots>(c.options.screenshots);
                   },
                   .files = [](const Options& o) {
                     std::vector<std::filesystem::path> files;
                     for (const Screenshot& s : o.screenshots) files.push_back(s.file);
                     return files;
                   },
                   .check_start = [](const Options& o) {
                     // Without --part the parser has already compared each shot with the start.
                     if (!o.part) return;
                     for (const Screenshot& shot : o.screenshots) {
                       if (shot.time < o.start) {
                         char at[32];
                         std::snprintf(at, sizeof at, "%.3f", ToSeconds(o.start));
                         throw OptionError("--screenshot-at " + shot.seconds + ":" + shot.file.string() + ": " +
                                           shot.seconds + " s lies before the start (--part " + *o.part +
                                           " begins at " + at + " s)");
                       }
                     }
                   }}});
  t.push_back({.name = "--wav", .value = "FILE", .help = "The sound as a WAV file, 48 kHz stereo 16-bit",
               .output = OutputMaking{.make = [](const OutputContext& c, const std::string& file) {
                 return std::make_unique<WavOutput>(file, c.machine, c.options.start);
               }}});
  // The recorder takes --fps, --present, --look, --size and --frame below (media.h).
  t.push_back({.name = "--record", .value = "FILE", .help = "Video and sound as an MP4 file (through ffmpeg)",
               .output = OutputMaking{.make = [](const OutputContext& c, const std::string& file) {
                 return MakeRecorder(file, c);
               }}});
  t.push_back({.name = "--fps", .value = "N", .help = "Frame rate of --record: 25, 30, 50, 60 or native (70.09, the default)",
               .parse = [](Options& o, const std::string& v) {
                 o.fps = ParseFpsOption(v);
                 // The value is parsed before this test, so a bad rate is reported as such even
                 // when --record is missing too.
                 NeedsRecord(o, "--fps", "frame rate");
               }});
  t.push_back({.name = "--present", .value = "MODE",
               .help = "How 70 Hz frames meet another display or video rate: native, nearest or blend (default)",
               .parse = [](Options& o, const std::string& v) { o.present = ParsePresentOption(v); }});
  t.push_back({.name = "--look", .value = "LOOK",
               .help = "How the picture is drawn in the window, on the page and in --record: sharp (default) or crt "
                       "(a 1994 VGA monitor)",
               .parse = [](Options& o, const std::string& v) {
                 o.look = ParseLookOption(v);
                 o.look_given = true;
               }});
  t.push_back({.name = "--size", .value = "H", .help = "Height of --record: 1080, 1440 or 2160 (4:3 picture; default 720)",
               .parse = [](Options& o, const std::string& v) {
                 o.record_height = ParseSizeOption(v);
                 NeedsRecord(o, "--size", "height");
               }});
  t.push_back({.name = "--frame", .value = "SHAPE",
               .help = "Frame of --record: 4:3 (default) or 16:9 (the picture pillarboxed)",
               .parse = [](Options& o, const std::string& v) {
                 o.record_wide = ParseFrameOption(v);
                 NeedsRecord(o, "--frame", "shape");
               }});
  if (program.reads_keys) {
    t.push_back({.name = "--keys", .value = "FILE",
                 .help = "Key script: lines <frame> <key> <down|up>; keys F1..F10, Left, Right, Up, Down, Home, End, "
                         "Esc, Enter, Space, A..Z; '#' starts a comment",
                 .parse = [](Options& o, const std::string& v) {
                   o.keys = v;
                   // The script is read and checked while the options are parsed, so a bad line
                   // stops the run before the machine exists.
                   o.key_script = ParseKeyScript(ReadKeyScriptFile(v), v);
                 }});
    t.push_back({.name = "--keys-out", .value = "FILE",
                 .help = "Write the run's key events (a window's keys too) as a key script",
                 .output = OutputMaking{.make = [](const OutputContext& c, const std::string& file) {
                   return std::make_unique<KeysOut>(file, c.keys, c.options.program);
                 }}});
  }
  t.push_back({.name = "--trace", .value = "FILE", .help = "Program events, one a line: <frame> <milliseconds> <event>",
               .output = OutputMaking{.make = [](const OutputContext& c, const std::string& file) {
                                        return std::make_unique<TraceFile>(file, c.machine, c.first_frame);
                                      },
                                      .made_first = true}});
  // The parser changes only the processor class in o.machine; --no-vga, --mouse and the cards'
  // options each set their own part of the same struct.
  t.push_back({.name = "--cpu", .value = "CLASS", .help = "Processor class: " + CpuClassNames() + " (default 80486)",
               .parse = [](Options& o, const std::string& v) {
                 const std::optional<CpuClass> cpu = ParseCpuClass(v);
                 if (!cpu) throw OptionError("--cpu: unknown processor class '" + Quote(v) + "' (one of " + CpuClassNames() + ")");
                 o.machine.cpu = *cpu;
               }});
  t.push_back({.name = "--no-vga", .help = "A machine without a VGA",
               .parse = [](Options& o, const std::string&) { o.machine.vga = false; }});
  t.push_back({.name = "--mouse", .help = "A machine with a mouse driver",
               .parse = [](Options& o, const std::string&) { o.machine.mouse = true; }});
  // The options of the cards the program offers, in the list's order.
  for (const Card& card : Cards()) {
    // Order follows Cards(), not program.cards, so programs that offer the same cards list their
    // options alike.
    if (std::find(program.cards.begin(), program.cards.end(), card.name) == program.cards.end()) continue;
    for (const CardOption& option : card.options) {
      // A card option with an empty value name becomes a flag, and its setter then receives "".
      // The setter is copied into the entry and writes to the machine's configuration only.
      t.push_back({.name = option.name, .value = option.value, .help = option.help, .excludes = option.excludes,
                   .parse = [set = option.set](Options& o, const std::string& v) { set(o.machine, v); }});
    }
  }
  // In the web build the entry does not exist at all, so --disk is an unknown option there and is
  // missing from --help.
  if (!kWebBuild) {
    // The last one given counts: a launcher puts its own first and the user's own still wins.
    t.push_back({.name = "--disk", .value = "DIR",
                 .help = "The directory the program sees as its DOS current directory (default: the current "
                         "directory)",
                 .many = Many::kLast,
                 .parse = [](Options& o, const std::string& v) { o.disk = ParseDiskOption(v); }});
  }
  t.push_back({.name = "--quiet", .help = "No copy of the console text on standard output",
               .parse = flag(&Options::quiet, true)});
  t.push_back({.name = "--fullscreen", .help = "Start the window in fullscreen (Alt+Enter toggles)",
               .parse = flag(&Options::fullscreen, true)});
  t.push_back({.name = "--scale", .value = "N", .help = "Window size as a multiple of 640x480", .empty_is_bad = false,
               .range = std::pair{1, 16},
               .parse = [](Options& o, const std::string& v) { CLI::detail::lexical_cast(v, o.scale); }});
  t.push_back({.name = "--exit-at-end", .help = "Close the window as soon as the program ends",
               .parse = flag(&Options::exit_at_end, true)});
  t.push_back({.name = "--fixed-clock",
               .help = "A run in real time sees the time of day 09:00:00.00 at power-on, as a headless run does",
               .parse = flag(&Options::fixed_clock, true)});
  return t;
}

// Only the F12 line depends on the program: for one named "demo" the picture is
// demo-shot-<frame>.png. ParseOptions puts this text at the end of --help.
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

// Works in stages: declare the table to CLI11, let it store the raw strings, refuse empty values,
// run the parsers, then list the outputs and compare their files. The result is returned only if
// every stage passes; otherwise an exception leaves.
Options ParseOptions(int argc, char** argv, const ProgramInfo& program) {
  const std::vector<OptionEntry> table = OptionTable(program);
  CLI::App app(program.description, program.name);
  app.formatter(std::make_shared<HelpFormatter>());
  app.footer(program.help + (program.help.empty() ? "" : "\n") + WindowKeysHelp(program.name));
  app.option_defaults()->always_capture_default(false);

  // What the command line gave each option of the table.
  struct Given {
    bool flag = false;
    std::string value;
    std::vector<std::string> values;  // Many::kEach
    CLI::Option* option = nullptr;
  };
  std::deque<Given> given;  // stays where it is as it grows: CLI11 keeps pointers into it
  for (const OptionEntry& entry : table) {
    // One element for each table entry, in the same order: the loops below use one index for both.
    Given& g = given.emplace_back();
    if (entry.value.empty()) {
      g.option = app.add_flag(entry.name, g.flag, entry.help);
    } else if (entry.many == OptionEntry::Many::kEach) {
      // Each occurrence takes exactly one value, so "--screenshot-at 1:a.png 2:b.png" does not
      // swallow the second word; take_all then keeps the values of repeated occurrences.
      g.option = app.add_option(entry.name, g.values, entry.help)->allow_extra_args(false)->take_all();
    } else {
      g.option = app.add_option(entry.name, g.value, entry.help);
      if (entry.many == OptionEntry::Many::kLast) g.option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    if (!entry.value.empty()) g.option->type_name(entry.value);
    // The description is cleared because CLI11 would print it beside the value's name in --help.
    if (entry.range) g.option->check(CLI::Range(entry.range->first, entry.range->second).description(""));
    // get_option throws for a name not yet declared, which is why an entry may exclude only those
    // before it.
    for (const std::string& other : entry.excludes) g.option->excludes(app.get_option(other));
  }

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
  for (size_t i = 0; i < table.size(); ++i) {
    const Given& g = given[i];
    const bool each = table[i].many == OptionEntry::Many::kEach;
    // For a repeatable option a single empty value among good ones is enough to refuse it.
    const bool empty = each ? std::find(g.values.begin(), g.values.end(), "") != g.values.end() : g.value.empty();
    // count() tells "--wav=" from no --wav at all; the stored string is empty in both cases.
    if (table[i].empty_is_bad && !table[i].value.empty() && g.option->count() > 0 && empty) {
      throw OptionError(table[i].name + ": the value is empty");
    }
  }

  Options o;
  o.program = program.name;
  o.prompt = program.prompt;
  for (size_t i = 0; i < table.size(); ++i) {
    const Given& g = given[i];
    // The parser is optional: an option such as --wav has none, and its value is only kept below
    // for the output to read.
    const auto parse = [&](const std::string& v) {
      if (table[i].parse) table[i].parse(o, v);
    };
    if (table[i].value.empty()) {
      if (g.flag) parse("");
    } else if (table[i].many == OptionEntry::Many::kEach) {
      for (const std::string& v : g.values) parse(v);
    } else if (g.option->count() > 0) {
      parse(g.value);
    }
    // What the parser took is kept by name.
    if (table[i].value.empty() ? g.flag : g.option->count() > 0) {
      std::vector<std::string>& kept = o.given[table[i].name];
      if (table[i].value.empty()) kept.emplace_back();
      else if (table[i].many == OptionEntry::Many::kEach) kept = g.values;
      else kept.push_back(g.value);
    }
  }
  // Two passes keep table order within each group: --trace is near the end of the table but is
  // listed ahead of --frame-log. Outputs are listed whether or not their option was given, so
  // whoever makes them must look in o.given; made_last plays no part in this order.
  for (const bool first : {true, false}) {
    for (const OptionEntry& entry : table) {
      if (entry.output && entry.output->made_first == first) {
        o.outputs.emplace_back(entry.name, std::make_shared<const OutputMaking>(*entry.output));
      }
    }
  }
  RefuseSharedFiles(o);
  return o;
}

}  // namespace pc
