// Drawing scenes for comparing the two video-memory paths: the graphics layer's kernels run back to
// back, without waiting for the display, so that they draw across the scan-out mid-frame (tearing), with
// a 1000 Hz timer whose handler stores into video memory and a DAC colour changed between kernels.
#pragma once

#include <cstdint>

#include "dawnsight/gfx/gfx.h"
#include "dawnsight/gfx/kernels.h"
#include "dawnsight/parts/quad.h"
#include "platform/machine.h"
#include "platform/vga/ports.h"

namespace dawnsight::testing {

// The timer at about 1000 Hz; each tick stores a byte into video memory at a moving offset and spends a
// little time, so where the ticks fall between a kernel's stores shows in the picture.
inline void StartStoringTimer(pc::Machine& m) {
  auto count = std::make_shared<uint16_t>(0);
  const pc::FarPtr handler = m.InstallHandler([&m, count](pc::Regs&) {
    *count = static_cast<uint16_t>(*count + 1);
    m.Poke(kVideoMem, static_cast<uint16_t>(*count * 331u), static_cast<uint8_t>(*count));
    m.Cycles(120);
    m.Out(0x20, 0x20);
  });
  m.SetVector(0x08, handler);
  m.Out(0x43, 0x36);
  m.Out(0x40, 1193 & 0xFF);
  m.Out(0x40, 1193 >> 8);
}

inline void FillWorkBuffers(pc::Machine& m) {
  for (uint32_t i = 0; i < 64000; ++i) {
    m.Ram(kWorkA)[i] = static_cast<uint8_t>(i * 7 + i / 320);
    m.Ram(kWorkB)[i] = static_cast<uint8_t>(i / 320 + i % 320);
  }
}

// Mode 13h: every linear kernel, twice over, with palette changes between them.
inline void LinearKernelScene(pc::Machine& m) {
  Gfx gfx(m);
  Kernels kernels(m, gfx);
  QuadRasteriser quad(m);
  gfx.vga.SetMode13h();
  gfx.vga.CopySineTable();
  FillWorkBuffers(m);
  StartStoringTimer(m);
  for (uint16_t round = 0; round < 2; ++round) {
    gfx.blits.RotoZoom(0, 0, 320, 200, static_cast<uint16_t>(20 + round * 50), 300, kWorkB, kVideoMem);
    gfx.palette.SetDacColor(static_cast<uint8_t>(5 + round), 63, 0, 0);
    kernels.RotoZoomClipped(10, 5, 300, 190, static_cast<uint16_t>(200 - round * 30), 280, kWorkA, kVideoMem);
    gfx.blits.BlendToScreen(0, 0, 3, 2, 320, 200, static_cast<uint16_t>(17 + round), 0, kWorkB);
    gfx.blits.AverageToScreen(0, 0, 3, 2, 0, 160, 200, kWorkB);
    gfx.palette.SetDacColor(static_cast<uint8_t>(40 + round), 0, 63, 10);
    gfx.blits.MosaicToScreen(0, 0, 0, 0, 320, 200, 1, kWorkB);
    gfx.blits.MosaicToScreen(5, 3, 8, 4, 300, 150, 8, kWorkA);
    gfx.blits.SineWarpToScreen(round, 2, 3, static_cast<uint16_t>(round * 3), 2, 5, kWorkB);
    kernels.ZoomBlit(static_cast<uint16_t>(400 + round * 90), 10, 10, kWorkB, kVideoMem);
    gfx.blits.ZoomInSequence(3, 2, 340, kWorkA);
    quad.GouraudQuadToScreen(20, 10, 2, 300, 30, 40, 280, 190, 20, 40, 170, 10);
    quad.GouraudQuad(-30, 10, 2, 330, 30, 90, 280, 230, 20, 40, 170, 10);
    gfx.blits.RotoZoom(30, 20, 200, 150, 99, 200, kWorkA, kVideoMem);
    kernels.StarfieldInit(100);
    for (int i = 0; i < 6; ++i) kernels.StarfieldStep(100, 2, 0, 0, 120);
    gfx.palette.FadeDownStep(4, 3);
  }
  // After a wait, drawing that starts at the top of the retrace.
  gfx.vga.WaitVRetrace();
  gfx.blits.AverageToScreen(1, 1, 2, 2, 0, 160, 200, kWorkA);
  gfx.vga.WaitFrames(2);
}

// The unchained mode: page clears, the plasma through the Map Mask, latch copies, page flips, a split.
inline void UnchainedScene(pc::Machine& m) {
  Gfx gfx(m);
  Kernels kernels(m, gfx);
  gfx.vga.SetUnchained();
  gfx.vga.CopySineTable();
  StartStoringTimer(m);
  for (uint16_t round = 0; round < 3; ++round) {
    gfx.vga.ClearPage(round, static_cast<uint8_t>(30 + round));
    m.Out16(pc::vga::kSeqIndex, 0x0F02);
    kernels.PlasmaUnchained(0, 0, 40, 25, 3, 5, 2, 7, 1, 2, 3, 4, 0);
    m.Out16(pc::vga::kSeqIndex, 0x0502);
    kernels.PlasmaUnchained(4, 2, 30, 20, 1, 2, 3, 4, 5, 6, 7, 8, 0);
    m.Out16(pc::vga::kSeqIndex, 0x0F02);
    gfx.vga.CopyPage(0, 1);
    gfx.vga.MirrorRows(100, 90, 1, 1);
    gfx.vga.ShowPage(static_cast<uint16_t>(round & 1));
    gfx.vga.SetSplitLine(static_cast<uint16_t>(300 - round * 40));
  }
  gfx.vga.WaitFrames(2);
}

}  // namespace dawnsight::testing
