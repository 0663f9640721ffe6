// The looks of look.h as one fragment shader, for OpenGL 3.3 (the window) and WebGL 2 (the page): the
// same formulas as LookRenderer, each output pixel computed on its own. The caller puts a #version line
// before it ("#version 330 core" or "#version 300 es").
//
// The page's copy of these two texts (build/web/page/look_shader.js) is written from this file by
// tools/looks/look_shader_js at build time.
//
// Inputs: uSource, the frame in an RGBA8 texture, red in .r (the window uploads its 0x00RRGGBB words as
// BGRA, the page its R, G, B, A bytes as RGBA); uHalo, the halo image (HaloImage) in an RGB32F texture;
// the picture's rectangle in the drawable (left, bottom, width, height); the look's values (CrtGeometry,
// MakeSharpAxis's prescale).
#pragma once

namespace pc::look {

inline constexpr const char* kLookVertexShader = R"(
precision highp float;
out vec2 vUnused;
void main() {
  // One triangle that covers the drawable.
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUnused = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kLookFragmentShader = R"(
precision highp float;
precision highp int;
precision highp sampler2D;
in vec2 vUnused;
out vec4 fragColor;

uniform sampler2D uSource;
uniform sampler2D uHalo;
uniform int uLook;           // 0 sharp, 1 crt
uniform ivec2 uSourceSize;   // width, height
uniform vec4 uRect;          // the picture in the drawable: left, bottom, width, height (pixels)
uniform ivec2 uPrescale;     // sharp: the whole-number enlargement per axis
uniform float uGamma;
uniform float uWDim;         // crt: the spot's half-width, line pitches, at zero current
uniform float uWGrow;        // and its growth to full current
uniform float uHorizontal;   // the amplifier's kernel half-width, source pixels
uniform int uTaps;
uniform int uMaskPeriod;
uniform float uMaskDepth;
uniform float uShare;        // halation
uniform ivec2 uHaloSize;

vec3 Texel(int x, int y) { return texelFetch(uSource, ivec2(x, y), 0).rgb; }

// Sharp along one axis: the output pixel i of n shows source pixels s0 and s1 mixed by the weight.
void SharpAxis(float i, int source, int n, int k, out int s0, out int s1, out float w) {
  float big = float(source * k);
  float u = (i + 0.5) * big / float(n) - 0.5;
  float i0 = floor(u);
  int b0 = int(clamp(i0, 0.0, big - 1.0)), b1 = int(clamp(i0 + 1.0, 0.0, big - 1.0));
  s0 = b0 / k;
  s1 = b1 / k;
  // In whole 1/256 steps, as the reference mixes.
  w = s0 == s1 ? 0.0 : floor((u - i0) * 256.0 + 0.5) / 256.0;
}

float B(float u) {
  u = clamp(u, -1.0, 1.0);
  float u2 = u * u;
  return 0.5 + 0.9375 * u * (1.0 + u2 * (-2.0 / 3.0 + u2 * 0.2));
}
vec3 B3(vec3 u) {
  u = clamp(u, -1.0, 1.0);
  vec3 u2 = u * u;
  return 0.5 + 0.9375 * u * (1.0 + u2 * (-2.0 / 3.0 + u2 * 0.2));
}

vec3 Encode(vec3 l) {
  vec3 t = sqrt(sqrt(l));
  vec3 curve = -0.06508131 + t * (0.19995362 + t * (1.11208961 + t * (-0.32343168 + t * 0.07649250)));
  return mix(curve, 12.92 * l, lessThanEqual(l, vec3(0.0031308)));
}

vec3 Halo(int x, int y) {
  if (x < 0 || y < 0 || x >= uHaloSize.x || y >= uHaloSize.y) return vec3(0.0);
  return texelFetch(uHalo, ivec2(x, y), 0).rgb;
}

void main() {
  // The output pixel (x, y) of the picture, y counted from the top.
  float x = floor(gl_FragCoord.x - uRect.x);
  float y = uRect.w - 1.0 - floor(gl_FragCoord.y - uRect.y);
  if (x < 0.0 || y < 0.0 || x >= uRect.z || y >= uRect.w) {
    fragColor = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  int ow = int(uRect.z), oh = int(uRect.w);
  int W = uSourceSize.x, H = uSourceSize.y;
  if (uLook == 0) {
    int x0, x1, y0, y1;
    float fx, fy;
    SharpAxis(x, W, ow, uPrescale.x, x0, x1, fx);
    SharpAxis(y, H, oh, uPrescale.y, y0, y1, fy);
    vec3 top = floor(mix(Texel(x0, y0), Texel(x1, y0), fx) * 255.0 + 0.5);
    vec3 bottom = floor(mix(Texel(x0, y1), Texel(x1, y1), fx) * 255.0 + 0.5);
    fragColor = vec4(floor(mix(top, bottom, fy) + 0.5) / 255.0, 1.0);
    return;
  }
  // crt: the beam current of each line near this row at this column, then the light its spot puts on
  // the row, the mask, the halo, the code.
  float xc = (x + 0.5) * float(W) / float(ow);
  int first = int(floor(xc - uHorizontal));
  float y0 = y * float(H) / float(oh), y1 = (y + 1.0) * float(H) / float(oh);
  float wMax = uWDim + uWGrow;
  int jFirst = max(0, int(floor(y0 - 0.5 - wMax)));
  int jLast = min(H - 1, int(ceil(y1 - 0.5 + wMax)));
  vec3 acc = vec3(0.0);
  for (int j = jFirst; j <= jLast; ++j) {
    float a0 = y0 - (float(j) + 0.5), a1 = y1 - (float(j) + 0.5);
    if (a0 >= wMax || a1 <= -wMax) continue;
    vec3 c = vec3(0.0);
    for (int k = 0; k < uTaps; ++k) {
      int s = first + k;
      if (s < 0 || s >= W) continue;
      float weight = B((xc - float(s)) / uHorizontal) - B((xc - float(s) - 1.0) / uHorizontal);
      c += weight * pow(Texel(s, j), vec3(uGamma));
    }
    c = min(c, vec3(1.0));
    vec3 r = 1.0 / (uWDim + uWGrow * c);
    acc += c * (B3(a1 * r) - B3(a0 * r));
  }
  vec3 phase = vec3(0.0, 1.0, 2.0) / 3.0;
  vec3 mask = 1.0 + uMaskDepth * cos(6.28318530718 * (x / float(uMaskPeriod) - phase));
  vec3 light = (1.0 - uShare) * acc / (y1 - y0) * mask;
  // The halo, linearly between its pixels (zero beyond the picture).
  float hx = (x + 0.5) * float(W) / float(ow) / 4.0 - 0.5;
  float hy = (y + 0.5) * float(H) / float(oh) / 4.0 - 0.5;
  int ix = int(floor(hx)), iy = int(floor(hy));
  float fx = hx - float(ix), fy = hy - float(iy);
  vec3 halo = mix(mix(Halo(ix, iy), Halo(ix + 1, iy), fx), mix(Halo(ix, iy + 1), Halo(ix + 1, iy + 1), fx), fy);
  light += uShare * halo;
  fragColor = vec4(floor(Encode(clamp(light, 0.0, 1.0)) * 255.0 + 0.5) / 255.0, 1.0);
}
)";

}  // namespace pc::look
