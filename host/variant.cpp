#include "host/variant.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "host/dispatch.h"

namespace host {

namespace {

std::string_view trimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// A decimal number as the platform reads it from text: optional sign, digits with an
// optional decimal point, optional exponent; or "&H" hexadecimal. Blanks around it are
// allowed. Anything else is a type mismatch.
Result<double> number_from_text(std::string_view text) {
  std::string_view s = trimmed(text);
  if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h')) {
    uint64_t value = 0;
    for (char c : s.substr(2)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) || value > 0xFFFFFFFFull) return type_mismatch();
      value = value * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                                      ? c - '0'
                                                      : std::tolower(c) - 'a' + 10);
    }
    if (value > 0xFFFFFFFFull) return overflow();
    // Up to four hex digits read as a 16-bit value, more as 32-bit, both signed.
    if (s.size() - 2 <= 4) return static_cast<double>(static_cast<int16_t>(value));
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(value)));
  }
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return type_mismatch();
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exponent_digits;
    if (exponent_digits == 0) return type_mismatch();
  }
  if (i != s.size()) return type_mismatch();
  std::string copy(s);
  double value = std::strtod(copy.c_str(), nullptr);
  if (!std::isfinite(value)) return overflow();
  return value;
}

// The value as a double, for the numeric conversions.
Result<double> numeric_value(const Variant& v) {
  return std::visit(
      [](const auto& x) -> Result<double> {
        using V = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<V, std::monostate>) return 0.0;
        else if constexpr (std::is_same_v<V, NullValue>) return invalid_use_of_null();
        else if constexpr (std::is_same_v<V, bool>) return x ? -1.0 : 0.0;
        else if constexpr (std::is_same_v<V, std::string>) return number_from_text(x);
        else if constexpr (std::is_same_v<V, DispatchPtr>) return type_mismatch();
        else return static_cast<double>(x);
      },
      v.storage());
}

template <class T>
Result<T> whole_number(const Variant& v) {
  auto value = numeric_value(v);
  if (!value) return value.failure();
  double rounded = round_half_even(value.value());
  if (std::isnan(rounded) || rounded < static_cast<double>(std::numeric_limits<T>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<T>::max()))
    return overflow();
  return static_cast<T>(rounded);
}

std::string format_floating(double value, int significant_digits) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*G", significant_digits, value);
  return buffer;
}

}  // namespace

double round_half_even(double v) {
  // The default rounding mode rounds halves to the even neighbour.
  return std::nearbyint(v);
}

VarType Variant::type() const {
  static constexpr VarType kTypes[] = {VarType::Empty,  VarType::Null,   VarType::Boolean,
                                       VarType::Byte,   VarType::Integer, VarType::Long,
                                       VarType::Single, VarType::Double, VarType::String,
                                       VarType::Object};
  return kTypes[value_.index()];
}

Result<bool> Variant::to_bool() const {
  if (auto* b = std::get_if<bool>(&value_)) return *b;
  if (auto* s = std::get_if<std::string>(&value_)) {
    std::string_view t = trimmed(*s);
    if (equal_ignoring_case(t, "True")) return true;
    if (equal_ignoring_case(t, "False")) return false;
  }
  auto value = numeric_value(*this);
  if (!value) return value.failure();
  return value.value() != 0.0;
}

Result<uint8_t> Variant::to_byte() const {
  if (auto* b = std::get_if<bool>(&value_)) return static_cast<uint8_t>(*b ? 255 : 0);
  return whole_number<uint8_t>(*this);
}

Result<int16_t> Variant::to_integer() const { return whole_number<int16_t>(*this); }

Result<int32_t> Variant::to_long() const { return whole_number<int32_t>(*this); }

Result<float> Variant::to_single() const {
  auto value = numeric_value(*this);
  if (!value) return value.failure();
  if (std::isfinite(value.value()) && std::fabs(value.value()) > FLT_MAX) return overflow();
  return static_cast<float>(value.value());
}

Result<double> Variant::to_double() const { return numeric_value(*this); }

Result<std::string> Variant::to_string() const {
  return std::visit(
      [](const auto& x) -> Result<std::string> {
        using V = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<V, std::monostate>) return std::string();
        else if constexpr (std::is_same_v<V, NullValue>) return invalid_use_of_null();
        else if constexpr (std::is_same_v<V, bool>) return std::string(x ? "True" : "False");
        else if constexpr (std::is_same_v<V, std::string>) return x;
        else if constexpr (std::is_same_v<V, DispatchPtr>) return type_mismatch();
        else if constexpr (std::is_same_v<V, float>) return format_floating(x, 7);
        else if constexpr (std::is_same_v<V, double>) return format_floating(x, 15);
        else return std::to_string(static_cast<int64_t>(x));
      },
      value_);
}

Result<DispatchPtr> Variant::to_object() const {
  if (auto* o = std::get_if<DispatchPtr>(&value_)) return *o;
  if (is_empty()) return DispatchPtr();
  return type_mismatch();
}

std::string describe(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Object: {
      auto object = std::get<DispatchPtr>(v.storage());
      return object ? "Object " + object->type_name() : "Nothing";
    }
    case VarType::String: return "String \"" + std::get<std::string>(v.storage()) + "\"";
    default: break;
  }
  static const char* kNames[] = {"", "", "Integer ", "Long ", "Single ", "Double ", "", "", "", "", "", "Boolean "};
  const char* name = v.type() == VarType::Byte ? "Byte " : kNames[static_cast<int>(v.type())];
  return name + v.to_string().value_or("?");
}

Result<int16_t> add_integer(int16_t a, int16_t b) {
  int32_t sum = int32_t{a} + int32_t{b};
  if (sum < INT16_MIN || sum > INT16_MAX) return overflow();
  return static_cast<int16_t>(sum);
}

Result<int16_t> subtract_integer(int16_t a, int16_t b) {
  int32_t difference = int32_t{a} - int32_t{b};
  if (difference < INT16_MIN || difference > INT16_MAX) return overflow();
  return static_cast<int16_t>(difference);
}

Result<int16_t> multiply_integer(int16_t a, int16_t b) {
  int32_t product = int32_t{a} * int32_t{b};
  if (product < INT16_MIN || product > INT16_MAX) return overflow();
  return static_cast<int16_t>(product);
}

Result<uint8_t> add_byte(uint8_t a, uint8_t b) {
  int sum = int{a} + int{b};
  if (sum > 255) return overflow();
  return static_cast<uint8_t>(sum);
}

Result<float> multiply_single(float a, float b) {
  float product = a * b;
  if (!std::isfinite(product)) return overflow();
  return product;
}

}  // namespace host
