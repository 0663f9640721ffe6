// The run-length coder of the viewer's logo.
//
// The picture is 24 rows of 71 cells (cells 5..75 of rows 3..26 of the screen). Tokens:
//   00h           new line (output goes on at cell 5 of the next row)
//   01h..7Fh, c   that many cells of character c
//   80h..FFh      one cell of character b - 80h
// A space is never written: the decoder passes over it. The coder makes a run token of every run of two
// or more equal characters and of every character 80h and above, a one-byte token of every other single
// character, drops the spaces at the end of a row, and puts a new-line token between rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

inline constexpr uint8_t kLogoRows = 24;
inline constexpr uint8_t kLogoWidth = 71;

struct LogoCode {
  std::vector<uint8_t> bytes;
  int tokens = 0;
};

inline LogoCode CodeLogo(const std::vector<std::vector<uint8_t>>& rows) {
  LogoCode code;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) {
      code.bytes.push_back(0x00);
      ++code.tokens;
    }
    const std::vector<uint8_t>& row = rows[r];
    size_t end = row.size();
    while (end > 0 && row[end - 1] == ' ') --end;
    for (size_t i = 0; i < end;) {
      size_t n = 1;
      while (i + n < end && row[i + n] == row[i] && n < 0x7F) ++n;
      const uint8_t c = row[i];
      if (n == 1 && c < 0x80) {
        code.bytes.push_back(static_cast<uint8_t>(0x80 + c));
      } else {
        code.bytes.push_back(static_cast<uint8_t>(n));
        code.bytes.push_back(c);
      }
      ++code.tokens;
      i += n;
    }
  }
  return code;
}

}  // namespace tools
