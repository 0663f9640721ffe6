// The size of the delivered program, put into the built executable after linking.
//
// The field is a marker followed by two 32-bit numbers: ExpectedSize (the executable's size plus 4, the
// size it has once it carries its trailer) and SelfBufferSize (the most bytes the self-check reads, larger
// than ExpectedSize). The build's patcher (tools/selfsize) finds the marker in the linked file and writes
// both numbers over their zeros, which changes no byte of the file's size. An executable that has not been
// patched expects a size of 0 and refuses itself as corrupt.
#pragma once

#include <cstdint>

namespace pxo94nfo {

struct SelfSizeField {
  char marker[16];          // kSelfSizeMarker
  uint32_t expected_size;   // ExpectedSize, little-endian
  uint32_t buffer_size;     // SelfBufferSize, little-endian
};

inline constexpr char kSelfSizeMarker[16] = {'P', 'X', 'O', '9', '4', 'N', 'F', 'O', '-',
                                             'S', 'E', 'L', 'F', 'S', 'Z', '\x7F'};

// In the program's data; volatile, so that the values are read from the file's bytes and never folded.
extern const volatile SelfSizeField SelfSize;

}  // namespace pxo94nfo
