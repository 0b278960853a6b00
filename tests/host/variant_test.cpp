/*
 * Pins down how a Variant turns its content into another type: the value that comes out, the
 * failure number otherwise, and where the edges lie. Many tests fill a table through gives and
 * fails, or as and fails_as for text, and hand it to a runner that checks each row. One runner
 * takes the conversion as a function; the other calls change_type with a number format.
 * Conversions given no format use the process-wide one, so the test that changes it puts the
 * default back before checking its results.
 */
#include "host/variant.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/arithmetic.h"
#include "host/dispatch.h"

namespace {

using host::Variant;
namespace errors = host::errors;

// One conversion: the value it gives, or the number of the failure it gives.
template <class T>
struct Conversion {
  const char* what;
  Variant input;
  // Holding nothing means that a failure is expected; the runner then compares the number below.
  std::optional<T> value;
  int32_t failure = 0;
};

// The tables mostly name T, because a literal such as 2 would make it int, and a Conversion<int>
// does not fit a table of int16_t.
template <class T>
Conversion<T> gives(const char* what, Variant input, T value) {
  return {what, std::move(input), value, 0};
}
// T appears in no parameter here, so it has to be written at each call.
template <class T>
Conversion<T> fails(const char* what, Variant input, int32_t number) {
  return {what, std::move(input), std::nullopt, number};
}

template <class T>
void expect_conversions(const std::vector<Conversion<T>>& cases,
                        const std::function<host::Result<T>(const Variant&)>& convert) {
  // A failed ASSERT returns from the whole function, so the rows after a broken one are not tried
  // in that run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::Result<T> result = convert(c.input);
    if (c.value) {
      // The message is built only if the assertion fails, so failure() is read only from a result
      // that has one.
      ASSERT_TRUE(result.ok()) << "failed with " << result.failure().number;
      EXPECT_EQ(result.value(), *c.value);
    } else {
      ASSERT_FALSE(result.ok()) << "gave a value";
      EXPECT_EQ(result.failure().number, c.failure);
      // The wording is left open here; it must merely exist.
      EXPECT_FALSE(result.failure().description.empty());
    }
  }
}

// An Object variant that holds no object. It differs from Empty: to a number or text it gives a
// type mismatch, where Empty gives 0 or an empty text.
const Variant kNothing = Variant(host::DispatchPtr());

TEST(VariantToInteger, rounds_halves_to_even_and_overflows_just_outside_sixteen_bits) {
  using C = Conversion<int16_t>;
  // Rounding comes first and the range check second. 32767.5 lies between 32767 and 32768 and goes
  // to the even 32768, which is out; -32768.5 goes to the even -32768, which is in. -32768.51 is
  // nearer to -32769 and fails. 1e300 has to be caught before a cast to an integer type, which
  // would be undefined.
  std::vector<C> cases = {
      gives<int16_t>("2.5 to the even 2", 2.5, 2),
      gives<int16_t>("3.5 to the even 4", 3.5, 4),
      gives<int16_t>("0.5 to 0", 0.5, 0),
      gives<int16_t>("-2.5 to -2", -2.5, -2),
      gives<int16_t>("-3.5 to -4", -3.5, -4),
      gives<int16_t>("2.51 up", 2.51, 3),
      gives<int16_t>("Single 26.25", 26.25f, 26),
      gives<int16_t>("32766.5 stays inside", 32766.5, 32766),
      gives<int16_t>("32767.49 stays inside", 32767.49, 32767),
      fails<int16_t>("32767.5 rounds out", 32767.5, errors::kOverflow),
      gives<int16_t>("-32768.5 rounds to the even -32768", -32768.5, -32768),
      fails<int16_t>("-32768.51 rounds out", -32768.51, errors::kOverflow),
      fails<int16_t>("-32769.5 rounds out", -32769.5, errors::kOverflow),
      fails<int16_t>("Long 32768", Variant(int32_t{32768}), errors::kOverflow),
      gives<int16_t>("Long -32768", Variant(int32_t{-32768}), -32768),
      gives<int16_t>("Byte 255", Variant(uint8_t{255}), 255),
      gives<int16_t>("True is -1", true, -1),
      gives<int16_t>("False is 0", false, 0),
      gives<int16_t>("Empty is 0", Variant(), 0),
      fails<int16_t>("Null", host::Null, errors::kInvalidUseOfNull),
      fails<int16_t>("Nothing", kNothing, errors::kTypeMismatch),
      fails<int16_t>("a value beyond any range", 1e300, errors::kOverflow),
  };
  expect_conversions<int16_t>(cases, [](const Variant& v) { return v.to_integer(); });
}

