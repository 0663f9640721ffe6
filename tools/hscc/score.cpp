/*
 * Turns the text of a score into the bytes of an HSC song in one forward pass, followed by an
 * assembly step. Parse cuts the text into lines and words, and Line hands them to the handler of
 * the open block, which fills maps of instruments, tracks and patterns. Names are looked up as
 * soon as they are used, so instruments must precede the tracks that set them, and tracks the
 * patterns that place them. The order list is checked only in Assemble, once every pattern is
 * known. Errors are thrown with the current line number and become the result's error text in Run.
 */
#include "tools/hscc/score.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "pxo94nfo/hsc_layout.h"
#include "tools/common/score_words.h"

namespace hscc {
namespace {

namespace hsc = pxo94nfo::hsc;

struct Error {
  int line;
  std::string what;
};

// Values as the score gives them, not yet packed. OperatorSetting keeps each within the width of
// its bit field, which lets Assemble shift and OR them without masking. A setting the score leaves
// out stays 0.
struct Operator {
  uint8_t mult = 0, tl = 0, ksl = 0, ar = 0, dr = 0, sl = 0, rr = 0, wave = 0;
  uint8_t am = 0, vib = 0, sustain = 0, ksr = 0;
};

// The number is the instrument's slot in the song and differs between instruments; TopLevel
// refuses a second use.
struct Instrument {
  int number = 0;
  Operator modulator, carrier;
  uint8_t feedback = 0, connection = 0, finetune = 0;
};

// Two bytes of the song plus a flag. When note is kSetInstrument, effect holds an instrument
// number rather than an effect.
struct Cell {
  uint8_t note = hsc::kNoNote;
  uint8_t effect = 0;
  bool has_effect = false;  // written by the score (an effect byte 00h can still be meant)
};

// Once its block is closed, a track has a step count that divides kRows, so PatternLine can repeat
// it with a plain remainder.
struct Track {
  std::vector<Cell> steps;
  int line = 0;
};

using Pattern = std::array<std::array<Cell, hsc::kChannels>, hsc::kRows>;

std::vector<std::string_view> Split(std::string_view line) { return tools::Words(line); }

std::optional<int> Number(std::string_view s) { return tools::WordNumber(s); }

std::optional<int> Hex(std::string_view s) { return tools::WordNumber(s, 16); }

std::string Quote(std::string_view s) {
  std::string q(1, '\'');
  q.append(s);
  q.push_back('\'');
  return q;
}

// A note name: C-4, C#4 ... B-7; returns the note index 12 x octave + semitone.
std::optional<int> NoteIndex(std::string_view s) {
  // Two characters per semitone, so entry n starts at 2 x n. For C#4 the match is at semi 1, which
  // gives 12 x 4 + 1 = 49; the range runs from 0 (C-0) to 95 (B-7). Spellings outside the table,
  // such as E# or flats, find no match.
  static constexpr std::string_view kNames = "C-C#D-D#E-F-F#G-G#A-A#B-";
  if (s.size() != 3 || s[2] < '0' || s[2] > '7') return std::nullopt;
  for (int semi = 0; semi < 12; ++semi) {
    if (kNames.substr(static_cast<size_t>(2 * semi), 2) == s.substr(0, 2)) return 12 * (s[2] - '0') + semi;
  }
  return std::nullopt;
}

// Effects the player acts on: 01h, 03h, 05h, 06h, 1x, 2x, 6x, Ax, Bx, Cx, Dx, Fx (and 00h: none).
bool KnownEffect(uint8_t e) {
  // 00h counts as known so that a score can write it on purpose: the cell is then marked as having
  // an effect, and PlaceSpeeds leaves it alone.
  switch (e >> 4) {
    case 0x0: return e == 0x00 || e == 0x01 || e == 0x03 || e == 0x05 || e == 0x06;
    case 0x1: case 0x2: case 0x6: case 0xA: case 0xB: case 0xC: case 0xD: case 0xF: return true;
    default: return false;
  }
}

// Holds the state of one compilation, which builds up and is not reset, so each score needs its
// own object. The text is only viewed and must outlive Run.
class Compiler {
 public:
  explicit Compiler(std::string_view text) : text_(text) {}

