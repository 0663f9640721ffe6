// The viewer's main program: the console phase, the screen phase and the end.
#pragma once

#include <cstdint>

namespace pxo94nfo {

struct Viewer;

[[noreturn]] void ViewerMain(Viewer& v);
void CheckVga(Viewer& v);
void ShowUnwrapping(Viewer& v);
void SpinnerStep(Viewer& v, uint8_t c);

}  // namespace pxo94nfo
