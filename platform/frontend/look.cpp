#include "platform/frontend/look.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace pc::look {
namespace {

// Runs fn(begin, end) over [0, n) in as many contiguous shares as there are threads.
template <typename Fn>
void ParallelFor(int n, int threads, const Fn& fn) {
  threads = std::clamp(threads, 1, std::max(1, n));
  if (threads == 1) {
    fn(0, n);
    return;
  }
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<size_t>(threads - 1));
  for (int t = 1; t < threads; ++t) {
    helpers.emplace_back([&fn, n, threads, t] { fn(n * t / threads, n * (t + 1) / threads); });
  }
  fn(0, n / threads);
  for (std::thread& h : helpers) h.join();
}

inline uint32_t Channel(uint32_t pixel, int channel) { return pixel >> (16 - 8 * channel) & 0xFF; }

// The light one scan line puts on one output row, added to sum: per column, the line's current c times
// the spot profile's integral over the row, whose edges lie a0 and a1 line pitches from the line's
// centre, with the half-width 1 / inverse_width. The one loop that costs: built for the processor's
// wider vector units too where it has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void AddLine(const float* __restrict current, const float* __restrict inverse_width, float a0, float a1,
             float* __restrict sum, int n) {
  for (int x = 0; x < n; ++x) {
    const float r = inverse_width[x];
    sum[x] += current[x] * (BiweightIntegral(a1 * r) - BiweightIntegral(a0 * r));
  }
}

// a + (b - a) * w / 256 per channel of 0x00RRGGBB pixels, rounded; red and blue side by side in one
// word, green in another.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t v = 256 - w;
  const uint32_t rb = ((a & 0xFF00FF) * v + (b & 0xFF00FF) * w + 0x800080) >> 8 & 0xFF00FF;
  const uint32_t g = ((a & 0xFF00) * v + (b & 0xFF00) * w + 0x8000) >> 8 & 0xFF00;
  return rb | g;
}

// The sRGB code (0..255, unrounded) of light l (0..1): 12.92 l in the dark, 1.055 l^(1/2.4) - 0.055
// above, there as a polynomial in t = l^(1/4) (within 0.013 of a code value over the range), which
// vector code computes with two square roots.
inline float EncodeCode(float l) {
  const float t = std::sqrt(std::sqrt(l));
  const float curve = -0.06508131f + t * (0.19995362f + t * (1.11208961f + t * (-0.32343168f + t * 0.07649250f)));
  return 255.0f * (l <= 0.0031308f ? 12.92f * l : curve);
}

// One channel of an output row: the spots' light (acc, times scale) through the mask, plus the halo's
// rows above and below (mixed by fy, times share), encoded for the display and added to dst's pixels at
// shift.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void FinishChannel(const float* __restrict acc, const float* __restrict mask, float scale,
                   const float* __restrict halo_top, const float* __restrict halo_bottom, float fy, float share,
                   int shift, uint32_t* __restrict dst, int n) {
  const float top = share * (1 - fy), bottom = share * fy;
  for (int x = 0; x < n; ++x) {
    const float l = scale * acc[x] * mask[x] + top * halo_top[x] + bottom * halo_bottom[x];
    const float code = EncodeCode(std::min(1.0f, std::max(0.0f, l)));
    dst[x] |= static_cast<uint32_t>(static_cast<int32_t>(code + 0.5f)) << shift;
  }
}

}  // namespace

const char* LookName(Look look) { return look == Look::kCrt ? "crt" : "sharp"; }

std::optional<Look> ParseLook(std::string_view name) {
  if (name == "sharp") return Look::kSharp;
  if (name == "crt") return Look::kCrt;
  return std::nullopt;
}

