// dawnsight: the demo "Dawn Sighting" on the virtual PC.
//
// The host environment variable DAWNSIGHT_PARTS (part names separated by commas, or "all") switches on
// parts that the shipped skip flags leave out, for a developer who wants to see them; unset, the show is
// the shipped one.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dawnsight/control/main_program.h"
#include "dawnsight/demo.h"
#include "platform/frontend/run.h"

int main(int argc, char** argv) {
  std::vector<const dawnsight::PartEntry*> switched_on;
  if (const char* list = std::getenv("DAWNSIGHT_PARTS")) {
    const std::string error = dawnsight::ParsePartList(list, switched_on);
    if (!error.empty()) {
      std::fprintf(stderr, "dawnsight: DAWNSIGHT_PARTS: %s\n", error.c_str());
      return 2;
    }
  }
  pc::ProgramInfo program;
  program.name = "dawnsight";
  program.description = "Dawn Sighting: a hardware report, then VGA effect parts with MOD music";
  program.ultrasound_options = true;
  program.prompt = "C:\\DAWN>dawnsight";
  program.part_event = "begin ";
  for (const dawnsight::PartEntry& part : dawnsight::PartSequence()) program.parts.emplace_back(part.name);
  program.main = [&switched_on](pc::Machine& machine) {
    dawnsight::Demo demo(machine);
    demo.SwitchedOn = switched_on;
    dawnsight::DemoMain(demo);
  };
  return pc::RunProgram(argc, argv, program);
}
