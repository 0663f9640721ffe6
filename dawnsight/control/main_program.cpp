/*
 * Runs the whole show and ends the process: DemoMain calls StartUp, RunParts and ShutDown in that
 * order. StartUp settles demo.skip before anything reads it; StartShow then shows the start screen
 * and switches to graphics mode. One constant table ties each part's flag, name and procedure
 * together: RunParts walks it, and ParsePartList hands out pointers into it. GusPresent decides
 * both whether StartShow starts the music and whether ShutDown stops it.
 */
#include "dawnsight/control/main_program.h"

#include <algorithm>
#include <array>
#include <string>

#include "dawnsight/control/end_screen.h"
#include "dawnsight/control/start_screen.h"
#include "dawnsight/demo.h"
#include "dawnsight/parts/parts.h"
#include "dawnsight/wrap.h"
#include "runtime/halt.h"

namespace dawnsight {
namespace {

// The table order is the running order, and ParsePartList compares the names exactly, case
// included. SkipTextScreens has no entry, so a part list cannot change it.
constexpr std::array<PartEntry, 11> kPartSequence{{
    {&SkipFlags::SkipCopperSlideshow, "CopperSlideshow", &CopperSlideshow},
    {&SkipFlags::SkipBurningLogo, "BurningLogo", &BurningLogo},
    {&SkipFlags::SkipRotozoomWindow, "RotozoomWindow", &RotozoomWindow},
    {&SkipFlags::SkipSlidingPanels, "SlidingPanels", &SlidingPanels},
    {&SkipFlags::SkipQuadMorph, "QuadMorph", &QuadMorph},
    {&SkipFlags::SkipPicturePlasma, "PicturePlasma", &PicturePlasma},
    {&SkipFlags::SkipJellyAndWaves, "JellyAndWaves", &JellyAndWaves},
    {&SkipFlags::SkipFullRotozoom, "FullRotozoom", &FullRotozoom},
    {&SkipFlags::SkipUfoStarfield, "UfoStarfield", &UfoStarfield},
    {&SkipFlags::SkipEmbossGallery, "EmbossGallery", &EmbossGallery},
    {&SkipFlags::SkipPlasmaGreetings, "PlasmaGreetings", &PlasmaGreetings},
}};

}  // namespace

std::span<const PartEntry> PartSequence() { return kPartSequence; }

// Empty names are passed over and repeated ones are kept. After an unknown name, parts still holds
// the entries found before it, so use it only when the returned string is empty.
std::string ParsePartList(std::string_view list, std::vector<const PartEntry*>& parts) {
  parts.clear();
  size_t at = 0;
  while (at <= list.size()) {
    // Without a further comma find gives npos, which min cuts to the list's size; at then becomes
    // size + 1 and ends the loop. For "a,b" at goes 0, 2, 4.
    const size_t comma = std::min(list.find(',', at), list.size());
    std::string_view name = list.substr(at, comma - at);
    at = comma + 1;
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) continue;
    if (name == "all") {
      for (const PartEntry& part : kPartSequence) parts.push_back(&part);
      continue;
    }
    const PartEntry* found = nullptr;
    for (const PartEntry& part : kPartSequence) {
      if (name == part.name) found = &part;
    }
    if (found == nullptr) {
      std::string known;
      for (const PartEntry& part : kPartSequence) known += std::string(known.empty() ? "" : ", ") + part.name;
      return "unknown part \"" + std::string(name) + "\" (the parts: " + known + ", or all)";
    }
    parts.push_back(found);
  }
  return "";
}

void SetSkipFlags(SkipFlags& skip) {
  skip.SkipTextScreens = 0;
  skip.SkipCopperSlideshow = 1;
  skip.SkipBurningLogo = 0;
  skip.SkipRotozoomWindow = 0;
  skip.SkipSlidingPanels = 0;
  skip.SkipQuadMorph = 0;
  skip.SkipPicturePlasma = 0;
  skip.SkipJellyAndWaves = 0;
  skip.SkipFullRotozoom = 1;
  skip.SkipUfoStarfield = 1;
  skip.SkipEmbossGallery = 0;
  skip.SkipPlasmaGreetings = 0;
  skip.KeepOpeningFlags = 1;
  skip.KeepMainFlags = 1;
  // Both group flags are 1 here, so this call changes nothing; with KeepOpeningFlags at 0 it would
  // clear the 1 in SkipCopperSlideshow.
  ApplyGroupFlags(skip);
}

