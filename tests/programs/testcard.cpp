// testcard: a small program for the runner's end-to-end tests. It makes the calls the real programs
// make (console text through DOS, the VGA check and mode set through the video BIOS, DAC writes on the
// ports, video memory pokes, retrace waits, keys through int 16h, trace events, DOS exit) so the command
// line can be tested without the demo.
//
// What it does:
//   prints "testcard on <cpu>", one line describing the machine it was given, and "testcard starting";
//   without a VGA it prints "testcard: no VGA" and ends with exit code 1;
//   sets mode 13h, draws eight vertical bars in colours 0..7 (black, blue, green, cyan, red, magenta,
//   yellow, white at full intensity) and, once a frame for 3 s (210 frames), changes colour 0's blue to
//   the frame count modulo 64 so every frame differs;
//   a key read through int 16h is traced as "key <char>"; the key E ends the program at once with exit
//   code 5 (in mode 13h, nothing printed); the key F makes a call through an empty interrupt vector;
//   the key W makes it wait for ever (it goes on changing colour 0 every frame until E ends it); the key S
//   stops the colour changes, so that the screen stands still; the key M shows a moving picture instead:
//   a black screen and a white bar 16 pixels wide that moves one pixel right each frame, for 210 frames;
//   the frame completed at the retrace traced as "click" has the bar red, and at that retrace the AdLib
//   starts a 440 Hz tone (for 5 frames), so that the picture and the sound of one moment can be found in
//   a recording; then the program ends as after the colour bars;
//   after 210 frames it sets text mode 3, prints "testcard done" and "bye" (with no line end) and ends
//   with exit code 7.
#include <cstdio>
#include <string>

#include "platform/devices/opl2.h"
#include "platform/devices/ultrasound.h"
#include "platform/frontend/run.h"
#include "platform/machine.h"
#include "platform/vga/ports.h"

