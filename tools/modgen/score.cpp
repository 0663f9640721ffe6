/*
 * Reads the score text in one pass, line by line, into a Score, and stops at the first mistake by
 * throwing ScoreError. Each statement is chosen by its first word and can refer only to what
 * earlier lines defined: tracks to samples, patterns to tracks, the order to patterns. Jump
 * targets are the exception: they depend on the final length of the order list, so they are
 * checked after the last line. The handlers share one current line number, which stamps
 * definitions and errors; the track handler also moves it forward, since its block spans several
 * lines.
 */
#include "tools/modgen/score.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <sstream>

#include "tools/common/score_words.h"

namespace modgen {
namespace {

// Periods at finetune 0, octaves 1..3.
constexpr std::array<uint16_t, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  //
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  //
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// Copies the views into strings of their own, so the result does not depend on the lifetime of
// line.
std::vector<std::string> Words(const std::string& line) {
  const std::vector<std::string_view> words = tools::Words(line);
  return {words.begin(), words.end()};
}

// A name cannot start with '-', which leaves a lone "-" free to mean a silent channel in a
// pattern. The casts matter because the <cctype> functions are undefined for negative char values.
bool IsName(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

// At most six characters: digits after an optional sign.
std::optional<int> Number(const std::string& s) {
  // The limit counts characters, not magnitude: "0000001" is refused too. What passes is at most
  // 999999, well inside an int.
  if (s.size() > 6) return std::nullopt;
  return tools::WordNumber(s, 10, /*plus=*/true);
}

using tools::HexDigit;

// Holds the state of a single parse. lines_ stays unchanged after construction, line_ is the
// 1-based number of the line being read, and score_ grows as statements are accepted.
class Parser {
 public:
  explicit Parser(const std::string& text) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      const size_t semicolon = l.find(';');
      // Comments go before any statement sees the line, so a ';' cannot appear in a title either,
      // not even inside quotes.
      if (semicolon != std::string::npos) l.erase(semicolon);
      // Blank and comment-only lines are stored as well, so that lines_[line_ - 1] matches the
      // line number the musician sees.
      lines_.push_back(l);
    }
  }

