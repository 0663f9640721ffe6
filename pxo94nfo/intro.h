// The intro and the end screen.
//
// On a run that does not find the copy on its last drive, two stages play before the viewer: the logo
// fades in from black in colour 7, waits for a key with the level meter running and fades out; then the
// status bar rises and a 45-line title text scrolls up through the window with a smooth motion, and a
// key ends it. At the very end, in the freshly set 80x25 mode, a credits box grows from rows one scan
// line high to their full height.
#pragma once

namespace pxo94nfo {

struct Viewer;

void IntroLogo(Viewer& v);
void DrawLogo(Viewer& v);
void IntroScroller(Viewer& v);
void EndScreen(Viewer& v);

}  // namespace pxo94nfo