  // On failure the song is empty and the error is set. The pattern and order counts are filled in
  // at the very end of Assemble, so a failed compilation leaves them untouched.
  CompileResult Run(std::string_view name) {
    CompileResult r;
    try {
      Parse();
      r.song = Assemble(r);
    } catch (const Error& e) {
      r.song.clear();
      r.error = std::string(name) + (e.line > 0 ? ":" + std::to_string(e.line) : std::string()) + ": " + e.what;
    }
    return r;
  }

 private:
  enum class Block { kNone, kInstrument, kTrack, kPattern };

  // Reports whatever line_ holds. Code that finds an error belonging to an earlier line sets line_
  // to that line first. Since this never returns, callers can use a checked value right after the
  // test.
  [[noreturn]] void Fail(const std::string& what) const { throw Error{line_, what}; }

  // Both bounds are inclusive. A word that is not a number fails with the same message as one out
  // of range.
  int Int(std::string_view s, int lo, int hi, std::string_view what) const {
    const std::optional<int> v = Number(s);
    if (!v || *v < lo || *v > hi) {
      Fail(std::string(what) + " must be a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
           ", not " + Quote(s));
    }
    return *v;
  }

  void Parse() {
    size_t at = 0;
    // The comparison includes the end of the text, so an empty score or the empty piece after a
    // final newline still passes through once as a line. The loop is left by the break when no
    // newline remains.
    while (at <= text_.size()) {
      size_t end = text_.find('\n', at);
      if (end == std::string_view::npos) end = text_.size();
      std::string_view line = text_.substr(at, end - at);
      ++line_;
      // A comment starts at a '#' that begins a word (a '#' inside a word is a sharp: C#4).
      for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
          line = line.substr(0, i);
          break;
        }
      }
      const std::vector<std::string_view> words = Split(line);
      if (!words.empty()) Line(words);
      if (end == text_.size()) break;
      at = end + 1;
    }
    if (block_ != Block::kNone) {
      // The error should point at the line that opened the block, not at the end of the score.
      line_ = block_line_;
      Fail("this block has no 'end'");
    }
  }

  void Line(const std::vector<std::string_view>& w) {
    // Tested before the dispatch, so 'end' closes any kind of block and cannot serve as a step or
    // a setting. The word list is never empty here, as Parse skips blank lines.
    if (w[0] == "end") {
      if (block_ == Block::kNone) Fail("'end' outside a block");
      if (w.size() > 1) Fail("'end' takes nothing after it");
      EndBlock();
      return;
    }
    // Blocks do not nest: inside a track, for example, the word 'pattern' is read as a step and
    // refused.
    switch (block_) {
      case Block::kNone: TopLevel(w); return;
      case Block::kInstrument: InstrumentLine(w); return;
      case Block::kTrack: TrackLine(w); return;
      case Block::kPattern: PatternLine(w); return;
    }
  }

