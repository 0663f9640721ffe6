// The ROM BIOS of the virtual PC: video services (int 10h), keyboard services (int 16h), the keyboard and
// timer interrupt handlers (int 09h, int 08h with the user tick int 1Ch) and the power-on state.
//
// Models: mode sets of 03h and 13h programmed register by register through the VGA's ports from the
// standard tables (video memory cleared, font loaded into plane 2, default palettes loaded, BIOS data area
// filled in), cursor shape and position, teletype output, get mode, the attribute and DAC palette
// functions of 10h, refresh on/off (12h, BL = 36h) and the display combination code (1Ah) of a VGA BIOS;
// the 16-entry type-ahead ring at 0040:001E filled from port 60h by int 09h with set-1 translation and
// shift state; the tick count at 0040:006C with its midnight rollover. At power-on: mode 3, then the DOS
// prompt line of the configuration with the cursor below it.
// Leaves out: other modes, scrolling windows (06h/07h), character read/write at the cursor (08h..0Ah),
// graphics pixels (0Ch/0Dh), font functions (11h), the enhanced keyboard's extra codes, the real-time
// clock and the floppy motor count. A machine without a VGA (MachineConfig::vga false) answers 1Ah,
// 12h/36h and the DAC functions as unsupported and keeps AX as it was.
//
// One file a service: bios.cpp the power-on state, video.cpp int 10h, keyboard.cpp int 09h and int 16h,
// timer.cpp int 08h; host_mirror.* the copy of the console text for the host.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/bios/console.h"
#include "platform/bios/host_mirror.h"
#include "platform/machine.h"

namespace pc {

class MouseDriver;

class Bios {
 public:
  explicit Bios(Machine& machine);
  ~Bios();

  // The console DOS and the teletype write through (attribute 07h).
  TextConsole& console() { return *console_; }
  HostMirror& host_mirror() { return host_; }

  // How long int 16h function 00h waits between looks at the type-ahead ring.
  static constexpr Picos kKeyPollInterval = 100 * kPicosPerMicro;

 private:
  void Int10(Regs& r);
  void Int16(Regs& r);
  void Int09(Regs& r);
  void Int08(Regs& r);

  void SetMode(uint8_t mode_and_flags);
  void LoadDac(const std::array<uint8_t, 768>& dac);
  void LoadFont();
  void SetCursorShape(uint16_t shape);
  void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column);
  void WriteAttributeRegister(uint8_t index, uint8_t value);
  void WritePrompt();
  bool StoreKey(uint16_t key);
  uint16_t Crtc() const;

  Machine& machine_;
  uint8_t* bda_;          // 0040:0000, the BIOS data area
  HostMirror host_;
  std::unique_ptr<TextConsole> console_;
  std::unique_ptr<MouseDriver> mouse_;
};

}  // namespace pc
