#include "platform/vga/frame.h"

#include <xxhash.h>

namespace pc::vga {

const char* ModeName(DisplayMode m) {
  switch (m) {
    case DisplayMode::kText: return "text";
    case DisplayMode::kMode13h: return "13h";
    case DisplayMode::kUnchained: return "x";
    case DisplayMode::kOff: return "off";
  }
  return "?";
}

uint64_t Frame::Hash() const {
  XXH3_state_t* state = XXH3_createState();
  XXH3_64bits_reset(state);
  uint8_t chunk[3 * 1024];
  size_t n = 0;
  for (uint32_t px : rgb) {
    chunk[n++] = static_cast<uint8_t>(px >> 16);
    chunk[n++] = static_cast<uint8_t>(px >> 8);
    chunk[n++] = static_cast<uint8_t>(px);
    if (n == sizeof chunk) {
      XXH3_64bits_update(state, chunk, n);
      n = 0;
    }
  }
  XXH3_64bits_update(state, chunk, n);
  const uint64_t h = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  return h;
}

}  // namespace pc::vga
