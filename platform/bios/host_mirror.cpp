/*
 * Collects one line of Unicode characters with a write column, and hands it to the host as UTF-8
 * on a line feed.
 */
#include "platform/bios/host_mirror.h"

#include <string>

#include "platform/vga/cp437.h"

namespace pc {

void HostMirror::Put(uint8_t c) {
  switch (c) {
    case '\r':
      column_ = 0;
      return;
    case '\n': {
      std::string out;
      for (char32_t u : line_) vga::AppendUtf8(out, u);
      out += '\n';
      machine_.HostOutput(out);
      line_.clear();
      column_ = 0;
      return;
    }
    case 0x07:
      return;
    case 0x08:
      if (column_ > 0) --column_;
      return;
    default: {
      const char32_t u = c == 0 ? U' ' : vga::Cp437ToUnicode(c);
      // Carriage return and backspace move the column but erase nothing: "abc", CR, "X" leaves
      // "Xbc".
      if (column_ < line_.size()) {
        line_[column_] = u;
      } else {
        line_.push_back(u);
      }
      ++column_;
    }
  }
}

void HostMirror::Flush() {
  if (line_.empty()) return;
  Put('\n');
}

}  // namespace pc
