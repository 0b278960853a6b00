/*
 * Checks and extracts members of a parsed JSON body, returning either the typed value or a failure
 * built by bad(). Each reader tests presence, then type, then any range, and stops at the first
 * fault. Nothing is shared between calls, so a caller may read members in any order.
 */
#include "panel/serve/json_body.h"

#include <cmath>

namespace panel::json_body {

using nlohmann::json;

host::Failure bad(const std::string& why) {
  return host::Failure{host::errors::kInvalidArgument, why, "Panel"};
}

host::Status only_members(const json& body, std::initializer_list<const char*> allowed) {
  for (const auto& [key, value] : body.items()) {
    bool known = false;
    // Exact, case-sensitive match, since key is a std::string; an empty body passes, as absence is
    // left to the readers.
    for (const char* a : allowed) known = known || key == a;
    if (!known) return bad("unknown member \"" + key + "\"");
  }
  return {};
}

host::Result<int64_t> whole(const json& body, const char* name, int64_t low, int64_t high) {
  // Must precede body[name]: on a const json, operator[] does not insert a missing key and
  // requires it to exist.
  if (!body.contains(name)) return bad(std::string("missing member \"") + name + "\"");
  const json& v = body[name];
  // Judged by how the number was parsed, so 3 passes but 3.0 is refused.
  if (!v.is_number_integer()) return bad(std::string("\"") + name + "\" must be a whole number");
  // Clamps large unsigned values, which would otherwise wrap: 18446744073709551615 would turn into
  // -1.
  int64_t n = v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX
                                                                                : v.get<int64_t>();
  if (n < low || n > high) {
    return bad(std::string("\"") + name + "\" must lie between " + std::to_string(low) + " and " +
               std::to_string(high));
  }
  return n;
}

host::Result<double> number(const json& body, const char* name, double low, double high) {
  if (!body.contains(name)) return bad(std::string("missing member \"") + name + "\"");
  const json& v = body[name];
  if (!v.is_number()) return bad(std::string("\"") + name + "\" must be a number");
  double n = v.get<double>();
  // NaN compares false with both bounds, so the range tests alone would let it through.
  if (!std::isfinite(n) || n < low || n > high) {
    // dump() writes 0.5 as 0.5, where std::to_string would give 0.500000.
    return bad(std::string("\"") + name + "\" must lie between " + json(low).dump() + " and " +
               json(high).dump());
  }
  return n;
}

host::Result<std::string> text(const json& body, const char* name) {
  if (!body.contains(name)) return bad(std::string("missing member \"") + name + "\"");
  if (!body[name].is_string()) return bad(std::string("\"") + name + "\" must be a text");
  return body[name].get<std::string>();
}

host::Result<bool> boolean(const json& body, const char* name) {
  if (!body.contains(name)) return bad(std::string("missing member \"") + name + "\"");
  if (!body[name].is_boolean()) return bad(std::string("\"") + name + "\" must be true or false");
  return body[name].get<bool>();
}

}  // namespace panel::json_body
