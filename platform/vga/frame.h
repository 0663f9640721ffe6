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
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/vga/timing.h"

namespace pc::vga {

enum class DisplayMode : uint8_t { kText, kMode13h, kUnchained, kOff };
const char* ModeName(DisplayMode m);  // "text", "13h", "x", "off"

// The hash of a frame's pixels as the adapter worked it out while it scanned them out. It belongs to the
// one frame object it was set on: a copy (which may then be changed) starts without one.
class ScannedHash {
 public:
  ScannedHash() = default;
  ScannedHash(const ScannedHash&) {}
  ScannedHash& operator=(const ScannedHash&) {
    known_ = false;
    return *this;
  }
  void Set(uint64_t value) {
    value_ = value;
    known_ = true;
  }
  void Clear() { known_ = false; }
  bool known() const { return known_; }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0;
  bool known_ = false;
};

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
  // Set by the adapter when it hashed the pixels as it scanned them out (Vga::SetHashing).
  ScannedHash scanned_hash;
  uint64_t Hash() const;     // 64-bit hash of the RGB picture (xxHash3 of the bytes R, G, B per pixel)
};

// The host's vector units the hash has loops for, narrowest first. Every unit gives the same hash.
enum class VectorUnit : uint8_t { kBaseline, kAvx2, kAvx512 };
VectorUnit WidestVectorUnit();  // of this host (kBaseline off x86-64)
// xxHash3 of the bytes R, G, B of n pixels 0x00RRGGBB, with the given unit or the widest the host has
// when that one is wider. Frame::Hash is this over the frame's pixels with the widest unit.
uint64_t HashRgb(const uint32_t* rgb, size_t n, VectorUnit unit);

// The bytes R, G, B of n pixels 0x00RRGGBB into out, with the widest unit the host has. The packing
// stores up to kPackSlack bytes past the 3 * n it fills (out must have room for them; their bytes are
// left undefined).
inline constexpr size_t kPackSlack = 64;
void PackRgbBytes(const uint32_t* px, size_t n, uint8_t* out);
// The pixels 0x00RRGGBB of n packed R, G, B byte triples.
void UnpackRgbBytes(const uint8_t* in, size_t n, uint32_t* px);

// xxHash3 of bytes given piece by piece (the same as of all of them at once; the widest unit the host
// has). HashRgb of pixels is this over their packed bytes.
class ByteHasher {
 public:
  ByteHasher();
  ~ByteHasher();
  ByteHasher(const ByteHasher&) = delete;
  ByteHasher& operator=(const ByteHasher&) = delete;
  void Reset();
  void Update(const uint8_t* p, size_t n);
  uint64_t Digest();

 private:
  struct State;
  std::unique_ptr<State> state_;
  VectorUnit unit_;
};

// The same hash taken one row at a time, in order: HashRgb of all the rows together. A row that is known
// to hold the same pixels as the row just before it is not packed again.
class RowHasher {
 public:
  explicit RowHasher(VectorUnit unit = WidestVectorUnit());
  ~RowHasher();
  RowHasher(const RowHasher&) = delete;
  RowHasher& operator=(const RowHasher&) = delete;

  void Reset();
  // The next row of n pixels. same_as_last: the caller knows they are the pixels of the row before (the
  // bytes packed for that one are hashed again).
  void Row(const uint32_t* px, size_t n, bool same_as_last);
  size_t rows() const { return rows_; }
  // The hash of the rows so far (no more rows may follow until Reset).
  uint64_t Digest();

  static constexpr size_t kMaxRow = kTextWidth;

 private:
  struct State;
  std::unique_ptr<State> state_;
  VectorUnit unit_;
  size_t rows_ = 0;
  size_t used_ = 0;    // bytes packed and not yet hashed
  size_t last_n_ = 0;  // pixels of the last row, the last bytes packed (0: none there)
};

}  // namespace pc::vga
