// The state of the demo: every global of the program in one place, so that a test can run one procedure
// on a fresh machine without leftovers from another.
//
// A Demo holds the machine it runs on, the graphics layer and the effect kernel unit, the text console,
// the music player, and the control globals: the skip flags of the part sequence, the processor class,
// the UltraSound probe's findings and the music file name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dawnsight/gfx/gfx.h"
#include "dawnsight/gfx/kernels.h"
#include "dawnsight/music/replay.h"
#include "dawnsight/wrap.h"
#include "platform/bios/console.h"
#include "platform/machine.h"
#include "runtime/random.h"

namespace dawnsight {

// Which parts of the show run: 0 = run, non-zero = skip. Set once at start-up by SetSkipFlags.
struct SkipFlags {
  u8 SkipTextScreens = 0;
  u8 SkipCopperSlideshow = 0;
  u8 SkipBurningLogo = 0;
  u8 SkipRotozoomWindow = 0;
  u8 SkipSlidingPanels = 0;
  u8 SkipQuadMorph = 0;
  u8 SkipPicturePlasma = 0;
  u8 SkipJellyAndWaves = 0;
  u8 SkipFullRotozoom = 0;
  u8 SkipUfoStarfield = 0;
  u8 SkipEmbossGallery = 0;
  u8 SkipPlasmaGreetings = 0;
  u8 KeepOpeningFlags = 0;  // group flag: 0 clears the opening group's skip flags
  u8 KeepMainFlags = 0;     // group flag: 0 clears the main group's skip flags
};

// What the UltraSound probe found.
struct UltrasoundGlobals {
  u16 GusBase = 0;               // base port of the card; 0 while none has been found
  std::string UltrasndValue;     // the ULTRASND setting, at most 20 characters
  u8 GusPresent = 0;             // 1 when a card was found
  u16 GusMemoryKb = 0;           // on-board memory: 256, 512, 768 or 1024
  u8 GusVoices = 0;              // active voices last set by GusReset
};

struct PartEntry;

struct Demo {
  // The order of start-up: the music player's initialisation first, then the text console's.
  explicit Demo(pc::Machine& m) : machine(m), player(m), console(m), gfx(m), kernels(m, gfx) {}
  Demo(const Demo&) = delete;
  Demo& operator=(const Demo&) = delete;

  pc::Machine& machine;
  Replay player;
  pc::TextConsole console;
  Gfx gfx;
  Kernels kernels;  // the effect kernels shared by the parts (PlasmaPhase lives here)

  SkipFlags skip;
  s16 CpuType = 0;      // 0 8088, 1 80186, 2 80286, 3 80386, 4 80486 and later, -1 reported as Pentium
  u8 OpcodeWorked = 0;  // cleared by the invalid-opcode trap while a test instruction runs
  UltrasoundGlobals gus;
  std::string MusicFileName;

  // The run-time library's pseudo-random generator behind the parts' Random(n): seeded at start-up from
  // the time of day.
  runtime::RandomGenerator random;

  // EmbossGallery's warp phase: a program global, 0 at program start.
  u8 WarpPhase = 0;

  // Not of the program: parts a developer switched on from the host (DAWNSIGHT_PARTS), run whatever the
  // skip flags say. Empty in the shipped show.
  std::vector<const PartEntry*> SwitchedOn;
};

}  // namespace dawnsight
