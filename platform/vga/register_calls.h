// The VGA's registers as a program reaches them through the machine's ports (the register map is
// ports.h): a register behind an index port is selected, then read or written at the data port beside it;
// a wait for the display polls Input Status 1. Each call sequence is written here once for both programs.
// The adapter model itself does not use these.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "platform/vga/ports.h"

namespace pc::vga {
inline namespace registers {

// CRT controller register index: select it at 3D4h, read it at 3D5h.
inline uint8_t CrtcRead(Machine& m, uint8_t index) {
  m.Out(kCrtcIndex, index);
  return m.In(kCrtcData);
}

// CRT controller register index := value (two byte writes, index then data).
inline void CrtcWrite(Machine& m, uint8_t index, uint8_t value) {
  m.Out(kCrtcIndex, index);
  m.Out(kCrtcData, value);
}

// Sequencer register index := value.
inline void SeqWrite(Machine& m, uint8_t index, uint8_t value) {
  m.Out(kSeqIndex, index);
  m.Out(kSeqData, value);
}

// Graphics controller register index := value.
inline void GcWrite(Machine& m, uint8_t index, uint8_t value) {
  m.Out(kGcIndex, index);
  m.Out(kGcData, value);
}

// Waits until a vertical retrace begins: first for the end of one in progress, then for the next start.
// Each wait is the loop "IN AL,DX / TEST AL,mask / JZ (or JNZ) back", made as one call: the same reads at
// the same moments, which the adapter answers from its timing in one go.
inline void WaitVerticalRetrace(Machine& m) {
  m.InUntil(kInputStatus1, kVerticalRetrace, 0);
  m.InUntil(kInputStatus1, kVerticalRetrace, kVerticalRetrace);
}

// Waits until the display is next disabled (a horizontal or vertical blank begins), the same way.
inline void WaitDisplayDisabled(Machine& m) {
  m.InUntil(kInputStatus1, kDisplayDisabled, 0);
  m.InUntil(kInputStatus1, kDisplayDisabled, kDisplayDisabled);
}

}  // namespace registers
}  // namespace pc::vga
