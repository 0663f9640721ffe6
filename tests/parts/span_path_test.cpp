// Whole parts through both video-memory paths: the byte path and spans give the same frames and the
// same time. Each part runs for a few seconds from the state the start-up leaves.
#include <string>

#include "dawnsight/demo.h"
#include "dawnsight/parts/parts.h"
#include "part_fixture.h"
#include "tests/support/frame_record.h"

namespace dawnsight::testing {
namespace {

struct PartCase {
  const char* name;
  void (*part)(Demo&);
  double seconds;
};

// The part for that much virtual time (or to its end), as the main program starts it.
std::function<void(pc::Machine&)> Running(const PartCase& c) {
  return [c](pc::Machine& m) {
    Demo demo(m);
    demo.CpuType = 4;
    demo.gfx.vga.SetGraphMode(0);
    m.SetStopTime(m.Now() + static_cast<pc::Picos>(c.seconds * pc::kPicosPerSecond));
    try {
      c.part(demo);
    } catch (const pc::RunStopped&) {
    }
    m.SetStopTime(std::nullopt);
  };
}

TEST(PartsThroughSpans, SameFramesAndTimeAsTheBytePath) {
  const PartCase cases[] = {
      // BurningLogo to its end: the burn and the mosaic come 17 s in.
      {"BurningLogo", &BurningLogo, 23.0},  {"RotozoomWindow", &RotozoomWindow, 6.0},
      {"SlidingPanels", &SlidingPanels, 6.0}, {"QuadMorph", &QuadMorph, 6.0},
      {"PicturePlasma", &PicturePlasma, 6.0}, {"JellyAndWaves", &JellyAndWaves, 6.0},
      {"EmbossGallery", &EmbossGallery, 6.0}, {"PlasmaGreetings", &PlasmaGreetings, 6.0},
      {"CopperSlideshow", &CopperSlideshow, 6.0}, {"FullRotozoom", &FullRotozoom, 6.0},
      {"UfoStarfield", &UfoStarfield, 6.0},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.name);
    pc::testing::ExpectSameThroughBothPaths(PartConfig(pc::CpuClass::k80486), Running(c));
  }
}

}  // namespace
}  // namespace dawnsight::testing
