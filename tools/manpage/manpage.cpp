// manpage: writes a program's manual page (section 6) from its own --help and the project's README.
//
//   manpage NAME HELP README OUT
//
// HELP is what `NAME --help` printed. Its first line is the one-line description, its "Usage:" line the
// synopsis, and its option lines (those that start with a dash) say which options the program has. The
// README gives the words: the section "<NAME> on the virtual PC" becomes DESCRIPTION, the section
// "Options" becomes OPTIONS (its tables as tagged paragraphs, a table row only for an option the program
// lists; an option the README does not describe gets its --help line), its "Exit codes" table EXIT
// STATUS, and the section whose heading begins with "Installed" FILES. The page is written under a
// temporary name and renamed when complete; a README without the Options section is an error.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// --- What --help says ---------------------------------------------------------------------------------

struct HelpOption {
  std::string names;        // "--until SECONDS" as listed
  std::string description;  // the rest of its line and the lines that continue it
};

struct Help {
  std::string summary;                   // the first line
  std::string usage;                     // after "Usage: "
  std::vector<std::string> order;        // long option names in the order listed
  std::map<std::string, HelpOption> options;  // by long option name ("--until")
};

Help ParseHelp(const std::string& text) {
  Help help;
  std::string last;
  for (const std::string& raw : Lines(text)) {
    const std::string line = Trim(raw);
    if (help.summary.empty() && !line.empty()) {
      help.summary = line;
      continue;
    }
    if (StartsWith(line, "Usage:")) {
      help.usage = Trim(line.substr(6));
      continue;
    }
    if (StartsWith(line, "-")) {
      // "-h,--help   Print..." or "--until SECONDS   End...": names, then two spaces or more, then words.
      const size_t gap = line.find("  ");
      HelpOption o{Trim(line.substr(0, gap)), gap == std::string::npos ? "" : Trim(line.substr(gap))};
      const size_t at = o.names.find("--");
      if (at == std::string::npos) continue;
      size_t end = at + 2;
      while (end < o.names.size() && (std::isalnum(static_cast<unsigned char>(o.names[end])) || o.names[end] == '-')) ++end;
      last = o.names.substr(at, end - at);
      o.names = o.names.substr(at);
      // CLI11 marks an option that takes several values with a trailing "...".
      if (o.names.size() > 4 && o.names.compare(o.names.size() - 4, 4, " ...") == 0) o.names.resize(o.names.size() - 4);
      help.order.push_back(last);
      help.options[last] = o;
      continue;
    }
    if (!line.empty() && !last.empty() && std::isspace(static_cast<unsigned char>(raw.front()))) {
      std::string& d = help.options[last].description;
      d += (d.empty() ? "" : " ") + line;
    } else {
      last.clear();
    }
  }
  if (help.summary.empty() || help.options.empty()) throw std::runtime_error("the --help text lists no options");
  return help;
}

// --- Markdown to roff -----------------------------------------------------------------------------------

// Text for roff: backslashes doubled, a line never starting with a control character.
std::string Escape(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '\\') out += "\\e";
    else out += c;
  }
  return out;
}

// Inline Markdown: `code` and **bold** in bold, \| as a bar.
std::string Inline(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '|' || s[i + 1] == '*' || s[i + 1] == '_')) {
      out += s[++i];
    } else if (s[i] == '`') {
      const size_t end = s.find('`', i + 1);
      if (end == std::string_view::npos) {
        out += Escape(s.substr(i));
        break;
      }
      std::string code = Escape(s.substr(i + 1, end - i - 1));
      std::string dashed;
      for (const char c : code) dashed += c == '-' ? std::string("\\-") : std::string(1, c);
      out += "\\fB" + dashed + "\\fR";
      i = end;
    } else if (s.compare(i, 2, "**") == 0) {
      const size_t end = s.find("**", i + 2);
      if (end == std::string_view::npos) {
        out += "**";
        ++i;
        continue;
      }
      out += "\\fB" + Inline(s.substr(i + 2, end - i - 2)) + "\\fR";
      i = end + 1;
    } else {
      out += Escape(s.substr(i, 1));
    }
  }
  return out;
}

