#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/vga/ports.h"
#include "platform/vga/timing.h"
#include "platform/vga/vga.h"

namespace pc {
namespace {

void WaitWhileSet(Machine& m, uint8_t bit) {
  while (m.In(vga::kInputStatus1) & bit) {
  }
}
void WaitWhileClear(Machine& m, uint8_t bit) {
  while (!(m.In(vga::kInputStatus1) & bit)) {
  }
}

// A wait for the vertical retrace straight after a wait for blanking, and the other way round, with no
// other step between the loops: each wait ends at the first edge it waits for.
TEST(StatusPolling, BackToBackWaitsEndAtTheirOwnEdges) {
  Machine m{MachineConfig{}};
  WaitWhileSet(m, 8);
  WaitWhileClear(m, 8);
  const int64_t retrace_line = LineAt(m.Now());
  EXPECT_EQ(retrace_line % kLinesPerFrame, vga::kRetraceFirst);
  EXPECT_LT(m.Now() - LineStart(retrace_line), 2 * m.cpu().port_access);

  WaitWhileSet(m, 1);
  WaitWhileClear(m, 1);
  const int64_t first_line = retrace_line - vga::kRetraceFirst + kLinesPerFrame;
  EXPECT_EQ(LineAt(m.Now()), first_line) << "the display stays disabled from the retrace to the next frame";
  EXPECT_GE(m.Now(), vga::BlankStart(first_line));
  EXPECT_LT(m.Now() - vga::BlankStart(first_line), 2 * m.cpu().port_access);

  for (int i = 0; i < 10; ++i) {
    WaitWhileSet(m, 1);
    WaitWhileClear(m, 1);
  }
  EXPECT_EQ(LineAt(m.Now()), first_line + 10) << "one blanking start per displayed line";

  WaitWhileSet(m, 8);
  WaitWhileClear(m, 8);
  EXPECT_EQ(LineAt(m.Now()), retrace_line + kLinesPerFrame);
}

}  // namespace
}  // namespace pc
