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

namespace {

// What --help says after the options: that the show takes no keys, and DAWNSIGHT_PARTS with the part names.
std::string Help() {
  dawnsight::SkipFlags shipped;
  dawnsight::SetSkipFlags(shipped);
  constexpr const char* kIndent = "                        ";
  std::string off, all = kIndent;
  size_t line_start = 0;
  for (const dawnsight::PartEntry& part : dawnsight::PartSequence()) {
    if (all.size() - line_start > 24 + 2 && all.size() - line_start + std::string(part.name).size() > 98) {
      all += "\n";
      line_start = all.size();
      all += kIndent;
    } else if (all.size() - line_start > 24) {
      all += " ";
    }
    all += std::string(part.name) + ",";
    if (shipped.*part.flag != 0) off += std::string(off.empty() ? "" : ", ") + part.name;
  }
  all.pop_back();
  return "The show reads no keys: it runs by itself from the hardware report to the credits box (about three\n"
         "and a quarter minutes on the default machine), and a key changes nothing.\n"
         "\n"
         "Environment:\n"
         "  DAWNSIGHT_PARTS=NAME,...\n"
         "                        part names separated by commas, or all: switches on parts that the shipped\n"
         "                        show leaves out (" + off + "). The parts in the order\n"
         "                        they run:\n" +
         all + "\n"
         "  ULTRASND, BLASTER     passed into the program's DOS environment (the UltraSound's settings)\n";
}

}  // namespace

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
  program.cards = {"gus"};
  program.prompt = "C:\\DAWN>dawnsight";
  program.part_event = "begin ";
  for (const dawnsight::PartEntry& part : dawnsight::PartSequence()) program.parts.emplace_back(part.name);
  program.help = Help();
  program.main = [&switched_on](pc::Machine& machine) {
    dawnsight::Demo demo(machine);
    demo.SwitchedOn = switched_on;
    dawnsight::DemoMain(demo);
  };
  return pc::RunProgram(argc, argv, program);
}
