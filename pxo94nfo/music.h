// AdLib detection, the HSC player kit's calls and the channel level meter.
//
// The viewer plays one HSC song on an AdLib (OPL2 at port 388h) for as long as its screens are up. The
// AdLib test reads the OPL2 status port once; the kit (hsc_kit.h) is started on the song in place and
// stopped at the end; its nine channel level bytes are copied once per frame and drawn as bars on the
// status rows.
//
// Without a card (the status port reads neither 00h nor 06h; an empty port reads FFh) the kit is never
// called, MusicOn stays 0 and the level bytes stay FFh, so the meter draws no bars: the status rows show
// their resting content every frame.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"
#include "pxo94nfo/hsc_kit.h"

namespace pxo94nfo {

struct Viewer;

struct MusicState {
  explicit MusicState(pc::Machine& m) : kit(m) {}

  uint8_t MusicOn = 0;                     // 1 once the kit has been started
  HscKit kit;                              // the HSC player kit; kit.ChannelLevels are its level bytes
  std::array<uint8_t, 9> LevelCopy{};      // the viewer's copy of them, refreshed once per frame
};

// Reads the OPL2 status port 388h once: a card is present when it reads 00h or 06h.
bool AdLibPresent(Viewer& v);
// Starts the kit on the song (the first item of InfoData) when an AdLib is present, and sets MusicOn.
void StartMusic(Viewer& v, const uint8_t* song);
// Stops the kit when MusicOn is 1.
void StopMusic(Viewer& v);
// One frame of the level meter: copy the levels, draw the bars, AwaitRetrace, erase them.
void DrawLevelMeter(Viewer& v);

}  // namespace pxo94nfo