  void TopLevel(const std::vector<std::string_view>& w) {
    if (w[0] == "instrument") {
      if (w.size() != 3) Fail("expected 'instrument <number> <name>'");
      const int n = Int(w[1], 0, static_cast<int>(hsc::kInstruments) - 1, "the instrument number");
      const std::string name(w[2]);
      if (instruments_.count(name)) Fail("instrument " + Quote(name) + " is defined twice");
      // The map is keyed by name, so a number already taken has to be searched for. This must come
      // before the new entry is added, or the instrument would collide with itself.
      for (const auto& [other, ins] : instruments_) {
        if (ins.number == n) Fail("instrument number " + std::to_string(n) + " is already " + Quote(other));
      }
      current_name_ = name;
      instruments_[name].number = n;
      seen_.clear();
      Begin(Block::kInstrument);
    } else if (w[0] == "track") {
      if (w.size() != 2) Fail("expected 'track <name>'");
      const std::string name(w[1]);
      if (tracks_.count(name)) Fail("track " + Quote(name) + " is defined twice");
      current_name_ = name;
      tracks_[name].line = line_;
      Begin(Block::kTrack);
    } else if (w[0] == "pattern") {
      if (w.size() != 2) Fail("expected 'pattern <number>'");
      const int n = Int(w[1], 0, static_cast<int>(hsc::kMaxPatterns) - 1, "the pattern number");
      if (patterns_.count(n)) Fail("pattern " + std::to_string(n) + " is defined twice");
      current_pattern_ = n;
      // Starts with every cell blank, so channels that get no track stay silent in the song.
      patterns_[n] = Pattern{};
      channels_used_.clear();
      speeds_.clear();
      Begin(Block::kPattern);
    } else if (w[0] == "order") {
      // The list may be spread over several 'order' lines, whose entries are joined. Each entry
      // keeps its own line because its pattern or jump target can be checked only after the whole
      // score is read. 'order 0 1 jump 0' makes three entries, the last being kOrderJump + 0.
      order_line_ = line_;
      for (size_t i = 1; i < w.size(); ++i) {
        if (w[i] == "jump") {
          if (i + 1 == w.size()) Fail("'jump' needs the order position to go on at");
          const int k = Int(w[++i], 0, static_cast<int>(hsc::kOrderPositions) - 1, "the jump's position");
          order_.push_back({static_cast<uint8_t>(hsc::kOrderJump + k), line_});
        } else {
          const int p = Int(w[i], 0, static_cast<int>(hsc::kMaxPatterns) - 1, "a pattern number in the order");
          order_.push_back({static_cast<uint8_t>(p), line_});
        }
        if (order_.size() > hsc::kOrderPositions) {
          Fail("the order list holds at most " + std::to_string(hsc::kOrderPositions) + " entries");
        }
      }
    } else {
      Fail("unknown word " + Quote(w[0]) + " (expected instrument, track, pattern or order)");
    }
  }

  void Begin(Block b) {
    block_ = b;
    block_line_ = line_;
  }

  void EndBlock() {
    if (block_ == Block::kTrack) {
      const Track& t = tracks_[current_name_];
      const size_t n = t.steps.size();
      // The test for zero must come first, as it guards the remainder. With 64 rows, 16 steps
      // leave 0 and pass, while 3 steps leave 1 and are refused.
      if (n == 0 || hsc::kRows % n != 0) {
        Fail("track " + Quote(current_name_) + " has " + std::to_string(n) +
             " steps; a track has 1, 2, 4, 8, 16, 32 or 64 steps (it repeats to fill the 64 rows)");
      }
    }
    // Speeds wait for the end of the block because the free cells are known only when all tracks
    // and fx lines of the pattern are in place.
    if (block_ == Block::kPattern && !speeds_.empty()) PlaceSpeeds();
    block_ = Block::kNone;
  }

  // The pattern's `speed` statement: row r lasts speeds_[r % n] ticks. An Fx effect goes on every row
  // where the length changes (and on row 0), into the highest channel whose cell of that row is free.
  void PlaceSpeeds() {
    Pattern& p = patterns_[current_pattern_];
    for (size_t row = 0; row < hsc::kRows; ++row) {
      const int ticks = speeds_[row % speeds_.size()];
      // With 'speed 6 6 3 3' row 0 gets F5h, row 1 nothing, row 2 F2h, row 3 nothing, and row 4
      // F5h again as the cycle restarts. A single value writes only row 0.
      if (row > 0 && ticks == speeds_[(row - 1) % speeds_.size()]) continue;
      bool placed = false;
      // The decrement sits in the condition so that the unsigned index runs from kChannels - 1
      // down to 0 without wrapping.
      for (size_t ch = hsc::kChannels; ch-- > 0 && !placed;) {
        Cell& c = p[row][ch];
        // An instrument cell keeps the instrument number in its effect byte, which a speed would
        // overwrite.
        if (c.has_effect || (c.note & hsc::kSetInstrument)) continue;
        // The low digit holds the length less one: 6 ticks become F5h and 16 become FFh.
        // PatternLine admits only 1 to 16, so the digit cannot overflow.
        c.effect = static_cast<uint8_t>(0xF0 | (ticks - 1));
        c.has_effect = true;
        placed = true;
      }
      if (!placed) {
        // At this point line_ is at the block's 'end'; the message belongs to the speed statement.
        line_ = speed_line_;
        Fail("row " + std::to_string(row) + " has no channel without an effect for the speed");
      }
    }
  }