  Score Run() {
    for (line_ = 1; line_ <= static_cast<int>(lines_.size()); ++line_) {
      const std::vector<std::string> w = Words(lines_[line_ - 1]);
      if (w.empty()) continue;
      const std::string& what = w[0];
      if (what == "title") {
        Title();
      } else if (what == "speed") {
        score_.speed = Setting(w, 1, 31, "speed", "ticks per row");
      } else if (what == "tempo") {
        score_.tempo = Setting(w, 32, 255, "tempo", "beats per minute");
      } else if (what == "sample") {
        Sample(w);
      } else if (what == "track") {
        TrackBlock(w);
      } else if (what == "pattern") {
        Pattern(w);
      } else if (what == "order") {
        Order(w);
      } else if (what == "end") {
        // TrackBlock consumes the 'end' of its own block, so one that reaches this point has no
        // open track.
        Fail("'end' without a track to end");
      } else {
        Fail("'" + what + "' is not a statement (title, speed, tempo, sample, track, pattern, order)");
      }
    }
    Check();
    // The move empties the member, so Run works once per Parser.
    return std::move(score_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const { throw ScoreError(line_, what); }

  // Works on the raw line rather than on the split words, to keep the spacing inside the title.
  // Blanks around the text are trimmed first and then one pair of quotes is removed, so blanks
  // inside the quotes survive. A bare "title" gives an empty title.
  void Title() {
    std::string rest = lines_[line_ - 1];
    rest.erase(0, rest.find("title") + 5);
    const size_t first = rest.find_first_not_of(" \t");
    const size_t last = rest.find_last_not_of(" \t");
    rest = first == std::string::npos ? "" : rest.substr(first, last - first + 1);
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
    if (rest.size() > 20) Fail("the title has " + std::to_string(rest.size()) + " characters; a module holds 20");
    for (char c : rest) {
      if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) Fail("the title may hold plain ASCII only");
    }
    score_.title = rest;
  }

  // The bounds are inclusive. A missing or an extra word fails like a bad number, and a repeated
  // statement replaces the earlier value.
  int Setting(const std::vector<std::string>& w, int lo, int hi, const char* what, const char* unit) {
    const auto v = w.size() == 2 ? Number(w[1]) : std::nullopt;
    if (!v || *v < lo || *v > hi) {
      Fail(std::string(what) + " takes one number, " + std::to_string(lo) + ".." + std::to_string(hi) + " " + unit);
    }
    return *v;
  }

  void Sample(const std::vector<std::string>& w) {
    if (w.size() < 4) Fail("a sample needs a number, a name and kind=...: sample 1 kick kind=kick");
    SampleDef s;
    s.line = line_;
    const auto n = Number(w[1]);
    if (!n || *n < 1 || *n > kMaxSamples) Fail("sample numbers go from 1 to 31, not '" + w[1] + "'");
    s.number = *n;
    for (const SampleDef& o : score_.samples) {
      if (o.number == s.number) Fail("sample " + w[1] + " is already defined on line " + std::to_string(o.line));
    }
    s.name = w[2];
    if (s.name.size() > 22) Fail("a sample name holds at most 22 characters");
    for (size_t i = 3; i < w.size(); ++i) {
      // The split is at the first '=', so a value may itself contain one. Both the key and the
      // value must be non-empty.
      const size_t eq = w[i].find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == w[i].size()) {
        Fail("'" + w[i] + "' is not a setting: write key=value (kind, volume, finetune, alias, note)");
      }
      const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
      if (key == "kind") {
        // Any text is accepted here; an unknown kind is not noticed until the module is built.
        s.kind = value;
      } else if (key == "volume") {
        const auto v = Number(value);
        if (!v || *v < 0 || *v > 64) Fail("volume goes from 0 to 64, not '" + value + "'");
        s.volume = *v;
      } else if (key == "finetune") {
        const auto v = Number(value);
        if (!v || *v < -8 || *v > 7) Fail("finetune goes from -8 to 7, not '" + value + "'");
        s.finetune = *v;
      } else if (key == "alias") {
        if (!IsAlias(value)) Fail("a drum name is 1 to 3 letters and not a note: '" + value + "'");
        // The sample being read is not in the list yet, so it is compared with earlier samples
        // only. Unique names let ParseCell find at most one match.
        for (const SampleDef& o : score_.samples) {
          if (o.alias == value) Fail("the drum name " + value + " already belongs to sample " + std::to_string(o.number));
        }
        s.alias = value;
      } else if (key == "note") {
        const auto p = NotePeriod(value);
        if (!p) Fail("'" + value + "' is not a note (C-1 .. B-3)");
        s.alias_period = *p;
      } else {
        Fail("unknown setting '" + key + "' (kind, volume, finetune, alias, note)");
      }
    }
    if (s.kind.empty()) Fail("sample " + w[1] + " needs kind=...");
    score_.samples.push_back(s);
  }

