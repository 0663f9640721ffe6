// The list of cards: what a machine is fitted with by default, by the configuration's slots and by the
// cards' own options.
#include "platform/devices/cards.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/devices/opl2.h"
#include "platform/devices/ultrasound.h"
#include "platform/machine.h"

namespace pc {
namespace {

std::vector<std::string> SlotNames(const MachineConfig& c) {
  std::vector<std::string> names;
  for (const CardSlot& s : c.cards) names.push_back(s.card);
  return names;
}

// What a machine built from the configuration holds: "none", or the UltraSound's base and memory in KB;
// and whether it has an AdLib.
struct Fitted {
  std::string gus;
  bool adlib;
  bool operator==(const Fitted&) const = default;
};

Fitted FittedIn(const MachineConfig& config) {
  Machine m(config);
  Fitted f{"none", m.card<Opl2>() != nullptr};
  if (const Ultrasound* g = m.card<Ultrasound>()) {
    f.gus = std::to_string(g->base()) + ":" + std::to_string(g->memory_bytes() / 1024);
  }
  return f;
}

const CardOption* FindOption(const std::string& name) {
  for (const Card& card : Cards()) {
    for (const CardOption& o : card.options) {
      if (o.name == name) return &o;
    }
  }
  return nullptr;
}

TEST(Cards, AMachineHasTheStandardCardsInTheListsOrder) {
  const MachineConfig c;
  EXPECT_EQ(SlotNames(c), (std::vector<std::string>{"gus", "adlib"}));
  EXPECT_EQ(FittedIn(c), (Fitted{std::to_string(0x240) + ":1024", true}));
}

TEST(Cards, FitReplacesACardInItsSlotAndRemoveTakesItOut) {
  MachineConfig c;
  c.Fit(UltrasoundCard({0x220, 512}));
  EXPECT_EQ(SlotNames(c), (std::vector<std::string>{"gus", "adlib"}));  // still fitted first
  EXPECT_EQ(FittedIn(c), (Fitted{std::to_string(0x220) + ":512", true}));
  c.Remove("gus");
  c.Remove("gus");  // nothing left to take out
  EXPECT_EQ(SlotNames(c), (std::vector<std::string>{"adlib"}));
  c.Fit(UltrasoundCard({0x260, 256}));  // back in, after the others
  EXPECT_EQ(SlotNames(c), (std::vector<std::string>{"adlib", "gus"}));
  EXPECT_EQ(FittedIn(c), (Fitted{std::to_string(0x260) + ":256", true}));
}

TEST(Cards, EachOptionSetsItsCard) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> options;  // in the order given
    Fitted fitted;
  };
  const std::string standard_gus = std::to_string(0x240) + ":1024";
  for (const Case& c : std::vector<Case>{
           {{}, {standard_gus, true}},
           {{{"--gus", "220:512"}}, {std::to_string(0x220) + ":512", true}},
           {{{"--gus", "0x250"}}, {std::to_string(0x250) + ":1024", true}},
           {{{"--no-gus", ""}}, {"none", true}},
           {{{"--no-adlib", ""}}, {standard_gus, false}},
           {{{"--no-gus", ""}, {"--no-adlib", ""}}, {"none", false}},
       }) {
    MachineConfig config;
    std::string given;
    for (const auto& [name, value] : c.options) {
      given += name + " " + value + " ";
      const CardOption* option = FindOption(name);
      ASSERT_NE(option, nullptr) << name;
      option->set(config, value);
    }
    SCOPED_TRACE(given);
    EXPECT_EQ(FittedIn(config), c.fitted);
  }
}

TEST(Cards, ABadValueIsRefusedNamingItsOption) {
  const CardOption* gus = FindOption("--gus");
  ASSERT_NE(gus, nullptr);
  MachineConfig config;
  try {
    gus->set(config, "270");
    FAIL() << "270 was taken";
  } catch (const OptionError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("--gus: ", 0), 0u) << e.what();
  }
  EXPECT_EQ(FittedIn(config), (Fitted{std::to_string(0x240) + ":1024", true}));  // left as it was
}

// The runner declares every card's options on one command line: a name used twice would be refused there
// for every program, and a card's name is how a program offers its options.
TEST(Cards, NamesAndOptionsAreEachUsedOnce) {
  std::set<std::string> cards, options;
  for (const Card& card : Cards()) {
    EXPECT_TRUE(cards.insert(card.name).second) << card.name;
    for (const CardOption& o : card.options) {
      EXPECT_TRUE(o.name.starts_with("--")) << o.name;
      EXPECT_TRUE(options.insert(o.name).second) << o.name;
      EXPECT_TRUE(o.set) << o.name;
      for (const std::string& other : o.excludes) EXPECT_TRUE(options.count(other)) << o.name << " excludes " << other;
    }
  }
}

}  // namespace
}  // namespace pc
