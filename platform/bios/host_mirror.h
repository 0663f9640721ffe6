// The console text as the host sees it, on its standard output as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace pc {

// The console text as a terminal shows it: characters overwrite the current line from the column that
// carriage returns and backspaces leave, a line feed sends the line to the host with "\n".
class HostMirror {
 public:
  explicit HostMirror(Machine& machine) : machine_(machine) {}
  void Put(uint8_t cp437);
  // Sends a partial line (with "\n") if there is one.
  void Flush();

 private:
  Machine& machine_;
  std::u32string line_;   // the current line
  size_t column_ = 0;     // where the next character goes
};

}  // namespace pc