namespace {

void Write(pc::Machine& m, std::string text) {
  text += "$";
  pc::Regs r;
  r.ax.set_hi(0x09);
  r.buffer = reinterpret_cast<uint8_t*>(text.data());
  m.Int(0x21, r);
}

void Print(pc::Machine& m, const std::string& text) { Write(m, text + "\r\n"); }

void SetMode(pc::Machine& m, uint8_t mode) {
  pc::Regs r;
  r.ax = mode;
  m.Int(0x10, r);
}

bool VgaPresent(pc::Machine& m) {
  pc::Regs r;
  r.ax = 0x1A00;
  m.Int(0x10, r);
  return r.ax.lo() == 0x1A;
}

void SetDac(pc::Machine& m, uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  m.Out(pc::vga::kDacWriteIndex, index);
  m.Out(pc::vga::kDacData, red);
  m.Out(pc::vga::kDacData, green);
  m.Out(pc::vga::kDacData, blue);
}

void WaitVRetrace(pc::Machine& m) {
  while (m.In(pc::vga::kInputStatus1) & 0x08) {
  }
  while (!(m.In(pc::vga::kInputStatus1) & 0x08)) {
  }
}

void Adlib(pc::Machine& m, uint8_t reg, uint8_t value) {
  m.Out(0x388, reg);
  m.Out(0x389, value);
}

// The moving bar in colour 9 on colour 0, with the click at frame kClick.
void MovingBar(pc::Machine& m) {
  constexpr int kFrames = 210, kClick = 100, kWidth = 16;
  SetDac(m, 0, 0, 0, 0);
  SetDac(m, 9, 63, 63, 63);
  for (uint16_t i = 0; i < 64000; ++i) m.Poke(0xA000, i, 0);
  // Channel 0 as a sine on the carrier alone, sounding at once and stopping at once.
  for (const auto& [reg, value] : {std::pair<uint8_t, uint8_t>{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x3F}, {0x43, 0x00},
                                   {0x60, 0xF0}, {0x63, 0xF0}, {0x80, 0x0F}, {0x83, 0x0F}, {0xC0, 0x00}}) {
    Adlib(m, reg, value);
  }
  for (int frame = 0; frame < kFrames; ++frame) {
    const int x = frame % (320 - kWidth);
    for (uint16_t y = 0; y < 200; ++y) {
      if (x > 0) m.Poke(0xA000, static_cast<uint16_t>(y * 320 + x - 1), 0);
      else for (int c = 320 - kWidth - 1; c < 320; ++c) m.Poke(0xA000, static_cast<uint16_t>(y * 320 + c), 0);
      m.Poke(0xA000, static_cast<uint16_t>(y * 320 + x + kWidth - 1), 9);
    }
    if (frame == kClick) SetDac(m, 9, 63, 0, 0);
    WaitVRetrace(m);
    if (frame == kClick) {
      // This retrace ends the red frame: its time on screen and the tone begin together.
      Adlib(m, 0xA0, 0x44);
      Adlib(m, 0xB0, 0x32);  // key on, block 4, 440 Hz
      m.Trace("click");
      SetDac(m, 9, 63, 63, 63);
    }
    if (frame == kClick + 5) Adlib(m, 0xB0, 0x12);
  }
}

[[noreturn]] void Exit(pc::Machine& m, uint8_t code) {
  pc::Regs r;
  r.ax = static_cast<uint16_t>(0x4C00 | code);
  m.Int(0x21, r);
  m.Exit(code);  // not reached when DOS ends the process
}

// A key waiting in the BIOS buffer, read; 0 when none.
uint8_t ReadKey(pc::Machine& m) {
  pc::Regs r;
  r.ax = 0x0100;
  m.Int(0x16, r);
  if (r.zero) return 0;
  r.ax = 0x0000;
  m.Int(0x16, r);
  return r.ax.lo();
}

void TestCard(pc::Machine& m) {
  const pc::MachineConfig& c = m.config();
  Print(m, std::string("testcard on ") + m.cpu().name);
  char gus[16] = "none";
  if (const pc::Ultrasound* card = m.card<pc::Ultrasound>()) {
    std::snprintf(gus, sizeof gus, "%X:%u", card->base(), card->memory_bytes() / 1024);
  }
  const auto ultrasnd = m.GetEnv("ULTRASND");
  char line[160];
  std::snprintf(line, sizeof line, "machine: vga %d mouse %d adlib %d gus %s time %02d:%02d:%02d.%02d ULTRASND=%s",
                c.vga, c.mouse, m.card<pc::Opl2>() != nullptr, gus, c.time_of_day.hour, c.time_of_day.minute, c.time_of_day.second,
                c.time_of_day.hundredths, ultrasnd ? ultrasnd->c_str() : "-");
  Print(m, line);
  Print(m, "testcard starting");
  m.Trace("testcard begin");
  if (!VgaPresent(m)) {
    Print(m, "testcard: no VGA");
    Exit(m, 1);
  }

  SetMode(m, 0x13);
  static const uint8_t kBars[8][3] = {{0, 0, 0},   {0, 0, 63},  {0, 63, 0},  {0, 63, 63},
                                      {63, 0, 0},  {63, 0, 63}, {63, 63, 0}, {63, 63, 63}};
  for (uint8_t i = 0; i < 8; ++i) SetDac(m, i, kBars[i][0], kBars[i][1], kBars[i][2]);
  for (uint16_t y = 0; y < 200; ++y) {
    for (uint16_t x = 0; x < 320; ++x) {
      m.Poke(0xA000, static_cast<uint16_t>(y * 320 + x), static_cast<uint8_t>(x / 40));
    }
  }

  bool wait = false, still = false;
  for (int frame = 1; frame <= 210 || wait; ++frame) {
    WaitVRetrace(m);
    if (!still) SetDac(m, 0, 0, 0, static_cast<uint8_t>(frame % 64));
    if (const uint8_t key = ReadKey(m)) {
      m.Trace(std::string("key ") + static_cast<char>(key));
      if (key == 'E' || key == 'e') Exit(m, 5);
      if (key == 'W' || key == 'w') wait = true;
      if (key == 'S' || key == 's') still = true;
      if (key == 'M' || key == 'm') {
        MovingBar(m);
        break;
      }
      if (key == 'F' || key == 'f') {
        // A call through an interrupt vector that leads nowhere.
        m.SetVector(0x99, pc::FarPtr{0, 0});
        pc::Regs r;
        m.Int(0x99, r);
      }
    }
  }

  SetMode(m, 0x03);
  Print(m, "testcard done");
  Write(m, "bye");  // a line left open at the exit
  m.Trace("testcard end");
  Exit(m, 7);
}

}  // namespace

int main(int argc, char** argv) {
  pc::ProgramInfo program;
  program.name = "testcard";
  program.description = "testcard: a test program for the virtual PC's runner";
  program.cards = {"gus", "adlib"};
  program.prompt = "C:\\TEST>testcard";
  program.reads_keys = true;
  program.main = TestCard;
  return pc::RunProgram(argc, argv, program);
}
