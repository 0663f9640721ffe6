// infopack: builds the viewer's data block from its editable sources.
//
//   infopack DATA_DIR SONG OUT.cpp      packs InfoData and writes it as a C++ source
//   infopack --placeholder-song FILE    writes a silent song of the right size
//
// The sources are UTF-8 text, converted to code page 437 character by character (a character the code
// page cannot show is an error). Each text item must have exactly its number of rows and at most its width
// of characters per row (shorter rows are filled with spaces). The logo is a picture of 24 rows of at most
// 71 characters, run-length coded here; its coding must come out at exactly the token and byte counts
// the layout gives. The song is taken as it stands and must have the song's size. Any source that does not
// fit stops the build with a message naming the item, the file and the line.
//
// A source line with the fields {name...} and {line...} stands for one row per greeted group of
// content/greetings.inc (the list the demo's scroller greets too): each field, from its "{" to its "}",
// is the column the entry's text fills, left-aligned; a text longer than its column stops the build.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/vga/cp437.h"
#include "tools/common/utf8.h"
#include "pxo94nfo/info_data.h"
#include "tools/infopack/logo_coder.h"

namespace {

using pxo94nfo::InfoItem;

struct Greeting {
  const char* name;
  const char* line;
};
constexpr Greeting kGreetings[] = {
#include "content/greetings.inc"
};

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string ReadFile(const std::string& path, const std::string& what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(what + ": cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Decodes one UTF-8 line into code page 437, or throws naming the column.
std::vector<uint8_t> ToCp437(const std::string& line, const std::string& where) {
  static const std::map<char32_t, uint8_t> table = [] {
    std::map<char32_t, uint8_t> t;
    for (int c = 255; c >= 1; --c) t[pc::vga::kCp437ToUnicode[c]] = static_cast<uint8_t>(c);
    return t;
  }();
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < line.size()) {
    const tools::Utf8Char next = tools::NextUtf8(line, i);
    if (next.error == tools::Utf8Error::kCut)
      throw Failure(where + ", column " + std::to_string(out.size() + 1) + ": a cut UTF-8 sequence");
    if (next.error != tools::Utf8Error::kNone)
      throw Failure(where + ", column " + std::to_string(out.size() + 1) + ": not UTF-8");
    const char32_t u = next.code;
    if (u == '\t') throw Failure(where + ", column " + std::to_string(out.size() + 1) + ": a tab (use spaces)");
    const auto it = table.find(u);
    if (it == table.end() || u < 0x20) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(u));
      throw Failure(where + ", column " + std::to_string(out.size() + 1) + ": " + hex +
                    " is not a character of code page 437");
    }
    out.push_back(it->second);
  }
  return out;
}

// The lines of a text source, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// Puts text into the column of a line that a field "{key...}" marks; false when the line has no such field.
bool FillField(std::string& line, const std::string& key, const std::string& text, const std::string& where) {
  const size_t open = line.find("{" + key);
  if (open == std::string::npos) return false;
  const size_t close = line.find('}', open);
  if (close == std::string::npos) throw Failure(where + ": the field {" + key + " has no closing }");
  const size_t width = close - open + 1;
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F) {
      throw Failure(where + ": \"" + text + "\" is not plain ASCII (content/greetings.inc)");
    }
  }
  if (text.size() > width) {
    throw Failure(where + ": \"" + text + "\" is " + std::to_string(text.size()) + " characters, its column " +
                  std::to_string(width) + " (content/greetings.inc)");
  }
  std::string field = text;
  field.resize(width, ' ');
  line.replace(open, width, field);
  return true;
}

struct SourceLine {
  std::string text;
  size_t number;  // its line in the source file, from 1
};

// The lines of a source with its greetings row expanded: one row per greeted group.
std::vector<SourceLine> WithGreetings(const std::vector<std::string>& lines, const std::string& what) {
  std::vector<SourceLine> out;
  for (size_t r = 0; r < lines.size(); ++r) {
    if (lines[r].find("{name") == std::string::npos) {
      out.push_back({lines[r], r + 1});
      continue;
    }
    const std::string where = what + " line " + std::to_string(r + 1);
    for (const Greeting& g : kGreetings) {
      std::string row = lines[r];
      FillField(row, "name", g.name, where);
      if (!FillField(row, "line", g.line, where)) throw Failure(where + ": a {name} field without a {line} field");
      out.push_back({std::move(row), r + 1});
    }
  }
  return out;
}

