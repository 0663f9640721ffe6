// The text-mode start screen: the hardware report before the show, and the text-screen helpers that the
// end screen shares (setting up the screen, squashing and stretching the character rows, leaving early).
#pragma once

#include <cstdint>

#include "dawnsight/wrap.h"

namespace dawnsight {

struct Demo;

// keep = 0: text mode 3 (screen cleared, cursor top left); always: cursor hidden, colour 7 on 0.
void PrepareTextScreen(Demo& demo, u16 keep);
// Steps the character-cell height (CRTC 09h) from one value to another, delay_ms after each step.
void SweepCharHeight(Demo& demo, s16 from, s16 to, u16 delay_ms);
// The whole start screen: banner, VGA, mouse, processor and UltraSound lines, and the spinner.
void Autodetect(Demo& demo);
void ShowSpinner(Demo& demo);
// The farewell line, then the end of the process. Only the refusals (no VGA, an 80286) leave this way,
// so the exit code is 1: a script that runs the demo sees that it did not run.
[[noreturn]] void QuitToDos(Demo& demo);

}  // namespace dawnsight
