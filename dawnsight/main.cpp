// dawnsight: the demo "Dawn Sighting" on the virtual PC.
#include "dawnsight/control/main_program.h"
#include "dawnsight/demo.h"
#include "platform/frontend/run.h"

int main(int argc, char** argv) {
  pc::ProgramInfo program;
  program.name = "dawnsight";
  program.description = "Dawn Sighting: a hardware report, then VGA effect parts with MOD music";
  program.ultrasound_options = true;
  program.prompt = "C:\\DAWN>dawnsight";
  program.main = [](pc::Machine& machine) {
    dawnsight::Demo demo(machine);
    dawnsight::DemoMain(demo);
  };
  return pc::RunProgram(argc, argv, program);
}
