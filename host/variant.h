#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "host/result.h"

namespace host {

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;

// The kinds of value a Variant holds; the numbers are those of the COM VARTYPE, so that a
// Windows build maps them one to one.
enum class VarType : uint16_t {
  Empty = 0,
  Null = 1,
  Integer = 2,   // 16-bit signed
  Long = 3,      // 32-bit signed
  Single = 4,    // single precision
  Double = 5,    // double precision
  String = 8,    // text, as bytes (UTF-8 on this platform)
  Object = 9,    // a late-bound object, or no object (Nothing)
  Boolean = 11,  // True or False
  Byte = 17,     // 8-bit unsigned
};

struct NullValue {
  bool operator==(const NullValue&) const = default;
};
inline constexpr NullValue Null{};

// A value of the page's original platform: what a host call takes and gives back.
// Conversions follow that platform's rules: numbers round to integers halves-to-even,
// numeric strings convert (blanks around them allowed), a non-numeric string is a type
// mismatch, a value out of range an overflow, Null has no number or text form (Invalid use
// of Null), and Empty reads as 0, False or the empty string.
class Variant {
 public:
  Variant() = default;  // Empty
  Variant(NullValue) : value_(NullValue{}) {}
  Variant(bool v) : value_(v) {}
  Variant(uint8_t v) : value_(v) {}
  Variant(int16_t v) : value_(v) {}
  Variant(int32_t v) : value_(v) {}
  Variant(float v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(std::string_view v) : value_(std::string(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(DispatchPtr v) : value_(std::move(v)) {}

  // A plain int literal is a Long; wider and unsigned integers must say their width.
  Variant(long) = delete;
  Variant(unsigned) = delete;
  Variant(long long) = delete;

  VarType type() const;
  bool is_empty() const { return type() == VarType::Empty; }
  bool is_null() const { return type() == VarType::Null; }
  bool is_object() const { return type() == VarType::Object; }

  Result<bool> to_bool() const;
  Result<uint8_t> to_byte() const;
  Result<int16_t> to_integer() const;
  Result<int32_t> to_long() const;
  Result<float> to_single() const;
  Result<double> to_double() const;
  // The text form: a number its decimal text, True/False as "True"/"False", a string as
  // it stands, Empty the empty string; Null and objects fail.
  Result<std::string> to_string() const;
  // The object held; Empty and Nothing give no object (nullptr); other values fail.
  Result<DispatchPtr> to_object() const;

  // Equality of kind and value, for tests and journals; not the platform's `=`.
  bool operator==(const Variant& other) const = default;

  const auto& storage() const { return value_; }

 private:
  std::variant<std::monostate, NullValue, bool, uint8_t, int16_t, int32_t, float, double,
               std::string, DispatchPtr>
      value_;
};

// A readable form for journals and diagnostics, e.g. `Integer 1104`, `String "F4"`.
std::string describe(const Variant& v);

// Integer arithmetic of the platform: a result outside the type's range fails with
// Overflow instead of wrapping.
Result<int16_t> add_integer(int16_t a, int16_t b);
Result<int16_t> subtract_integer(int16_t a, int16_t b);
Result<int16_t> multiply_integer(int16_t a, int16_t b);
Result<uint8_t> add_byte(uint8_t a, uint8_t b);
// Single-precision product; a result beyond the type's range fails with Overflow.
Result<float> multiply_single(float a, float b);
// Rounds to the nearest whole number, halves to the even one, as the platform's CInt does.
double round_half_even(double v);

}  // namespace host