// rows x width characters of a text item.
std::vector<std::vector<uint8_t>> TextRows(const std::string& dir, const InfoItem& item, uint8_t rows,
                                           uint8_t width) {
  const std::string path = dir + "/" + item.source;
  const std::string what = std::string(item.name) + " (" + item.source + ")";
  const std::vector<std::string> source = Lines(ReadFile(path, item.name));
  const std::vector<SourceLine> lines = WithGreetings(source, what);
  if (lines.size() != rows) {
    const std::string greetings = lines.size() == source.size() ? "" :
        " (" + std::to_string(source.size()) + " in the file, the greetings row expanded to " +
        std::to_string(std::size(kGreetings)) + ")";
    throw Failure(what + ": " + std::to_string(lines.size()) + " lines" + greetings + ", the item has " +
                  std::to_string(rows) + " rows");
  }
  std::vector<std::vector<uint8_t>> out;
  for (size_t r = 0; r < lines.size(); ++r) {
    const std::string where = what + " line " + std::to_string(lines[r].number);
    std::vector<uint8_t> row = ToCp437(lines[r].text, where);
    if (row.size() > width) {
      throw Failure(where + ": " + std::to_string(row.size()) + " characters, the item is " +
                    std::to_string(width) + " wide");
    }
    row.resize(width, ' ');
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<uint8_t> Pack(const std::string& dir, const std::string& song_path) {
  std::vector<uint8_t> block(pxo94nfo::kInfoDataSize, 0);
  for (const InfoItem& item : pxo94nfo::kInfoItems) {
    std::vector<uint8_t> bytes;
    if (item.source == nullptr) {
      const std::string song = ReadFile(song_path, item.name);
      bytes.assign(song.begin(), song.end());
      if (bytes.size() != item.size) {
        throw Failure(std::string(item.name) + " (" + song_path + "): " + std::to_string(bytes.size()) +
                      " bytes, the item has " + std::to_string(item.size));
      }
    } else if (item.rows == 0) {
      const auto rows = TextRows(dir, item, tools::kLogoRows, tools::kLogoWidth);
      const std::string what = std::string(item.name) + " (" + item.source + ")";
      const tools::LogoCode code = tools::CodeLogo(rows);
      if (code.tokens != pxo94nfo::kLogoTokens || code.bytes.size() != item.size) {
        throw Failure(what + ": codes as " + std::to_string(code.tokens) + " tokens in " +
                      std::to_string(code.bytes.size()) + " bytes, the item is " +
                      std::to_string(pxo94nfo::kLogoTokens) + " tokens in " + std::to_string(item.size) +
                      " bytes: it has " + std::to_string(code.bytes.size() - code.tokens) +
                      " run tokens and " + std::to_string(2 * code.tokens - code.bytes.size()) +
                      " one-byte tokens, the item needs " + std::to_string(item.size - pxo94nfo::kLogoTokens) +
                      " and " + std::to_string(2 * pxo94nfo::kLogoTokens - item.size) + ")");
      }
      bytes = code.bytes;
    } else {
      for (const auto& row : TextRows(dir, item, item.rows, item.width)) bytes.insert(bytes.end(), row.begin(), row.end());
    }
    std::copy(bytes.begin(), bytes.end(), block.begin() + item.offset);
  }
  return block;
}

void WriteSource(const std::vector<uint8_t>& block, const std::string& path) {
  std::ostringstream s;
  s << "// Made by tools/infopack from pxo94nfo/data/: do not edit.\n"
       "#include \"pxo94nfo/info_data.h\"\n\n"
       "namespace pxo94nfo {\n\n"
       "const std::array<uint8_t, kInfoDataSize> InfoData{{\n";
  for (size_t i = 0; i < block.size(); ++i) {
    s << static_cast<int>(block[i]) << (i + 1 < block.size() ? "," : "");
    if (i % 24 == 23) s << "\n";
  }
  s << "\n}};\n\n}  // namespace pxo94nfo\n";
  // Complete or absent: written beside, then renamed.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << s.str();
    if (!out.flush()) throw Failure("cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) throw Failure("cannot write " + path);
}

// A song that plays nothing: empty instruments, an order list of one empty pattern, and as many empty
// patterns as the viewer's song has.
void WritePlaceholderSong(const std::string& path) {
  std::vector<uint8_t> song(pxo94nfo::kSongSize, 0);
  song[0x600] = 0x00;
  for (size_t i = 0x601; i < 0x633; ++i) song[i] = 0xFF;  // end of the order list
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
  if (!out.flush()) throw Failure("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--placeholder-song") {
      WritePlaceholderSong(args[1]);
      return 0;
    }
    if (args.size() != 3) {
      std::fprintf(stderr, "usage: infopack DATA_DIR SONG OUT.cpp | infopack --placeholder-song FILE\n");
      return 2;
    }
    WriteSource(Pack(args[0], args[1]), args[2]);
    return 0;
  } catch (const Failure& f) {
    std::fprintf(stderr, "infopack: %s\n", f.what());
    return 1;
  }
}