SharpAxis MakeSharpAxis(int source, int output) {
  SharpAxis a;
  a.prescale = std::max(1, (output + source - 1) / source);
  const int big = source * a.prescale;
  a.first.resize(static_cast<size_t>(output));
  a.second.resize(static_cast<size_t>(output));
  a.weight.resize(static_cast<size_t>(output));
  a.fixed.resize(static_cast<size_t>(output));
  for (int i = 0; i < output; ++i) {
    // The output pixel's centre in the enlarged picture, whose pixel centres are at whole numbers.
    const double u = (i + 0.5) * big / output - 0.5;
    const int i0 = static_cast<int>(std::floor(u));
    const int s0 = std::clamp(i0, 0, big - 1) / a.prescale;
    const int s1 = std::clamp(i0 + 1, 0, big - 1) / a.prescale;
    a.first[i] = s0;
    a.second[i] = s1;
    a.weight[i] = s0 == s1 ? 0.0f : static_cast<float>(u - i0);
    a.fixed[i] = static_cast<uint32_t>(std::lround(a.weight[i] * 256.0));
  }
  return a;
}

MaskGeometry MakeMask(const CrtParameters& p, int output_height) {
  MaskGeometry m;
  m.pitch_px = p.mask_pitch_mm * output_height / p.picture_height_mm;
  m.period = std::max(3, static_cast<int>(std::lround(m.pitch_px)));
  const double fade = std::clamp((m.pitch_px - p.mask_fade_from_px) / (p.mask_fade_to_px - p.mask_fade_from_px), 0.0, 1.0);
  m.depth = p.mask_depth * fade;
  return m;
}

CrtGeometry MakeCrtGeometry(const CrtParameters& p, int width, int height, int out_height) {
  CrtGeometry g;
  const double picture_width_mm = p.picture_height_mm * 4.0 / 3.0;
  const double pitch_mm = p.picture_height_mm / height;
  g.w_dim = static_cast<float>(p.spot_dim_mm / pitch_mm);
  g.w_grow = static_cast<float>((p.spot_bright_mm - p.spot_dim_mm) / pitch_mm);
  const double h = p.horizontal_mm / (picture_width_mm / width);
  g.horizontal = static_cast<float>(h);
  g.taps = static_cast<int>(std::ceil(2 * h)) + 1;
  g.mask = MakeMask(p, out_height);
  g.share = static_cast<float>(p.halation);
  g.halo_w = (width + 3) / 4;
  g.halo_h = (height + 3) / 4;
  g.halo_sigma_x = p.halation_sigma_mm / (4 * picture_width_mm / width);
  g.halo_sigma_y = p.halation_sigma_mm / (4 * pitch_mm);
  return g;
}

std::vector<float> HaloImage(const CrtParameters& p, const CrtGeometry& g, std::span<const uint32_t> source,
                             int width, int height) {
  const int hw = g.halo_w, hh = g.halo_h;
  std::vector<float> a(static_cast<size_t>(3) * hw * hh, 0.0f), b(a.size());
  if (p.halation <= 0) return a;
  float decode[256];
  for (int v = 0; v < 256; ++v) decode[v] = static_cast<float>(std::pow(v / 255.0, p.gamma));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t px = source[static_cast<size_t>(y) * width + x];
      float* cell = a.data() + 3 * (static_cast<size_t>(y / 4) * hw + x / 4);
      for (int ch = 0; ch < 3; ++ch) cell[ch] += decode[Channel(px, ch)] / 16.0f;
    }
  }
  // Separable Gaussian blurs, along the rows (step 3 floats) and then the columns (step 3 hw).
  const auto blur = [&](int n, int count, size_t stride, size_t step, double sigma, const std::vector<float>& from,
                        std::vector<float>& to) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
      sum += kernel[i + radius] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)));
    }
    for (float& k : kernel) k = static_cast<float>(k / sum);
    for (int line = 0; line < count; ++line) {
      for (int i = 0; i < n; ++i) {
        for (int ch = 0; ch < 3; ++ch) {
          float v = 0;
          for (int k = std::max(-radius, -i); k <= std::min(radius, n - 1 - i); ++k) {
            v += kernel[k + radius] * from[line * stride + static_cast<size_t>(i + k) * step + ch];
          }
          to[line * stride + static_cast<size_t>(i) * step + ch] = v;
        }
      }
    }
  };
  blur(hw, hh, static_cast<size_t>(3) * hw, 3, g.halo_sigma_x, a, b);
  blur(hh, hw, 3, static_cast<size_t>(3) * hw, g.halo_sigma_y, b, a);
  return a;
}

