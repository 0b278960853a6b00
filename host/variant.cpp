#include "host/variant.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "host/arithmetic.h"
#include "host/dispatch.h"
#include "host/text.h"

namespace host {

namespace {

// The kind of each alternative of the storage, named one by one so that the order of the
// alternatives means nothing.
constexpr VarType kind_of(const std::monostate&) {
  return VarType::Empty;
}
constexpr VarType kind_of(const NullValue&) {
  return VarType::Null;
}
constexpr VarType kind_of(const bool&) {
  return VarType::Boolean;
}
constexpr VarType kind_of(const uint8_t&) {
  return VarType::Byte;
}
constexpr VarType kind_of(const int16_t&) {
  return VarType::Integer;
}
constexpr VarType kind_of(const int32_t&) {
  return VarType::Long;
}
constexpr VarType kind_of(const float&) {
  return VarType::Single;
}
constexpr VarType kind_of(const double&) {
  return VarType::Double;
}
constexpr VarType kind_of(const std::string&) {
  return VarType::String;
}
constexpr VarType kind_of(const DispatchPtr&) {
  return VarType::Object;
}

// The value of a Variant whose type() has been checked, by the type it holds.
template <class T>
const T& held(const Variant& v) {
  return std::get<T>(v.storage());
}

// ---------------------------------------------------------------------------------------
// Numbers in text, read as the platform's number parser (VarParseNumFromStr) reads them.

// A number as read from text: the bits of a hexadecimal or octal number, or a decimal
// number as its digits and a power of ten.
struct TextNumber {
  bool hexadecimal_or_octal = false;
  uint64_t bits = 0;
  bool negative = false;
  std::string digits;  // decimal: the value is digits x 10^exponent
  int exponent = 0;
};

// The length of the blank that `text` starts with, 0 for none. Blanks are the characters
// of Unicode's White_Space, as the platform's parser takes them: tab to CR, space, NEL, NBSP
// and the spaces of U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
size_t blank_length(std::string_view text) {
  static constexpr std::string_view kWideBlanks[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
      "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  if (text.empty()) return 0;
  if (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')) return 1;
  for (std::string_view blank : kWideBlanks) {
    if (text.starts_with(blank)) return blank.size();
  }
  return 0;
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int digit_in_base(char c, int base) {
  int value = is_digit(c)              ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : base;
  return value < base ? value : -1;
}

// The text still to read, and the steps the parser takes on it.
class TextReader {
 public:
  explicit TextReader(std::string_view text) : rest_(text) {}

  bool at_end() const { return rest_.empty(); }
  char peek() const { return rest_.empty() ? '\0' : rest_.front(); }
  void skip() { rest_.remove_prefix(1); }
  bool take(std::string_view symbol) {
    if (symbol.empty() || !rest_.starts_with(symbol)) return false;
    rest_.remove_prefix(symbol.size());
    return true;
  }
  bool take(char symbol) { return take(std::string_view(&symbol, 1)); }
  bool take_blanks() {
    if (blank_length(rest_) == 0) return false;
    while (size_t length = blank_length(rest_)) rest_.remove_prefix(length);
    return true;
  }
  // The base that a prefix "&H" (16) or "&O" (8), in either case, announces and takes;
  // 10 and nothing taken without one.
  int take_base_prefix() {
    if (rest_.size() < 2 || rest_[0] != '&') return 10;
    char letter = rest_[1];
    int base = (letter == 'H' || letter == 'h') ? 16 : (letter == 'O' || letter == 'o') ? 8 : 10;
    if (base != 10) rest_.remove_prefix(2);
    return base;
  }

 private:
  std::string_view rest_;
};

// The digits of a hexadecimal or octal number as bits; 6 when they need more than 64.
Status gather_bits(TextReader& in, int base, TextNumber& number, bool& any_digit) {
  const int shift = base == 16 ? 4 : 3;
  bool too_wide = false;
  for (int digit = digit_in_base(in.peek(), base); digit >= 0;
       digit = digit_in_base(in.peek(), base)) {
    if (number.bits > (UINT64_MAX >> shift)) too_wide = true;
    number.bits = (number.bits << shift) | static_cast<uint64_t>(digit);
    any_digit = true;
    in.skip();
  }
  number.hexadecimal_or_octal = true;
  return too_wide ? Status(overflow()) : Status();
}

// Decimal digits with thousands separators, one decimal separator and an exponent. A
// thousands separator before the first digit is a type mismatch, and so is an exponent
// without digits.
Status gather_decimal(TextReader& in, const NumberFormat& format, TextNumber& number,
                      bool& any_digit) {
  bool decimal = false;
  while (!in.at_end()) {
    char c = in.peek();
    if (is_digit(c)) {
      number.digits += c;
      if (decimal) --number.exponent;
      any_digit = true;
      in.skip();
    } else if (in.take(format.thousands_separator)) {
      if (!any_digit) return type_mismatch();
    } else if (!decimal && in.take(format.decimal_separator)) {
      decimal = true;
    } else if (c == 'e' || c == 'E') {
      in.skip();
      bool negative_exponent = in.take('-');
      if (!negative_exponent) in.take('+');
      if (!is_digit(in.peek())) return type_mismatch();
      int exponent = 0;
      for (; is_digit(in.peek()); in.skip()) {
        // Far beyond any double already; further digits change nothing.
        if (exponent < 100000) exponent = exponent * 10 + (in.peek() - '0');
      }
      number.exponent += negative_exponent ? -exponent : exponent;
      return {};
    } else {
      break;
    }
  }
  return {};
}

Result<TextNumber> read_number(std::string_view text, const NumberFormat& format) {
  TextReader in(text.substr(0, text.find('\0')));
  TextNumber number;

  // Blanks, one sign and one opening parenthesis, in any order.
  bool leading_plus = false, leading_minus = false, open_paren = false;
  for (;;) {
    if (in.take_blanks()) continue;
    if (!leading_plus && in.take('+'))
      leading_plus = true;
    else if (!leading_minus && in.take('-'))
      leading_minus = true;
    else if (!open_paren && in.take('('))
      open_paren = true;
    else
      break;
  }

  bool any_digit = false;
  int base = in.take_base_prefix();
  Status digits = base == 10 ? gather_decimal(in, format, number, any_digit)
                             : gather_bits(in, base, number, any_digit);
  if (!digits && digits.failure().number == errors::kTypeMismatch) return digits.failure();

  // Trailing thousands separators and blanks, a sign after the number if there was none
  // before it, and the closing parenthesis.
  bool trailing_sign = false, close_paren = false;
  for (;;) {
    if (base == 10 && any_digit && in.take(format.thousands_separator)) continue;
    if (in.take_blanks()) continue;
    if (!leading_plus && !leading_minus && !trailing_sign && in.take('+')) {
      trailing_sign = true;
    } else if (!leading_minus && !trailing_sign && in.take('-')) {
      trailing_sign = leading_minus = true;
    } else if (open_paren && !close_paren && in.take(')')) {
      close_paren = true;
    } else {
      break;
    }
  }
  number.negative = leading_minus || close_paren;
  if (open_paren && !number.negative) return type_mismatch();
  if (!in.at_end() || !any_digit) return type_mismatch();
  if (!digits) return digits.failure();
  return number;
}

// The value of a decimal number read from text. 6 when it lies beyond a double's range;
// a value too small for one reads as 0.
Result<double> decimal_value(const TextNumber& number) {
  size_t first = number.digits.find_first_not_of('0');
  if (first == std::string::npos) return number.negative ? -0.0 : 0.0;
  std::string text = number.digits.substr(first) + "e" + std::to_string(number.exponent);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    long magnitude = static_cast<long>(text.find('e')) + number.exponent;
    if (magnitude > 0) return overflow();
    value = 0;
  } else if (error != std::errc() || !std::isfinite(value)) {
    return overflow();
  }
  return number.negative ? -value : value;
}

// A hexadecimal or octal number at a width of `bits` bits, read as signed or unsigned as
// the target is; 6 when it needs more bits. The sign around it does not count.
template <class T>
Result<T> bits_at_width(uint64_t value) {
  constexpr int kBits = std::numeric_limits<std::make_unsigned_t<T>>::digits;
  if (value >> kBits != 0) return overflow();
  return static_cast<T>(static_cast<std::make_unsigned_t<T>>(value));
}

// ---------------------------------------------------------------------------------------
// Conversions between numbers.

template <class T>
Result<T> whole_number_of(double value) {
  double rounded = round_half_even(value);
  if (std::isnan(rounded) || rounded < static_cast<double>(std::numeric_limits<T>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<T>::max())) {
    return overflow();
  }
  return static_cast<T>(rounded);
}

// Half a step above the largest Single: a Double at or beyond it rounds to infinity.
constexpr double kSingleRoundsOut = 0x1.ffffffp127;

Result<float> single_of(double value) {
  if (std::isfinite(value) && std::fabs(value) >= kSingleRoundsOut) return overflow();
  return static_cast<float>(value);
}

// A hexadecimal or octal number as a Single, Double or Boolean sees it: up to &H7FFFFFFF as
// it stands, &H80000000 as Long's smallest value, anything wider 6 (Overflow).
Result<double> bits_as_real(uint64_t bits) {
  if (bits <= static_cast<uint64_t>(INT32_MAX)) return static_cast<double>(bits);
  if (bits == uint64_t{1} << 31) return static_cast<double>(INT32_MIN);
  return overflow();
}

// A number read from text in the target type T.
template <class T>
Result<T> number_from_text(const std::string& text, const NumberFormat& format) {
  auto number = read_number(text, format);
  if (!number) return number.failure();
  const TextNumber& n = number.value();
  if constexpr (std::is_floating_point_v<T>) {
    auto value = n.hexadecimal_or_octal ? bits_as_real(n.bits) : decimal_value(n);
    if (!value) return value.failure();
    if constexpr (std::is_same_v<T, float>) {
      // Text names a Single exactly or not at all: a number too small for one is no zero.
      if (value.value() != 0 && std::fabs(value.value()) < FLT_TRUE_MIN) return overflow();
      return single_of(value.value());
    } else {
      return value.value();
    }
  } else {
    if (n.hexadecimal_or_octal) return bits_at_width<T>(n.bits);
    auto decimal = decimal_value(n);
    if (!decimal) return decimal.failure();
    return whole_number_of<T>(decimal.value());
  }
}

std::string floating_text(double value, int significant_digits, const NumberFormat& format) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*G", significant_digits, value);
  std::string text = buffer;
  if (size_t point = text.find('.'); point != std::string::npos) {
    text.replace(point, 1, format.decimal_separator);
  }
  return text;
}

// ---------------------------------------------------------------------------------------
// The table: one function a target, one line a source; a source not listed is a type
// mismatch.

template <class T>
Result<T> whole_number(const Variant& v, const NumberFormat& format) {
  switch (v.type()) {
    case VarType::Empty:
      return T{0};
    case VarType::Null:
      return invalid_use_of_null();
    case VarType::Boolean:
      if constexpr (std::is_same_v<T, uint8_t>)
        return static_cast<T>(held<bool>(v) ? 255 : 0);
      else
        return static_cast<T>(held<bool>(v) ? -1 : 0);
    case VarType::Byte:
      return whole_number_of<T>(held<uint8_t>(v));
    case VarType::Integer:
      return whole_number_of<T>(held<int16_t>(v));
    case VarType::Long:
      return whole_number_of<T>(held<int32_t>(v));
    case VarType::Single:
      return whole_number_of<T>(held<float>(v));
    case VarType::Double:
      return whole_number_of<T>(held<double>(v));
    case VarType::String:
      return number_from_text<T>(held<std::string>(v), format);
    case VarType::Object:
      break;
  }
  return type_mismatch();
}

Result<float> single_from(const Variant& v, const NumberFormat& format) {
  switch (v.type()) {
    case VarType::Empty:
      return 0.0f;
    case VarType::Null:
      return invalid_use_of_null();
    case VarType::Boolean:
      return held<bool>(v) ? -1.0f : 0.0f;
    case VarType::Byte:
      return static_cast<float>(held<uint8_t>(v));
    case VarType::Integer:
      return static_cast<float>(held<int16_t>(v));
    case VarType::Long:
      return static_cast<float>(held<int32_t>(v));
    case VarType::Single:
      return held<float>(v);
    case VarType::Double:
      return single_of(held<double>(v));
    case VarType::String:
      return number_from_text<float>(held<std::string>(v), format);
    case VarType::Object:
      break;
  }
  return type_mismatch();
}

Result<double> double_from(const Variant& v, const NumberFormat& format) {
  switch (v.type()) {
    case VarType::Empty:
      return 0.0;
    case VarType::Null:
      return invalid_use_of_null();
    case VarType::Boolean:
      return held<bool>(v) ? -1.0 : 0.0;
    case VarType::Byte:
      return static_cast<double>(held<uint8_t>(v));
    case VarType::Integer:
      return static_cast<double>(held<int16_t>(v));
    case VarType::Long:
      return static_cast<double>(held<int32_t>(v));
    case VarType::Single:
      return static_cast<double>(held<float>(v));
    case VarType::Double:
      return held<double>(v);
    case VarType::String:
      return number_from_text<double>(held<std::string>(v), format);
    case VarType::Object:
      break;
  }
  return type_mismatch();
}

Result<bool> boolean_from_text(const std::string& text, const NumberFormat& format) {
  if (equal_ignoring_case(text, "True") || text == "#TRUE#") return true;
  if (equal_ignoring_case(text, "False") || text == "#FALSE#") return false;
  auto number = number_from_text<double>(text, format);
  if (!number) return number.failure();
  return number.value() != 0.0;
}

Result<bool> boolean_from(const Variant& v, const NumberFormat& format) {
  switch (v.type()) {
    case VarType::Empty:
      return false;
    case VarType::Null:
      return invalid_use_of_null();
    case VarType::Boolean:
      return held<bool>(v);
    case VarType::Byte:
      return held<uint8_t>(v) != 0;
    case VarType::Integer:
      return held<int16_t>(v) != 0;
    case VarType::Long:
      return held<int32_t>(v) != 0;
    case VarType::Single:
      return held<float>(v) != 0.0f;
    case VarType::Double:
      return held<double>(v) != 0.0;
    case VarType::String:
      return boolean_from_text(held<std::string>(v), format);
    case VarType::Object:
      break;
  }
  return type_mismatch();
}

Result<std::string> string_from(const Variant& v, const NumberFormat& format) {
  switch (v.type()) {
    case VarType::Empty:
      return std::string();
    case VarType::Null:
      return invalid_use_of_null();
    case VarType::Boolean:
      return std::string(held<bool>(v) ? "True" : "False");
    case VarType::Byte:
      return std::to_string(held<uint8_t>(v));
    case VarType::Integer:
      return std::to_string(held<int16_t>(v));
    case VarType::Long:
      return std::to_string(held<int32_t>(v));
    case VarType::Single:
      return floating_text(held<float>(v), 7, format);
    case VarType::Double:
      return floating_text(held<double>(v), 15, format);
    case VarType::String:
      return held<std::string>(v);
    case VarType::Object:
      break;
  }
  return type_mismatch();
}

Result<DispatchPtr> object_from(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
      return DispatchPtr();
    case VarType::Object:
      return held<DispatchPtr>(v);
    default:
      break;
  }
  return type_mismatch();
}

// Wraps a typed conversion's value into a Variant.
template <class T>
Result<Variant> as_variant(Result<T> converted) {
  if (!converted) return converted.failure();
  return Variant(std::move(converted).value());
}

}  // namespace

VarType Variant::type() const {
  return std::visit([](const auto& x) { return kind_of(x); }, value_);
}

Result<Variant> Variant::change_type(VarType target, const NumberFormat& format) const {
  switch (target) {
    case VarType::Empty:
      return Variant();
    case VarType::Null:
      if (is_empty() || is_null()) return Variant(Null);
      return type_mismatch();
    case VarType::Boolean:
      return as_variant(boolean_from(*this, format));
    case VarType::Byte:
      return as_variant(whole_number<uint8_t>(*this, format));
    case VarType::Integer:
      return as_variant(whole_number<int16_t>(*this, format));
    case VarType::Long:
      return as_variant(whole_number<int32_t>(*this, format));
    case VarType::Single:
      return as_variant(single_from(*this, format));
    case VarType::Double:
      return as_variant(double_from(*this, format));
    case VarType::String:
      return as_variant(string_from(*this, format));
    case VarType::Object:
      return as_variant(object_from(*this));
  }
  return type_mismatch();
}

Result<bool> Variant::to_bool() const {
  return boolean_from(*this, number_format());
}
Result<uint8_t> Variant::to_byte() const {
  return whole_number<uint8_t>(*this, number_format());
}
Result<int16_t> Variant::to_integer() const {
  return whole_number<int16_t>(*this, number_format());
}
Result<int32_t> Variant::to_long() const {
  return whole_number<int32_t>(*this, number_format());
}
Result<float> Variant::to_single() const {
  return single_from(*this, number_format());
}
Result<double> Variant::to_double() const {
  return double_from(*this, number_format());
}
Result<std::string> Variant::to_string() const {
  return string_from(*this, number_format());
}
Result<DispatchPtr> Variant::to_object() const {
  return object_from(*this);
}

std::string describe(const Variant& v) {
  auto text = [&] { return string_from(v, NumberFormat{}).value_or("?"); };
  switch (v.type()) {
    case VarType::Empty:
      return "Empty";
    case VarType::Null:
      return "Null";
    case VarType::Boolean:
      return "Boolean " + text();
    case VarType::Byte:
      return "Byte " + text();
    case VarType::Integer:
      return "Integer " + text();
    case VarType::Long:
      return "Long " + text();
    case VarType::Single:
      return "Single " + text();
    case VarType::Double:
      return "Double " + text();
    case VarType::String:
      return "String \"" + held<std::string>(v) + "\"";
    case VarType::Object: {
      const DispatchPtr& object = held<DispatchPtr>(v);
      return object ? "Object " + object->type_name() : "Nothing";
    }
  }
  return "?";
}

}  // namespace host