  void InstrumentLine(const std::vector<std::string_view>& w) {
    Instrument& ins = instruments_[current_name_];
    const std::string key(w[0]);
    // An operator's settings may be spread over several lines, a later value replacing an earlier
    // one. The other keys are allowed once per instrument.
    if (key != "modulator" && key != "carrier" && seen_.count(key)) Fail(Quote(key) + " is given twice");
    seen_.insert(key);
    if (key == "modulator" || key == "carrier") {
      Operator& op = key == "modulator" ? ins.modulator : ins.carrier;
      for (size_t i = 1; i < w.size(); ++i) OperatorSetting(op, w[i]);
    } else if (key == "feedback") {
      if (w.size() != 2) Fail("expected 'feedback <0..7>'");
      ins.feedback = static_cast<uint8_t>(Int(w[1], 0, 7, "feedback"));
    } else if (key == "connection") {
      if (w.size() != 2 || (w[1] != "fm" && w[1] != "additive")) Fail("expected 'connection fm' or 'connection additive'");
      ins.connection = w[1] == "additive" ? 1 : 0;
    } else if (key == "finetune") {
      if (w.size() != 2) Fail("expected 'finetune <0..15>'");
      ins.finetune = static_cast<uint8_t>(Int(w[1], 0, 15, "finetune"));
    } else {
      Fail("unknown instrument setting " + Quote(key) +
           " (expected modulator, carrier, feedback, connection or finetune)");
    }
  }

  void OperatorSetting(Operator& op, std::string_view s) {
    const size_t eq = s.find('=');
    if (eq == std::string_view::npos) Fail("expected <setting>=<value>, not " + Quote(s));
    const std::string_view k = s.substr(0, eq);
    const std::string_view v = s.substr(eq + 1);
    struct Field { std::string_view name; uint8_t Operator::*member; int max; };
    // Each maximum is the largest value that fits the bits Assemble gives the field. A new setting
    // needs an entry here and a place in the packing there.
    static constexpr Field kFields[] = {
        {"mult", &Operator::mult, 15}, {"tl", &Operator::tl, 63},   {"ksl", &Operator::ksl, 3},
        {"ar", &Operator::ar, 15},     {"dr", &Operator::dr, 15},   {"sl", &Operator::sl, 15},
        {"rr", &Operator::rr, 15},     {"wave", &Operator::wave, 3}, {"am", &Operator::am, 1},
        {"vib", &Operator::vib, 1},    {"sustain", &Operator::sustain, 1}, {"ksr", &Operator::ksr, 1},
    };
    for (const Field& f : kFields) {
      if (f.name == k) {
        op.*f.member = static_cast<uint8_t>(Int(v, 0, f.max, k));
        return;
      }
    }
    Fail("unknown operator setting " + Quote(k) +
         " (expected mult, tl, ksl, ar, dr, sl, rr, wave, am, vib, sustain or ksr)");
  }

  void TrackLine(const std::vector<std::string_view>& w) {
    Track& t = tracks_[current_name_];
    for (std::string_view s : w) {
      // A bar only groups steps for the reader and takes no time. Steps are appended, so a track
      // may run over several lines.
      if (s == "|") continue;
      t.steps.push_back(Step(s));
      if (t.steps.size() > hsc::kRows) Fail("track " + Quote(current_name_) + " is longer than 64 steps");
    }
  }

