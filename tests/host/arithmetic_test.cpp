/*
 * Checks arithmetic on 16-bit integers and single-precision floats, and the narrowing of whole
 * numbers to 16 or 32 bits, at the last value that fits and the first that does not. Operation
 * rows hold two operands and a result or nothing; expect_operations runs them through the function
 * under test and takes nothing to mean the overflow failure. The whole-number test keeps its own
 * table, because each value is narrowed to both widths.
 */
#include "host/arithmetic.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <optional>

#include "host/variant.h"

namespace {

// One operation on two operands: the result, or nullopt for an overflow.
template <class T>
struct Operation {
  const char* what;
  T a, b;
  std::optional<T> result;
};

// T has to be written at the call: it cannot be deduced from a plain function passed for the
// std::function parameter.
template <class T>
void expect_operations(std::initializer_list<Operation<T>> cases,
                       const std::function<host::Result<T>(T, T)>& operate) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::Result<T> result = operate(c.a, c.b);
    if (c.result) {
      ASSERT_TRUE(result.ok());
      EXPECT_EQ(result.value(), *c.result);
    } else {
      // The message is built only when the assertion fails, which means that the result holds a
      // value, so value() may be read here. The unary plus promotes a small integer so that it
      // prints as a number.
      ASSERT_FALSE(result.ok()) << "gave " << +result.value();
      EXPECT_EQ(result.failure().number, host::errors::kOverflow);
    }
  }
}

using I = int16_t;

TEST(IntegerArithmetic, adds_up_to_the_edges_and_overflows_instead_of_wrapping) {
  // The true sum decides, not the 16-bit one: 32767 + 1 is 32768 and fails, where wrapping would
  // give -32768. Operands of opposite sign stay within range, as 32767 - 32768 = -1 shows.
  expect_operations<I>({{"up to the top", 32766, 1, I{32767}},
                        {"one past the top", 32767, 1, std::nullopt},
                        {"down to the bottom", -32767, -1, I{-32768}},
                        {"one past the bottom", -32768, -1, std::nullopt},
                        {"opposite signs never overflow", 32767, -32768, I{-1}}},
                       host::add_integer);
}

TEST(IntegerArithmetic, multiplies_up_to_the_edges_and_overflows_instead_of_wrapping) {
  // 181 x 181 is 32761 and fits; 182 x 181 is 32942 and does not. 256 x 257 is 65792, whose low 16
  // bits are just 256, so a check of the wrapped result alone would miss the overflow. Negating
  // -32768 gives 32768, one too many.
  expect_operations<I>({{"181 squared fits", 181, 181, I{32761}},
                        {"182 x 181 does not", 182, 181, std::nullopt},
                        {"exactly the bottom", -128, 256, I{-32768}},
                        {"the bottom negated", -32768, -1, std::nullopt},
                        {"a product that would wrap to a small number", 256, 257, std::nullopt}},
                       host::multiply_integer);
}

// A product past FLT_MAX, such as 1e20 x 1e20 = 1e40, must be reported as overflow instead of
// coming back as infinity.
TEST(SingleArithmetic, multiplies_in_single_precision_and_overflows_beyond_its_range) {
  // 0.9 in single precision is a little below 0.9; the exact product 134.9999964 rounds to
  // 135 in single precision.
  expect_operations<float>({{"the product rounded to single precision", 0.9f, 150.0f, 135.0f},
                            {"at the top of the range", FLT_MAX, 1.0f, FLT_MAX},
                            {"past the top", FLT_MAX, 2.0f, std::nullopt},
                            {"past the bottom", -FLT_MAX, 2.0f, std::nullopt},
                            {"two large factors", 1e20f, 1e20f, std::nullopt}},
                           host::multiply_single);
}

TEST(WholeNumbers, are_stored_as_integer_or_long_up_to_the_edges_and_overflow_past_them) {
  struct Case {
    const char* what;
    int64_t value;
    std::optional<int16_t> integer;
    std::optional<int32_t> long_value;
  };
  // The values are 64-bit so that those just past the Long edges can be written at all. 32768
  // shows the two limits apart: no Integer, but a Long.
  const Case cases[] = {
      {"the Integer top", 32767, I{32767}, 32767},
      {"one past the Integer top", 32768, std::nullopt, 32768},
      {"the Integer bottom", -32768, I{-32768}, -32768},
      {"one past the Integer bottom", -32769, std::nullopt, -32769},
      {"the Long top", 2147483647, std::nullopt, 2147483647},
      {"one past the Long top", 2147483648, std::nullopt, std::nullopt},
      {"the Long bottom", -2147483648LL, std::nullopt, INT32_MIN},
      {"one past the Long bottom", -2147483649LL, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::Result<int16_t> integer = host::integer_of(c.value);
    host::Result<int32_t> long_value = host::long_of(c.value);
    // Both outcomes are settled before the branches below, so value() and failure() are each read
    // only from a result that has them.
    ASSERT_EQ(integer.ok(), c.integer.has_value());
    ASSERT_EQ(long_value.ok(), c.long_value.has_value());
    if (c.integer) {
      EXPECT_EQ(integer.value(), *c.integer);
    } else {
      EXPECT_EQ(integer.failure().number, host::errors::kOverflow);
    }
    if (c.long_value) {
      EXPECT_EQ(long_value.value(), *c.long_value);
    } else {
      EXPECT_EQ(long_value.failure().number, host::errors::kOverflow);
    }
  }
}

}  // namespace
