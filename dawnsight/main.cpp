// dawnsight: the demo "Dawn Sighting" on the virtual PC.
#include "dawnsight/control/main_program.h"
#include "dawnsight/demo.h"
#include "platform/frontend/run.h"

int main(int argc, char** argv) {
  pc::ProgramSpec spec;
  spec.name = "dawnsight";
  spec.description = "Dawn Sighting: a hardware report, then VGA effect parts with MOD music";
  spec.ultrasound_options = true;
  spec.prompt = "C:\\DAWN>dawnsight";
  spec.main = [](pc::Machine& machine) {
    dawnsight::Demo demo(machine);
    dawnsight::DemoMain(demo);
  };
  return pc::RunProgram(argc, argv, spec);
}