TEST(VariantToInteger, reads_numeric_text_with_blanks_and_rejects_anything_else) {
  // Decimal text is read as a fraction and then rounded like a Double: ".6" gives 1 and "2.5"
  // gives 2. Four hex digits fill the 16 bits, so "&HFFFF" is -1, not 65535. The failures differ
  // in kind: a well-formed number that is too large overflows, while text that is not wholly a
  // number is a type mismatch. Blanks count as harmless only at the ends.
  std::vector<Conversion<int16_t>> cases = {
      gives<int16_t>("blanks around", " 12 ", 12),
      gives<int16_t>("tab and newline around", "\t12\n", 12),
      gives<int16_t>("sign", "-7", -7),
      gives<int16_t>("plus sign", "+7", 7),
      gives<int16_t>("decimal text rounds halves to even", "2.5", 2),
      gives<int16_t>("leading point", ".6", 1),
      gives<int16_t>("exponent", "1e3", 1000),
      gives<int16_t>("hexadecimal of four digits is signed", "&HFFFF", -1),
      gives<int16_t>("hexadecimal top", "&H7FFF", 32767),
      gives<int16_t>("lower-case hexadecimal", "&hff", 255),
      fails<int16_t>("text just beyond the range", "32768", errors::kOverflow),
      fails<int16_t>("hexadecimal of five digits is beyond 16 bits", "&H10000", errors::kOverflow),
      fails<int16_t>("trailing letter", "12a", errors::kTypeMismatch),
      fails<int16_t>("empty text", "", errors::kTypeMismatch),
      fails<int16_t>("blanks only", "   ", errors::kTypeMismatch),
      fails<int16_t>("a word", "abc", errors::kTypeMismatch),
      fails<int16_t>("a point alone", ".", errors::kTypeMismatch),
      fails<int16_t>("an exponent without digits", "1e", errors::kTypeMismatch),
      fails<int16_t>("blank inside", "1 2", errors::kTypeMismatch),
      fails<int16_t>("hexadecimal prefix alone", "&H", errors::kTypeMismatch),
      fails<int16_t>("hexadecimal with a wrong digit", "&HFG", errors::kTypeMismatch),
  };
  expect_conversions<int16_t>(cases, [](const Variant& v) { return v.to_integer(); });
}

TEST(VariantToByte, takes_true_as_255_and_overflows_below_0_and_above_255) {
  // True is -1 elsewhere but 255 here, all eight bits set; the Integer -1 still overflows, so True
  // needs its own case ahead of the range check. The half rule works at both edges: 255.5 goes to
  // the even 256 and is out, -0.5 goes to 0 and is in.
  std::vector<Conversion<uint8_t>> cases = {
      gives<uint8_t>("True is 255", true, 255),
      gives<uint8_t>("False is 0", false, 0),
      gives<uint8_t>("254.5 to the even 254", 254.5, 254),
      gives<uint8_t>("255.49 stays inside", 255.49, 255),
      fails<uint8_t>("255.5 rounds out", 255.5, errors::kOverflow),
      gives<uint8_t>("-0.5 rounds to 0", -0.5, 0),
      fails<uint8_t>("-0.51 rounds out", -0.51, errors::kOverflow),
      fails<uint8_t>("Integer -1", Variant(int16_t{-1}), errors::kOverflow),
      fails<uint8_t>("Integer 256", Variant(int16_t{256}), errors::kOverflow),
      gives<uint8_t>("text with blanks", " 7 ", 7),
      fails<uint8_t>("a word", "x", errors::kTypeMismatch),
      gives<uint8_t>("Empty", Variant(), 0),
      fails<uint8_t>("Null", host::Null, errors::kInvalidUseOfNull),
  };
  expect_conversions<uint8_t>(cases, [](const Variant& v) { return v.to_byte(); });
}

TEST(VariantToLong, rounds_halves_to_even_and_overflows_just_outside_thirty_two_bits) {
  // 2147483647.5 goes to the even 2147483648, one past the top, while -2147483648.5 goes to the
  // even bottom value. A double holds these halves exactly, so the rows really test the tie.
  // "&H10000", too wide for an Integer, is 65536 here, and eight digits of F fill the 32 bits and
  // give -1.
  std::vector<Conversion<int32_t>> cases = {
      gives<int32_t>("2147483646.5 to the even", 2147483646.5, 2147483646),
      fails<int32_t>("2147483647.5 rounds out", 2147483647.5, errors::kOverflow),
      gives<int32_t>("-2147483648.5 to the even", -2147483648.5, INT32_MIN),
      fails<int32_t>("-2147483649 is out", -2147483649.0, errors::kOverflow),
      gives<int32_t>("True is -1", true, -1),
      gives<int32_t>("eight hexadecimal digits are signed", "&HFFFFFFFF", -1),
      gives<int32_t>("five hexadecimal digits", "&H10000", 65536),
      fails<int32_t>("nine hexadecimal digits", "&H100000000", errors::kOverflow),
      gives<int32_t>("text with blanks", " -40000 ", -40000),
      fails<int32_t>("text beyond the range", "2147483648", errors::kOverflow),
      fails<int32_t>("empty text", "", errors::kTypeMismatch),
      gives<int32_t>("Empty", Variant(), 0),
      fails<int32_t>("Null", host::Null, errors::kInvalidUseOfNull),
  };
  expect_conversions<int32_t>(cases, [](const Variant& v) { return v.to_long(); });
}

