// pxo94nfo: the PXO-nFo-Package #1, an information viewer, on the virtual PC.
#include "platform/frontend/run.h"
#include "pxo94nfo/info_data.h"
#include "pxo94nfo/main_program.h"
#include "pxo94nfo/viewer.h"

namespace {

// What --help says after the options: the viewer's keys and what it does to its own file.
constexpr const char* kHelp =
    "Keys of the viewer (in a window, or from --keys FILE in a headless run):\n"
    "  F1..F10               a chapter; F1 on F1 turns between the contents and the welcome page\n"
    "  Left, Right           the next chapter slides in from the right, the previous one from the left\n"
    "  Up, Down              the text moves up a line for later lines, down for earlier ones\n"
    "                        (in F1 they turn the page)\n"
    "  Home, End             the chapter's first and last lines at once\n"
    "  Esc                   leaves the viewer when it is released: the credits, then the DOS prompt\n"
    "  any key               ends the intro's logo and its title text (they wait for one)\n"
    "\n"
    "Its own file: at every start pxo94nfo opens \"pxo94nfo\" on its disk (the current directory, or the\n"
    "one --disk names), checks its size and writes into its last four bytes the serial number of the drive\n"
    "it runs from (a fresh copy gets the four bytes added): the next run from the same drive skips the\n"
    "intro. Run a copy to keep the built file as it is. When the file cannot be written (write-protected),\n"
    "the viewer says so, waits for a key and shows the intro every time.\n";

}  // namespace

// Describes the program to RunProgram, whose result becomes the exit code. The four names in parts
// are the strings ViewerMain passes to Trace, so both places have to change together; a run that
// skips the intro does not trace the first two.
int main(int argc, char** argv) {
  pc::ProgramInfo program;
  program.name = "pxo94nfo";
  program.description = "PXO-nFo-Package #1: the group's information package, ten chapters with AdLib music";
  // The viewer also runs without this card: StartMusic tests the status port first and leaves the
  // kit uncalled when the test fails.
  program.cards = {"adlib"};
  program.prompt = "C:\\PXO>pxo94nfo";
  // The viewer's screens, by the events that begin them.
  program.parts = {"IntroLogo", "IntroScroller", "EnterViewer", "EndScreen"};
  program.reads_keys = true;
  program.help = kHelp;
  // The viewer is a local of this function, built anew for each call. data() passes no size along,
  // so reads stay inside the block only through the offsets and sizes in info_data.h. ViewerMain
  // is declared noreturn: a statement added after it would not run.
  program.main = [](pc::Machine& machine) {
    pxo94nfo::Viewer viewer(machine, pxo94nfo::InfoData.data());
    pxo94nfo::ViewerMain(viewer);
  };
  return pc::RunProgram(argc, argv, program);
}
