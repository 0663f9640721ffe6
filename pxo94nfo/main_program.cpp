/*
 * Takes the viewer from its banner to its exit code. The console messages, the VGA test and the
 * drive tracking come before SetupTextScreen changes the mode, and the intro plays only when
 * tracking.SameDrive is 0. Music starts ahead of the first screen and stops after ViewerLoop,
 * before the mode set that gives EndScreen its 80-cell rows.
 */
#include "pxo94nfo/main_program.h"

#include "pxo94nfo/chapters.h"
#include "pxo94nfo/console.h"
#include "pxo94nfo/drive.h"
#include "pxo94nfo/info_data.h"
#include "pxo94nfo/intro.h"
#include "pxo94nfo/music.h"
#include "pxo94nfo/text_screen.h"
#include "pxo94nfo/viewer.h"

namespace pxo94nfo {

void ViewerMain(Viewer& v) {
  Print(v, kBanner);
  CheckVga(v);
  TrackDrive(v);
  ShowUnwrapping(v);
  CloseSelf(v);
  SetupTextScreen(v);
  StartMusic(v, v.InfoData + kSongOffset);
  if (v.tracking.SameDrive == 0) {
    v.machine.Trace("IntroLogo");
    IntroLogo(v);
    v.machine.Trace("IntroScroller");
    IntroScroller(v);
  }
  v.machine.Trace("EnterViewer");
  EnterViewer(v);
  ViewerLoop(v);
  StopMusic(v);
  pc::Regs r;
  r.ax = 0x0003;
  v.machine.Int(0x10, r);
  v.machine.Trace("EndScreen");
  EndScreen(v);
  EndProcess(v, kNormalExitCode);
}

void CheckVga(Viewer& v) {
  pc::Regs r;
  r.ax = 0x1A00;
  v.machine.Int(0x10, r);
  // A BIOS that has this display code call answers with 1Ah in AL; an older one does not.
  if (r.ax.lo() == 0x1A) {
    Print(v, kVgaFound);
    return;
  }
  Print(v, kVgaMissing);
  Print(v, kGoodbye);
  EndProcess(v, kFatalExitCode);
}

void ShowUnwrapping(Viewer& v) {
  pc::Regs r;
  r.ax = 0x0100;
  r.cx = 0x2000;
  v.machine.Int(0x10, r);
  Print(v, kAdLib);
  Print(v, kUnwrapping);
  for (int pass = 0; pass < 3; ++pass) {
    for (uint8_t c : {'|', '/', '-', '\\'}) SpinnerStep(v, c);
  }
}

void SpinnerStep(Viewer& v, uint8_t c) {
  Print(v, kSpinnerPrefix);
  PrintChar(v, c);
  // Twelve steps of five retraces make 60 frames, under a second at 70 Hz.
  for (int i = 0; i < 5; ++i) AwaitRetrace(v);
}

}  // namespace pxo94nfo