// A line of running text: a leading dot or quote would be read as a request.
std::string TextLine(const std::string& s) {
  if (!s.empty() && (s[0] == '.' || s[0] == '\'')) return "\\&" + s;
  return s;
}

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  const std::string inner = Trim(row).substr(1);  // after the leading bar
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '|') {
      cell += "\\|";
      ++i;
    } else if (inner[i] == '|') {
      cells.push_back(Trim(cell));
      cell.clear();
    } else {
      cell += inner[i];
    }
  }
  return cells;
}

// The long option a table row describes ("`--gus PORT[:KB]`" gives "--gus"), or "".
std::string RowOption(const std::string& first_cell) {
  if (!StartsWith(first_cell, "`--")) return "";
  size_t end = 3;
  while (end < first_cell.size() && (std::isalnum(static_cast<unsigned char>(first_cell[end])) || first_cell[end] == '-')) ++end;
  return first_cell.substr(1, end - 1);
}

struct Section {
  std::string heading;
  std::vector<std::string> lines;
};

std::vector<Section> Sections(const std::string& readme) {
  std::vector<Section> sections;
  bool fence = false;
  for (const std::string& line : Lines(readme)) {
    if (StartsWith(line, "```")) fence = !fence;
    if (!fence && StartsWith(line, "## ")) {
      sections.push_back({Trim(line.substr(3)), {}});
    } else if (!sections.empty()) {
      sections.back().lines.push_back(line);
    }
  }
  return sections;
}

const Section* Find(const std::vector<Section>& sections, const std::string& prefix) {
  for (const Section& s : sections) {
    if (StartsWith(s.heading, prefix)) return &s;
  }
  return nullptr;
}

// Converts a README section: paragraphs, bullet lists, code blocks and tables. A line of bold text alone
// starts a subsection; the subsection "Exit codes" is left out when skip_exit_codes (it has its own
// section). A table whose rows name options keeps only the options of the program, and the options the
// program lists but no row describes are added after the last option table.
class Converter {
 public:
  Converter(const Help& help, std::set<std::string>* described) : help_(help), described_(described) {}

