// The effect parts of the show. Each takes the demo's state, owns the screen, the DAC and both work
// buffers while it runs, and ends by its own frame counts.
//
// Adding a part:
// - Its file: dawnsight/parts/<name in snake case>.cpp, one file per part, opening with a comment that says
//   what the part shows, in which mode, what each work buffer holds and how it ends. The procedure is
//   declared here: void PartName(Demo& demo). It draws through the graphics layer (demo.gfx) and the
//   effect kernels (demo.kernels), charges its own computation through the cycle table (gfx/cost.h),
//   and traces its phases as "PartName: phase" (the main program traces its begin and end).
// - Its table entry: the part's line in kPartSequence (dawnsight/control/main_program.cpp) names its skip
//   flag and its procedure. The skip flags themselves (SkipFlags in demo.h) and their shipped values are
//   the main program's.
// - Its state: what lives only while the part runs stays in its file, in an unnamed namespace (a class of
//   the part's variables made in the procedure, constants for its buffer offsets), never in a static or
//   a global, so that a second run starts fresh. What parts share (the kernels' phases, the palette
//   buffers, what one part leaves in a work buffer for the next) lives in Demo and its units, and the
//   part's opening comment says what it reads from there.
// - Its test: tests/parts/<name>_test.cpp, on its run (tests/parts/part_run.h): the part runs on
//   a fresh machine over the show's data files from a stated starting state, and the test checks named
//   frames (by number or time from the part's start) by their pixels, and the part's length.
#pragma once

#include <cstdint>

#include "dawnsight/wrap.h"

namespace dawnsight {

struct Demo;

void CopperSlideshow(Demo& demo);
void BurningLogo(Demo& demo);
void RotozoomWindow(Demo& demo);
void SlidingPanels(Demo& demo);
void QuadMorph(Demo& demo);
void PicturePlasma(Demo& demo);
// One frame of PicturePlasma's window: the four-sine plasma of PlasmaPhase added to four times the
// picture in WorkA, sums of 32 or less drawn as 0, at screen offset picture offset + 9690.
void PlasmaOverPicture(Demo& demo, u16 x, u16 y, u16 width, u8 rows, u16 colStep0, u16 colStep1, u16 rowStep0,
                       u16 rowStep1, u16 frameStep2, u16 frameStep3, u16 frameStep0, u16 frameStep1, u16 unused1,
                       u16 unused2);
void JellyAndWaves(Demo& demo);
void FullRotozoom(Demo& demo);
void UfoStarfield(Demo& demo);
void EmbossGallery(Demo& demo);
void PlasmaGreetings(Demo& demo);

}  // namespace dawnsight
