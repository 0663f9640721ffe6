// The end of a window run: DOS's prompt under the program's last screen (see window.h, "The end").
//
// A program that ended in text mode goes on running on its machine while the BIOS teletype prints the
// prompt (Window::ShowPromptOnTheMachine). For one that ended in a graphics mode, or whose machine cannot
// go on, WithPrompt draws the prompt into the last picture: the prompt row is made by the text mode
// itself, on a machine of its own (mode 03h set, the teletype writing the prompt, the VGA rendering the
// row), so its glyphs, ninth dots, colours and cursor are the text mode's.
#pragma once

#include <string>
#include <string_view>

#include "platform/vga/frame.h"

namespace pc {

// The prompt DOS prints when a program has returned: the start's prompt line without the command typed
// after it ("C:\DAWN>dawnsight" gives "C:\DAWN>"): everything up to its first '>', or the whole line
// when it has none.
std::string DosPrompt(std::string_view line);

// A copy of the last screen with the prompt on text row cursor_row + 1 (the picture moved up a row when
// that is past row 24), in cells of frame.width / 80 by 16 dots (9-dot cells keep the ninth dot, 8-dot
// cells drop it): the prompt's cells and the cell after it, in light grey on black, with the text mode's
// cursor in that cell when cursor_on. The rest of the row keeps the picture.
vga::Frame WithPrompt(const vga::Frame& last, std::string_view prompt, int cursor_row, bool cursor_on);

}  // namespace pc
