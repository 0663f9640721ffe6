// How a VGA frame (640x400 graphics, 720x400 text) is drawn at a display's or a video's size: the looks.
//
//   sharp  crisp pixels at any size with even widths. Along each axis the frame is first enlarged by the
//          whole number k = ceil(output / source) (the nearest whole multiple at or above the output), each
//          pixel repeated k times, and that is filtered down to the output linearly (two taps, weights by
//          the distance of the output pixel's centre). A source pixel then covers exactly output / source
//          output pixels: only the one output pixel at each edge mixes two neighbours, so widths differ by
//          at most one output pixel and edges stay one pixel soft at most. Mixed in the picture's own
//          (sRGB-coded) values, as a display's texture filter does.
//   crt    a 14-inch VGA colour monitor of 1994 at 31.5 kHz showing the 400 scan lines of the text mode and
//          of the double-scanned graphics modes (CrtParameters below names every value and where it comes
//          from). In the tube's linear light:
//            1. The drive of each gun is the DAC's value v (0..1); the phosphor's light is v^gamma.
//            2. Along a scan line the beam current is the pixels' light through the video amplifier: the
//               step signal convolved with a kernel of half-width h (the biweight profile below).
//            3. Across the lines each line's light is spread by the beam's spot: the biweight profile
//               p(d) = 15/(16 w) (1 - (d/w)^2)^2 for |d| < w (d and w in line pitches; its integral is 1,
//               its full width at half maximum 1.082 w), whose half-width grows with the current c (0..1):
//               w = w_dim + (w_bright - w_dim) c, so bright lines bloom and fill the dark gaps that dim
//               ones leave. An output row receives the light falling on its height (the profile's
//               integral over the row divided by the row's height), so no energy is lost or aliased at any
//               output size.
//            4. The shadow mask: each gun's light passes through its own phosphor columns, a transmission
//               1 + m cos(2 pi (x / P - channel / 3)) across the output's columns x. P is the mask's triad
//               pitch at the output's size rounded to whole output pixels (at least 3), and m fades from
//               the full depth to 0 as that pitch falls from 3 output pixels to 2: a finer mask cannot be
//               drawn without moiré, so it is left out rather than aliased.
//            5. Halation: a share of the light scattered in the faceplate's glass, spread wide round bright
//               areas: (1 - share) own light + share a Gaussian blur of the picture's light.
//            6. The light encoded as sRGB for the display that shows the output.
//          With curvature > 0 the picture is drawn on a tube bulging by that fraction at the corners (off by
//          default: the monitors of the time were nearly flat at 14 inches, and a flat picture keeps every
//          line straight).
//
// One description, several executions: LookRenderer here is the reference (on the processor, its rows
// shared among threads, its inner loops over columns in a form the compiler turns into vector code); the
// window's and the page's shaders (look_shader.h) compute the same formulas from the same parameters.
//
// Left out: the delta mask's rows (finer than the scan lines), the spot's horizontal growth with the
// current (the video amplifier's softening is the larger effect along a line), convergence errors, the
// picture's border and overscan, phosphor persistence (the P22 phosphors fade within a frame), flicker.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pc::look {

enum class Look : uint8_t { kSharp, kCrt };

// "sharp", "crt".
const char* LookName(Look look);
std::optional<Look> ParseLook(std::string_view name);

// Every value of the monitor model, with where it comes from. Sizes are on the tube's face, in mm.
struct CrtParameters {
  // The picture's height on a 14-inch tube (a 13-inch viewable diagonal; 4:3, 240 x 180 mm, as a VGA
  // picture was set up with a thin border). 400 lines make a line pitch of 0.45 mm.
  double picture_height_mm = 180.0;
  // The tube's gamma: the light of a CRT goes with its drive voltage to about the 2.5th power.
  double gamma = 2.5;
  // The spot's half-width (where the profile reaches 0) for a dim and a full-brightness beam. A 14-inch
  // monitor's spot was about 0.3 mm across at half maximum when dim, growing to about 0.5 mm at full beam
  // current: 0.25 mm and 0.46 mm half-width (0.55 and 1.02 line pitches), so dim lines show dark gaps of
  // most of a line and white areas nearly close them.
  double spot_dim_mm = 0.25;
  double spot_bright_mm = 0.46;
  // The horizontal kernel's half-width: the video amplifier's bandwidth and the spot's mean width along
  // the line. 0.35 mm is a little less than one 640-mode pixel (0.375 mm) and about one text pixel
  // (0.333 mm): single pixels stay distinct, edges soften over one pixel.
  double horizontal_mm = 0.35;
  // The shadow mask's horizontal triad pitch: 0.28 mm dot pitch (the usual 14-inch monitor), 0.24 mm
  // across (0.28 cos 30 degrees, the delta mask's columns).
  double mask_pitch_mm = 0.24;
  // The mask's modulation of each gun's light at full depth (1 +- depth): the phosphor columns of the
  // other two colours are seen dimly lit through the mask.
  double mask_depth = 0.30;
  // The mask pitch in output pixels below which it fades out, and at which it is at full depth.
  double mask_fade_from_px = 2.0;
  double mask_fade_to_px = 3.0;
  // Halation: the share of the light scattered in the glass and the spread of the scattered light (a
  // Gaussian's sigma; the faceplate's 10 mm of glass spreads it over a few mm). A share of 4% made the
  // black inside the viewer's large white letters a visible grey (code 50); 2.5% keeps the glow round
  // bright text and leaves black areas dark beyond a few mm.
  double halation = 0.025;
  double halation_sigma_mm = 3.0;
  // The tube's bulge: 0 is flat; 0.05 bends the corners in by 5% of the half-size.
  double curvature = 0.0;
};

