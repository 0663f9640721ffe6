// Placeholder so the tree links until the component is built.
#include "platform/dos/dos.h"

namespace pc {
Dos::Dos(Machine&) {}
void Dos::RuntimeError(int code, std::string_view) { throw ProcessExit{code}; }
}  // namespace pc