TEST(VariantToBool, takes_every_non_zero_number_as_true) {
  // The number is compared with zero without being rounded: 0.4 is true, though as an Integer it
  // would be 0. Text may be a number or one of the words True and False in any case; "yes" and the
  // empty text are refused and do not count as false.
  std::vector<Conversion<bool>> cases = {
      gives("0", Variant(int16_t{0}), false),
      gives("-1", Variant(int16_t{-1}), true),
      gives("a small fraction", 0.4, true),
      gives("Byte 1", Variant(uint8_t{1}), true),
      gives("numeric text 0", "0", false),
      gives("numeric text 2", " 2 ", true),
      gives("the word True", "True", true),
      gives("the word in capitals", "TRUE", true),
      gives("the word False", "false", false),
      fails<bool>("another word", "yes", errors::kTypeMismatch),
      fails<bool>("empty text", "", errors::kTypeMismatch),
      gives("Empty", Variant(), false),
      fails<bool>("Null", host::Null, errors::kInvalidUseOfNull),
  };
  expect_conversions<bool>(cases, [](const Variant& v) { return v.to_bool(); });
}

TEST(VariantToSingle, rounds_once_to_single_precision_and_overflows_beyond_its_range) {
  // A Double of 0.1 must land on the float nearest to it, which is what 0.1f is. The range is that
  // of a finite float, with FLT_MAX itself still inside; 1e39 fails and does not become infinity.
  // True is -1 here as it is for the integers.
  std::vector<Conversion<float>> cases = {
      gives("Double 0.1 rounded once", 0.1, 0.1f),
      gives("Double at the top of the range", static_cast<double>(FLT_MAX), FLT_MAX),
      fails<float>("Double beyond the range", 1e39, errors::kOverflow),
      fails<float>("negative Double beyond the range", -1e39, errors::kOverflow),
      gives("text with blanks", " 949.21875 ", 949.21875f),
      fails<float>("a word", "x", errors::kTypeMismatch),
      gives("True", true, -1.0f),
      gives("Empty", Variant(), 0.0f),
      fails<float>("Null", host::Null, errors::kInvalidUseOfNull),
  };
  expect_conversions<float>(cases, [](const Variant& v) { return v.to_single(); });
}

TEST(VariantToDouble, keeps_single_precision_values_exactly) {
  // Widening must not pass through text: 0.8f is about 0.800000012 as a Double, and printing it as
  // "0.8" and reading that back would give another number. "1e400" is well-formed but beyond a
  // Double, so it is an overflow, not a type mismatch.
  std::vector<Conversion<double>> cases = {
      gives("Single 0.8 is not made 0.8 again", 0.8f, static_cast<double>(0.8f)),
      gives("text", " 12.5 ", 12.5),
      gives("Long", Variant(int32_t{-2147220991}), -2147220991.0),
      fails<double>("text beyond any range", "1e400", errors::kOverflow),
      fails<double>("empty text", "", errors::kTypeMismatch),
      gives("Empty", Variant(), 0.0),
      fails<double>("Null", host::Null, errors::kInvalidUseOfNull),
  };
  expect_conversions<double>(cases, [](const Variant& v) { return v.to_double(); });
}

TEST(VariantToString, writes_numbers_as_the_platform_prints_them) {
  // A Single shows at most seven significant digits, a Double fifteen. 949.21875 is therefore cut
  // to 949.2188, and 0.1 + 0.2, which is slightly above 0.3, prints as 0.3. A value whose whole
  // part needs more digits than that goes to exponent form: 1e7 has eight digits, 1e15 has
  // sixteen. Integers and Longs are written in full, and text is not trimmed.
  std::vector<Conversion<std::string>> cases = {
      gives<std::string>("Integer", Variant(int16_t{1104}), "1104"),
      gives<std::string>("negative Long", Variant(int32_t{-5}), "-5"),
      gives<std::string>("Byte", Variant(uint8_t{255}), "255"),
      gives<std::string>("Single to seven digits", 0.8f, "0.8"),
      gives<std::string>("Single rounded to seven digits", 949.21875f, "949.2188"),
      gives<std::string>("large Single in exponent form", 1e7f, "1E+07"),
      gives<std::string>("Double to fifteen digits", 0.1 + 0.2, "0.3"),
      gives<std::string>("large Double in exponent form", 1e15, "1E+15"),
      gives<std::string>("True", true, "True"),
      gives<std::string>("False", false, "False"),
      gives<std::string>("text as it stands", " F4 ", " F4 "),
      gives<std::string>("Empty", Variant(), ""),
      fails<std::string>("Null", host::Null, errors::kInvalidUseOfNull),
      fails<std::string>("Nothing", kNothing, errors::kTypeMismatch),
  };
  expect_conversions<std::string>(cases, [](const Variant& v) { return v.to_string(); });
}

// One conversion of text through change_type, one line a case, as the platform answers
// it: the value with its type, or the failure number.
struct TextConversion {
  // As a C string it ends at the first NUL, so a text with a NUL inside cannot be a row here and
  // is tested separately.
  const char* text;
  host::VarType target;
  Variant value;  // Empty when the conversion fails
  // Zero means success and makes the runner compare the value.
  int32_t failure = 0;
};