  // One step: '.', a note (C-4, C#4), '==' (key off), each optionally followed by ':<effect in hex>',
  // or '@<instrument>' (the instrument is set on the channel).
  Cell Step(std::string_view s) {
    Cell c;
    // Handled before the search for ':', so everything after the '@' is the name, colons included.
    if (s[0] == '@') {
      const std::string name(s.substr(1));
      // This test must precede the lookup below, since operator[] would silently create an unknown
      // instrument with number 0.
      if (!instruments_.count(name)) Fail("unknown instrument " + Quote(name) + " (instruments come before tracks)");
      c.note = hsc::kSetInstrument;
      c.effect = static_cast<uint8_t>(instruments_[name].number);
      c.has_effect = true;
      return c;
    }
    std::string_view note = s;
    // 'C-4:F5' splits into the note C-4 and the effect F5h; '.:F5' gives an effect without a note.
    if (const size_t colon = s.find(':'); colon != std::string_view::npos) {
      note = s.substr(0, colon);
      const std::string_view fx = s.substr(colon + 1);
      const std::optional<int> e = fx.size() == 2 ? Hex(fx) : std::nullopt;
      if (!e) Fail("the effect after ':' is two hex digits, not " + Quote(fx));
      if (!KnownEffect(static_cast<uint8_t>(*e))) Fail("effect " + std::string(fx) + " does nothing in the player");
      c.effect = static_cast<uint8_t>(*e);
      c.has_effect = true;
    }
    if (note == ".") {
      c.note = hsc::kNoNote;
    } else if (note == "==") {
      c.note = hsc::kKeyOff;
    } else if (const std::optional<int> n = NoteIndex(note)) {
      // Notes are stored one above their index: C-0 as 1, C-4 as 49, B-7 as 96.
      c.note = static_cast<uint8_t>(*n + 1);
    } else {
      Fail("unknown step " + Quote(s) + " (expected '.', a note such as C-4 or F#2, '==', or '@instrument')");
    }
    return c;
  }

