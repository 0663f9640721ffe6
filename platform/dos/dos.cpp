// Placeholder so the tree links until the component is built.
#include "platform/dos/dos.h"

namespace pc {
Dos::Dos(Machine&) {}
}  // namespace pc
