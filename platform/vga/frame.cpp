#include "platform/vga/frame.h"

#include <algorithm>
#include <cstring>
#include <vector>

// xxHash's one-shot function compiled into this file, for each vector unit it has a loop for (on x86-64:
// SSE2, the baseline, AVX2 and AVX-512), the widest one the host has chosen at run time: one program for
// every x86-64, and the same hash from every unit.
#if !defined(XXH_INLINE_ALL)
#define XXH_INLINE_ALL
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#define PC_HASH_DISPATCH 1
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the deliberately undefined vectors of its own AVX-512 intrinsics for uninitialised ones.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#define XXH_X86DISPATCH
#define XXH_DISPATCH_AVX2 1
#define XXH_DISPATCH_AVX512 1
#define XXH_TARGET_AVX2 __attribute__((__target__("avx2")))
#define XXH_TARGET_AVX512 __attribute__((__target__("avx512f")))
#else
#define PC_HASH_DISPATCH 0
#endif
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

namespace {

// The bytes R, G, B of n pixels into out (which has room for one byte more). Each pixel is stored as the
// four bytes R, G, B, 0, whose last byte the next pixel overwrites.
void PackRgb(const uint32_t* px, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = px[i];
    const uint32_t bytes = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    std::memcpy(out + 3 * i, &bytes, 4);
  }
}

// (kPackSlack, room after the packed bytes for the widest store of a packing loop: frame.h.)

#if PC_HASH_DISPATCH

// Eight pixels a step: within each 128-bit lane the bytes B, G, R of four pixels become R, G, B (twelve
// bytes), and the two lanes' twelve bytes close up into 24; the 32-byte store's last eight bytes are
// overwritten by the next step.
__attribute__((__target__("avx2"))) void PackRgbAvx2(const uint32_t* px, size_t n, uint8_t* out) {
  const __m256i lanes = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                         2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i close = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, lanes), close);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * i), packed);
  }
  PackRgb(px + i, n - i, out + 3 * i);
}

// Sixteen pixels a step, as PackRgbAvx2 does in four lanes: 48 bytes of a 64-byte store.
__attribute__((__target__("avx512f,avx512bw"))) void PackRgbAvx512(const uint32_t* px, size_t n, uint8_t* out) {
  const __m512i lanes = _mm512_broadcast_i32x4(_mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  const __m512i close = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i v = _mm512_loadu_si512(px + i);
    _mm512_storeu_si512(out + 3 * i, _mm512_permutexvar_epi32(close, _mm512_shuffle_epi8(v, lanes)));
  }
  PackRgb(px + i, n - i, out + 3 * i);
}

// The streaming state's update with each unit's accumulators.
__attribute__((__target__("avx2"))) void UpdateAvx2(XXH3_state_t* state, const uint8_t* p, size_t len) {
  XXH3_update(state, p, len, XXH3_accumulate_512_avx2, XXH3_scrambleAcc_avx2);
}

__attribute__((__target__("avx512f"))) void UpdateAvx512(XXH3_state_t* state, const uint8_t* p, size_t len) {
  XXH3_update(state, p, len, XXH3_accumulate_512_avx512, XXH3_scrambleAcc_avx512);
}

#endif

void Update(XXH3_state_t* state, const uint8_t* p, size_t len, VectorUnit unit) {
#if PC_HASH_DISPATCH
  if (unit == VectorUnit::kAvx512) return UpdateAvx512(state, p, len);
  if (unit == VectorUnit::kAvx2) return UpdateAvx2(state, p, len);
#else
  (void)unit;
#endif
  XXH3_64bits_update(state, p, len);
}

void Pack(const uint32_t* px, size_t n, uint8_t* out, VectorUnit unit) {
#if PC_HASH_DISPATCH
  if (unit == VectorUnit::kAvx512) return PackRgbAvx512(px, n, out);
  if (unit == VectorUnit::kAvx2) return PackRgbAvx2(px, n, out);
#else
  (void)unit;
#endif
  PackRgb(px, n, out);
}

VectorUnit FindWidestVectorUnit() {
#if PC_HASH_DISPATCH
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return VectorUnit::kAvx512;
  if (__builtin_cpu_supports("avx2")) return VectorUnit::kAvx2;
#endif
  return VectorUnit::kBaseline;
}

}  // namespace

