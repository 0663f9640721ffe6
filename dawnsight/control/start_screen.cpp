/*
 * Draws the text-mode start screen and reports the hardware on it, through BIOS and mouse-driver
 * interrupts, the text console and direct CRTC writes. Autodetect runs the checks in a fixed order
 * and leaves through QuitToDos when there is no VGA, so the later checks and the spinner run only
 * with one. The other helpers also serve callers that set up or squash the screen.
 */
#include "dawnsight/control/start_screen.h"

#include "dawnsight/control/cpu_test.h"
#include "dawnsight/control/gus_probe.h"
#include "dawnsight/demo.h"
#include "dawnsight/wrap.h"
#include "platform/vga/ports.h"
#include "runtime/delay.h"
#include "runtime/halt.h"

namespace dawnsight {
namespace {

using pc::vga::kCrtcIndex;
constexpr u8 kMaximumScanLine = pc::vga::kCrtcMaxScanLine;
constexpr u8 kRefusalExitCode = 1;

// One word write sets index and data together: the low byte selects register 09h, the high byte is
// its value, so 15 goes out as 0F09h.
void WriteMaximumScanLine(Demo& demo, u8 value) {
  demo.machine.Out16(kCrtcIndex, Wrap16((value << 8) | kMaximumScanLine));
}

}  // namespace

void PrepareTextScreen(Demo& demo, u16 keep) {
  pc::Machine& m = demo.machine;
  if (keep == 0) {
    pc::Regs mode;
    mode.ax = 0x0003;
    m.Int(0x10, mode);
  }
  pc::Regs cursor;
  cursor.ax = 0x0100;
  cursor.cx = 0x2000;  // cursor off
  m.Int(0x10, cursor);
  demo.console.SetAttribute(0x07);
}

// Equal ends give a single write, with no delay and no range check. Otherwise both ends must lie
// in 0..16 or nothing happens, and both are written: 3 to 1 writes 3, 2, 1.
void SweepCharHeight(Demo& demo, s16 from, s16 to, u16 delay_ms) {
  if (from == to) {
    WriteMaximumScanLine(demo, Wrap8(from));
    return;
  }
  if (from < 0 || from > 16 || to < 0 || to > 16) return;
  if (from < to) {
    for (s16 v = from; v <= to; ++v) {
      WriteMaximumScanLine(demo, Wrap8(v));
      runtime::Delay(demo.machine, delay_ms);
    }
  } else {
    // The counter must be signed: a sweep down to 0 ends when v reaches -1.
    for (s16 v = from; v >= to; --v) {
      WriteMaximumScanLine(demo, Wrap8(v));
      runtime::Delay(demo.machine, delay_ms);
    }
  }
}

void Autodetect(Demo& demo) {
  pc::Machine& m = demo.machine;
  pc::TextConsole& out = demo.console;
  out.WriteLine("\n\r\n\r     -=\xF0[ Dawn Sighting Beta-Version 0.1 \xF0=\xF0 released at NORTHSHORE IV ]\xF0=-        ");
  out.WriteLine("\n\r \xFE PARALLAX Orchid Autodetection Routine Quillan ");

  pc::Regs vga;
  vga.ax = 0x1A00;
  m.Int(0x10, vga);
  // The BIOS returns 1Ah in AL when it supports this display query.
  if (vga.ax.lo() == 0x1A) {
    out.WriteLine("\n\r \xFB VGA-Card found!");
  } else {
    out.WriteLine("\n\r \xAF No VGA-Card found!");
    QuitToDos(demo);
  }

  pc::Regs mouse;
  mouse.ax = 0x0000;
  m.Int(0x33, mouse);
  if (mouse.ax == 0) {
    out.WriteLine(" ! No Mouse-Driver installed! Some bytes saved!");
  } else {
    out.WriteLine(" \xFB Mouse-Driver installed! Memory wasted!");
  }

  IdentifyCpu(demo);
  ReportUltrasound(demo);
  ShowSpinner(demo);
}

void ShowSpinner(Demo& demo) {
  pc::TextConsole& out = demo.console;
  out.Write("\n\r   DeWrApInG...");
  static constexpr const char* kPictures[] = {"\r \xB3", "\r /", "\r \xC4", "\r \\"};
  for (int round = 0; round < 4; ++round) {
    // Each picture starts with a carriage return and overwrites the one before, left of the text;
    // 4 rounds of 4 pictures take 240 frames.
    for (const char* picture : kPictures) {
      out.Write(picture);
      demo.gfx.vga.WaitFrames(15);
    }
  }
}

void QuitToDos(Demo& demo) {
  demo.console.Write("\n\r \xE4 Have a nice DOS...");
  demo.console.Write("\r\n");
  runtime::Halt(demo.machine, kRefusalExitCode);
}

}  // namespace dawnsight
