// Whole parts through both video-memory paths: the byte path and spans give the same frames and the
// same time. Each part runs for its first ten seconds from the state the start-up leaves.
#include <string>

#include "dawnsight/demo.h"
#include "dawnsight/parts/parts.h"
#include "part_run.h"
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

class PartsThroughSpans : public ::testing::TestWithParam<PartCase> {};

TEST_P(PartsThroughSpans, SameFramesAndTimeAsTheBytePath) {
  pc::testing::ExpectSameThroughBothPaths(PartConfig(pc::CpuClass::k80486), Running(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Parts, PartsThroughSpans,
    ::testing::Values(PartCase{"BurningLogo", &BurningLogo, 10.0}, PartCase{"RotozoomWindow", &RotozoomWindow, 10.0},
                      PartCase{"SlidingPanels", &SlidingPanels, 10.0}, PartCase{"QuadMorph", &QuadMorph, 10.0},
                      PartCase{"PicturePlasma", &PicturePlasma, 10.0}, PartCase{"JellyAndWaves", &JellyAndWaves, 10.0},
                      PartCase{"EmbossGallery", &EmbossGallery, 10.0},
                      PartCase{"PlasmaGreetings", &PlasmaGreetings, 10.0},
                      PartCase{"CopperSlideshow", &CopperSlideshow, 10.0},
                      PartCase{"FullRotozoom", &FullRotozoom, 10.0}, PartCase{"UfoStarfield", &UfoStarfield, 10.0}),
    [](const ::testing::TestParamInfo<PartCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dawnsight::testing
