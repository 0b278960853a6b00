/*
 * Does whole-number arithmetic in 64 bits and narrows the result only after a range check, so an
 * overflow becomes a failure.
 */
#include "host/arithmetic.h"

#include <cmath>
#include <limits>

#include "host/failure.h"

namespace host {

namespace {

template <class T>
Result<T> within_range(int64_t value) {
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
    return overflow();
  }
  return static_cast<T>(value);
}

}  // namespace

Result<int16_t> add_integer(int16_t a, int16_t b) {
  return integer_of(int64_t{a} + int64_t{b});
}

// The widest product, -32768 * -32768 = 1073741824, fits in int64_t; 200 * 200 = 40000 exceeds
// 32767 and fails.
Result<int16_t> multiply_integer(int16_t a, int16_t b) {
  return integer_of(int64_t{a} * int64_t{b});
}

Result<float> multiply_single(float a, float b) {
  float product = a * b;
  // This also rejects NaN and infinite operands, while underflow passes.
  if (!std::isfinite(product)) return overflow();
  return product;
}

Result<int16_t> integer_of(int64_t value) {
  return within_range<int16_t>(value);
}

Result<int32_t> long_of(int64_t value) {
  return within_range<int32_t>(value);
}

double round_half_even(double v) {
  // The default rounding mode rounds halves to the even neighbour.
  return std::nearbyint(v);
}

}  // namespace host
