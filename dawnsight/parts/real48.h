// The run-time library's 6-byte real: a sign, an 8-bit exponent and a 40-bit significand (39 stored
// bits and the hidden one). The parts compute a few tables in floating point and keep each result in a
// variable of that type before they round or truncate it, so a value such as sin 30 deg * 40, which is
// 19.999999999999996 in double precision, is stored as exactly 20 and truncates to 20, not 19.
#pragma once

#include <cmath>
#include <cstdint>

namespace dawnsight {

// x rounded to the nearest value with a 40-bit significand (ties to even), as storing it in a 6-byte
// real does. Zero, infinities and NaNs pass unchanged; the 6-byte real's narrower exponent range plays no
// part for the values the parts compute.
inline double RoundToReal48(double x) {
  if (x == 0.0 || !std::isfinite(x)) return x;
  int exponent = 0;
  const double fraction = std::frexp(x, &exponent);  // 0.5 <= |fraction| < 1
  return std::ldexp(std::nearbyint(std::ldexp(fraction, 40)), exponent - 40);
}

// Degrees to radians as the parts write it: i * 2 * pi / 360.
inline double DegreesToRadians(double degrees) { return degrees * 2.0 * M_PI / 360.0; }

}  // namespace dawnsight
