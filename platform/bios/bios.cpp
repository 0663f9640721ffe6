// Placeholder so the tree links until the component is built.
#include "platform/bios/bios.h"

namespace pc {
Bios::Bios(Machine&) {}
}  // namespace pc
