/*
 * Translates between the runtime's variables and alarms and their form on the broker: topic names
 * under a root, and JSON payloads. Writers and readers come in pairs, so variable() and
 * variable_of() must agree on the escapes, and alarm_payload() and read_alarm_message() on the
 * keys. A payload reader parses the text to a JSON object, checks the keys it needs and returns
 * the first fault as a Failure, which the link prints. Nothing here keeps state or changes the
 * stores.
 */
#include "line/topics.h"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "framework/journal.h"

namespace line {

namespace {

using nlohmann::json;

constexpr std::string_view kVariablePart = "/var/";
constexpr std::string_view kAlarmPart = "/alarm/";

host::Failure refused(int32_t number, std::string why) {
  return host::Failure{number, std::move(why), "Line"};
}

host::Failure mismatch(std::string why) {
  return refused(host::errors::kTypeMismatch, std::move(why));
}

// The part of `topic` after ROOT + `part`, or none.
std::optional<std::string_view> below(const std::string& root, std::string_view part,
                                      std::string_view topic) {
  // The length is tested first, which keeps the substr() calls in range and also turns away an
  // empty rest: with root "line", "line/var/speed" gives "speed" and "line/var/" gives none.
  if (topic.size() <= root.size() + part.size() || topic.substr(0, root.size()) != root ||
      topic.substr(root.size(), part.size()) != part) {
    return std::nullopt;
  }
  return topic.substr(root.size() + part.size());
}

host::Result<json> json_object(std::string_view payload) {
  // The false turns exceptions off: bad text gives a discarded value, which is tested next. Arrays
  // and bare numbers are refused too, so that callers can look up keys.
  json message = json::parse(payload, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return mismatch("not a JSON object");
  return message;
}

// A missing origin, or one that is no text, is not an error: it reads as empty and the message
// counts as somebody else's.
std::string origin_of(const json& message) {
  auto it = message.find("origin");
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A JSON number or Boolean as the variant it is, before it takes the variable's type.
host::Result<host::Variant> variant_of(const json& value, runtime::VariableType type) {
  using T = runtime::VariableType;
  if (type == T::String) {
    if (!value.is_string()) return mismatch("a String variable takes a JSON text");
    return host::Variant(value.get<std::string>());
  }
  if (type == T::Boolean) {
    if (!value.is_boolean()) return mismatch("a Boolean variable takes true or false");
    return host::Variant(value.get<bool>());
  }
  if (!value.is_number()) {
    return mismatch("a " + std::string(runtime::type_name(type)) + " variable takes a number");
  }
  // The parser stores a whole number without a minus sign as unsigned, so this branch takes
  // negative ones: -5 becomes an int32_t, while 5 goes on below as the double 5.0. convert_to() in
  // read_variable_message() then gives either one the variable's type.
  if (value.is_number_integer() && !value.is_number_unsigned() &&
      value.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
      value.get<int64_t>() <= std::numeric_limits<int32_t>::max()) {
    return host::Variant(static_cast<int32_t>(value.get<int64_t>()));
  }
  bool whole = type == T::Byte || type == T::Integer || type == T::Long;
  // Goes by how the number is written: 2.0 is refused for a whole type just like 2.5, so nothing
  // is rounded here.
  if (whole && value.is_number_float()) return mismatch("a whole number is wanted");
  return host::Variant(value.get<double>());
}

}  // namespace

// A slash in a name would add a topic level, and + and # are wildcards. The percent sign is
// escaped as well, so that decoding has one answer: "a/b%" becomes "a%2Fb%25".
std::string Topics::variable(std::string_view name) const {
  std::string topic = root + std::string(kVariablePart);
  for (char c : name) {
    switch (c) {
      case '%':
        topic += "%25";
        break;
      case '/':
        topic += "%2F";
        break;
      case '+':
        topic += "%2B";
        break;
      case '#':
        topic += "%23";
        break;
      default:
        topic += c;
    }
  }
  return topic;
}

std::string Topics::alarm(int32_t id) const {
  return root + std::string(kAlarmPart) + std::to_string(id);
}

std::optional<std::string> Topics::variable_of(std::string_view topic) const {
  auto encoded = below(root, kVariablePart, topic);
  if (!encoded) return std::nullopt;
  std::string name;
  for (size_t i = 0; i < encoded->size(); ++i) {
    char c = (*encoded)[i];
    if (c != '%') {
      name += c;
      continue;
    }
    // Near the end of the text substr() gives fewer than two characters, or none, and then no code
    // matches. Only the codes that variable() writes are accepted, so "%2f" in small letters gives
    // none.
    std::string_view code = encoded->substr(i + 1, 2);
    if (code == "25")
      name += '%';
    else if (code == "2F")
      name += '/';
    else if (code == "2B")
      name += '+';
    else if (code == "23")
      name += '#';
    else
      return std::nullopt;
    // Steps over the two characters of the code; the loop's own ++i accounts for the percent sign.
    i += 2;
  }
  return name;
}

std::optional<int32_t> Topics::alarm_of(std::string_view topic) const {
  auto digits = below(root, kAlarmPart, topic);
  if (!digits) return std::nullopt;
  int32_t id = 0;
  auto [end, error] = std::from_chars(digits->data(), digits->data() + digits->size(), id);
  // The whole rest must be one number that fits: "12x" stops early, and 3000000000 is out of range
  // for int32_t.
  if (error != std::errc() || end != digits->data() + digits->size()) return std::nullopt;
  return id;
}

std::string variable_payload(const runtime::VariableStore::Variable& variable,
                             std::string_view origin) {
  json message = framework::to_json(variable.value);
  message["origin"] = origin;
  // With replace, bytes that are not valid UTF-8 become the replacement character. The default
  // would throw, here out of a store's change hook.
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string alarm_payload(const runtime::Alarm& alarm, std::string_view origin) {
  // Carries the definition beside the state, so that a panel that does not know the alarm can add
  // it.
  json message = {{"group", alarm.group},
                  {"class", alarm.alarm_class},
                  {"colour", alarm.colour == runtime::AlarmColour::Red ? "red" : "yellow"},
                  {"text", alarm.text},
                  {"active", alarm.active},
                  {"origin", origin}};
  if (!alarm.symbol.empty()) message["symbol"] = alarm.symbol;
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string screen_payload(int32_t screen, std::string_view origin) {
  return json{{"screen", screen}, {"origin", origin}}.dump();
}

std::string write_payload(std::string_view name, const host::Variant& value,
                          std::string_view origin) {
  return json{{"name", name}, {"value", framework::to_json(value)}, {"origin", origin}}.dump(
      -1, ' ', false, json::error_handler_t::replace);
}

host::Result<VariableMessage> read_variable_message(
    const runtime::VariableStore::Variable& variable, std::string_view payload) {
  auto message = json_object(payload);
  if (!message) return message.failure();
  const json& m = message.value();
  std::string declared(runtime::type_name(variable.type));
  auto type = m.find("type");
  if (type == m.end() || !type->is_string()) return mismatch("no \"type\"");
  // The names must be equal before any conversion is tried: a payload typed for another numeric
  // type is refused even when its value would fit.
  if (type->get<std::string>() != declared) {
    return mismatch("type " + type->get<std::string>() + ", but the variable is " + declared);
  }
  auto value = m.find("value");
  if (value == m.end()) return mismatch("no \"value\"");
  auto raw = variant_of(*value, variable.type);
  if (!raw) return raw.failure();
  // variant_of() settles only the kind of JSON value. One that the variable's type cannot take
  // fails here, and the converter's failure number is passed on.
  auto converted = runtime::convert_to(variable.type, raw.value());
  if (!converted) {
    return refused(converted.failure().number, "value " + value->dump() + " does not fit " +
                                                   declared + " (" +
                                                   converted.failure().description + ")");
  }
  return VariableMessage{converted.value(), origin_of(m)};
}

host::Result<AlarmMessage> read_alarm_message(int32_t id, std::string_view payload) {
  auto message = json_object(payload);
  if (!message) return message.failure();
  const json& m = message.value();
  AlarmMessage out;
  out.id = id;
  out.origin = origin_of(m);
  auto active = m.find("active");
  if (active == m.end() || !active->is_boolean()) return mismatch("no \"active\": true or false");
  out.active = active->get<bool>();

  // One of these four keys makes all four required. With none of them the message is a bare state
  // and definition stays unset; a symbol alone does not count.
  bool defined =
      m.contains("group") || m.contains("class") || m.contains("colour") || m.contains("text");
  if (!defined) return out;
  runtime::AlarmDefinition d;
  d.id = id;
  for (const char* key : {"group", "class"}) {
    auto it = m.find(key);
    if (it == m.end() || !it->is_number_integer()) {
      return mismatch(std::string("\"") + key + "\" must be a whole number");
    }
    int64_t n = it->get<int64_t>();
    // The upper bound keeps the cast to int32_t exact. An unsigned number too big for int64_t
    // comes out negative and fails the lower bound.
    if (n < 1 || n > std::numeric_limits<int32_t>::max()) {
      return refused(host::errors::kInvalidArgument,
                     std::string("\"") + key + "\" must be 1 or more");
    }
    (std::string_view(key) == "group" ? d.group : d.alarm_class) = static_cast<int32_t>(n);
  }
  auto colour = m.find("colour");
  if (colour == m.end() || !colour->is_string()) return mismatch("\"colour\" must be a text");
  if (*colour == "red") {
    d.colour = runtime::AlarmColour::Red;
  } else if (*colour == "yellow") {
    d.colour = runtime::AlarmColour::Yellow;
  } else {
    return refused(host::errors::kInvalidArgument, "\"colour\" must be red or yellow");
  }
  auto text = m.find("text");
  if (text == m.end() || !text->is_string()) return mismatch("\"text\" must be a text");
  d.text = text->get<std::string>();
  if (auto symbol = m.find("symbol"); symbol != m.end()) {
    if (!symbol->is_string()) return mismatch("\"symbol\" must be a text");
    d.symbol = symbol->get<std::string>();
  }
  // add_line_alarm() is given the definition alone, so the state has to be in it too.
  d.active = out.active;
  out.definition = d;
  return out;
}

}  // namespace line