LookRenderer::LookRenderer(int threads, CrtParameters crt) : threads_(std::max(1, threads)), crt_(crt) {
  for (int v = 0; v < 256; ++v) decode_[v] = static_cast<float>(std::pow(v / 255.0, crt_.gamma));
}

void LookRenderer::Draw(Look look, std::span<const uint32_t> source, int width, int height, int out_width,
                        int out_height, std::span<uint32_t> out) {
  if (out_width <= 0 || out_height <= 0 || out.size() < static_cast<size_t>(out_width) * out_height) return;
  if (width <= 0 || height <= 0 || source.size() < static_cast<size_t>(width) * height) {
    std::fill(out.begin(), out.begin() + static_cast<ptrdiff_t>(out_width) * out_height, 0u);
    return;
  }
  if (look == Look::kCrt) {
    DrawCrt(source, width, height, out_width, out_height, out);
  } else {
    DrawSharp(source, width, height, out_width, out_height, out);
  }
}

void LookRenderer::DrawSharp(std::span<const uint32_t> source, int width, int height, int out_width, int out_height,
                             std::span<uint32_t> out) {
  const int key[4] = {width, height, out_width, out_height};
  if (!std::equal(key, key + 4, sharp_key_)) {
    sharp_x_ = MakeSharpAxis(width, out_width);
    sharp_y_ = MakeSharpAxis(height, out_height);
    std::copy(key, key + 4, sharp_key_);
  }
  // Each source row along x once, then each output row from one or two of those.
  rows_.resize(static_cast<size_t>(height) * out_width);
  ParallelFor(height, threads_, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const uint32_t* src = source.data() + static_cast<size_t>(y) * width;
      uint32_t* row = rows_.data() + static_cast<size_t>(y) * out_width;
      for (int x = 0; x < out_width; ++x) {
        const uint32_t fx = sharp_x_.fixed[x];
        row[x] = fx == 0 ? src[sharp_x_.first[x]] : Lerp(src[sharp_x_.first[x]], src[sharp_x_.second[x]], fx);
      }
    }
  });
  ParallelFor(out_height, threads_, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      uint32_t* dst = out.data() + static_cast<size_t>(y) * out_width;
      const uint32_t* r0 = rows_.data() + static_cast<size_t>(sharp_y_.first[y]) * out_width;
      const uint32_t fy = sharp_y_.fixed[y];
      if (fy == 0) {
        std::copy(r0, r0 + out_width, dst);
        continue;
      }
      const uint32_t* r1 = rows_.data() + static_cast<size_t>(sharp_y_.second[y]) * out_width;
      for (int x = 0; x < out_width; ++x) dst[x] = Lerp(r0[x], r1[x], fy);
    }
  });
}

void LookRenderer::Prepare(int width, int height, int out_width, int out_height) {
  const int key[4] = {width, height, out_width, out_height};
  if (std::equal(key, key + 4, crt_key_)) return;
  std::copy(key, key + 4, crt_key_);
  const CrtGeometry g = MakeCrtGeometry(crt_, width, height, out_height);

  // Along a line: each output column's centre, in source pixels, and the share of the light of each
  // source pixel the amplifier's kernel reaches from there.
  const double h = g.horizontal;
  taps_ = g.taps;
  col_first_.resize(static_cast<size_t>(out_width));
  col_weight_.assign(static_cast<size_t>(out_width) * taps_, 0.0f);
  for (int x = 0; x < out_width; ++x) {
    const double xc = (x + 0.5) * width / out_width;
    const int first = static_cast<int>(std::floor(xc - h));
    col_first_[x] = first;
    for (int k = 0; k < taps_; ++k) {
      const int j = first + k;
      if (j < 0 || j >= width) continue;
      col_weight_[static_cast<size_t>(taps_) * x + k] = BiweightIntegral(static_cast<float>((xc - j) / h)) -
                               BiweightIntegral(static_cast<float>((xc - j - 1) / h));
    }
  }

  // The mask's transmission per column and gun.
  const MaskGeometry m = g.mask;
  mask_.resize(static_cast<size_t>(out_width) * 3);
  for (int ch = 0; ch < 3; ++ch) {
    for (int x = 0; x < out_width; ++x) {
      mask_[static_cast<size_t>(ch) * out_width + x] =
          static_cast<float>(1.0 + m.depth * std::cos(2.0 * M_PI * (static_cast<double>(x) / m.period - ch / 3.0)));
    }
  }

  // The halo image: the source's light averaged over blocks of 4 x 4 pixels; output pixels take it
  // bilinearly, in its pixels' coordinates.
  halo_w_ = g.halo_w;
  halo_h_ = g.halo_h;
  halo_i_.resize(static_cast<size_t>(out_width));
  halo_f_.resize(static_cast<size_t>(out_width));
  for (int x = 0; x < out_width; ++x) {
    // In the halo row's coordinates, which start with one zero before the picture.
    const double hx = (x + 0.5) * width / out_width / 4.0 - 0.5 + 1;
    halo_i_[x] = std::clamp(static_cast<int>(std::floor(hx)), 0, halo_w_);
    halo_f_[x] = static_cast<float>(hx - halo_i_[x]);
  }
  halo_y_.resize(static_cast<size_t>(out_height));
  for (int y = 0; y < out_height; ++y) halo_y_[y] = static_cast<float>((y + 0.5) * height / out_height / 4.0 - 0.5);
  current_.resize(static_cast<size_t>(3) * height * out_width);
  inverse_width_.resize(current_.size());
  light_.resize(static_cast<size_t>(3) * width * height);
  halo_.resize(static_cast<size_t>(3) * halo_w_ * halo_h_);
  halo_cols_.resize(static_cast<size_t>(3) * halo_h_ * out_width);
}

