// The run-time library's 6-byte real: a floating-point result kept to a 40-bit significand.
//
// The show computes a few tables and swing positions in the run-time library's real arithmetic and then
// truncates or rounds them to integers. Holding the result to 40 significant bits, as the 6-byte real
// does, decides which side of an integer a value that is mathematically whole lands on (a double of
// 151.99999999999997 becomes 152). Leaves out: the 6-byte real's exponent range and per-operation
// rounding; results are computed in double and rounded once.
#pragma once

#include <cmath>

namespace dawnsight {

// v rounded to the nearest value with a 40-bit significand (ties to even).
inline double RoundToReal48(double v) {
  if (v == 0.0 || !std::isfinite(v)) return v;
  int exponent = 0;
  std::frexp(v, &exponent);  // v = m * 2^exponent with 0.5 <= |m| < 1
  return std::ldexp(std::nearbyint(std::ldexp(v, 40 - exponent)), exponent - 40);
}

}  // namespace dawnsight
