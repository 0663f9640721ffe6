#include "dawnsight/control/gus_probe.h"

#include <cstdio>
#include <string>

#include "dawnsight/demo.h"
#include "dawnsight/wrap.h"
#include "platform/devices/ultrasound_map.h"

namespace dawnsight {
namespace {

using namespace pc::gus;

constexpr size_t kUltrasndLength = 20;

u16 Port(const Demo& demo, u16 offset) { return Wrap16(demo.gus.GusBase + offset); }

// A register at GusBase: its number to B+103h, an 8-bit value to B+105h, a 16-bit one to B+104h.
void SetRegister8(Demo& demo, u8 reg, u8 value) {
  demo.machine.Out(Port(demo, kRegisterSelect), reg);
  demo.machine.Out(Port(demo, kDataHigh), value);
}

void SetRegister16(Demo& demo, u8 reg, u16 value) {
  demo.machine.Out(Port(demo, kRegisterSelect), reg);
  demo.machine.Out16(Port(demo, kDataLow), value);
}

u8 GetRegister8(Demo& demo, u8 reg) {
  demo.machine.Out(Port(demo, kRegisterSelect), reg);
  return demo.machine.In(Port(demo, kDataHigh));
}

// The card at port: register 4Ch written there directly.
void SetResetAt(Demo& demo, u16 port, u8 value) {
  demo.machine.Out(Wrap16(port + kRegisterSelect), kReset);
  demo.machine.Out(Wrap16(port + kDataHigh), value);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The first three characters read as a hexadecimal number (fewer when the text is shorter); nothing
// when one of them is not a hexadecimal digit.
bool ReadHex3(const std::string& text, u16& number) {
  const size_t n = std::min<size_t>(text.size(), 3);
  if (n == 0) return false;
  u16 v = 0;
  for (size_t i = 0; i < n; ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) return false;
    v = Wrap16(v * 16 + d);
  }
  number = v;
  return true;
}

}  // namespace

void GusDelay(Demo& demo) {
  for (int i = 0; i < 7; ++i) demo.machine.In(0x300);
}

void GusPoke(Demo& demo, u8 address_high, u16 address_low, u8 value) {
  SetRegister16(demo, kAddressLow, address_low);
  SetRegister8(demo, kAddressHigh, address_high);
  demo.machine.Out(Port(demo, kMemoryData), value);
}

u8 GusPeek(Demo& demo, u8 address_high, u16 address_low) {
  SetRegister16(demo, kAddressLow, address_low);
  SetRegister8(demo, kAddressHigh, address_high);
  return demo.machine.In(Port(demo, kMemoryData));
}

bool GusProbe(Demo& demo, u16 port) {
  SetResetAt(demo, port, 0x00);
  GusDelay(demo);
  GusDelay(demo);
  SetResetAt(demo, port, 0x01);
  GusDelay(demo);
  GusDelay(demo);
  const u16 remembered = demo.gus.GusBase;
  demo.gus.GusBase = port;
  GusPoke(demo, 0, 0x0000, 0xAA);
  GusPoke(demo, 0, 0x0100, 0x55);
  const u8 v = GusPeek(demo, 0, 0x0000);
  demo.gus.GusBase = remembered;
  if (v == 0xAA) {
    demo.gus.GusBase = port;
    return true;
  }
  return false;
}

u16 GusMemorySize(Demo& demo) {
  constexpr struct {
    u8 bank_high;
    u16 kb_below;
  } kBanks[] = {{0x04, 256}, {0x08, 512}, {0x0C, 768}};
  for (const auto& bank : kBanks) {
    GusPoke(demo, bank.bank_high, 0x0000, 0xAA);
    if (GusPeek(demo, bank.bank_high, 0x0000) != 0xAA) return bank.kb_below;
  }
  return 1024;
}

void GusReset(Demo& demo, u8 voices) {
  pc::Machine& m = demo.machine;
  SetRegister8(demo, kReset, 0x00);
  GusDelay(demo);
  GusDelay(demo);
  SetRegister8(demo, kReset, 0x01);
  GusDelay(demo);
  GusDelay(demo);
  SetRegister8(demo, kDmaControl, 0x00);
  SetRegister8(demo, kTimerControl, 0x00);
  SetRegister8(demo, kSamplingControl, 0x00);
  SetRegister8(demo, kActiveVoices, Wrap8((voices - 1) | 0xC0));
  demo.gus.GusVoices = voices;
  m.In(Port(demo, kIrqStatus));
  GetRegister8(demo, kDmaControl);
  GetRegister8(demo, kSamplingControl);
  GetRegister8(demo, kIrqSource);
  for (u8 v = 0; v < 32; ++v) {
    m.Out(Port(demo, kVoiceSelect), v);
    SetRegister8(demo, kVoiceControl, 0x03);  // voice stopped
    SetRegister8(demo, kRampControl, 0x03);   // volume ramp stopped
  }
  GetRegister8(demo, kDmaControl);
  GetRegister8(demo, kSamplingControl);
  GetRegister8(demo, kIrqSource);
  SetRegister8(demo, kReset, 0x07);  // running, output enabled, interrupts enabled
}

void GusDetect(Demo& demo) {
  UltrasoundGlobals& g = demo.gus;
  g.GusBase = 0;
  u16 p = 0x220;
  g.UltrasndValue = demo.machine.GetEnv("ULTRASND").value_or("").substr(0, kUltrasndLength);
  if (!g.UltrasndValue.empty()) {
    std::string value = g.UltrasndValue;
    value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size()
                                                                      : value.find_first_not_of(' '));
    u16 number = 0;
    if (!ReadHex3(value, number) || number < 0x210 || number > 0x260 || (number & 0x0F) != 0) {
      p = 0x220;
    } else {
      p = number;
      if (!GusProbe(demo, p)) p = 0x220;
    }
  }
  if (g.GusBase == 0 && !GusProbe(demo, p)) {
    for (u16 port = 0x210; port <= 0x260; port += 0x10) {
      if (GusProbe(demo, port)) break;
    }
  }
  g.GusPresent = g.GusBase != 0 ? 1 : 0;
  if (g.GusPresent == 1) {
    g.GusMemoryKb = GusMemorySize(demo);
    GusReset(demo, 16);
  }
}

void ReportUltrasound(Demo& demo) {
  GusDetect(demo);
  const UltrasoundGlobals& g = demo.gus;
  if (g.GusPresent == 1) {
    char line[96];
    std::snprintf(line, sizeof line,
                  " \xFB Advanced Gravis Ultrasound found at: Baseport: %03Xh with %ukb installed!", g.GusBase,
                  static_cast<unsigned>(g.GusMemoryKb));
    demo.console.WriteLine(line);
    demo.console.WriteLine(" ! RePlay by Kestrel/Brookline!");
  } else {
    demo.console.WriteLine(" ! Advanced Gravis Ultrasound NOT found! Be jealous!");
  }
}

}  // namespace dawnsight
