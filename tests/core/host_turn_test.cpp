// The host's turn (Machine::SetHostTurn): asked for in a frame listener, taken at the program's next wait
// or poll, never inside a listener or an interrupt handler, and invisible to the program.
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"
#include "platform/vga/ports.h"
#include "platform/vga/register_calls.h"
#include "platform/vga/timing.h"

namespace pc {
namespace {

struct TurnWatch {
  explicit TurnWatch(Machine& m) : m(m) {
    m.AddFrameListener([this](const vga::Frame&) {
      in_listener = true;
      ++frames;
      this->m.WantHostTurn();
      in_listener = false;
    });
    // The timer's handler polls a port, as a music player's handler does.
    m.SetVector(0x08, m.InstallHandler([this](Regs&) {
      in_handler = true;
      this->m.In(vga::kInputStatus1);
      this->m.Out(0x20, 0x20);
      in_handler = false;
    }));
    m.SetHostTurn([this] {
      EXPECT_FALSE(in_listener);
      EXPECT_FALSE(in_handler);
      turns.push_back(this->m.Now());
      if (throw_next) {
        throw_next = false;
        throw RunStopped{"closed"};
      }
    });
  }
  Machine& m;
  bool in_listener = false, in_handler = false, throw_next = false;
  int frames = 0;
  std::vector<Picos> turns;
};

TEST(HostTurn, ComesAtTheNextPortReadOrWaitAndTakesNoTime) {
  Machine m{MachineConfig{}};
  TurnWatch w(m);
  m.Spend(kPicosPerSecond);  // work, no wait: the turn waits for the program's next poll
  EXPECT_GT(w.frames, 60);
  EXPECT_TRUE(w.turns.empty());
  EXPECT_TRUE(m.HostTurnWanted());

  m.In(vga::kInputStatus1);
  ASSERT_EQ(w.turns.size(), 1u);
  EXPECT_EQ(w.turns[0], m.Now()) << "the turn takes no virtual time";
  EXPECT_FALSE(m.HostTurnWanted());
  m.In(vga::kInputStatus1);
  EXPECT_EQ(w.turns.size(), 1u) << "one turn for one request";

  // A retrace wait is a run of reads: the frame's listener asks at the retrace start, the turn follows
  // within the same wait.
  vga::WaitVerticalRetrace(m);
  ASSERT_EQ(w.turns.size(), 2u);
  EXPECT_EQ(LineAt(w.turns[1]) % kLinesPerFrame, vga::kRetraceFirst);
  EXPECT_EQ(w.turns[1], m.Now());

  // A known busy wait: the turn after it, once however many frames it spans.
  const int frames = w.frames;
  m.Wait(kPicosPerSecond);
  EXPECT_GT(w.frames, frames + 60);
  ASSERT_EQ(w.turns.size(), 3u);
  EXPECT_EQ(w.turns[2], m.Now());
}

TEST(HostTurn, AThrowLeavesTheProgramsReadAndTheNextTurnComes) {
  Machine m{MachineConfig{}};
  TurnWatch w(m);
  m.Spend(kPicosPerSecond / 10);
  w.throw_next = true;
  EXPECT_THROW(m.In(vga::kInputStatus1), RunStopped);
  EXPECT_FALSE(m.HostTurnWanted());
  vga::WaitVerticalRetrace(m);
  EXPECT_EQ(w.turns.size(), 2u);
}

TEST(HostTurn, WithoutAHostAskingDoesNothing) {
  Machine m{MachineConfig{}};
  m.WantHostTurn();
  EXPECT_FALSE(m.HostTurnWanted());
  int turns = 0;
  m.SetHostTurn([&turns] { ++turns; });
  m.WantHostTurn();
  m.SetHostTurn(nullptr);  // the host left before its turn came
  EXPECT_FALSE(m.HostTurnWanted());
  m.In(vga::kInputStatus1);
  EXPECT_EQ(turns, 0);
}

}  // namespace
}  // namespace pc
