#pragma once

#include <cstdint>

#include "host/result.h"

namespace host {

// Arithmetic of the platform: a result outside its type's range fails with Overflow (6)
// instead of wrapping.

// Integer (16-bit) sum and product.
Result<int16_t> add_integer(int16_t a, int16_t b);
Result<int16_t> multiply_integer(int16_t a, int16_t b);
// Single-precision product; a result beyond the type's range fails.
Result<float> multiply_single(float a, float b);

// A whole number computed in a wider type, stored as Integer or Long: the number itself,
// or Overflow when it lies outside the type's range.
Result<int16_t> integer_of(int64_t value);
Result<int32_t> long_of(int64_t value);

// Rounds to the nearest whole number, halves to the even one, as the platform's CInt does.
double round_half_even(double v);

}  // namespace host
