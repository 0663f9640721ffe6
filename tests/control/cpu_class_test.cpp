/*
 * Runs the processor detection on machines of each CPU class and checks the class number, the
 * console lines and whether the program ends. IdentifyCpu goes by which instructions execute, so
 * neighbouring classes can share a result; TryOpcode is also tested alone.
 */
#include "dawnsight/control/cpu_test.h"

#include <gmock/gmock.h>

#include "demo_fixture.h"

namespace dawnsight {
namespace {

using testing::DemoRun;

TEST(IdentifyCpu, EachClassGetsItsLineAndOutcome) {
  struct Case {
    pc::CpuClass cpu;
    int16_t type;
    std::vector<std::string> lines;
    int exit_code;  // -1: the start screen goes on
  };
  const Case cases[] = {
      {pc::CpuClass::k8088, 0, {" √ CPU-Type: 8088 found!"}, -1},
      // An 80186 pushes the decremented SP as the 8088 does, so the first test already stops at class 0.
      {pc::CpuClass::k80186, 0, {" √ CPU-Type: 8088 found!"}, -1},
      {pc::CpuClass::k80286, 2,
       {" √ CPU-Type: 80286 found!", " »           Go way! Save some money and buy a computer!", "",
        " Σ Have a nice DOS..."},
       1},
      {pc::CpuClass::k80386, 3, {" √ CPU-Type: 80386 found! Good old guy!"}, -1},
      {pc::CpuClass::k80486, 4, {" √ CPU-Type: 80486 found!"}, -1},
      // A Pentium runs XADD, so it is class 4 like an 80486.
      {pc::CpuClass::kPentium, 4, {" √ CPU-Type: 80486 found!"}, -1},
  };
  for (const Case& c : cases) {
    DemoRun run(testing::Config(c.cpu));
    // The power-on prompt is already in the output, so the lines counted here are cut off before
    // comparing.
    const size_t before = run.Lines().size();
    EXPECT_EQ(testsupport::ExitCodeOf([&] { IdentifyCpu(*run.demo); }), c.exit_code) << pc::ProfileFor(c.cpu).name;
    EXPECT_EQ(run.demo->CpuType, c.type) << pc::ProfileFor(c.cpu).name;
    std::vector<std::string> lines = run.Lines();
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
    EXPECT_EQ(lines, c.lines) << pc::ProfileFor(c.cpu).name;
  }
}

TEST(IdentifyCpu, LeavesTheInvalidOpcodeVectorAsItFoundIt) {
  // The 80286 is left out because IdentifyCpu ends the program there.
  for (pc::CpuClass cpu : {pc::CpuClass::k80186, pc::CpuClass::k80386, pc::CpuClass::k80486}) {
    DemoRun run(testing::Config(cpu));
    const pc::FarPtr before = run.machine.GetVector(6);
    IdentifyCpu(*run.demo);
    EXPECT_EQ(run.machine.GetVector(6), before);
  }
}

TEST(TryOpcode, ReportsWhichInstructionsRun) {
  DemoRun run(testing::Config(pc::CpuClass::k80386));
  EXPECT_TRUE(TryOpcode(*run.demo, pc::TestInstruction::kShlDx5));
  EXPECT_TRUE(TryOpcode(*run.demo, pc::TestInstruction::kMovEdxCr0));
  // XADD arrived with the 80486, so it faults here; the SMSW after it shows that the next attempt
  // starts afresh.
  EXPECT_FALSE(TryOpcode(*run.demo, pc::TestInstruction::kXaddDxDx));
  EXPECT_TRUE(TryOpcode(*run.demo, pc::TestInstruction::kSmswDx)) << "a fault does not stick";
  // Before the 286 PUSH SP gives the processor away: nothing is executed.
  DemoRun old(testing::Config(pc::CpuClass::k80186));
  EXPECT_TRUE(IsPre286(*old.demo));
  // An 80186 does have shifts by an immediate count, so this false comes from the pre-286 check
  // and not from a fault.
  EXPECT_FALSE(TryOpcode(*old.demo, pc::TestInstruction::kShlDx5));
}

}  // namespace
}  // namespace dawnsight
