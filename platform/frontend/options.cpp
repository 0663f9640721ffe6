#include "platform/frontend/options.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/frontend/keys.h"
#include "platform/frontend/quote.h"

namespace pc {
namespace {

std::string Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return std::string(s.substr(first, last - first + 1));
}

// The whole of text as an integer in the given base, or nothing.
std::optional<long long> ParseInteger(std::string_view text, int base) {
  long long v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v, base);
  if (text.empty() || ec != std::errc{} || p != end) return std::nullopt;
  return v;
}

}  // namespace

// std::from_chars for a double (decimal, no leading space or plus sign): the web build's C++ library has
// none, so there strtod reads what the same characters allow.
static bool ParseDecimal(const std::string& text, double& value) {
#ifdef __EMSCRIPTEN__
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos || text[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size();
#else
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc{} && p == end;
#endif
}

Picos ParseSeconds(const std::string& option, const std::string& text) {
  double seconds = 0;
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

UltrasoundConfig ParseGusOption(const std::string& text) {
  const auto fail = [&text](const std::string& why) -> OptionError {
    return OptionError("--gus: " + why + " in '" + Quote(text) + "' (expected PORT[:KB], e.g. 240:1024)");
  };
  std::string_view port_text = text;
  std::string_view kb_text;
  if (const auto colon = port_text.find(':'); colon != std::string_view::npos) {
    kb_text = port_text.substr(colon + 1);
    port_text = port_text.substr(0, colon);
    if (kb_text.empty()) throw fail("no memory size after ':'");
  }
  if (port_text.starts_with("0x") || port_text.starts_with("0X")) port_text.remove_prefix(2);
  else if (port_text.ends_with('h') || port_text.ends_with('H')) port_text.remove_suffix(1);
  const std::optional<long long> port = ParseInteger(port_text, 16);
  if (!port || *port < 0x210 || *port > 0x260 || (*port & 0xF) != 0) {
    throw fail("the port must be hexadecimal 210, 220, 230, 240, 250 or 260");
  }
  UltrasoundConfig c;
  c.base = static_cast<uint16_t>(*port);
  if (!kb_text.empty()) {
    const std::optional<long long> kb = ParseInteger(kb_text, 10);
    if (!kb || (*kb != 256 && *kb != 512 && *kb != 768 && *kb != 1024)) {
      throw fail("the memory must be 256, 512, 768 or 1024 KB");
    }
    c.memory_kb = static_cast<uint16_t>(*kb);
  }
  return c;
}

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

int ParseSizeOption(const std::string& text) {
  if (text == "1080") return 1080;
  if (text == "1440") return 1440;
  if (text == "2160") return 2160;
  throw OptionError("--size: expected 1080, 1440 or 2160 (the video's height), got '" + Quote(text) + "'");
}

bool ParseFrameOption(const std::string& text) {
  if (text == "4:3") return false;
  if (text == "16:9") return true;
  throw OptionError("--frame: expected 4:3 or 16:9, got '" + Quote(text) + "'");
}

Screenshot ParseScreenshotOption(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
    throw OptionError("--screenshot-at: expected SECONDS:FILE, got '" + Quote(text) + "'");
  }
  Screenshot s;
  s.seconds = text.substr(0, colon);
  s.time = ParseSeconds("--screenshot-at", s.seconds);
  s.file = text.substr(colon + 1);
  return s;
}

std::vector<KeyScriptLine> ParseKeyScript(const std::string& text, const std::string& file_name) {
  std::vector<KeyScriptLine> lines;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    const auto hash = raw.find('#');
    const std::string line = Trim(std::string_view(raw).substr(0, hash));
    if (line.empty()) continue;
    const auto fail = [&](const std::string& why) {
      return OptionError("--keys: " + file_name + " line " + std::to_string(number) + ": " + why + ": '" +
                         Quote(line) + "' (expected <frame> <key> <down|up>)");
    };
    std::istringstream fields(line);
    std::string frame_text, key, action, extra;
    fields >> frame_text >> key >> action;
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

}  // namespace pc
