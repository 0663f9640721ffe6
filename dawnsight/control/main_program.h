// The demo's main program: start-up, the fixed sequence of effect parts, shutdown.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dawnsight/wrap.h"

namespace dawnsight {

struct Demo;
struct SkipFlags;

// One entry of the part sequence: the flag that skips it, its name, its procedure (null while the part
// does not exist yet; such a part is passed over as though skipped).
struct PartEntry {
  u8 SkipFlags::*flag;
  const char* name;
  void (*procedure)(Demo&);
};

// The eleven parts in the order they run.
std::span<const PartEntry> PartSequence();

// The parts named in list (part names separated by commas, or "all"): a developer's way to run parts the
// shipped flags switch off. Returns an empty string and fills parts, or the message of the first name that
// names no part.
std::string ParsePartList(std::string_view list, std::vector<const PartEntry*>& parts);

// The skip flags as shipped, with the two group flags applied.
void SetSkipFlags(SkipFlags& skip);
// Applies the group flags: KeepOpeningFlags = 0 and KeepMainFlags = 0 clear their groups' skip flags.
void ApplyGroupFlags(SkipFlags& skip);

// The program: start-up, the parts, shutdown; ends the process.
[[noreturn]] void DemoMain(Demo& demo);

// Start-up: the skip flags, then StartShow.
void StartUp(Demo& demo);
// The rest of start-up with the flags as they are: the start screen, graphics mode, the random seed and
// the music.
void StartShow(Demo& demo);
void RunParts(Demo& demo);
[[noreturn]] void ShutDown(Demo& demo);

}  // namespace dawnsight