// Expects success; the variant's own kind must match the target, since the comparison tells kinds
// apart.
TextConversion as(const char* text, host::VarType target, Variant value) {
  return {text, target, std::move(value), 0};
}
TextConversion fails_as(const char* text, host::VarType target, int32_t number) {
  return {text, target, Variant(), number};
}

// Called without a format, the rows use a default NumberFormat, not the process-wide setting.
void expect_text_conversions(const std::vector<TextConversion>& cases,
                             const host::NumberFormat& format = {}) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" to VarType " +
                 std::to_string(static_cast<int>(c.target)));
    // The text always enters as a String variant, so it is the target that chooses how it is read.
    auto result = Variant(c.text).change_type(c.target, format);
    if (c.failure == 0) {
      ASSERT_TRUE(result.ok()) << "failed with " << result.failure().number;
      // The kind is compared together with the value: an Integer 5 where a Long 5 is expected
      // fails.
      EXPECT_EQ(result.value(), c.value) << host::describe(result.value());
    } else {
      ASSERT_FALSE(result.ok()) << "gave " << host::describe(result.value());
      EXPECT_EQ(result.failure().number, c.failure);
    }
  }
}

using host::VarType;
constexpr VarType kByte = VarType::Byte, kInteger = VarType::Integer, kLong = VarType::Long,
                  kSingle = VarType::Single, kDouble = VarType::Double, kBoolean = VarType::Boolean;

TEST(VariantFromText, hexadecimal_takes_its_width_from_the_target) {
  // The digits are read as a bit pattern as wide as the target: "&H8000" is -32768 as an Integer
  // but 32768 as a Long. Width is judged by value, not by digit count, so leading zeros are
  // harmless. Single, Double and Boolean take values up to "&H7FFFFFFF" and also "&H80000000", as
  // a negative number, but overflow from "&H80000001" on. A wrong digit is a mismatch even behind
  // more digits than fit, so the text must be checked to its end before an overflow is reported.
  expect_text_conversions({
      as("&HFF", kByte, Variant(uint8_t{255})),
      fails_as("&H100", kByte, errors::kOverflow),
      as("&H7FFF", kInteger, Variant(int16_t{32767})),
      as("&H8000", kInteger, Variant(int16_t{-32768})),
      as("&HFFFF", kInteger, Variant(int16_t{-1})),
      fails_as("&H10000", kInteger, errors::kOverflow),
      fails_as("&HFFFFFFFF", kInteger, errors::kOverflow),
      as("&H8000", kLong, Variant(int32_t{32768})),
      as("&HFFFF", kLong, Variant(int32_t{65535})),
      as("&H10000", kLong, Variant(int32_t{65536})),
      as("&H7FFFFFFF", kLong, Variant(int32_t{INT32_MAX})),
      as("&H80000000", kLong, Variant(int32_t{INT32_MIN})),
      as("&HFFFFFFFF", kLong, Variant(int32_t{-1})),
      as("&H00000000FFFFFFFF", kLong, Variant(int32_t{-1})),
      fails_as("&H100000000", kLong, errors::kOverflow),
      fails_as("&H1FFFFFFFFFFFFFFFF", kLong, errors::kOverflow),
      as("&HFFFF", kSingle, Variant(65535.0f)),
      as("&H7FFFFFFF", kDouble, Variant(2147483647.0)),
      as("&H80000000", kSingle, Variant(-2147483648.0f)),
      as("&H80000000", kDouble, Variant(-2147483648.0)),
      fails_as("&H80000001", kDouble, errors::kOverflow),
      fails_as("&HFFFFFFFF", kSingle, errors::kOverflow),
      fails_as("&HFFFFFFFF", kDouble, errors::kOverflow),
      fails_as("&HFFFFFFFF", kBoolean, errors::kOverflow),
      fails_as("&H100000000", kSingle, errors::kOverflow),
      as("&HFFFF", kDouble, Variant(65535.0)),
      fails_as("&H100000000", kDouble, errors::kOverflow),
      as("&hff", kInteger, Variant(int16_t{255})),
      as(" &HFF ", kInteger, Variant(int16_t{255})),
      fails_as("&H", kLong, errors::kTypeMismatch),
      fails_as("&HFG", kLong, errors::kTypeMismatch),
      fails_as("&H1.5", kLong, errors::kTypeMismatch),
      fails_as("&H1FFFFFFFFFFFFFFFFG", kLong, errors::kTypeMismatch),
  });
}

