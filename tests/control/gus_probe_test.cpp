/*
 * Checks how the UltraSound is found, sized, reset and reported. WithCard builds a machine with or
 * without a card and ULTRASND setting, and ProbeSpy sits at the empty bases to record the order in
 * which detection tries them. Detection tries a valid port from ULTRASND first, then 220h, then
 * scans from 210h to 260h, stopping at the first card that answers.
 */
#include "dawnsight/control/gus_probe.h"

#include <gmock/gmock.h>

#include <optional>

#include "demo_fixture.h"
#include "platform/devices/cards.h"
#include "platform/devices/ultrasound.h"

namespace dawnsight {
namespace {

using testing::DemoRun;

// Stands at the register-select port of every candidate base without a card and notes the bases a probe
// resets there, in order.
struct ProbeSpy : pc::Machine::PortDevice {
  std::vector<uint16_t> probed;
  // FFh is what an empty bus reads, so a probe finds no card here.
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t port, uint8_t value) override {
    // The register select port is base + 103h, so a write to 343h belongs to base 240h. Selecting
    // 4Ch, the reset register, marks a probe; repeats in a row count once, while a base tried
    // again after another is listed again.
    const uint16_t base = static_cast<uint16_t>(port - 0x103);
    if (value == 0x4C && (probed.empty() || probed.back() != base)) probed.push_back(base);
  }
};

struct Card {
  uint16_t base;
  uint16_t kb;
};

// Without a card the default one has to be removed. An absent ultrasnd leaves the variable unset,
// whereas an empty string adds it with no value.
pc::MachineConfig WithCard(std::optional<Card> card, std::optional<std::string> ultrasnd) {
  pc::MachineConfig c;
  if (card) c.Fit(pc::UltrasoundCard(pc::UltrasoundConfig{card->base, card->kb}));
  else c.Remove("gus");
  if (ultrasnd) c.environment.push_back({"ULTRASND", *ultrasnd});
  return c;
}

TEST(GusDetect, UltrasndSettingsAgainstCards) {
  struct Case {
    std::optional<std::string> ultrasnd;
    std::optional<Card> card;
    uint16_t base;                         // GusBase found (0: none)
    std::vector<uint16_t> probed_before;   // bases without a card probed before the card answered
  };
  // 220h stands twice: once as the fallback port and once in the scan, which starts at 210h.
  const std::vector<uint16_t> kScanTo260 = {0x220, 0x210, 0x220, 0x230, 0x240, 0x250};
  const Case cases[] = {
      // Leading spaces are removed and the named port answers first.
      {"  240,1,1,11,7", Card{0x240, 1024}, 0x240, {}},
      {"260,5,5,11,7", Card{0x260, 256}, 0x260, {}},
      // Low four bits not 0: 220h, then the scan.
      {"245,1,1,11,7", Card{0x240, 512}, 0x240, {0x220, 0x210, 0x220, 0x230}},
      // "2" reads as 2h, below 210h.
      {"2", Card{0x230, 1024}, 0x230, {0x220, 0x210, 0x220}},
      // Above 260h, and not hexadecimal.
      {"270,1,1", Card{0x210, 1024}, 0x210, {0x220}},
      {"xyz", Card{0x220, 768}, 0x220, {}},
      // A valid port without a card there: it is tried, then 220h, then the scan.
      {"250,1,1,11,7", Card{0x220, 1024}, 0x220, {0x250}},
      // Not set: 220h, then the scan finds 260h.
      {std::nullopt, Card{0x260, 1024}, 0x260, kScanTo260},
      {"", Card{0x260, 1024}, 0x260, kScanTo260},
      // No card anywhere.
      {"240,1,1,11,7", std::nullopt, 0,
       {0x240, 0x220, 0x210, 0x220, 0x230, 0x240, 0x250, 0x260}},
  };
  for (const Case& c : cases) {
    const std::string label = c.ultrasnd.value_or("(unset)");
    DemoRun run(WithCard(c.card, c.ultrasnd));
    ProbeSpy spy;
    for (uint16_t p = 0x210; p <= 0x260; p += 0x10) {
      // The card's own base gets no spy, so its successful probe is missing from the recorded
      // list.
      if (!c.card || c.card->base != p) run.machine.MapPorts(p + 0x103, p + 0x103, &spy);
    }
    GusDetect(*run.demo);
    const UltrasoundGlobals& g = run.demo->gus;
    EXPECT_EQ(g.GusBase, c.base) << label;
    EXPECT_EQ(g.GusPresent, c.base != 0 ? 1 : 0) << label;
    EXPECT_EQ(spy.probed, c.probed_before) << label;
    // The stored text keeps the leading spaces, although the port is read past them.
    EXPECT_EQ(g.UltrasndValue, c.ultrasnd.value_or("").substr(0, 20)) << label;
    if (c.card) {
      EXPECT_EQ(g.GusMemoryKb, c.card->kb) << label;
      EXPECT_EQ(g.GusVoices, 16) << label;
    }
  }
}

TEST(GusDetect, KeepsTwentyCharactersOfUltrasnd) {
  DemoRun run(WithCard(Card{0x240, 1024}, "240,1,1,11,7,extra-settings-beyond"));
  GusDetect(*run.demo);
  // The 13 characters up to the last comma and 7 more make 20.
  EXPECT_EQ(run.demo->gus.UltrasndValue, "240,1,1,11,7,extra-s");
  EXPECT_EQ(run.demo->gus.GusBase, 0x240);
}

TEST(GusMemorySize, FindsTheInstalledBanks) {
  for (uint16_t kb : {256, 512, 768, 1024}) {
    DemoRun run(WithCard(Card{0x240, kb}, std::nullopt));
    // GusMemorySize is given no port, so the probe at 240h goes first and must succeed.
    ASSERT_TRUE(GusProbe(*run.demo, 0x240));
    EXPECT_EQ(GusMemorySize(*run.demo), kb);
  }
}

TEST(GusReset, LeavesTheCardRunningWithSixteenVoicesStopped) {
  DemoRun run(WithCard(Card{0x250, 1024}, std::nullopt));
  GusDetect(*run.demo);
  const pc::Ultrasound& card = *run.machine.card<pc::Ultrasound>();
  // All three low bits set: the card is out of reset with its DAC and interrupts enabled.
  EXPECT_EQ(card.state().reset, 0x07);
  EXPECT_EQ(card.ActiveVoices(), 16);
  EXPECT_EQ(card.state().dma_control, 0);
  EXPECT_EQ(card.state().timer_control, 0);
  EXPECT_EQ(card.state().sampling_control, 0);
  // Goes through every voice in the card's state, not just the sixteen active ones; 03h has both
  // stop bits set.
  for (const auto& v : card.state().voices) {
    EXPECT_EQ(v.control, 0x03);
    EXPECT_EQ(v.ramp_control, 0x03);
  }
}

TEST(ReportUltrasound, WritesTheCardOrItsAbsence) {
  {
    DemoRun run(WithCard(Card{0x260, 512}, std::nullopt));
    const size_t before = run.Lines().size();
    ReportUltrasound(*run.demo);
    const auto lines = run.Lines();
    EXPECT_THAT(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
                ::testing::ElementsAre(" √ Advanced Gravis Ultrasound found at: Baseport: 260h with 512kb installed!",
                                       " ! RePlay by Kestrel/Brookline!"));
  }
  {
    DemoRun run(WithCard(std::nullopt, std::nullopt));
    ReportUltrasound(*run.demo);
    // The absence line is the last one, so no player line follows it as it does with a card.
    EXPECT_EQ(run.Lines().back(), " ! Advanced Gravis Ultrasound NOT found! Be jealous!");
    EXPECT_EQ(run.demo->gus.GusPresent, 0);
  }
}

TEST(GusDelay, ReadsPort300hSevenTimes) {
  DemoRun run;
  // Only reads are counted; writes to the port would leave the total alone.
  struct Counter : pc::Machine::PortDevice {
    int reads = 0;
    uint8_t In(uint16_t) override { ++reads; return 0xFF; }
    void Out(uint16_t, uint8_t) override {}
  } counter;
  run.machine.MapPorts(0x300, 0x300, &counter);
  GusDelay(*run.demo);
  EXPECT_EQ(counter.reads, 7);
}

}  // namespace
}  // namespace dawnsight
