// A frame as the adapter hands it to the outputs: its number, the moment its vertical retrace began, the
// display mode it was scanned in, its size and its pixels as 0x00RRGGBB (when pixels are wanted), and
// whether nothing it depends on changed since the frame before.
//
// A frame is what was scanned out between two starts of vertical retrace (timing.h). Its hash, which the
// frame log records, is xxHash3 of the bytes R, G, B of each pixel in turn, the same with every vector
// unit the host offers (HashRgb). Leaves out: how the lines are drawn (render.h) and when (vga.h).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/vga/timing.h"

namespace pc::vga {

enum class DisplayMode : uint8_t { kText, kMode13h, kUnchained, kOff };
const char* ModeName(DisplayMode m);  // "text", "13h", "x", "off"

struct Frame {
  int64_t number = 0;        // 0 for the first frame after power-on
  Picos time = 0;            // start of the vertical retrace that ended it
  DisplayMode mode = DisplayMode::kText;
  int width = kTextWidth;    // kTextWidth in text mode, kGraphicsWidth in the graphics modes (and when off)
  int height = kActiveLines;
  std::vector<uint32_t> rgb; // 0x00RRGGBB, row-major; empty when pixels were not wanted
  // The pixels are those of the frame before: nothing the picture depends on changed over both frames
  // (a graphics mode; set only when pixels are wanted). Outputs may reuse what they made of that one.
  bool same_as_previous = false;
  uint64_t Hash() const;     // 64-bit hash of the RGB picture (xxHash3 of the bytes R, G, B per pixel)
};

// The host's vector units the hash has loops for, narrowest first. Every unit gives the same hash.
enum class VectorUnit : uint8_t { kBaseline, kAvx2, kAvx512 };
VectorUnit WidestVectorUnit();  // of this host (kBaseline off x86-64)
// xxHash3 of the bytes R, G, B of n pixels 0x00RRGGBB, with the given unit or the widest the host has
// when that one is wider. Frame::Hash is this over the frame's pixels with the widest unit.
uint64_t HashRgb(const uint32_t* rgb, size_t n, VectorUnit unit);

}  // namespace pc::vga