TEST(VariantFromText, octal_is_read_at_the_width_of_the_target_too) {
  // The bit-pattern rule of hexadecimal holds here too. Octal 177777 is 65535, all 16 bits set,
  // and so gives -1 as an Integer; 200000 is 65536 and is out. 37777777777 is 32 set bits and
  // gives -1 as a Long, and 40000000000 is one more than fits. Octal 400 is 256, too large for a
  // Byte. The digit 8 makes the text a mismatch.
  expect_text_conversions({
      as("&O17", kByte, Variant(uint8_t{15})),
      as("&O17", kInteger, Variant(int16_t{15})),
      as("&o17", kLong, Variant(int32_t{15})),
      as("&O17", kSingle, Variant(15.0f)),
      as("&O17", kDouble, Variant(15.0)),
      as("&O377", kByte, Variant(uint8_t{255})),
      fails_as("&O400", kByte, errors::kOverflow),
      as("&O177777", kInteger, Variant(int16_t{-1})),
      fails_as("&O200000", kInteger, errors::kOverflow),
      as("&O777777", kLong, Variant(int32_t{262143})),
      as("&O37777777777", kLong, Variant(int32_t{-1})),
      fails_as("&O40000000000", kLong, errors::kOverflow),
      fails_as("&O8", kLong, errors::kTypeMismatch),
      fails_as("&O18", kLong, errors::kTypeMismatch),
      fails_as("&O", kLong, errors::kTypeMismatch),
  });
}

TEST(VariantFromText, a_sign_after_the_number_or_parentheses_around_it_make_it_negative) {
  // The sign takes effect before rounding and range check: "(2.5)" is -2.5 and rounds to -2,
  // "32768-" fits an Integer although 32768 does not, and a Byte overflows on "(5)" because -5 is
  // below 0. Just one mark is allowed, whether a sign in front, a sign behind or one pair of
  // parentheses; two of them, or half a pair, are a type mismatch. Blanks may stand between the
  // mark and the number.
  expect_text_conversions({
      as("(5)", kInteger, Variant(int16_t{-5})),
      as("(5)", kLong, Variant(int32_t{-5})),
      as("(5)", kSingle, Variant(-5.0f)),
      as("(5)", kDouble, Variant(-5.0)),
      fails_as("(5)", kByte, errors::kOverflow),
      as("5-", kInteger, Variant(int16_t{-5})),
      as("5-", kLong, Variant(int32_t{-5})),
      as("5-", kSingle, Variant(-5.0f)),
      as("5-", kDouble, Variant(-5.0)),
      fails_as("5-", kByte, errors::kOverflow),
      as("- 5", kInteger, Variant(int16_t{-5})),
      as("- 5", kLong, Variant(int32_t{-5})),
      as("- 5", kSingle, Variant(-5.0f)),
      as("- 5", kDouble, Variant(-5.0)),
      fails_as("- 5", kByte, errors::kOverflow),
      as("5 -", kInteger, Variant(int16_t{-5})),
      as("5+", kInteger, Variant(int16_t{5})),
      as(" ( 5 ) ", kInteger, Variant(int16_t{-5})),
      as("(2.5)", kInteger, Variant(int16_t{-2})),
      as("32768-", kLong, Variant(int32_t{-32768})),
      as("32768-", kInteger, Variant(int16_t{-32768})),
      fails_as("32769-", kInteger, errors::kOverflow),
      fails_as("(5", kInteger, errors::kTypeMismatch),
      fails_as("5)", kInteger, errors::kTypeMismatch),
      fails_as("--5", kInteger, errors::kTypeMismatch),
      fails_as("-5-", kInteger, errors::kTypeMismatch),
      fails_as("((5))", kInteger, errors::kTypeMismatch),
      fails_as("5-5", kInteger, errors::kTypeMismatch),
  });
}

TEST(VariantFromText, blanks_are_unicodes_white_space_and_a_nul_ends_the_text) {
  // The escapes are UTF-8 sequences, and each is split from a following digit, which would
  // otherwise be read as part of the escape. Multi-byte white space is skipped at the ends and
  // inside the parentheses. The zero-width characters near the end of the list are not white space
  // and are refused, as is a bare A0 byte, which is not UTF-8. A blank between digits is no
  // thousands separator, so it is refused as well.
  expect_text_conversions({
      as(" \t\n\v\f\r7 \t\n\v\f\r", kInteger, Variant(int16_t{7})),
      as("\xC2\xA0"
         "7\xC2\xA0",
         kInteger, Variant(int16_t{7})),
      as("\xC2\x85"
         "7",
         kInteger, Variant(int16_t{7})),
      as("\xE1\x9A\x80"
         "7",
         kInteger, Variant(int16_t{7})),
      as("\xE2\x80\x82"
         "7",
         kInteger, Variant(int16_t{7})),
      as("\xE2\x80\x8A"
         "7",
         kInteger, Variant(int16_t{7})),
      as("\xE2\x80\xA8\xE2\x80\xA9"
         "7",
         kInteger, Variant(int16_t{7})),
      as("\xE2\x80\xAF\xE2\x81\x9F"
         "7",
         kInteger, Variant(int16_t{7})),
      as("7\xE3\x80\x80", kInteger, Variant(int16_t{7})),
      as("(\xC2\xA0"
         "5\xC2\xA0)",
         kInteger, Variant(int16_t{-5})),
      fails_as("\xE2\x80\x8B"
               "7",
               kInteger, errors::kTypeMismatch),
      fails_as("\xE1\xA0\x8E"
               "7",
               kInteger, errors::kTypeMismatch),
      fails_as("\xEF\xBB\xBF"
               "7",
               kInteger, errors::kTypeMismatch),
      fails_as("\xA0"
               "7",
               kInteger, errors::kTypeMismatch),
      fails_as("1\xC2\xA0"
               "000",
               kLong, errors::kTypeMismatch),
      fails_as("7\x1A", kInteger, errors::kTypeMismatch),
  });
  // The length of 6 keeps the NUL and the letters in the text. The result is 12 because reading
  // stops at the NUL; with "abc" taken into account it would be a type mismatch.
  auto with_nul = Variant(std::string("12\0abc", 6)).to_integer();
  ASSERT_TRUE(with_nul.ok());
  EXPECT_EQ(with_nul.value(), 12);
}

