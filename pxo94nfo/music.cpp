// The music calls (music.h): the AdLib test at the OPL2's status port, starting and stopping the HSC
// kit on a song, and the nine channel level bars drawn on the status rows each frame.
#include "pxo94nfo/music.h"

#include "platform/devices/opl_map.h"
#include "pxo94nfo/text_screen.h"
#include "pxo94nfo/viewer.h"

namespace pxo94nfo {

namespace {

constexpr uint16_t kOplStatus = pc::opl::kAddressPort;  // read: the status register
constexpr uint8_t kLowerHalfBlock = 0xDC;

// The bar width of level L: 2 x ((L + 1) mod 32), less the channel's offset when it reaches it.
uint8_t BarWidth(uint8_t level, uint8_t offset) {
  uint8_t w = static_cast<uint8_t>(2 * ((level + 1) % 32));
  if (w >= offset) w = static_cast<uint8_t>(w - offset);
  return w;
}

void PutBar(Viewer& v, uint8_t row, uint16_t first, uint16_t count, uint8_t attr) {
  for (uint16_t c = first; c < first + count; ++c) PutCell(v, row, c, kLowerHalfBlock, attr);
}

}  // namespace

bool AdLibPresent(Viewer& v) {
  const uint8_t status = v.machine.In(kOplStatus);
  return status == 0x00 || status == 0x06;
}

void StartMusic(Viewer& v, const uint8_t* song) {
  if (!AdLibPresent(v)) return;
  v.music.MusicOn = 1;
  v.machine.Trace("music start");
  // Kit function 0: ES:SI the song (the kit only reads it), BL = 0 the kit's own timer tick, BH = 0 the
  // tick not passed on.
  pc::Regs r;
  r.ax = static_cast<uint16_t>(HscKit::kStart << 8);
  r.bx = 0x0000;
  r.buffer = const_cast<uint8_t*>(song);
  v.machine.CallHandler(v.music.kit.Entry(), r);
}

void StopMusic(Viewer& v) {
  if (v.music.MusicOn != 1) return;
  v.machine.Trace("music stop");
  pc::Regs r;
  r.ax = static_cast<uint16_t>(HscKit::kStop << 8);
  v.machine.CallHandler(v.music.kit.Entry(), r);
}

void DrawLevelMeter(Viewer& v) {
  MusicState& m = v.music;
  m.LevelCopy = m.kit.ChannelLevels;
  v.machine.ChargeRamBytes(9);

  struct Bar {
    uint8_t channel, row, offset;
    enum { kRight, kLeft, kMiddle } grows;
    uint8_t attr;
  };
  static constexpr Bar kBars[] = {
      {0, 0, 3, Bar::kRight, 0x1F}, {2, 2, 3, Bar::kRight, 0x59}, {4, 0, 3, Bar::kLeft, 0x2F},
      {5, 2, 3, Bar::kLeft, 0x5A},  {6, 2, 8, Bar::kMiddle, 0x5B}, {8, 0, 8, Bar::kMiddle, 0x3F},
  };
  for (const Bar& b : kBars) {
    const uint8_t w = BarWidth(m.LevelCopy[b.channel], b.offset);
    if (w == 0) continue;
    switch (b.grows) {
      case Bar::kRight: PutBar(v, b.row, 0, w, b.attr); break;
      case Bar::kLeft: PutBar(v, b.row, static_cast<uint16_t>(80 - w), w, b.attr); break;
      case Bar::kMiddle: PutBar(v, b.row, static_cast<uint16_t>(40 - w / 2), static_cast<uint16_t>(w / 2 * 2), b.attr); break;
    }
  }

  AwaitRetrace(v);

  for (uint16_t c = 0; c < 160; ++c) PutCell(v, 0, c, kLowerHalfBlock, 0x0F);
  for (uint16_t c = 0; c < 160; ++c) PutCell(v, 2, c, kLowerHalfBlock, 0x50);
}

}  // namespace pxo94nfo
