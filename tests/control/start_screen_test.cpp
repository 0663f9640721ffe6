#include "dawnsight/control/start_screen.h"

#include <gmock/gmock.h>

#include "dawnsight/control/end_screen.h"
#include "demo_fixture.h"
#include "platform/bios/bios.h"
#include "platform/vga/vga.h"
#include "platform/vga/ports.h"

namespace dawnsight {
namespace {

using ::testing::ElementsAre;
using testing::DemoRun;

// Passes the CRTC ports on to the VGA and notes every value written to the Maximum Scan Line register
// with the virtual time of the write.
struct ScanLineSpy : pc::Machine::PortDevice {
  explicit ScanLineSpy(pc::Machine& m) : machine(m) {
    m.MapPorts(pc::vga::kCrtcIndex, pc::vga::kCrtcData, this);
  }
  uint8_t In(uint16_t port) override { return machine.vga().In(port); }
  void Out(uint16_t port, uint8_t value) override {
    if (port == pc::vga::kCrtcIndex) index = value;
    if (port == pc::vga::kCrtcData && index == 0x09) writes.push_back({value, machine.Now()});
    machine.vga().Out(port, value);
  }
  struct Write {
    uint8_t value;
    pc::Picos at;
  };
  pc::Machine& machine;
  uint8_t index = 0;
  std::vector<Write> writes;
};

TEST(SweepCharHeight, StepsWithTheirDelays) {
  struct Case {
    int16_t from, to;
    uint16_t delay;
    std::vector<uint8_t> values;
    int64_t total_ms;
  };
  std::vector<uint8_t> up, down;
  for (int v = 0; v <= 15; ++v) up.push_back(static_cast<uint8_t>(v));
  for (int v = 15; v >= 1; --v) down.push_back(static_cast<uint8_t>(v));
  const Case cases[] = {
      {15, 15, 0, {15}, 0},     // the same value: written at once, no range test, no wait
      {17, 17, 10, {17}, 0},
      {17, 3, 10, {}, 0},       // out of range: nothing
      {3, -1, 10, {}, 0},
      {0, 15, 50, up, 800},     // 16 steps, 50 ms after each
      {15, 1, 50, down, 750},   // the collapse after the report: 15 steps
  };
  for (const Case& c : cases) {
    DemoRun run;
    ScanLineSpy spy(run.machine);
    const pc::Picos start = run.machine.Now();
    SweepCharHeight(*run.demo, c.from, c.to, c.delay);
    const pc::Picos took = run.machine.Now() - start;
    std::vector<uint8_t> values;
    for (size_t i = 0; i < spy.writes.size(); ++i) {
      values.push_back(spy.writes[i].value);
      // Each write is followed by its delay (the port accesses take a few microseconds more).
      if (i > 0) {
        EXPECT_NEAR(static_cast<double>(spy.writes[i].at - spy.writes[i - 1].at) / pc::kPicosPerMilli, c.delay,
                    0.05);
      }
    }
    EXPECT_EQ(values, c.values) << c.from << ".." << c.to;
    EXPECT_NEAR(static_cast<double>(took) / pc::kPicosPerMilli, static_cast<double>(c.total_ms), 0.05)
        << c.from << ".." << c.to;
  }
}

TEST(Autodetect, WithoutVgaEndsAfterTheBannerWithItsTwoLines) {
  pc::MachineConfig config;
  config.vga = false;
  DemoRun run(config);
  EXPECT_EQ(testsupport::ExitCodeOf([&] { Autodetect(*run.demo); }), 1);
  EXPECT_THAT(run.Lines(),
              ElementsAre("", "",
                          "     -=≡[ Dawn Sighting Beta-Version 0.1 ≡=≡ released at NORTHSHORE IV ]≡=-        ",
                          "", " ■ PARALLAX Orchid Autodetection Routine Quillan ", "", " » No VGA-Card found!", "",
                          " Σ Have a nice DOS..."));
}

TEST(Autodetect, WritesTheReportBelowThePromptAndSpinsFor240Frames) {
  for (bool mouse : {false, true}) {
    pc::MachineConfig config;
    config.mouse = mouse;
    config.prompt = "C:\\DAWN>dawnsight";
    DemoRun run(config);
    const int64_t frame = run.machine.FrameNumber();
    EXPECT_EQ(testsupport::ExitCodeOf([&] { Autodetect(*run.demo); }), -1);
    EXPECT_EQ(run.machine.FrameNumber() - frame, 240);
    run.machine.bios().host_mirror().Flush();
    // The report starts below the prompt line that was on the screen.
    EXPECT_EQ(run.machine.Peek(0xB800, 0), 'C');
    EXPECT_EQ(run.machine.Peek(0xB800, 2 * 8), 'd');
    EXPECT_THAT(run.Lines(),
                ElementsAre("", "",
                            "     -=≡[ Dawn Sighting Beta-Version 0.1 ≡=≡ released at NORTHSHORE IV ]≡=-        ",
                            "", " ■ PARALLAX Orchid Autodetection Routine Quillan ", "", " √ VGA-Card found!",
                            mouse ? " √ Mouse-Driver installed! Memory wasted!"
                                  : " ! No Mouse-Driver installed! Some bytes saved!",
                            " √ CPU-Type: 80486 found!",
                            " √ Advanced Gravis Ultrasound found at: Baseport: 240h with 1024kb installed!",
                            " ! RePlay by Kestrel/Brookline!", "", " \\ DeWrApInG..."));
  }
}

}  // namespace
}  // namespace dawnsight