TEST(VariantFromText, the_words_true_and_false_and_their_hash_forms_are_booleans) {
  // The words match in any case but only without blanks, while a number may have them: " 0 " is
  // false, " True " is refused. The forms with hash signs are stricter still and need both signs
  // and capitals. Text that is no such word is read as a number and compared with zero, so
  // "0.0001" is true.
  expect_text_conversions({
      as("True", kBoolean, Variant(true)),
      as("tRUE", kBoolean, Variant(true)),
      as("False", kBoolean, Variant(false)),
      as("#TRUE#", kBoolean, Variant(true)),
      as("#FALSE#", kBoolean, Variant(false)),
      fails_as(" True ", kBoolean, errors::kTypeMismatch),
      fails_as("True ", kBoolean, errors::kTypeMismatch),
      fails_as(" False", kBoolean, errors::kTypeMismatch),
      fails_as("#TRUE", kBoolean, errors::kTypeMismatch),
      fails_as("#true#", kBoolean, errors::kTypeMismatch),
      as("-1", kBoolean, Variant(true)),
      as(" 0 ", kBoolean, Variant(false)),
      as("0.0001", kBoolean, Variant(true)),
      as("&H0", kBoolean, Variant(false)),
      as("(1)", kBoolean, Variant(true)),
  });
}

TEST(VariantFromText, the_largest_single_converts_back_from_its_own_text) {
  // FLT_MAX is about 3.40282347E+38, and text slightly above it still rounds back to it. The limit
  // is half a step further, about 3.402823568E+38, which is why a last digit of 6 passes and 7
  // overflows. Too small a number fails as well: a Single refuses a non-zero text below its
  // smallest positive value, about 1.4E-45, as an overflow, but takes "0E-50" as zero. A Double
  // turns "1E-400" into 0 without failing. Boolean sees "1E-50" as non-zero, hence true.
  expect_text_conversions({
      as("3.4028235E+38", kSingle, Variant(FLT_MAX)),
      as("-3.4028235E+38", kSingle, Variant(-FLT_MAX)),
      as("3.40282356E+38", kSingle, Variant(FLT_MAX)),
      fails_as("3.40282357E+38", kSingle, errors::kOverflow),
      fails_as("3.5E+38", kSingle, errors::kOverflow),
      as("1E-44", kSingle, Variant(1e-44f)),
      fails_as("1E-45", kSingle, errors::kOverflow),
      fails_as("-1E-50", kSingle, errors::kOverflow),
      as("0E-50", kSingle, Variant(0.0f)),
      fails_as("1.8E+308", kDouble, errors::kOverflow),
      as("1E-330", kDouble, Variant(0.0)),
      as("1E-400", kDouble, Variant(0.0)),
      as("1E-50", kInteger, Variant(int16_t{0})),
      as("1E-50", kBoolean, Variant(true)),
  });
  // The same limit, given exactly in hexadecimal. 0x1.ffffffp127 lies midway between FLT_MAX and
  // the next power of two, and a tie there rounds up to infinity, so it must fail. The Double
  // directly below it rounds down to FLT_MAX.
  std::vector<Conversion<float>> doubles = {
      gives("Double 3.4028235e38 rounds to the largest Single", 3.4028235e38, FLT_MAX),
      gives("half a step less one unit below infinity", 0x1.fffffefffffffp127, FLT_MAX),
      fails<float>("half a step beyond the largest Single", 0x1.ffffffp127, errors::kOverflow),
      fails<float>("negative, half a step beyond", -0x1.ffffffp127, errors::kOverflow),
  };
  expect_conversions<float>(doubles, [](const Variant& v) { return v.to_single(); });
  // Seven digits again: 3.40282347 is written as 3.402823.
  EXPECT_EQ(Variant(FLT_MAX).to_string().value(), "3.402823E+38");
}

