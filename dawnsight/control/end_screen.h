// The credits box on the text screen at the end of the show, written while the character rows are one
// scan line high and then unrolled to full height.
#pragma once

namespace dawnsight {

struct Demo;

void ShowEndScreen(Demo& demo);

}  // namespace dawnsight
