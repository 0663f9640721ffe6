/*
 * Holds the marker, spelled as in kSelfSizeMarker, and two zero sizes.
 */
#include "pxo94nfo/self_size.h"

namespace pxo94nfo {

const volatile SelfSizeField SelfSize = {
    {'P', 'X', 'O', '9', '4', 'N', 'F', 'O', '-', 'S', 'E', 'L', 'F', 'S', 'Z', '\x7F'}, 0, 0};

}  // namespace pxo94nfo