// Thousands separators count anywhere after the first digit, after the decimal
// separator too, as the platform's parser takes them.
TEST(VariantFromText, thousands_and_decimal_separators_are_those_of_the_locale) {
  // The decimal separator comes first, the thousands separator second.
  const host::NumberFormat en_us{".", ","};
  // Thousands separators are simply skipped, with no check of groups of three: "1,2,3" is 123. In
  // "1.000,5" the point is the decimal separator and the comma is dropped from the fraction, which
  // gives 1.0005. One may not lead the number, and hexadecimal text takes none at all. A second
  // decimal separator is a mismatch.
  expect_text_conversions(
      {
          as("1,000", kLong, Variant(int32_t{1000})),
          as("1,000.5", kDouble, Variant(1000.5)),
          as("1,2,3", kLong, Variant(int32_t{123})),
          as("1000,", kLong, Variant(int32_t{1000})),
          as("1.5", kDouble, Variant(1.5)),
          fails_as(",1", kLong, errors::kTypeMismatch),
          as("1.000,5", kDouble, Variant(1.0005)),
          fails_as("1.5.5", kDouble, errors::kTypeMismatch),
          fails_as("&H1,0", kLong, errors::kTypeMismatch),
      },
      en_us);
  const host::NumberFormat de_de{",", "."};
  // With the roles exchanged the same text means something else: "1.5" has its point skipped and
  // becomes 15, without any failure. ".5" is refused because a thousands separator would lead the
  // number.
  expect_text_conversions(
      {
          as("1.000", kLong, Variant(int32_t{1000})),
          as("1.000,5", kDouble, Variant(1000.5)),
          as("1,5", kDouble, Variant(1.5)),
          as("2,5", kInteger, Variant(int16_t{2})),
          as("1.5", kDouble, Variant(15.0)),
          as("1,000.5", kDouble, Variant(1.0005)),
          fails_as(".5", kDouble, errors::kTypeMismatch),
          as("0,5E1", kDouble, Variant(5.0)),
      },
      de_de);
}

TEST(VariantToString, writes_the_decimal_separator_of_the_locale_and_describe_keeps_en_us) {
  const host::NumberFormat de_de{",", "."};
  struct Case {
    Variant value;
    const char* text;
  };
  // Only the decimal separator follows the format. No thousands separators are written, so -1000
  // stays "-1000", and True is not translated.
  const Case cases[] = {
      {Variant(0.5), "0,5"},    {Variant(949.21875f), "949,2188"},
      {Variant(1e15), "1E+15"}, {Variant(int32_t{-1000}), "-1000"},
      {Variant(true), "True"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.change_type(VarType::String, de_de).value(), Variant(c.text));
  }
  // Test messages and other descriptions thus read alike whatever format is in use.
  EXPECT_EQ(host::describe(Variant(0.5)), "Double 0.5");
}

TEST(VariantNumberFormat, the_process_setting_is_what_the_conversions_use_by_default) {
  // Checks that no earlier test left another format behind, since the setting belongs to the whole
  // process.
  ASSERT_EQ(host::number_format(), host::NumberFormat{});
  host::set_number_format({",", "."});
  auto german = Variant("1.000,5").to_double();
  auto german_text = Variant(0.5).to_string();
  // Put back before the first assertion that can leave the test. If the ASSERT below ran earlier
  // and failed, the German format would stay set and spoil later tests.
  host::set_number_format({});
  ASSERT_TRUE(german.ok());
  // In the default format the same text would give 1.0005, so 1000.5 proves that the changed
  // setting was used.
  EXPECT_EQ(german.value(), 1000.5);
  EXPECT_EQ(german_text.value(), "0,5");
  EXPECT_EQ(Variant("1,000.5").to_double().value(), 1000.5);
}

TEST(VariantChangeType, agrees_with_the_typed_conversions_and_keeps_empty_and_null_apart) {
  // One value of each kind, chosen so that both outcomes occur: 70000 fits a Long but no Integer,
  // -1e10 fits neither, 2.5 has to be rounded, and "x" converts to no number.
  const Variant sources[] = {Variant(),
                             host::Null,
                             Variant(true),
                             Variant(uint8_t{7}),
                             Variant(int16_t{-3}),
                             Variant(int32_t{70000}),
                             Variant(2.5f),
                             Variant(-1e10),
                             Variant(" 12 "),
                             Variant("x"),
                             kNothing};
  for (const Variant& source : sources) {
    SCOPED_TRACE(host::describe(source));
    // Generic because each typed conversion returns a Result of its own type. An ASSERT that fails
    // in here leaves only the lambda, so the comparisons after it still run.
    auto same = [](auto changed, auto typed) {
      ASSERT_EQ(changed.ok(), typed.ok());
      if (typed.ok())
        EXPECT_EQ(changed.value(), Variant(typed.value()));
      else
        EXPECT_EQ(changed.failure().number, typed.failure().number);
    };
    same(source.change_type(VarType::Boolean), source.to_bool());
    same(source.change_type(VarType::Byte), source.to_byte());
    same(source.change_type(VarType::Integer), source.to_integer());
    same(source.change_type(VarType::Long), source.to_long());
    same(source.change_type(VarType::Single), source.to_single());
    same(source.change_type(VarType::Double), source.to_double());
    same(source.change_type(VarType::String), source.to_string());
    same(source.change_type(VarType::Object), source.to_object());
    // Changing to Empty succeeds for any of the sources, even Null and the text "x"; the content
    // is dropped.
    EXPECT_TRUE(source.change_type(VarType::Empty).value().is_empty());
  }
  // Empty can become Null, but a number cannot, not even 0.
  EXPECT_TRUE(Variant().change_type(VarType::Null).value().is_null());
  EXPECT_EQ(Variant(int16_t{0}).change_type(VarType::Null).failure().number, errors::kTypeMismatch);
}

