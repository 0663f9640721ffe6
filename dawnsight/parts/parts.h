// The effect parts of the show. Each takes the demo's state, owns the screen, the DAC and both work
// buffers while it runs, and ends by its own frame counts.
#pragma once

#include <cstdint>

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
void PlasmaOverPicture(Demo& demo, uint16_t x, uint16_t y, uint16_t width, uint8_t rows, uint16_t colStep0,
                       uint16_t colStep1, uint16_t rowStep0, uint16_t rowStep1, uint16_t frameStep2,
                       uint16_t frameStep3, uint16_t frameStep0, uint16_t frameStep1, uint16_t unused1,
                       uint16_t unused2);
void JellyAndWaves(Demo& demo);
void FullRotozoom(Demo& demo);
void UfoStarfield(Demo& demo);
void EmbossGallery(Demo& demo);
void PlasmaGreetings(Demo& demo);

}  // namespace dawnsight
