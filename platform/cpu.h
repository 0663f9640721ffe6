// The processor model: how long work takes, and which instructions a processor class runs.
//
// The programs are C++, not x86 code, so the CPU is modelled only by cost: drawing code charges its
// computation in cycles, and every port and video-memory access is charged at the speed of the bus behind
// it. Every constant of the model lives in the profile table of cpu.cpp, with a line on where its figure
// comes from. The model also answers the two questions the processor test asks of real hardware: what
// PUSH SP pushes, and which of the four test instructions raise the invalid-opcode exception.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace pc {

enum class CpuClass : uint8_t { k8088, k80186, k80286, k80386, k80486, kPentium };

// The 3-byte test instructions of the processor test, by the oldest processor that runs them.
enum class TestInstruction : uint8_t {
  kShlDx5,     // C1 E2 05  SHL DX,5       80186
  kSmswDx,     // 0F 01 E2  SMSW DX        80286
  kMovEdxCr0,  // 0F 20 C2  MOV EDX,CR0    80386
  kXaddDxDx,   // 0F C1 D2  XADD DX,DX     80486
};

struct CpuProfile {
  CpuClass cpu_class;
  const char* name;            // the --cpu spelling
  const char* description;     // the machine it stands for
  int64_t clock_hz;            // processor clock
  Picos cycle;                 // one processor cycle
  Picos video_write;           // one byte written to video memory
  Picos video_read;            // one byte read from video memory
  Picos port_access;           // one IN or OUT
  Picos ram_access;            // one byte moved to or from conventional memory by a string move
  bool push_sp_pushes_new;     // PUSH SP pushes the decremented value (8086/8088/80186 behaviour)
};

const CpuProfile& ProfileFor(CpuClass c);
std::optional<CpuClass> ParseCpuClass(std::string_view name);
std::string CpuClassNames();  // "8088, 80186, ..." for messages

// Whether a processor of this class executes the instruction (false: it raises interrupt 6).
bool Executes(CpuClass c, TestInstruction i);

}  // namespace pc
