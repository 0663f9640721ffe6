/*
 * Passes the look between C++ and the page's script. For each frame it asks the page for its look
 * and output size, computes the values for that picture at that size and hands them over in one
 * call. Pointers cross as byte offsets into the module's heap, so the script shifts them right by
 * two to index 32-bit elements.
 */
#include "platform/frontend/web_look.h"

#include <emscripten.h>

#include <algorithm>
#include <vector>

// The page's side: pxoLook of web/look_webgl.js, absent on a page without it.
// clang-format off
EM_JS(void, web_look_choose, (int look), {
  if (typeof pxoLook !== "undefined") pxoLook.choose(look);
});
// The page's look (0 sharp, 1 crt; -1 when it draws none) and its output's size.
EM_JS(int, web_look_wanted, (int* size), {
  const wanted = typeof pxoLook !== "undefined" ? pxoLook.wanted() : null;
  if (!wanted) return -1;
  HEAP32[size >> 2] = wanted.width;
  HEAP32[(size >> 2) + 1] = wanted.height;
  return wanted.look;
});
// Uses pxoLook unchecked, so it may be called only after web_look_wanted has returned a look.
// slice copies the halo's floats, three a pixel, because the vector behind them is freed when
// SendLookValues returns.
EM_JS(void, web_look_values, (double frame, int look, int width, int height, int out_width, int out_height,
                              int prescale_x, int prescale_y, double gamma, double w_dim, double w_grow,
                              double horizontal, int taps, int mask_period, double mask_depth, double share,
                              const float* halo, int halo_w, int halo_h), {
  pxoLook.values({
    frame, look, width, height, outWidth: out_width, outHeight: out_height, prescaleX: prescale_x,
    prescaleY: prescale_y, gamma, wDim: w_dim, wGrow: w_grow, horizontal, taps, maskPeriod: mask_period,
    maskDepth: mask_depth, share, haloWidth: halo_w, haloHeight: halo_h,
    halo: halo ? HEAPF32.slice(halo >> 2, (halo >> 2) + halo_w * halo_h * 3) : null,
  });
});
// clang-format on

namespace pc {

void ChooseLookOnPage(look::Look look) { web_look_choose(look == look::Look::kCrt ? 1 : 0); }

void SendLookValues(const vga::Frame& frame) {
  int size[2] = {};
  const int wanted = web_look_wanted(size);
  if (wanted < 0 || frame.rgb.empty() || size[0] < 1 || size[1] < 1) return;
  const look::Look look = wanted == 1 ? look::Look::kCrt : look::Look::kSharp;
  const look::CrtParameters& p = look::kCrt;
  const int out_w = size[0], out_h = size[1];
  // The sharp look's whole-number enlargement per axis (MakeSharpAxis's, as the window's shader gets it).
  const int prescale_x = std::max(1, (out_w + frame.width - 1) / frame.width);
  // Rounds up: an output 1000 high for a frame of 400 lines gives (1000 + 399) / 400 = 3.
  const int prescale_y = std::max(1, (out_h + frame.height - 1) / frame.height);
  const look::CrtGeometry g = look::MakeCrtGeometry(p, frame.width, frame.height, out_h);
  std::vector<float> halo;
  // For the sharp look the vector stays empty, and the page gets null for the halo.
  if (look == look::Look::kCrt) halo = look::HaloImage(p, g, frame.rgb, frame.width, frame.height);
  web_look_values(static_cast<double>(frame.number), wanted, frame.width, frame.height, out_w, out_h, prescale_x,
                  prescale_y, p.gamma, g.w_dim, g.w_grow, g.horizontal, g.taps, g.mask.period, g.mask.depth, g.share,
                  halo.empty() ? nullptr : halo.data(), g.halo_w, g.halo_h);
}

}  // namespace pc
