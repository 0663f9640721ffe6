/*
 * Runs the show's control routines on an emulated PC and checks what they leave behind: skip
 * flags, trace text, console lines, video memory and exit codes. The first tests work on a bare
 * SkipFlags, where 0 lets a part run. The later ones build a machine through DemoRun, set the
 * flags, and call StartUp or StartShow, RunParts and ShutDown separately. A flag must be changed
 * after SetSkipFlags, which writes the shipped values over it. Calls that must not happen are
 * proved by their absence from the collected trace.
 */
#include "dawnsight/control/main_program.h"

#include <gmock/gmock.h>

#include "dawnsight/control/end_screen.h"
#include "demo_fixture.h"
#include "platform/bios/bios.h"
#include "platform/vga/ports.h"

namespace dawnsight {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::DemoRun;

// Reads each flag through the member pointer in the part's table entry, so the result follows the
// order of PartSequence. SkipTextScreens yields no name here, which is why the tests check it
// separately.
std::vector<std::string> PartsThatRun(const SkipFlags& skip) {
  std::vector<std::string> names;
  for (const PartEntry& part : PartSequence()) {
    if (skip.*part.flag == 0) names.push_back(part.name);
  }
  return names;
}

TEST(SkipFlags, ShippedFlagsRunEightPartsInOrder) {
  SkipFlags skip;
  SetSkipFlags(skip);
  EXPECT_EQ(skip.SkipTextScreens, 0);
  // ElementsAre fixes the number as well as the order, so CopperSlideshow, FullRotozoom or
  // UfoStarfield turning up would fail too.
  EXPECT_THAT(PartsThatRun(skip), ElementsAre("BurningLogo", "RotozoomWindow", "SlidingPanels", "QuadMorph",
                                              "PicturePlasma", "JellyAndWaves", "EmbossGallery", "PlasmaGreetings"));
}

TEST(SkipFlags, GroupFlagsClearTheirGroupsOnly) {
  // Everything skipped, then one group flag at 0.
  const auto all_skipped = [] {
    SkipFlags s;
    // A flag left out of this list would keep its starting value, and the expected lists below
    // would no longer rest on a known state. The two group flags are left to each case.
    for (uint8_t* f : {&s.SkipTextScreens, &s.SkipCopperSlideshow, &s.SkipBurningLogo, &s.SkipRotozoomWindow,
                       &s.SkipSlidingPanels, &s.SkipQuadMorph, &s.SkipPicturePlasma, &s.SkipJellyAndWaves,
                       &s.SkipFullRotozoom, &s.SkipUfoStarfield, &s.SkipEmbossGallery, &s.SkipPlasmaGreetings}) {
      *f = 1;
    }
    return s;
  };
  // A group flag of 0 clears the skip flags of its group and 1 leaves them alone; text_screens and
  // run are the state expected afterwards.
  struct Case {
    uint8_t keep_opening, keep_main;
    uint8_t text_screens;
    std::vector<std::string> run;
  };
  // The groups overlap: either one alone brings back the text screens and BurningLogo, while
  // CopperSlideshow comes back only with the opening group. With {1, 0}, text_screens is therefore
  // 0 although the opening group is untouched.
  const Case cases[] = {
      {1, 1, 1, {}},
      {0, 1, 0, {"CopperSlideshow", "BurningLogo"}},
      {1, 0, 0,
       {"BurningLogo", "RotozoomWindow", "SlidingPanels", "QuadMorph", "PicturePlasma", "EmbossGallery",
        "PlasmaGreetings"}},
      {0, 0, 0,
       {"CopperSlideshow", "BurningLogo", "RotozoomWindow", "SlidingPanels", "QuadMorph", "PicturePlasma",
        "EmbossGallery", "PlasmaGreetings"}},
  };
  for (const Case& c : cases) {
    SkipFlags s = all_skipped();
    s.KeepOpeningFlags = c.keep_opening;
    s.KeepMainFlags = c.keep_main;
    ApplyGroupFlags(s);
    // The braces turn the bytes into numbers for the failure message, since a uint8_t would be
    // streamed as a character.
    EXPECT_EQ(s.SkipTextScreens, c.text_screens) << int{c.keep_opening} << int{c.keep_main};
    EXPECT_EQ(PartsThatRun(s), c.run) << int{c.keep_opening} << int{c.keep_main};
    // Neither group touches these.
    EXPECT_EQ(s.SkipJellyAndWaves, 1);
    EXPECT_EQ(s.SkipFullRotozoom, 1);
    EXPECT_EQ(s.SkipUfoStarfield, 1);
  }
}

// The sink is set once DemoRun is built, so trace holds only what is reported after that. It
// writes through this, so the object has to stay where it was constructed.
struct TracedRun : DemoRun {
  explicit TracedRun(pc::MachineConfig c = {}) : DemoRun(std::move(c)) {
    machine.SetTraceSink([this](std::string_view line) { trace += std::string(line) + "\n"; });
  }
  std::string trace;
};

TEST(StartShow, SkippedTextScreensMeanNoDetectionAndNoMusic) {
  TracedRun run;
  SetSkipFlags(run.demo->skip);
  run.demo->skip.SkipTextScreens = 1;
  // Counted before the start, so that lines already on the console are not taken for a start
  // screen.
  const size_t lines = run.Lines().size();
  StartShow(*run.demo);
  EXPECT_EQ(run.Lines().size(), lines) << "no start screen";
  // The default machine does have a card, so these zeros show that detection did not run, not that
  // it found nothing.
  EXPECT_EQ(run.demo->CpuType, 0);
  EXPECT_EQ(run.demo->gus.GusPresent, 0);
  EXPECT_THAT(run.trace, Not(HasSubstr("Replay")));
  // 0040:0049 is the BIOS data byte holding the current video mode.
  EXPECT_EQ(run.machine.Peek(0x40, 0x49), 0x13) << "in the linear graphics mode";

  EXPECT_EQ(testsupport::ExitCodeOf([&] { ShutDown(*run.demo); }), 0);
  EXPECT_THAT(run.trace, Not(HasSubstr("Replay")));
  EXPECT_THAT(run.trace, Not(HasSubstr("end screen")));
  EXPECT_EQ(run.machine.Peek(0x40, 0x49), 0x03);
  // A text row takes 160 bytes, so this is the attribute of the first cell in the second row; 0x07
  // is grey on black.
  EXPECT_EQ(run.machine.Peek(0xB800, 2 * 80 + 1), 0x07) << "the screen is left empty";
}

TEST(StartShow, SeedsTheRandomGeneratorFromTheTimeOfDay) {
  pc::MachineConfig config;
  // The seconds stand at 7.50, so the clock can move on a little before the seed is read without
  // changing the byte compared below. The hundredths are not compared.
  config.time_of_day = {13, 45, 7, 50};
  TracedRun run(config);
  SetSkipFlags(run.demo->skip);
  run.demo->skip.SkipTextScreens = 1;
  StartShow(*run.demo);
  // CX = hour:minute is the low word, DX = second:hundredths the high word.
  EXPECT_EQ(run.demo->random.RandSeed >> 16 >> 8, 7u);
  // For 13:45 the low word is 0x0D2D, or 3373.
  EXPECT_EQ(run.demo->random.RandSeed & 0xFFFF, (13u << 8) | 45u);
}

TEST(ShutDown, WithoutACardMakesNoPlayerCallButClearsAndEnds) {
  pc::MachineConfig config;
  config.Remove("gus");
  TracedRun run(config);
  EXPECT_EQ(testsupport::ExitCodeOf([&] { StartUp(*run.demo); }), -1);
  EXPECT_EQ(run.demo->gus.GusPresent, 0);
  for (uint16_t off : {0, 32000, 63999}) run.machine.Poke(0xA000, off, 0x5A);
  EXPECT_EQ(testsupport::ExitCodeOf([&] { ShutDown(*run.demo); }), 0);
  EXPECT_THAT(run.trace, Not(HasSubstr("Replay")));
  // Unlike the run with SkipTextScreens at 1, the end screen is still due here; the absent card
  // only takes away the player calls.
  EXPECT_THAT(run.trace, HasSubstr("end screen"));
  EXPECT_EQ(run.machine.Peek(0x40, 0x49), 0x03);
}

TEST(RunParts, RunsThePartsNotSkippedAndTracesTheirBeginAndEnd) {
  pc::MachineConfig config;
  config.current_directory = DIST_DIR;  // the parts load their pictures
  TracedRun run(config);
  SetSkipFlags(run.demo->skip);
  RunParts(*run.demo);
  for (const PartEntry& part : PartSequence()) {
    // The expectation is taken from the flags themselves, so the test keeps working when the
    // shipped selection changes.
    const bool skipped = run.demo->skip.*part.flag != 0;
    if (skipped) {
      EXPECT_THAT(run.trace, Not(HasSubstr(part.name))) << part.name;
    } else {
      // The newline closes the name, so a longer name starting with the same letters cannot
      // satisfy the match.
      EXPECT_THAT(run.trace, HasSubstr(std::string("begin ") + part.name + "\n")) << part.name;
      EXPECT_THAT(run.trace, HasSubstr(std::string("end ") + part.name + "\n")) << part.name;
    }
  }
}

// ParsePartList returns an empty string on success and an error text otherwise. Each successful
// call replaces the list instead of adding to it: two names, then the full sequence, then none.
TEST(SwitchedOn, PartListNamesPartsOrAllAndRefusesUnknownNames) {
  std::vector<const PartEntry*> parts;
  EXPECT_EQ(ParsePartList("CopperSlideshow, UfoStarfield", parts), "");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_STREQ(parts[0]->name, "CopperSlideshow");
  EXPECT_STREQ(parts[1]->name, "UfoStarfield");
  EXPECT_EQ(ParsePartList("all", parts), "");
  EXPECT_EQ(parts.size(), PartSequence().size());
  EXPECT_EQ(ParsePartList("", parts), "");
  EXPECT_TRUE(parts.empty());
  // Names must match whole: "Plasma" is refused although PicturePlasma and PlasmaGreetings contain
  // it.
  EXPECT_THAT(ParsePartList("FullRotozoom,Plasma", parts), HasSubstr("unknown part \"Plasma\""));

  // StartUp clears the flags of the parts switched on, after the shipped flags are set.
  TracedRun run;
  ParsePartList("FullRotozoom,JellyAndWaves", run.demo->SwitchedOn);
  run.demo->skip.SkipTextScreens = 1;
  StartUp(*run.demo);
  // FullRotozoom is skipped in the shipped flags, so 0 proves the switch worked; the next two
  // flags show that parts not named stay skipped.
  EXPECT_EQ(run.demo->skip.SkipFullRotozoom, 0);
  EXPECT_EQ(run.demo->skip.SkipUfoStarfield, 1);
  EXPECT_EQ(run.demo->skip.SkipCopperSlideshow, 1);
  // The newline right after the name shows that JellyAndWaves, which the shipped flags already
  // run, is not added to this line.
  EXPECT_THAT(run.trace, HasSubstr("start-up: switched on FullRotozoom\n"));
}

TEST(ShowEndScreen, WritesTheBoxSquashedThenUnrollsIt) {
  DemoRun run;
  const size_t before = run.Lines().size();
  const pc::Picos start = run.machine.Now();
  ShowEndScreen(*run.demo);
  // 800 ms is 16 character heights, 0 to 15, held for 50 ms each.
  EXPECT_NEAR(static_cast<double>(run.machine.Now() - start) / pc::kPicosPerMilli, 800.0, 1.0);
  std::vector<std::string> lines = run.Lines();
  // Drops the lines that stood there before the call, leaving only the box to compare.
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
  EXPECT_THAT(lines, ElementsAre("", "┌──────────────────────────────────────┐",
                                 "│ -=≡ A PARALLAX Orchid Production ≡=- │",
                                 "╞══════════════════════════════════════╡",
                                 "│                                      │",
                                 "│    an introduction: DAWN SIGHTING    │",
                                 "│                                      │",
                                 "╞══════════════════════════════════════╡",
                                 "│ Orchid Garden BBS    +49-40-555-0199 │",
                                 "└──────────────────────────────────────┘"));
  // On the screen: 40 cells a line, white on black, below the power-on prompt.
  uint16_t row = 2;  // prompt, then the empty row of the first line's LF
  // A cell is a character byte followed by an attribute byte. Row 2 starts at offset 320, where
  // code page 437 has the top left corner as 0xDA; the right corner is cell 39, at 398.
  EXPECT_EQ(run.machine.Peek(0xB800, static_cast<uint16_t>(row * 160)), 0xDA);
  EXPECT_EQ(run.machine.Peek(0xB800, static_cast<uint16_t>(row * 160 + 39 * 2)), 0xBF);
  EXPECT_EQ(run.machine.Peek(0xB800, static_cast<uint16_t>(row * 160 + 1)), 0x0F);
  // Row 9 is the eighth of the nine box lines. Its right border is at 1518, and the blank at 1520
  // shows that nothing is written past 40 cells.
  row = 9;
  EXPECT_EQ(run.machine.Peek(0xB800, static_cast<uint16_t>(row * 160 + 39 * 2)), 0xB3);
  EXPECT_EQ(run.machine.Peek(0xB800, static_cast<uint16_t>(row * 160 + 40 * 2)), ' ');
  // The rows stand at full height again.
  run.machine.Out(pc::vga::kCrtcIndex, 0x09);
  // The index must be selected before the data port is read. The low five bits of this register
  // hold the character height less one, so 15 means 16 scan lines.
  EXPECT_EQ(run.machine.In(pc::vga::kCrtcData) & 0x1F, 15);
}

}  // namespace
}  // namespace dawnsight
