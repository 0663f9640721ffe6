// The UltraSound probe of the start screen: finds the card's base port, sizes its sample memory, resets
// it and reports what it found. The music player takes its own port from ULTRASND; nothing here is used
// for the music except GusPresent, which decides whether the music is started at all.
#pragma once

#include <cstdint>

#include "dawnsight/wrap.h"

namespace dawnsight {

struct Demo;

// GusDetect, then the report lines.
void ReportUltrasound(Demo& demo);
// Sets UltrasndValue, GusBase, GusPresent, and for a card found GusMemoryKb and GusVoices.
void GusDetect(Demo& demo);
// Whether a card answers at port; on success GusBase := port.
bool GusProbe(Demo& demo, u16 port);
// The on-board memory in KB: 256, 512, 768 or 1024.
u16 GusMemorySize(Demo& demo);
void GusReset(Demo& demo, u8 voices);
// One byte of on-board memory at addressHigh * 65536 + addressLow, through GusBase.
void GusPoke(Demo& demo, u8 address_high, u16 address_low, u8 value);
u8 GusPeek(Demo& demo, u8 address_high, u16 address_low);
// A short fixed I/O delay: seven reads of port 300h.
void GusDelay(Demo& demo);

}  // namespace dawnsight
