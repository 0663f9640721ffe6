#include "platform/cpu.h"

#include <array>

namespace pc {
namespace {

constexpr Picos PicosPerCycle(int64_t hz) { return kPicosPerSecond / hz; }
// Time per byte for a bus that moves the given bytes per second.
constexpr Picos PicosPerByte(int64_t bytes_per_second) { return kPicosPerSecond / bytes_per_second; }

// clang-format off
constexpr std::array<CpuProfile, 6> kProfiles{{
  // IBM PC/XT: 4.77 MHz 8088 (14.31818 MHz / 3), 8-bit ISA video card; CGA/VGA-class 8-bit cards moved
  // about 0.5 MB/s on the XT bus (4 bus cycles per byte plus wait states); an IN/OUT is about 1 us.
  {CpuClass::k8088, "8088", "IBM PC/XT, 8088 at 4.77 MHz, 8-bit ISA video",
   4'772'727, PicosPerCycle(4'772'727), PicosPerByte(500'000), PicosPerByte(450'000), 1'000'000,
   PicosPerByte(1'000'000), true},
  // 80186 at 8 MHz on an 8-bit bus (Tandy 2000 class): about 0.8 MB/s to video memory.
  {CpuClass::k80186, "80186", "80186 at 8 MHz, 8-bit ISA video",
   8'000'000, PicosPerCycle(8'000'000), PicosPerByte(800'000), PicosPerByte(700'000), 900'000,
   PicosPerByte(2'000'000), true},
  // IBM AT class: 80286 at 12 MHz, 16-bit ISA VGA at about 2 MB/s (typical benchmark figures of 1990
  // ISA VGA cards were 1.5 to 2.5 MB/s); an ISA port access is about 0.8 us.
  {CpuClass::k80286, "80286", "80286 at 12 MHz, 16-bit ISA video",
   12'000'000, PicosPerCycle(12'000'000), PicosPerByte(2'000'000), PicosPerByte(1'800'000), 800'000,
   PicosPerByte(6'000'000), false},
  // 80386 DX at 33 MHz, 16-bit ISA VGA at about 4 MB/s (fast ET4000 ISA cards); ISA port access 0.7 us.
  {CpuClass::k80386, "80386", "80386 DX at 33 MHz, 16-bit ISA video",
   33'000'000, PicosPerCycle(33'000'000), PicosPerByte(4'000'000), PicosPerByte(3'000'000), 700'000,
   PicosPerByte(16'000'000), false},
  // 80486 DX2 at 66 MHz with a VESA local-bus VGA: about 20 MB/s of video-memory writes (1993-94
  // local-bus card reviews measured 15 to 25 MB/s), reads slower; a port access still goes through
  // the ISA-speed I/O cycle of the card, about 0.5 us.
  {CpuClass::k80486, "80486", "80486 DX2 at 66 MHz, VESA local-bus video",
   66'666'667, 15'000, PicosPerByte(20'000'000), PicosPerByte(12'000'000), 500'000,
   PicosPerByte(40'000'000), false},
  // Pentium at 90 MHz with a PCI VGA: about 40 MB/s of video writes; port access 0.3 us.
  {CpuClass::kPentium, "pentium", "Pentium at 90 MHz, PCI video",
   90'000'000, PicosPerCycle(90'000'000), PicosPerByte(40'000'000), PicosPerByte(20'000'000), 300'000,
   PicosPerByte(100'000'000), false},
}};
// clang-format on

}  // namespace

const CpuProfile& ProfileFor(CpuClass c) { return kProfiles[static_cast<size_t>(c)]; }

std::optional<CpuClass> ParseCpuClass(std::string_view name) {
  for (const CpuProfile& p : kProfiles) {
    if (name == p.name) return p.cpu_class;
  }
  return std::nullopt;
}

std::string CpuClassNames() {
  std::string s;
  for (const CpuProfile& p : kProfiles) {
    if (!s.empty()) s += ", ";
    s += p.name;
  }
  return s;
}

bool Executes(CpuClass c, TestInstruction i) {
  const int level = static_cast<int>(c);
  switch (i) {
    case TestInstruction::kShlDx5: return level >= static_cast<int>(CpuClass::k80186);
    case TestInstruction::kSmswDx: return level >= static_cast<int>(CpuClass::k80286);
    case TestInstruction::kMovEdxCr0: return level >= static_cast<int>(CpuClass::k80386);
    case TestInstruction::kXaddDxDx: return level >= static_cast<int>(CpuClass::k80486);
  }
  return false;
}

}  // namespace pc
