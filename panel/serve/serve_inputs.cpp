/*
 * Turns the name of a POST endpoint and its parsed JSON body into one PageInput, or into a failure
 * that says what is wrong. parse_input finds the endpoint by comparing names, refuses members it
 * does not know, then reads and range-checks the others before narrowing them into the input's
 * fields. Names it does not handle itself go on to parse_workbench_input, just as input_endpoints
 * joins the workbench's names to its own. Nothing is kept between calls except those lists, which
 * are built once.
 */
#include "panel/serve/serve_inputs.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include "panel/serve/json_body.h"
#include "panel/serve/serve_workbench.h"

namespace panel {

namespace {

using nlohmann::json;

using json_body::bad;
using json_body::only_members;
using json_body::text;
using json_body::whole;

// A JSON scalar as the value of a variable write; the runtime converts it to the
// variable's type.
host::Result<host::Variant> scalar(const json& v) {
  if (v.is_boolean()) return host::Variant(v.get<bool>());
  if (v.is_number_integer()) {
    // The parser stores non-negative whole numbers as unsigned, so they are compared as such:
    // 18446744073709551615 read as int64_t would become -1 and pass for a 32-bit number.
    if (v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(INT32_MAX)
                               : (v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX)) {
      return host::Variant(static_cast<int32_t>(v.get<int64_t>()));
    }
    // A whole number that does not fit 32 bits goes on as a double: 2147483647 stays an int32_t,
    // 2147483648 becomes 2147483648.0. Beyond 2^53 the lowest digits may be rounded.
    return host::Variant(v.get<double>());
  }
  if (v.is_number_float()) return host::Variant(v.get<double>());
  if (v.is_string()) return host::Variant(v.get<std::string>());
  // Reached by null, a list or an object.
  return bad("\"value\" must be a Boolean, a number or a text");
}

// Bounds handed to whole(), so that the static_casts to the narrower types afterwards cannot
// change a value.
constexpr int64_t kInt16Min = std::numeric_limits<int16_t>::min();
constexpr int64_t kInt16Max = std::numeric_limits<int16_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// The page an input of a page is for: its "page" member, or the first page without one.
host::Result<std::string> page_of(const json& body) {
  // The empty text stands for the first page.
  if (!body.contains("page")) return std::string();
  return text(body, "page");
}

// The presence of "id" chooses between the two forms of the body. They cannot be mixed: {"id": 5,
// "group": 1} takes the first branch and fails there, because "group" is not among its members.
host::Result<PageInput> alarm_raise(const json& body) {
  if (body.contains("id")) {
    HOST_TRY(only_members(body, {"id"}));
    auto id = whole(body, "id", kInt32Min, kInt32Max);
    if (!id) return id.failure();
    return PageInput(page_input::RaiseAlarm{static_cast<int32_t>(id.value())});
  }
  HOST_TRY(only_members(body, {"group", "class", "colour", "text", "symbol"}));
  auto group = whole(body, "group", 1, kInt32Max);
  if (!group) return group.failure();
  auto alarm_class = whole(body, "class", 1, kInt32Max);
  if (!alarm_class) return alarm_class.failure();
  auto colour = text(body, "colour");
  if (!colour) return colour.failure();
  // The comparison is exact, so "Red" is refused. The choice of AlarmColour below relies on this
  // check: whatever is not "red" there can only be "yellow".
  if (colour.value() != "red" && colour.value() != "yellow") {
    return bad("\"colour\" must be \"red\" or \"yellow\"");
  }
  auto alarm_text = text(body, "text");
  if (!alarm_text) return alarm_text.failure();
  // Stays empty when the body has no "symbol"; a "symbol" of the wrong kind is still a failure.
  std::string symbol;
  if (body.contains("symbol")) {
    auto s = text(body, "symbol");
    if (!s) return s.failure();
    symbol = s.value();
  }
  runtime::AlarmDefinition alarm;
  alarm.group = static_cast<int32_t>(group.value());
  alarm.alarm_class = static_cast<int32_t>(alarm_class.value());
  alarm.colour = colour.value() == "red" ? runtime::AlarmColour::Red : runtime::AlarmColour::Yellow;
  alarm.text = alarm_text.value();
  alarm.symbol = symbol;
  return PageInput(page_input::RaiseAdHocAlarm{std::move(alarm)});
}

}  // namespace

const std::vector<std::string_view>& input_endpoints() {
  static const std::vector<std::string_view> endpoints = {
      "click",
      "variables",
      "alarms/raise",
      "alarms/clear",
      "header/ereignis-vorhanden",
      "header/ereignis-nicht-vorhanden",
      "header/highalarm",
      "alarm-info/end-of-test-mode",
      "confirm",
  };
  // Built on the first call, with the workbench's names after the panel's own. The views point at
  // string literals, so copying them is enough and the returned reference stays valid.
  static const std::vector<std::string_view> all = [] {
    std::vector<std::string_view> v = endpoints;
    for (std::string_view e : workbench_endpoints()) v.push_back(e);
    return v;
  }();
  return all;
}

// Each branch checks the member names before it reads a value, and returns at the first failure. A
// new endpoint needs both a branch here and an entry in the list of input_endpoints.
host::Result<PageInput> parse_input(std::string_view endpoint, const json& body) {
  if (!body.is_object()) return bad("the body must be a JSON object");
  if (endpoint == "click") {
    HOST_TRY(only_members(body, {"key", "page"}));
    auto key = whole(body, "key", 1, 11);
    if (!key) return key.failure();
    auto page = page_of(body);
    if (!page) return page.failure();
    return PageInput(page_input::Click{static_cast<int>(key.value()), page.value()});
  }
  if (endpoint == "variables") {
    HOST_TRY(only_members(body, {"name", "value"}));
    auto name = text(body, "name");
    if (!name) return name.failure();
    // The test must come before body["value"]: on a const json, operator[] with a missing key is
    // undefined behaviour.
    if (!body.contains("value")) return bad("missing member \"value\"");
    auto value = scalar(body["value"]);
    if (!value) return value.failure();
    return PageInput(page_input::SetVariable{name.value(), value.value()});
  }
  if (endpoint == "alarms/raise") return alarm_raise(body);
  if (endpoint == "alarms/clear") {
    HOST_TRY(only_members(body, {"id"}));
    auto id = whole(body, "id", kInt32Min, kInt32Max);
    if (!id) return id.failure();
    return PageInput(page_input::ClearAlarm{static_cast<int32_t>(id.value())});
  }
  // These three take the same body, an optional "page", so they share the parsing and differ only
  // in the input they make.
  if (endpoint == "header/ereignis-vorhanden" || endpoint == "header/ereignis-nicht-vorhanden" ||
      endpoint == "alarm-info/end-of-test-mode") {
    HOST_TRY(only_members(body, {"page"}));
    auto page = page_of(body);
    if (!page) return page.failure();
    if (endpoint == "header/ereignis-vorhanden") {
      return PageInput(page_input::EreignisVorhanden{page.value()});
    }
    if (endpoint == "header/ereignis-nicht-vorhanden") {
      return PageInput(page_input::EreignisNichtVorhanden{page.value()});
    }
    return PageInput(page_input::EndOfTestMode{page.value()});
  }
  if (endpoint == "header/highalarm") {
    HOST_TRY(only_members(body, {"alarm", "machine", "page"}));
    // The 16-bit bounds match the int16_t fields: 32767 is accepted, 32768 is refused here instead
    // of turning into -32768 in the cast.
    auto alarm = whole(body, "alarm", kInt16Min, kInt16Max);
    if (!alarm) return alarm.failure();
    auto machine = whole(body, "machine", kInt16Min, kInt16Max);
    if (!machine) return machine.failure();
    auto page = page_of(body);
    if (!page) return page.failure();
    return PageInput(page_input::Highalarm{static_cast<int16_t>(alarm.value()),
                                           static_cast<int16_t>(machine.value()), page.value()});
  }
  if (endpoint == "confirm") {
    HOST_TRY(only_members(body, {"box"}));
    // 0 is refused, the value that open_box() gives while no box is open. The upper bound is the
    // largest int64_t, so the cast to uint64_t keeps the number.
    auto box = whole(body, "box", 1, INT64_MAX);
    if (!box) return box.failure();
    return PageInput(page_input::Confirm{static_cast<uint64_t>(box.value())});
  }
  // Also the way out for an unknown name: the failure for it is made at the end of
  // parse_workbench_input.
  return parse_workbench_input(endpoint, body);
}

}  // namespace panel