VectorUnit WidestVectorUnit() {
  static const VectorUnit unit = FindWidestVectorUnit();
  return unit;
}

void PackRgbBytes(const uint32_t* px, size_t n, uint8_t* out) { Pack(px, n, out, WidestVectorUnit()); }

void UnpackRgbBytes(const uint8_t* in, size_t n, uint32_t* px) {
  for (size_t i = 0; i < n; ++i, in += 3) px[i] = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
}

struct ByteHasher::State {
  XXH3_state_t hash;
};

ByteHasher::ByteHasher() : state_(std::make_unique<State>()), unit_(WidestVectorUnit()) { Reset(); }

ByteHasher::~ByteHasher() = default;

void ByteHasher::Reset() { XXH3_64bits_reset(&state_->hash); }

void ByteHasher::Update(const uint8_t* p, size_t n) { ::pc::vga::Update(&state_->hash, p, n, unit_); }

uint64_t ByteHasher::Digest() { return XXH3_64bits_digest(&state_->hash); }

uint64_t HashRgb(const uint32_t* rgb, size_t n, VectorUnit unit) {
  // The pixels are packed a piece at a time into a buffer that stays in the first-level cache, and each
  // piece goes into the hash's streaming state (which gives what the one-shot function gives).
  constexpr size_t kPiece = 4096;  // pixels
  unit = std::min(unit, WidestVectorUnit());
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  alignas(64) uint8_t packed[3 * kPiece + kPackSlack];
  for (size_t first = 0; first < n; first += kPiece) {
    const size_t count = std::min(kPiece, n - first);
    Pack(rgb + first, count, packed, unit);
    Update(&state, packed, 3 * count, unit);
  }
  return XXH3_64bits_digest(&state);
}

// The rows are packed one after another into a buffer that stays in the first-level cache, and go into
// the hash's streaming state some rows at a time: each update call costs some copying of its own, so
// larger pieces are cheaper than a call a row. A repeated row is copied from the packed row before it.
struct RowHasher::State {
  static constexpr size_t kPieceBytes = 16384;  // hashed once this much is packed
  XXH3_state_t hash;
  alignas(64) uint8_t packed[kPieceBytes + 3 * kMaxRow + kPackSlack];
};

RowHasher::RowHasher(VectorUnit unit) : state_(std::make_unique<State>()), unit_(std::min(unit, WidestVectorUnit())) {
  Reset();
}

RowHasher::~RowHasher() = default;

void RowHasher::Reset() {
  XXH3_64bits_reset(&state_->hash);
  rows_ = 0;
  used_ = 0;
  last_n_ = 0;
}

void RowHasher::Row(const uint32_t* px, size_t n, bool same_as_last) {
  State& s = *state_;
  ++rows_;
  if (n > kMaxRow) {
    // A row wider than the buffer goes in pieces, after what is packed.
    Update(&s.hash, s.packed, used_, unit_);
    used_ = 0;
    last_n_ = 0;
    for (size_t first = 0; first < n; first += kMaxRow) {
      const size_t count = std::min(kMaxRow, n - first);
      Pack(px + first, count, s.packed, unit_);
      Update(&s.hash, s.packed, 3 * count, unit_);
    }
    return;
  }
  if (used_ + 3 * n > State::kPieceBytes) {
    // Everything but the last row goes into the hash; that one moves to the front, for a repeat of it.
    const size_t last = 3 * last_n_;
    Update(&s.hash, s.packed, used_ - last, unit_);
    std::memmove(s.packed, s.packed + used_ - last, last);
    used_ = last;
  }
  uint8_t* to = s.packed + used_;
  if (same_as_last && last_n_ == n) {
    std::memcpy(to, to - 3 * n, 3 * n);
  } else {
    Pack(px, n, to, unit_);
    last_n_ = n;
  }
  used_ += 3 * n;
}

uint64_t RowHasher::Digest() {
  Update(&state_->hash, state_->packed, used_, unit_);
  used_ = 0;
  last_n_ = 0;
  return XXH3_64bits_digest(&state_->hash);
}

uint64_t Frame::Hash() const {
  if (scanned_hash.known()) return scanned_hash.value();
  return HashRgb(rgb.data(), rgb.size(), WidestVectorUnit());
}

}  // namespace pc::vga
