#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "host/number_format.h"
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
//
// Conversions are those of OLE Automation (VariantChangeType under the panel's locale), one
// table of target by source in variant.cpp. The platform's rules:
// - Empty reads as 0, False or the empty string, and as no object. Null has no number or
//   text form: 94 (Invalid use of Null). An object has none either: 13 (Type mismatch).
// - Numbers become whole numbers rounded half to even (2.5 gives 2, 3.5 gives 4). A result
//   outside the target's range is 6 (Overflow): Byte 0..255, Integer 16-bit, Long 32-bit,
//   Single up to its largest finite value (a Double less than half a step beyond it rounds
//   to it). True is -1 as a number (255 as a Byte), False 0; any number but 0 is True.
// - Text to number, with the separators of the panel's locale (`number_format()`, which the
//   platform layer sets, as Windows keeps the thread locale; see number_format.h): blanks
//   around the number (Unicode's White_Space: tab to CR, space, NBSP, U+2000 to U+200A and
//   the like); a sign before or after it, or parentheses around it, for a negative number
//   ("-5", "- 5", "5-", "(5)"); digits with thousands separators anywhere after the first
//   digit ("1,000"), one decimal separator, an exponent ("1e3"). "&H" and "&O" start a
//   hexadecimal or octal number, whose bits take the target's width: "&HFFFF" is Integer -1
//   but Long 65535; a value wider than the target ("&H10000" as Integer, nine or more
//   significant hexadecimal digits as Long) is 6 (Overflow). Single, Double and Boolean take
//   them up to "&H7FFFFFFF", and "&H80000000" as -2147483648. Text whose number is too small
//   for a Single (below 1.4E-45, not 0) is 6 as a Single. A NUL ends the text. Anything else
//   is 13 (Type mismatch).
// - Text to Boolean: "True" and "False" in any case, "#TRUE#" and "#FALSE#", else the
//   number the text reads as; blanks around the words are a type mismatch.
// - Number to text: decimal digits, Single to 7 and Double to 15 significant digits
//   ("949.2188", "1E+15") with the locale's decimal separator; True/False as "True" and
//   "False".
// Rules of the page's own, which it relies on and which agree with the platform's: Null's
// 94 wherever a number or a text is asked of it, and the words "True" and "False".
// Not supported, as the page never meets them: currency symbols, dates, Decimal, Currency.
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

  // The kind of value held; each alternative of the storage maps to its own VarType.
  VarType type() const;
  bool is_empty() const { return type() == VarType::Empty; }
  bool is_null() const { return type() == VarType::Null; }
  bool is_object() const { return type() == VarType::Object; }

  // The value converted to `target` by the rules above, with the separators of `format`.
  // Fails with 13, 6 or 94 as those rules say.
  Result<Variant> change_type(VarType target, const NumberFormat& format = number_format()) const;

  // The same for one target each, with the separators of `number_format()`.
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

// A readable form for journals and diagnostics, e.g. `Integer 1104`, `String "F4"`; numbers
// in en-US form whatever the panel's locale, so that journals compare across panels.
std::string describe(const Variant& v);

}  // namespace host
