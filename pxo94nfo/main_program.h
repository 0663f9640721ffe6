// The viewer's main program: the console phase, the screen phase and the end.
#pragma once

#include <cstdint>

namespace pxo94nfo {

struct Viewer;

// The exit codes: a normal end, and the two fatal ends (no VGA; own file corrupt, missing or unreadable).
inline constexpr uint8_t kNormalExitCode = 0;
inline constexpr uint8_t kFatalExitCode = 1;

[[noreturn]] void ViewerMain(Viewer& v);
void CheckVga(Viewer& v);
void ShowUnwrapping(Viewer& v);
void SpinnerStep(Viewer& v, uint8_t c);

}  // namespace pxo94nfo
