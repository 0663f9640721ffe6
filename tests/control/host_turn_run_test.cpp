// The whole show with a host that asks for its turn at every frame, as the web page does while it plays:
// the show polls, waits, draws or charges its work often enough that no turn waits longer than a few
// frames, from the hardware report to the end screen, every part switched on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "dawnsight/control/main_program.h"
#include "demo_fixture.h"
#include "platform/vga/frame.h"
#include "tests/support/exit_code.h"

namespace dawnsight {
namespace {

TEST(HostTurn, TheWholeShowGivesTheHostItsTurnWithinAFewFrames) {
  for (const pc::CpuClass cpu : {pc::CpuClass::k80486, pc::CpuClass::k8088}) {
    pc::MachineConfig config = testing::Config(cpu);
    config.current_directory = DIST_DIR;  // the parts load their pictures
    testing::DemoRun run(config);
    ParsePartList("all", run.demo->SwitchedOn);
    pc::Machine& m = run.machine;
    int64_t asked_at = -1, longest = 0, turns = 0;
    m.AddFrameListener([&](const pc::vga::Frame& f) {
      if (asked_at < 0) asked_at = f.number;
      m.WantHostTurn();
    });
    m.SetHostTurn([&] {
      ++turns;
      longest = std::max(longest, m.FrameNumber() - asked_at);
      asked_at = -1;
    });
    EXPECT_EQ(testsupport::ExitCodeOf([&] { DemoMain(*run.demo); }), 0);
    EXPECT_GT(turns, 10000);
    // On the 486 a few frames (4 when this was written: a picture's decoding); the 8088 takes longer for
    // a single step of the program (15 frames for one of QuadMorph's frames), the turn comes after it.
    EXPECT_LE(longest, cpu == pc::CpuClass::k8088 ? 20 : 6) << "frames a turn waited";
  }
}

}  // namespace
}  // namespace dawnsight
