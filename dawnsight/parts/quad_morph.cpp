// QuadMorph: the white rectangle the sliding panels leave turns into a Gouraud-shaded panel, which then
// becomes a flat quad in 3D: it spins once about the viewing axis, tilts forward and back about the
// horizontal axis and morphs from a 120 x 164 rectangle into a 140 x 140 square, drawn with perspective
// into WorkA and copied to the screen each frame, as fast as the drawing allows. Linear mode.
//
// Leaves: the final square on screen, colours 1..40 the quad's ramp, WorkA cleared (SineCopy and
// SavedPalette gone), WorkB holding the edge tables and SineCopy2.
#include <cstring>

#include "dawnsight/demo.h"
#include "dawnsight/gfx/cost.h"
#include "dawnsight/parts/parts.h"
#include "dawnsight/parts/quad.h"
#include "dawnsight/wrap.h"

namespace dawnsight {

namespace {

class Morph {
 public:
  explicit Morph(Demo& demo)
      : m(demo.machine), vga(demo.gfx.vga), palette(demo.gfx.palette), quad(demo.machine) {}

  void Run() {
    for (u8 i = 1; i <= 40; ++i) palette.SetDacColor(i, Wrap8(i + 10), 10, Wrap8(50 - i));
    palette.SavePalette();
    for (u8 i = 1; i <= 40; ++i) palette.SetDacColor(i, 63, 63, 63);
    quad.GouraudQuadToScreen(101, 16, 2, 220, 16, 20, 220, 184, 40, 101, 184, 10);
    for (int level = 63; level >= 0; --level) {
      palette.FadeWhiteStepKeep0(Wrap8(level), 1);
      vga.WaitFrames(1);
    }

    CopySineTable2();
    s16 x[4] = {-60, 60, 60, -60};
    s16 y[4] = {-82, -82, 82, 82};
    const s16 target_x[4] = {-70, 70, 70, -70};
    const s16 target_y[4] = {-70, -70, 70, 70};
    u16 t = 0;
    u8 angle_x = 0, angle_y = 0, angle_z = 0;

    for (int frame = 0; frame <= 130; ++frame) {
      s16 rx[4], ry[4], rz[4];
      for (int i = 0; i < 4; ++i) {
        Rotate3D(x[i], y[i], 0, angle_x, angle_y, angle_z);
        rx[i] = PointX;
        ry[i] = PointY;
        rz[i] = PointZ;
      }
      s16 px[4], py[4];
      for (int i = 0; i < 4; ++i) {
        PointX = rx[i];
        PointY = ry[i];
        PointZ = rz[i];
        Project3D(255, 255, 255);
        px[i] = PointX;
        py[i] = PointY;
      }
      ClearWorkBuffer();
      quad.GouraudQuad(Signed16(px[0] + 160), Signed16(py[0] + 100), 40, Signed16(px[1] + 160), Signed16(py[1] + 100),
                       20, Signed16(px[2] + 160), Signed16(py[2] + 100), 10, Signed16(px[3] + 160),
                       Signed16(py[3] + 100), 10);
      ShowWorkBuffer();
      if (frame == 0) m.Trace("QuadMorph: spin");  // the flat quad's first frame is on screen

      if (t < 256) {
        t = Wrap16(t + 2);
        angle_z = Wrap8(angle_z + 2);
      }
      if (t > 18 && t < 128) angle_x = Wrap8(angle_x + 1);
      if (t > 128 && t < 238) angle_x = Wrap8(angle_x - 1);
      // The corners close in on the targets by the fraction t/256 of what is left, rounded down.
      m.Cycles(4 * cost::kMorphCorner);
      for (int j = 0; j < 4; ++j) {
        x[j] = Signed16(x[j] + ((static_cast<s32>(target_x[j] - x[j]) * t) >> 8));
        y[j] = Signed16(y[j] + ((static_cast<s32>(target_y[j] - y[j]) * t) >> 8));
      }
    }
  }

 private:
  // (x, y, z) into PointX/Y/Z, turned about x by a, then about y by b, then about z by c; every product
  // and sum in 32 bits, each result shifted right by 6 and kept to 16 bits.
  void Rotate3D(s16 x, s16 y, s16 z, u8 a, u8 b, u8 c) {
    PointX = x;
    PointY = y;
    PointZ = z;
    auto turn = [&](u8 angle, s16& p, s16& q, bool p_minus) {
      const s32 s = Sine(m, angle, kWorkB);
      const s32 k = Sine(m, Wrap16(angle + 64), kWorkB);
      const s16 p0 = p, q0 = q;
      if (p_minus) {  // p' = k*p - s*q, q' = s*p + k*q
        p = Signed16((k * p0 - s * q0) >> 6);
        q = Signed16((s * p0 + k * q0) >> 6);
      } else {  // p' = k*p + s*q, q' = k*q - s*p
        p = Signed16((k * p0 + s * q0) >> 6);
        q = Signed16((k * q0 - s * p0) >> 6);
      }
      m.Cycles(cost::kRotateAxis);
    };
    turn(a, PointY, PointZ, true);   // about x: y' = k*y - s*z, z' = s*y + k*z
    turn(b, PointX, PointZ, false);  // about y: x' = k*x + s*z, z' = k*z - s*x
    turn(c, PointX, PointY, true);   // about z: x' = k*x - s*y, y' = s*x + k*y
  }

  // Perspective division of the point in the globals, truncating towards zero.
  void Project3D(s16 d, s16 sx, s16 sy) {
    const s16 divisor = Signed16(PointZ + d);
    PointY = Signed16(static_cast<s32>(PointY) * sy / divisor);
    PointX = Signed16(static_cast<s32>(PointX) * sx / divisor);
    m.Cycles(cost::kProjectPoint);
  }

  void CopySineTable2() {
    u8* work_b = m.Ram(kWorkB);
    for (u16 i = 0; i < SineTable.size(); ++i) work_b[kSineCopy2 + i] = Wrap8(SineTable[i]);
    m.Cycles(cost::kCallOverhead + SineTable.size() / 2 * cost::kRepMovswPerWord);
    m.ChargeRamBytes(2 * SineTable.size());
  }

  void ClearWorkBuffer() {
    std::memset(m.Ram(kWorkA), 0, 65536);
    m.Cycles(cost::kCallOverhead + 32768 * cost::kRepMovswPerWord);
    m.ChargeRamBytes(65536);
  }

  void ShowWorkBuffer() {
    Buffer screen = vga.Seg(kVideoMem);
    m.Cycles(cost::kCallOverhead);
    screen.WriteSpan(0, pc::SpanShape{320, 200, 320}, m.Ram(kWorkA),
                     {m.CyclesTime(160 * cost::kRepMovswPerWord), m.RamBytesTime(320), 2});
  }

  pc::Machine& m;
  VgaLayer& vga;
  Palette& palette;
  QuadRasteriser quad;
  s16 PointX = 0, PointY = 0, PointZ = 0;  // the point Rotate3D and Project3D work on
};

}  // namespace

void QuadMorph(Demo& demo) { Morph(demo).Run(); }

}  // namespace dawnsight