void ApplyGroupFlags(SkipFlags& skip) {
  if (skip.KeepOpeningFlags == 0) {
    skip.SkipTextScreens = 0;
    skip.SkipCopperSlideshow = 0;
    skip.SkipBurningLogo = 0;
  }
  if (skip.KeepMainFlags == 0) {
    skip.SkipTextScreens = 0;
    skip.SkipBurningLogo = 0;
    skip.SkipRotozoomWindow = 0;
    skip.SkipSlidingPanels = 0;
    skip.SkipQuadMorph = 0;
    skip.SkipPicturePlasma = 0;
    skip.SkipEmbossGallery = 0;
    skip.SkipPlasmaGreetings = 0;
  }
}

void StartUp(Demo& demo) {
  pc::Machine& m = demo.machine;
  m.Trace("start-up: skip flags");
  SetSkipFlags(demo.skip);
  // Must follow SetSkipFlags, which writes every flag and would undo these.
  for (const PartEntry* part : demo.SwitchedOn) {
    demo.skip.*part->flag = 0;
    m.Trace(std::string("start-up: switched on ") + part->name);
  }
  StartShow(demo);
}

void StartShow(Demo& demo) {
  pc::Machine& m = demo.machine;
  m.Trace("start-up: text screen");
  PrepareTextScreen(demo, 1);
  // Autodetect is where GusPresent gets set, so skipping the text screens in a fresh Demo leaves
  // it 0 and the show runs without music.
  if (demo.skip.SkipTextScreens == 0) {
    SweepCharHeight(demo, 15, 15, 0);
    m.Trace("start-up: autodetect");
    Autodetect(demo);
    // Squashes the rows in 15 writes of 50 ms each, 750 ms in all; the next call restores the full
    // height at once.
    SweepCharHeight(demo, 15, 1, 50);
    SweepCharHeight(demo, 15, 15, 0);
  }

  m.Trace("start-up: graphics mode");
  demo.gfx.vga.SetGraphMode(0);

  demo.random.Randomize(m);
  m.Trace("start-up: random seed " + std::to_string(demo.random.RandSeed));

  if (demo.gus.GusPresent == 1) {
    demo.MusicFileName = "sighting.mod";
    demo.player.ReplayInit();
    demo.player.ReplayLoad(demo.MusicFileName);
    demo.player.ReplayStart();
  }
}

void RunParts(Demo& demo) {
  for (const PartEntry& part : PartSequence()) {
    if (demo.skip.*part.flag != 0) continue;
    demo.machine.Trace(std::string("begin ") + part.name);
    part.procedure(demo);
    demo.machine.Trace(std::string("end ") + part.name);
  }
}

void ShutDown(Demo& demo) {
  pc::Machine& m = demo.machine;
  if (demo.gus.GusPresent == 1) {
    m.Trace("shutdown: music");
    demo.player.ReplayFadeTo(0);
    demo.player.ReplayStop();
    demo.player.ReplayInit();
  }
  m.Trace("shutdown: clear video memory");
  for (u16 page = 0; page < 4; ++page) demo.gfx.vga.ClearPage(page, 0);
  m.Trace("shutdown: text screen");
  // With keep at 0 this sets mode 3, so the end screen finds text mode again.
  PrepareTextScreen(demo, 0);
  if (demo.skip.SkipTextScreens == 0) {
    m.Trace("shutdown: end screen");
    ShowEndScreen(demo);
  }
  runtime::Halt(m, 0);
}

void DemoMain(Demo& demo) {
  StartUp(demo);
  RunParts(demo);
  ShutDown(demo);
}

}  // namespace dawnsight