// A bare object for the object conversions.
class Thing : public host::Dispatch {
 public:
  // Both calls fail at once: the conversions below need an object to point at, not one that can do
  // something.
  host::Result<host::DispId> id_of_name(std::string_view) override {
    return host::member_not_supported();
  }
  host::Result<Variant> invoke(host::DispId, host::InvokeKind, std::span<Variant>) override {
    return host::member_not_supported();
  }
  // The name that describe puts after "Object".
  std::string type_name() const override { return "Thing"; }
};

TEST(VariantToObject, gives_the_object_or_no_object_for_empty_and_nothing) {
  auto thing = std::make_shared<Thing>();
  // The pointers are compared, so the variant must give back the same object and not a copy.
  EXPECT_EQ(Variant(host::DispatchPtr(thing)).to_object().value(), thing);
  EXPECT_EQ(kNothing.to_object().value(), nullptr);
  // Empty counts as no object and succeeds with a null pointer, so a caller has to test the
  // pointer as well as the result. A number or a text fails instead.
  EXPECT_EQ(Variant().to_object().value(), nullptr);
  EXPECT_EQ(Variant(int16_t{1}).to_object().failure().number, errors::kTypeMismatch);
  EXPECT_EQ(Variant("Thing").to_object().failure().number, errors::kTypeMismatch);
}

TEST(VariantType, uses_the_numbers_of_the_com_vartype) {
  struct Case {
    const char* what;
    Variant value;
    host::VarType type;
    uint16_t number;
  };
  // The type follows from the C++ type of the argument: a plain int literal is 32 bits wide and
  // makes a Long, so an Integer or a Byte needs the explicit int16_t or uint8_t. The numbers are
  // fixed by COM and must not be renumbered.
  const Case cases[] = {
      {"Empty", Variant(), host::VarType::Empty, 0},
      {"Null", host::Null, host::VarType::Null, 1},
      {"Integer", Variant(int16_t{1}), host::VarType::Integer, 2},
      {"an int literal is a Long", Variant(1), host::VarType::Long, 3},
      {"Single", 1.0f, host::VarType::Single, 4},
      {"Double", 1.0, host::VarType::Double, 5},
      {"String", "x", host::VarType::String, 8},
      {"Nothing", kNothing, host::VarType::Object, 9},
      {"Boolean", true, host::VarType::Boolean, 11},
      {"Byte", Variant(uint8_t{1}), host::VarType::Byte, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.value.type(), c.type);
    EXPECT_EQ(static_cast<uint16_t>(c.value.type()), c.number);
  }
}

TEST(VariantDescribe, names_the_kind_and_the_value) {
  struct Case {
    Variant value;
    const char* text;
  };
  // The kind is named because equal values of different kinds would otherwise look alike in a
  // failure message, such as Long 7 and Byte 7. Text is quoted, so leading and trailing blanks
  // stay visible. Empty, Null and Nothing have no value to add.
  const Case cases[] = {
      {Variant(int16_t{1104}), "Integer 1104"},
      {Variant(int32_t{7}), "Long 7"},
      {Variant(uint8_t{7}), "Byte 7"},
      {Variant(true), "Boolean True"},
      {Variant(0.5), "Double 0.5"},
      {Variant("F4"), "String \"F4\""},
      {Variant(), "Empty"},
      {host::Null, "Null"},
      {kNothing, "Nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(host::describe(c.value), c.text);
  }
  EXPECT_EQ(host::describe(Variant(host::DispatchPtr(std::make_shared<Thing>()))), "Object Thing");
}

TEST(VariantEquality, tells_kinds_apart_even_when_the_values_agree) {
  EXPECT_EQ(Variant(91.0), Variant(91.0));
  // Equality does not convert: a test that expects a Long 91 fails on a Double 91. To compare by
  // value, convert both sides first.
  EXPECT_NE(Variant(91.0), Variant(int32_t{91}));
  EXPECT_NE(Variant(int16_t{91}), Variant(int32_t{91}));
  EXPECT_NE(Variant(), Variant(host::Null));
}

TEST(RoundHalfEven, rounds_halves_to_the_even_neighbour_and_everything_else_to_the_nearest) {
  struct Case {
    double in, out;
  };
  // Ties go to the even side in both directions, so 1.5 and 2.5 both give 2; values just off the
  // tie go to the nearest. The expected -0 is the integer 0, and a negative zero compares equal to
  // it, so the sign of a zero result is not tested.
  const Case cases[] = {{0.5, 0},   {1.5, 2},   {2.5, 2},       {3.5, 4},       {-0.5, -0},
                        {-1.5, -2}, {-2.5, -2}, {2.4999999, 2}, {2.5000001, 3}, {-2.6, -3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(host::round_half_even(c.in), c.out);
  }
}

}  // namespace
