/*
 * Issues the DOS and BIOS calls for text output and a key wait through the machine's Int, and
 * hands program end to the run-time library.
 */
#include "pxo94nfo/console.h"

#include <array>

#include "pxo94nfo/viewer.h"
#include "runtime/halt.h"

namespace pxo94nfo {

void Print(Viewer& v, const Message& m) {
  std::array<uint8_t, kMessageMax + 1> text{};  // the message and its "$"
  size_t n = 0;
  for (std::string_view part : {m.before, m.text, m.after}) {
    // There is no bounds check: the three parts may total at most kMessageMax bytes, which leaves
    // the last element for the "$".
    for (char c : part) text[n++] = static_cast<uint8_t>(c);
  }
  text[n] = '$';
  pc::Regs r;
  r.ax = 0x0900;
  r.buffer = text.data();
  v.machine.Int(0x21, r);
}

void PrintChar(Viewer& v, uint8_t c) {
  pc::Regs r;
  r.ax = 0x0200;
  r.dx = c;
  v.machine.Int(0x21, r);
}

void WaitKey(Viewer& v) {
  pc::Regs r;
  r.ax = 0x0000;
  v.machine.Int(0x16, r);
}

void EndProcess(Viewer& v, uint8_t code) { runtime::Halt(v.machine, code); }

}  // namespace pxo94nfo