  void PatternLine(const std::vector<std::string_view>& w) {
    Pattern& p = patterns_[current_pattern_];
    if (w[0] == "fx") {
      if (w.size() != 4) Fail("expected 'fx <row> <channel> <effect in hex>'");
      const int row = Int(w[1], 0, static_cast<int>(hsc::kRows) - 1, "the row");
      const int ch = Int(w[2], 0, static_cast<int>(hsc::kChannels) - 1, "the channel");
      const std::optional<int> e = w[3].size() == 2 ? Hex(w[3]) : std::nullopt;
      if (!e) Fail("the effect is two hex digits, not " + Quote(w[3]));
      if (!KnownEffect(static_cast<uint8_t>(*e))) Fail("effect " + std::string(w[3]) + " does nothing in the player");
      // The checks below see the cell as filled so far, whether by a track or by an earlier fx
      // line.
      Cell& c = p[static_cast<size_t>(row)][static_cast<size_t>(ch)];
      if (c.has_effect) Fail("row " + std::to_string(row) + " of channel " + std::to_string(ch) + " already has an effect");
      if (c.note & hsc::kSetInstrument) Fail("row " + std::to_string(row) + " of channel " + std::to_string(ch) + " sets an instrument");
      c.effect = static_cast<uint8_t>(*e);
      c.has_effect = true;
      return;
    }
    if (w[0] == "speed") {
      // Speeds already present mean a second statement in the same pattern. The size test also
      // keeps the divisor in the next line above zero.
      if (w.size() < 2 || !speeds_.empty()) Fail("expected one 'speed <ticks> [<ticks> ...]' in a pattern");
      if (hsc::kRows % (w.size() - 1) != 0) Fail("a speed cycle has 1, 2, 4, 8, 16, 32 or 64 row lengths");
      for (size_t i = 1; i < w.size(); ++i) speeds_.push_back(Int(w[i], 1, 16, "a row's ticks"));
      speed_line_ = line_;
      return;
    }
    if (w.size() < 2 || w.size() > 3) {
      Fail("expected '<channel> <track> [transpose]', 'fx <row> <channel> <effect>' or 'speed <ticks> ...'");
    }
    // Any line that is not 'fx' or 'speed' is taken as a channel line, so a misspelt first word is
    // reported as a bad channel number.
    const int ch = Int(w[0], 0, static_cast<int>(hsc::kChannels) - 1, "the channel");
    if (channels_used_.count(ch)) Fail("channel " + std::to_string(ch) + " already has a track in this pattern");
    channels_used_.insert(ch);
    const std::string name(w[1]);
    if (!tracks_.count(name)) Fail("unknown track " + Quote(name) + " (tracks come before patterns)");
    int transpose = 0;
    if (w.size() == 3) {
      // The sign is required and is cut off before the number is read. The limit of 95 semitones
      // is the distance from C-0 to B-7.
      std::string_view t = w[2];
      if (t.empty() || (t[0] != '+' && t[0] != '-')) Fail("the transpose is +N or -N semitones, not " + Quote(t));
      const std::optional<int> v = Number(t.substr(1));
      if (!v || *v > 95) Fail("the transpose is +N or -N semitones, not " + Quote(t));
      transpose = t[0] == '-' ? -*v : *v;
    }
    const Track& track = tracks_[name];
    for (size_t row = 0; row < hsc::kRows; ++row) {
      // A 16-step track plays four times: row 20 takes step 4. The step count cannot be zero,
      // because EndBlock refuses an empty track.
      Cell c = track.steps[row % track.steps.size()];
      // Only real notes are shifted. C-4 is stored as 49; with +7 the index becomes 48 + 7 = 55,
      // stored as 56, which is G-4. A note pushed out of range is an error rather than being
      // wrapped or clipped.
      if (c.note >= 1 && c.note <= hsc::kNotes && transpose != 0) {
        const int n = c.note - 1 + transpose;
        if (n < 0 || n >= hsc::kNotes) {
          Fail("track " + Quote(name) + " transposed by " + std::string(w[2]) + " leaves the notes C-0 to B-7");
        }
        c.note = static_cast<uint8_t>(n + 1);
      }
      // Replaces the whole cell, effect included, so the fx lines of a channel go after its track
      // line.
      p[row][static_cast<size_t>(ch)] = c;
    }
  }