inline constexpr CrtParameters kCrt{};

// The biweight profile's integral from -infinity to u (u in half-widths): 0 below -1, 1 above 1.
inline float BiweightIntegral(float u) {
  u = std::min(1.0f, std::max(-1.0f, u));
  const float u2 = u * u;
  return 0.5f + 0.9375f * u * (1.0f + u2 * (-2.0f / 3.0f + u2 * 0.2f));
}

// The geometry of one axis of the sharp look: output pixel i mixes source pixels first[i] and second[i]
// with weight[i] on the second (fixed[i] in 1/256: the mix is done in whole steps of 1/256, each
// channel rounded after each axis).
struct SharpAxis {
  int prescale = 1;
  std::vector<int> first, second;
  std::vector<float> weight;
  std::vector<uint32_t> fixed;
};
SharpAxis MakeSharpAxis(int source, int output);

// What the crt look derives from the output's size: the drawn mask period (output pixels) and depth.
struct MaskGeometry {
  double pitch_px = 0;  // the mask's pitch at the output's size, unrounded
  int period = 3;       // drawn period in whole output pixels
  double depth = 0;     // the depth after the fade
};
MaskGeometry MakeMask(const CrtParameters& p, int output_height);

// The crt look's values at one source and output size, derived from the parameters: what every
// execution of the model (the processor's, the shaders') computes with.
struct CrtGeometry {
  float w_dim = 0, w_grow = 0;  // the spot's half-width in line pitches: w_dim + w_grow * current
  float horizontal = 0;         // the amplifier's kernel half-width, source pixels
  int taps = 3;                 // source pixels that kernel reaches from an output column's centre
  MaskGeometry mask;
  float share = 0;              // halation's share of the light
  int halo_w = 0, halo_h = 0;   // the halo image's size: the source's in blocks of 4 x 4
  double halo_sigma_x = 0, halo_sigma_y = 0;  // the halo's blur, halo pixels
};
CrtGeometry MakeCrtGeometry(const CrtParameters& p, int width, int height, int out_height);

// The halo image of a source picture: its light (v^gamma) averaged over blocks of 4 x 4 pixels and
// blurred (zero beyond the picture); g.halo_w x g.halo_h pixels of R, G, B floats, row-major.
std::vector<float> HaloImage(const CrtParameters& p, const CrtGeometry& g, std::span<const uint32_t> source,
                             int width, int height);

// Draws frames in a look. Keeps the tables and buffers of the last sizes it drew.
class LookRenderer {
 public:
  // threads: how many threads share the rows of a frame (1: the calling thread alone).
  explicit LookRenderer(int threads = 1, CrtParameters crt = kCrt);

  // Draws the source picture (0x00RRGGBB, row-major, width x height) into out (out_width x out_height,
  // 0x00RRGGBB, row-major).
  void Draw(Look look, std::span<const uint32_t> source, int width, int height, int out_width, int out_height,
            std::span<uint32_t> out);

  const CrtParameters& crt() const { return crt_; }

 private:
  void DrawSharp(std::span<const uint32_t> source, int width, int height, int out_width, int out_height,
                 std::span<uint32_t> out);
  void DrawCrt(std::span<const uint32_t> source, int width, int height, int out_width, int out_height,
               std::span<uint32_t> out);
  void Prepare(int width, int height, int out_width, int out_height);

  int threads_;
  CrtParameters crt_;

  // Sharp: the axes of the last sizes.
  int sharp_key_[4] = {};
  SharpAxis sharp_x_, sharp_y_;
  std::vector<uint32_t> rows_;          // the source's rows scaled along x

  // Crt: tables of the last sizes.
  int crt_key_[4] = {};
  int taps_ = 3;                        // source pixels the horizontal kernel reaches from a column
  std::vector<int> col_first_;          // per output column: the first of its source pixels
  std::vector<float> col_weight_;       // per output column: taps_ weights
  std::vector<float> mask_;             // per output column and channel: the mask's transmission
  std::vector<int32_t> halo_i_;            // per output column: the halo row's sample left of it
  std::vector<float> halo_f_;           // and the weight of the one right of it
  std::vector<float> halo_y_;           // per output row: halo image coordinate
  float decode_[256] = {};              // code value -> light
  std::vector<float> current_;          // beam current per channel plane, line, output column
  std::vector<float> inverse_width_;    // 1 / the spot's half-width there, line pitches
  std::vector<float> light_;            // source light, per channel plane
  std::vector<float> halo_;             // the halo image (per channel plane, halo_w_ x halo_h_)
  std::vector<float> halo_cols_;        // the halo's rows at the output's columns (per channel plane)
  int halo_w_ = 0, halo_h_ = 0;
};

}  // namespace pc::look