void LookRenderer::DrawCrt(std::span<const uint32_t> source, int width, int height, int out_width, int out_height,
                           std::span<uint32_t> out) {
  Prepare(width, height, out_width, out_height);
  const size_t plane = static_cast<size_t>(height) * out_width;
  const CrtGeometry g = MakeCrtGeometry(crt_, width, height, out_height);
  // The spot's half-width in line pitches: w_dim + w_grow * current.
  const float w_dim = g.w_dim, w_grow = g.w_grow;

  // 1, 2: the source's light, and the beam current of each line at each output column (with the spot's
  // inverse half-width there).
  ParallelFor(height, threads_, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const uint32_t* row = source.data() + static_cast<size_t>(y) * width;
      for (int ch = 0; ch < 3; ++ch) {
        float* light = light_.data() + (static_cast<size_t>(ch) * height + y) * width;
        for (int x = 0; x < width; ++x) light[x] = decode_[Channel(row[x], ch)];
        float* current = current_.data() + ch * plane + static_cast<size_t>(y) * out_width;
        for (int x = 0; x < out_width; ++x) {
          const int first = col_first_[x];
          float c = 0;
          const float* weight = col_weight_.data() + static_cast<size_t>(taps_) * x;
          for (int k = 0; k < taps_; ++k) {
            const int j = first + k;
            if (j >= 0 && j < width) c += weight[k] * light[j];
          }
          current[x] = std::min(c, 1.0f);
        }
        float* inverse = inverse_width_.data() + ch * plane + static_cast<size_t>(y) * out_width;
        for (int x = 0; x < out_width; ++x) inverse[x] = 1.0f / (w_dim + w_grow * current[x]);
      }
    }
  });

  // 5: the halo image, blurred (zero outside the picture).
  const std::vector<float> halo = HaloImage(crt_, g, source, width, height);
  for (int ch = 0; ch < 3; ++ch) {
    for (size_t i = 0; i < static_cast<size_t>(halo_w_) * halo_h_; ++i) halo_[ch * halo_w_ * halo_h_ + i] = halo[3 * i + ch];
  }
  // Its rows sampled at the output's columns (linearly; zero beyond the picture).
  for (int ch = 0; ch < 3; ++ch) {
    for (int r = 0; r < halo_h_; ++r) {
      const float* row = halo_.data() + (static_cast<size_t>(ch) * halo_h_ + r) * halo_w_;
      float* cols = halo_cols_.data() + (static_cast<size_t>(ch) * halo_h_ + r) * out_width;
      for (int x = 0; x < out_width; ++x) {
        // halo_i_ counts from a zero before the picture.
        const int i = halo_i_[x] - 1;
        const float left = i >= 0 ? row[i] : 0.0f, right = i + 1 < halo_w_ ? row[i + 1] : 0.0f;
        cols[x] = left * (1 - halo_f_[x]) + right * halo_f_[x];
      }
    }
  }

  // 3, 4, 5, 6: each output row's light from the lines its spots reach, the mask, the halo, the code.
  const float w_max = w_dim + w_grow;
  const float share = static_cast<float>(crt_.halation);
  const float keep = 1.0f - share;
  ParallelFor(out_height, threads_, [&](int begin, int end) {
    std::vector<float> acc(static_cast<size_t>(out_width));
    const std::vector<float> zeros(static_cast<size_t>(out_width), 0.0f);
    for (int y = begin; y < end; ++y) {
      // The row's extent in line pitches; line j's centre is at j + 0.5.
      const float y0 = static_cast<float>(static_cast<double>(y) * height / out_height);
      const float y1 = static_cast<float>(static_cast<double>(y + 1) * height / out_height);
      const float inv_height = 1.0f / (y1 - y0);
      const int j_first = std::max(0, static_cast<int>(std::floor(y0 - 0.5f - w_max)));
      const int j_last = std::min(height - 1, static_cast<int>(std::ceil(y1 - 0.5f + w_max)));
      for (int ch = 0; ch < 3; ++ch) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int j = j_first; j <= j_last; ++j) {
          const float a0 = y0 - (j + 0.5f), a1 = y1 - (j + 0.5f);
          if (a0 >= w_max || a1 <= -w_max) continue;
          const size_t at = ch * plane + static_cast<size_t>(j) * out_width;
          AddLine(current_.data() + at, inverse_width_.data() + at, a0, a1, acc.data(), out_width);
        }
        const float* mask = mask_.data() + static_cast<size_t>(ch) * out_width;
        // The halo's rows above and below (a zero row beyond the picture).
        const float hy = halo_y_[y];
        const int iy = static_cast<int>(std::floor(hy));
        const auto halo_row = [&](int r) {
          return r < 0 || r >= halo_h_ ? zeros.data()
                                       : halo_cols_.data() + (static_cast<size_t>(ch) * halo_h_ + r) * out_width;
        };
        if (ch == 0) std::fill_n(out.data() + static_cast<size_t>(y) * out_width, out_width, 0u);
        FinishChannel(acc.data(), mask, keep * inv_height, halo_row(iy), halo_row(iy + 1), hy - static_cast<float>(iy),
                      share, 16 - 8 * ch, out.data() + static_cast<size_t>(y) * out_width, out_width);
      }
    }
  });

  if (crt_.curvature > 0) {
    // The tube's bulge: each output pixel shows the flat picture at a point pushed out from the centre,
    // the more the further the other coordinate is from the middle; what falls outside is black.
    const std::vector<uint32_t> flat(out.begin(), out.begin() + static_cast<ptrdiff_t>(out_width) * out_height);
    const double k = crt_.curvature;
    ParallelFor(out_height, threads_, [&](int begin, int end) {
      for (int y = begin; y < end; ++y) {
        const double ny = (y + 0.5) / out_height * 2 - 1;
        for (int x = 0; x < out_width; ++x) {
          const double nx = (x + 0.5) / out_width * 2 - 1;
          const double sx = (nx * (1 + k * ny * ny) + 1) / 2 * out_width - 0.5;
          const double sy = (ny * (1 + k * nx * nx) + 1) / 2 * out_height - 0.5;
          const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
          const double fx = sx - ix, fy = sy - iy;
          uint32_t pixel = 0;
          for (int ch = 0; ch < 3; ++ch) {
            const auto at = [&](int px, int py) {
              return px < 0 || py < 0 || px >= out_width || py >= out_height
                         ? 0.0
                         : static_cast<double>(Channel(flat[static_cast<size_t>(py) * out_width + px], ch));
            };
            const double v = (at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx) * (1 - fy) +
                             (at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx) * fy;
            pixel |= static_cast<uint32_t>(std::lround(v)) << (16 - 8 * ch);
          }
          out[static_cast<size_t>(y) * out_width + x] = pixel;
        }
      }
    });
  }
}

}  // namespace pc::look
