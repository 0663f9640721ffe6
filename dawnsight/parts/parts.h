// The effect parts of the show. Each takes the demo's state, owns the screen, the DAC and both work
// buffers while it runs, and ends by its own frame counts.
#pragma once

namespace dawnsight {

struct Demo;

void CopperSlideshow(Demo& demo);
void BurningLogo(Demo& demo);
void RotozoomWindow(Demo& demo);
void SlidingPanels(Demo& demo);
void QuadMorph(Demo& demo);
void PicturePlasma(Demo& demo);
void JellyAndWaves(Demo& demo);
void FullRotozoom(Demo& demo);
void UfoStarfield(Demo& demo);
void EmbossGallery(Demo& demo);
void PlasmaGreetings(Demo& demo);

}  // namespace dawnsight
