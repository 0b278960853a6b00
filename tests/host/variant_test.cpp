#include "host/variant.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/dispatch.h"

namespace {

using host::Variant;
namespace errors = host::errors;

// One conversion: the value it gives, or the number of the failure it gives.
template <class T>
struct Conversion {
  const char* what;
  Variant input;
  std::optional<T> value;
  int32_t failure = 0;
};

template <class T>
Conversion<T> gives(const char* what, Variant input, T value) {
  return {what, std::move(input), value, 0};
}
template <class T>
Conversion<T> fails(const char* what, Variant input, int32_t number) {
  return {what, std::move(input), std::nullopt, number};
}

template <class T>
void expect_conversions(const std::vector<Conversion<T>>& cases,
                        const std::function<host::Result<T>(const Variant&)>& convert) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::Result<T> result = convert(c.input);
    if (c.value) {
      ASSERT_TRUE(result.ok()) << "failed with " << result.failure().number;
      EXPECT_EQ(result.value(), *c.value);
    } else {
      ASSERT_FALSE(result.ok()) << "gave a value";
      EXPECT_EQ(result.failure().number, c.failure);
      EXPECT_FALSE(result.failure().description.empty());
    }
  }
}

const Variant kNothing = Variant(host::DispatchPtr());

TEST(VariantToInteger, rounds_halves_to_even_and_overflows_just_outside_sixteen_bits) {
  using C = Conversion<int16_t>;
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

// A bare object for the object conversions.
class Thing : public host::Dispatch {
 public:
  host::Result<host::DispId> id_of_name(std::string_view) override {
    return host::member_not_supported();
  }
  host::Result<Variant> invoke(host::DispId, host::InvokeKind, std::span<Variant>) override {
    return host::member_not_supported();
  }
  std::string type_name() const override { return "Thing"; }
};

TEST(VariantToObject, gives_the_object_or_no_object_for_empty_and_nothing) {
  auto thing = std::make_shared<Thing>();
  EXPECT_EQ(Variant(host::DispatchPtr(thing)).to_object().value(), thing);
  EXPECT_EQ(kNothing.to_object().value(), nullptr);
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
  EXPECT_NE(Variant(91.0), Variant(int32_t{91}));
  EXPECT_NE(Variant(int16_t{91}), Variant(int32_t{91}));
  EXPECT_NE(Variant(), Variant(host::Null));
}

TEST(RoundHalfEven, rounds_halves_to_the_even_neighbour_and_everything_else_to_the_nearest) {
  struct Case {
    double in, out;
  };
  const Case cases[] = {{0.5, 0},   {1.5, 2},   {2.5, 2},       {3.5, 4},       {-0.5, -0},
                        {-1.5, -2}, {-2.5, -2}, {2.4999999, 2}, {2.5000001, 3}, {-2.6, -3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(host::round_half_even(c.in), c.out);
  }
}

}  // namespace
