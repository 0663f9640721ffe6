// pxo94nfo: the PXO-nFo-Package #1, an information viewer, on the virtual PC.
#include "platform/frontend/run.h"
#include "pxo94nfo/info_data.h"
#include "pxo94nfo/main_program.h"
#include "pxo94nfo/viewer.h"

int main(int argc, char** argv) {
  pc::ProgramInfo program;
  program.name = "pxo94nfo";
  program.description = "PXO-nFo-Package #1: the group's information package, ten chapters with AdLib music";
  program.adlib_options = true;
  program.prompt = "C:\\PXO>pxo94nfo";
  // The viewer's screens, by the events that begin them.
  program.parts = {"IntroLogo", "IntroScroller", "EnterViewer", "EndScreen"};
  program.main = [](pc::Machine& machine) {
    pxo94nfo::Viewer viewer(machine, pxo94nfo::InfoData.data());
    pxo94nfo::ViewerMain(viewer);
  };
  return pc::RunProgram(argc, argv, program);
}