  std::string Convert(const std::vector<std::string>& lines, bool skip_exit_codes) {
    out_.clear();
    bool skipping = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string line = Trim(lines[i]);
      if (StartsWith(line, "```")) {
        size_t end = i + 1;
        if (!skipping) out_ += ".PP\n.RS\n.nf\n";
        for (; end < lines.size() && !StartsWith(Trim(lines[end]), "```"); ++end) {
          if (!skipping) out_ += TextLine(Escape(lines[end])) + "\n";
        }
        if (!skipping) out_ += ".fi\n.RE\n";
        i = end;
        continue;
      }
      if (line.size() > 4 && StartsWith(line, "**") && line.compare(line.size() - 2, 2, "**") == 0 &&
          line.find("**", 2) == line.size() - 2) {
        const std::string title = line.substr(2, line.size() - 4);
        skipping = skip_exit_codes && title == "Exit codes";
        if (!skipping) out_ += ".SS \"" + Inline(title) + "\"\n";
        continue;
      }
      if (skipping) continue;
      if (StartsWith(line, "|")) {
        size_t end = i;
        std::vector<std::string> rows;
        for (; end < lines.size() && StartsWith(Trim(lines[end]), "|"); ++end) rows.push_back(lines[end]);
        Table(rows);
        i = end - 1;
        continue;
      }
      if (line.empty()) continue;
      // A paragraph or a list item, with the lines that continue it.
      const bool item = StartsWith(line, "- ");
      std::string text = item ? line.substr(2) : line;
      size_t end = i + 1;
      for (; end < lines.size(); ++end) {
        const std::string next = Trim(lines[end]);
        if (next.empty() || StartsWith(next, "- ") || StartsWith(next, "|") || StartsWith(next, "```")) break;
        text += " " + next;
      }
      out_ += item ? ".IP \\(bu 2\n" : ".PP\n";
      out_ += TextLine(Inline(text)) + "\n";
      i = end - 1;
    }
    return out_;
  }

 private:
  void Table(const std::vector<std::string>& rows) {
    if (rows.size() < 3) return;
    const bool options = !RowOption(Cells(rows[2]).empty() ? "" : Cells(rows[2])[0]).empty();
    for (size_t r = 2; r < rows.size(); ++r) {  // after the header and its rule
      const std::vector<std::string> cells = Cells(rows[r]);
      if (cells.size() < 2) continue;
      if (options) {
        const std::string option = RowOption(cells[0]);
        if (!help_.options.count(option)) continue;  // not an option of this program
        described_->insert(option);
      }
      out_ += ".TP\n" + TextLine(Inline(cells[0])) + "\n" + TextLine(Inline(cells[1])) + "\n";
    }
  }

  const Help& help_;
  std::set<std::string>* described_;
  std::string out_;
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Page(const std::string& name, const Help& help, const std::string& readme) {
  const std::vector<Section> sections = Sections(readme);
  const Section* options = Find(sections, "Options");
  if (!options) throw std::runtime_error("the README has no section \"Options\"");
  const Section* about = Find(sections, name + " on the virtual PC");
  const Section* installed = Find(sections, "Installed");

  std::set<std::string> described;
  Converter convert(help, &described);
  std::string page;
  page += ".TH " + Upper(name) + " 6 \"\" \"" + name + "\" \"Games\"\n";
  page += ".SH NAME\n" + name + " \\- " + Escape(help.summary) + "\n";
  page += ".SH SYNOPSIS\n.B " + name + "\n" + TextLine(Escape(help.usage.substr(std::min(help.usage.size(),
                                                                                       name.size() + 1)))) + "\n";
  page += ".SH DESCRIPTION\n.PP\n" + TextLine(Escape(help.summary)) + ".\n";
  if (about) page += convert.Convert(about->lines, false);
  page += ".SH OPTIONS\n";
  page += convert.Convert(options->lines, true);
  // What the README leaves out, in the words of --help.
  std::string rest;
  for (const std::string& option : help.order) {
    if (described.count(option)) continue;
    const HelpOption& o = help.options.at(option);
    std::string names = Escape(o.names);
    std::string dashed;
    for (const char c : names) dashed += c == '-' ? std::string("\\-") : std::string(1, c);
    rest += ".TP\n\\fB" + dashed + "\\fR\n" + TextLine(Escape(o.description)) + "\n";
  }
  if (!rest.empty()) page += ".SS \"Other options\"\n" + rest;
  // The exit codes: the table under "Exit codes" in the options' section.
  std::vector<std::string> codes;
  bool in_codes = false;
  for (const std::string& line : options->lines) {
    const std::string t = Trim(line);
    if (StartsWith(t, "**")) in_codes = t == "**Exit codes**";
    else if (in_codes && StartsWith(t, "|")) codes.push_back(t);
  }
  if (!codes.empty()) {
    std::set<std::string> unused;
    Converter exit_codes(help, &unused);
    page += ".SH \"EXIT STATUS\"\n" + exit_codes.Convert(codes, false);
  }
  if (installed) page += ".SH FILES\n" + convert.Convert(installed->lines, false);
  page += ".SH \"SEE ALSO\"\n";
  page += name == "dawnsight" ? ".BR pxo94nfo (6)\n" : ".BR dawnsight (6)\n";
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: manpage NAME HELP README OUT\n");
    return 2;
  }
  const std::string name = argv[1];
  const fs::path out = argv[4];
  try {
    const std::string page = Page(name, ParseHelp(ReadAll(argv[2])), ReadAll(argv[3]));
    const fs::path part = fs::path(out).concat(".part");
    {
      std::ofstream f(part, std::ios::binary | std::ios::trunc);
      f << page;
      if (!f.flush()) throw std::runtime_error("cannot write " + part.string());
    }
    fs::rename(part, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "manpage: %s: %s\n", name.c_str(), e.what());
    std::error_code ec;
    fs::remove(fs::path(out).concat(".part"), ec);
    return 1;
  }
  return 0;
}