  std::vector<uint8_t> Assemble(CompileResult& r) {
    // Parse leaves line_ at the end of the text. Without any order line this is 0, and the
    // messages below carry no line number.
    line_ = order_line_;
    if (patterns_.empty()) Fail("the score has no pattern");
    if (order_.empty()) Fail("the score has no order list ('order <pattern> ...')");
    // The map is sorted, so its last key is the highest pattern number. Patterns 0, 1 and 3 give a
    // count of 4, and the loop then stops at the missing 2. Without gaps, a pattern's number is
    // also its place in the song.
    const int count = patterns_.rbegin()->first + 1;
    for (int n = 0; n < count; ++n) {
      if (!patterns_.count(n)) Fail("pattern " + std::to_string(n) + " is missing (patterns are numbered from 0 without gaps)");
    }
    for (const auto& [entry, line] : order_) {
      line_ = line;
      if (entry < hsc::kOrderJump && entry >= count) Fail("the order plays pattern " + std::to_string(entry) + ", which is not defined");
      // A jump must land inside the list: with three entries, positions 0 to 2 are valid.
      if (entry >= hsc::kOrderJump && entry - hsc::kOrderJump >= static_cast<int>(order_.size())) {
        Fail("the order jumps to position " + std::to_string(entry - hsc::kOrderJump) + ", past its end");
      }
    }

    // Zero-filled, so the slots of instruments the score does not define hold zeros.
    std::vector<uint8_t> song(hsc::SongBytes(static_cast<size_t>(count)), 0);
    for (const auto& [name, ins] : instruments_) {
      uint8_t* b = song.data() + static_cast<size_t>(ins.number) * hsc::kInstrumentBytes;
      // One bit each for am, vib, sustain and ksr from bit 7 down, then mult in the low four bits:
      // am=1, sustain=1 and mult=2 give A2h.
      const auto flags = [](const Operator& o) {
        return static_cast<uint8_t>(o.am << 7 | o.vib << 6 | o.sustain << 5 | o.ksr << 4 | o.mult);
      };
      // The player swaps the two key-scale-level bits on loading (bit 7 toggles where bit 6 is set): the
      // same toggle here gives the register the score's value.
      const auto level = [](const Operator& o) {
        // For ksl=1 and tl=0 the register is 40h and the song gets C0h, which the player's toggle
        // turns back into 40h. For ksl=2 the value 80h has bit 6 clear and stays as it is.
        const uint8_t reg = static_cast<uint8_t>(o.ksl << 6 | o.tl);
        return static_cast<uint8_t>(reg ^ ((reg & 0x40) << 1));
      };
      // Within each pair the carrier comes first; swapping the two would exchange the operators'
      // roles in the sound.
      b[0] = flags(ins.carrier);
      b[1] = flags(ins.modulator);
      b[2] = level(ins.carrier);
      b[3] = level(ins.modulator);
      b[4] = static_cast<uint8_t>(ins.carrier.ar << 4 | ins.carrier.dr);
      b[5] = static_cast<uint8_t>(ins.modulator.ar << 4 | ins.modulator.dr);
      b[6] = static_cast<uint8_t>(ins.carrier.sl << 4 | ins.carrier.rr);
      b[7] = static_cast<uint8_t>(ins.modulator.sl << 4 | ins.modulator.rr);
      b[8] = static_cast<uint8_t>(ins.feedback << 1 | ins.connection);
      b[9] = ins.carrier.wave;
      b[10] = ins.modulator.wave;
      b[11] = static_cast<uint8_t>(ins.finetune << 4);
    }
    // Covers the whole order area, so every position after the score's own entries holds the end
    // mark.
    for (size_t i = 0; i < hsc::kOrderLength; ++i) {
      song[hsc::kOrderOffset + i] = i < order_.size() ? order_[i].first : hsc::kOrderEnd;
    }
    for (const auto& [n, p] : patterns_) {
      // Cells follow row by row with the channels side by side, note before effect, so the next
      // row starts 2 x kChannels bytes further on.
      uint8_t* b = song.data() + hsc::kPatternOffset + static_cast<size_t>(n) * hsc::kPatternBytes;
      for (size_t row = 0; row < hsc::kRows; ++row) {
        for (size_t ch = 0; ch < hsc::kChannels; ++ch) {
          *b++ = p[row][ch].note;
          *b++ = p[row][ch].effect;
        }
      }
    }
    r.patterns = count;
    r.orders = static_cast<int>(order_.size());
    return song;
  }

  std::string_view text_;
  // Counts from 1 while parsing; afterwards it serves as the place that Fail reports.
  int line_ = 0;
  Block block_ = Block::kNone;
  int block_line_ = 0;
  // Names the open instrument or track. TopLevel has already made its map entry, so the block
  // handlers can use operator[] without adding one.
  std::string current_name_;
  int current_pattern_ = 0;
  std::set<std::string> seen_;
  std::map<std::string, Instrument> instruments_;
  std::map<std::string, Track> tracks_;
  std::map<int, Pattern> patterns_;
  std::set<int> channels_used_;
  std::vector<int> speeds_;  // the pattern's row lengths in ticks, in turn; empty without a speed statement
  int speed_line_ = 0;
  // Each entry byte is paired with the score line it came from, for the checks in Assemble.
  std::vector<std::pair<uint8_t, int>> order_;
  int order_line_ = 0;
};

}  // namespace

CompileResult CompileScore(std::string_view text, std::string_view name) { return Compiler(text).Run(name); }

}  // namespace hscc