  // Letters alone are enough to rule out a note, because NotePeriod demands '-' or '#' as the
  // second character.
  static bool IsAlias(const std::string& s) {
    if (s.empty() || s.size() > 3) return false;
    if (!std::all_of(s.begin(), s.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
      return false;
    }
    return true;
  }

  // The pointer goes into score_.samples, so adding a sample may invalidate it. The callers here
  // use it just as a yes or no.
  const SampleDef* Defined(int number) const {
    for (const SampleDef& s : score_.samples) {
      if (s.number == number) return &s;
    }
    return nullptr;
  }

  void TrackBlock(const std::vector<std::string>& w) {
    if (w.size() < 2 || w.size() > 3 || !IsName(w[1])) Fail("a track needs a name: track bass1 [sample=N]");
    Track t;
    t.line = line_;
    t.name = w[1];
    if (score_.tracks.count(t.name)) {
      Fail("track " + t.name + " is already defined on line " + std::to_string(score_.tracks[t.name].line));
    }
    // 0 stands for no default, which is unambiguous because sample numbers start at 1.
    int default_sample = 0;
    if (w.size() == 3) {
      if (w[2].rfind("sample=", 0) != 0) Fail("'" + w[2] + "': a track takes only sample=N");
      const auto n = Number(w[2].substr(7));
      if (!n || !Defined(*n)) Fail("'" + w[2] + "': no such sample (define it before the track)");
      default_sample = *n;
    }
    const int first = line_;
    // Advances the shared line_, so errors in a row name that row's own line. On 'end' it stops
    // there, and the loop in Run steps past it.
    for (++line_;; ++line_) {
      if (line_ > static_cast<int>(lines_.size())) {
        // By now line_ is past the last line, so the error is put on the line that opened the
        // track.
        line_ = first;
        Fail("track " + t.name + " has no 'end'");
      }
      std::vector<std::string> tokens = Words(lines_[line_ - 1]);
      if (tokens.empty()) continue;
      if (tokens.size() == 1 && tokens[0] == "end") break;
      int repeat = 1;
      // A lone "*" is not taken as a repeat and goes on to ParseCell as a cell, which rejects it.
      if (tokens.back().size() > 1 && tokens.back()[0] == '*') {
        const auto r = Number(tokens.back().substr(1));
        if (!r || *r < 1 || *r > kRows) Fail("'" + tokens.back() + "': repeat a line with *2 .. *64");
        repeat = *r;
        tokens.pop_back();
        if (tokens.empty()) Fail("nothing to repeat");
      }
      std::vector<Cell> cells;
      for (const std::string& token : tokens) cells.push_back(ParseCell(token, default_sample, t.name));
      // The whole line is repeated as a group, not cell by cell: "K . . . *16" adds 4 x 16 = 64
      // rows, a full track.
      for (int i = 0; i < repeat; ++i) t.rows.insert(t.rows.end(), cells.begin(), cells.end());
      if (static_cast<int>(t.rows.size()) > kRows) {
        Fail("track " + t.name + " runs past row 63 here (" + std::to_string(t.rows.size()) + " rows)");
      }
    }
    if (static_cast<int>(t.rows.size()) != kRows) {
      Fail("track " + t.name + " (line " + std::to_string(first) + ") has " + std::to_string(t.rows.size()) +
           " rows; a track has 64");
    }
    score_.tracks[t.name] = std::move(t);
  }

  // One cell: [note | drum name | . | ... | ---] [@sample] [:EXY], or :EXY alone.
  Cell ParseCell(const std::string& token, int default_sample, const std::string& track) {
    Cell c;
    std::string head = token, effect;
    const size_t colon = token.find(':');
    if (colon != std::string::npos) {
      head = token.substr(0, colon);
      effect = token.substr(colon + 1);
    }
    std::string sample;
    const size_t at = head.find('@');
    if (at != std::string::npos) {
      sample = head.substr(at + 1);
      head = head.substr(0, at);
    }
    const std::string where = "track " + track + ": '" + token + "': ";
    bool has_note = false;
    if (head.empty() || head == "." || head == "..." || head == "---") {
      // An empty head is valid only in front of an effect, as in ":A04"; a sample number without a
      // note needs a dot, as in ".@3".
      if (head.empty() && colon == std::string::npos) Fail(where + "empty cell");
    } else if (const auto p = NotePeriod(head)) {
      c.period = *p;
      has_note = true;
      if (default_sample == 0 && sample.empty()) {
        Fail(where + "which sample? Give the track sample=N or write " + head + "@N");
      }
      c.sample = static_cast<uint8_t>(default_sample);
    } else {
      const SampleDef* drum = nullptr;
      for (const SampleDef& s : score_.samples) {
        if (!s.alias.empty() && s.alias == head) drum = &s;
      }
      if (!drum) Fail(where + "'" + head + "' is not a note (C-1 .. B-3, C#1 ..), a drum name or '.'");
      c.period = drum->alias_period;
      // A drum brings its own sample, whatever the track's default is; an explicit @N below still
      // replaces it.
      c.sample = static_cast<uint8_t>(drum->number);
      has_note = true;
    }
    if (at != std::string::npos) {
      const auto n = Number(sample);
      // @0 is allowed although no sample has that number: it leaves the cell without a sample
      // number, even when the track has a default.
      if (!n || (*n != 0 && !Defined(*n))) Fail(where + "no sample '" + sample + "'");
      if (!has_note && *n != 0) {
        c.period = 0;
      }
      c.sample = static_cast<uint8_t>(*n);
    }
    if (colon != std::string::npos) {
      // The length is tested first, so the three digits can be indexed without running past the
      // end.
      if (effect.size() != 3 || HexDigit(effect[0]) < 0 || HexDigit(effect[1]) < 0 || HexDigit(effect[2]) < 0) {
        Fail(where + "an effect is three hex digits, as in :A04 or :047");
      }
      c.effect = static_cast<uint8_t>(HexDigit(effect[0]));
      c.param = static_cast<uint8_t>(HexDigit(effect[1]) << 4 | HexDigit(effect[2]));
      // The parameter's two hex digits are read as decimal ones: D63 is 6 * 10 + 3 = 63 and
      // passes, D64 is one row too far, and D1A fails because its last digit is 10.
      if (c.effect == 0xD && (c.param >> 4 > 6 || (c.param & 15) > 9 || (c.param >> 4) * 10 + (c.param & 15) > 63)) {
        Fail(where + "a pattern break names its row in decimal, 00 .. 63");
      }
      if (c.effect == 0xF && c.param == 0) Fail(where + "F00 would stop the song");
    }
    return c;
  }

  void Pattern(const std::vector<std::string>& w) {
    if (w.size() != 2 + kChannels || !IsName(w[1])) {
      Fail("a pattern is a name and four tracks (or -): pattern A1 drums bass chords lead");
    }
    PatternDef p;
    p.line = line_;
    p.name = w[1];
    for (const PatternDef& o : score_.patterns) {
      if (o.name == p.name) Fail("pattern " + p.name + " is already defined on line " + std::to_string(o.line));
    }
    for (int c = 0; c < kChannels; ++c) {
      const std::string& t = w[2 + c];
      // The track name stays empty, which marks the channel as silent.
      if (t == "-") continue;
      if (!score_.tracks.count(t)) Fail("pattern " + p.name + ": no track '" + t + "' (define it before the pattern)");
      p.tracks[c] = t;
    }
    score_.patterns.push_back(p);
  }

  // Entries are appended, so several order lines form one list. order and order_lines must grow
  // together, since they are matched by index.
  void Order(const std::vector<std::string>& w) {
    if (w.size() < 2) Fail("order needs pattern names");
    for (size_t i = 1; i < w.size(); ++i) {
      const bool known = std::any_of(score_.patterns.begin(), score_.patterns.end(),
                                     [&](const PatternDef& p) { return p.name == w[i]; });
      if (!known) Fail("order: no pattern '" + w[i] + "' (define it before the order)");
      score_.order.push_back(w[i]);
      score_.order_lines.push_back(line_);
      if (static_cast<int>(score_.order.size()) > kMaxOrder) Fail("the order list holds at most 128 entries");
    }
  }

  void Check() {
    line_ = 0;
    if (score_.order.empty()) Fail("the score has no order list");
    // Position jumps must land inside the song.
    for (const PatternDef& p : score_.patterns) {
      for (const std::string& t : p.tracks) {
        if (t.empty()) continue;
        for (const Cell& c : score_.tracks[t].rows) {
          // Positions count from 0: with 4 entries, B03 is the last valid jump and B04 fails.
          // Tracks that no pattern uses are not checked.
          if (c.effect == 0xB && c.param >= score_.order.size()) {
            line_ = score_.tracks[t].line;
            Fail("track " + t + " jumps to position " + std::to_string(c.param) + " but the order list has " +
                 std::to_string(score_.order.size()) + " entries");
          }
        }
      }
    }
  }

  std::vector<std::string> lines_;
  int line_ = 0;
  Score score_;
};

}  // namespace

// what() carries the line prefix while message() keeps the bare text, so a caller can format the
// position itself.
ScoreError::ScoreError(int line, const std::string& what)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + what : what), line_(line), message_(what) {}

std::optional<uint16_t> NotePeriod(const std::string& name) {
  if (name.size() != 3) return std::nullopt;
  // A letter's index is its semitone within the octave, and the blanks stand for the sharps: C is
  // 0, D is 2, E is 4, F is 5, B is 11. A blank as the note name would match too, hence the test
  // below.
  static const std::string kLetters = "C D EF G A B";
  const size_t letter = kLetters.find(name[0]);
  if (name[0] == ' ' || letter == std::string::npos) return std::nullopt;
  int semitone = static_cast<int>(letter);
  if (name[1] == '#') {
    // There is no E# or B# in this notation, and B#3 would give index 36, one past the end of the
    // table.
    if (name[0] == 'E' || name[0] == 'B') return std::nullopt;
    ++semitone;
  } else if (name[1] != '-') {
    return std::nullopt;
  }
  if (name[2] < '1' || name[2] > '3') return std::nullopt;
  // For "D#2" this is 1 * 12 + 3 = 15, period 360; "C-3" gives 24, period 214.
  return kPeriods[static_cast<size_t>((name[2] - '1') * 12 + semitone)];
}

Score Parse(const std::string& text) { return Parser(text).Run(); }

}  // namespace modgen
