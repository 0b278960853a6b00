#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/result.h"
#include "host/variant.h"
#include "runtime/alarm_store.h"
#include "runtime/project.h"
#include "runtime/variable_store.h"

// The line's topic scheme on the broker (docs/line.md): where the runtime's variables and
// alarms, the page's screen requests and variable writes are published, and the JSON of
// each message.

namespace line {

// Messages above this size are refused unread.
inline constexpr size_t kMostPayloadBytes = 4096;

// The topics of one line below its root ("plant/line4"):
//   ROOT/var/NAME    retained: {"type": "Integer", "value": 1024, "origin": CLIENT}
//   ROOT/alarm/ID    retained: {"group", "class", "colour", "text", "symbol"?, "active",
//                    "origin"}
//   ROOT/screen      {"screen": 1101, "origin": CLIENT}
//   ROOT/write       {"name", "value": {"type", "value"}, "origin": CLIENT}
//   ROOT/sync/CLIENT the panel's own marker that the retained state has arrived
// A variable's name stands in its topic with "%", "/", "+" and "#" written as %25, %2F,
// %2B and %23.
struct Topics {
  std::string root;

  std::string variable(std::string_view name) const;
  std::string alarm(int32_t id) const;
  std::string screen() const { return root + "/screen"; }
  std::string write() const { return root + "/write"; }
  std::string sync(std::string_view client) const { return root + "/sync/" + std::string(client); }
  std::string variables() const { return root + "/var/#"; }
  std::string alarms() const { return root + "/alarm/#"; }

  // The variable name of a ROOT/var/ topic, or the alarm id of a ROOT/alarm/ topic; none
  // for any other topic.
  std::optional<std::string> variable_of(std::string_view topic) const;
  std::optional<int32_t> alarm_of(std::string_view topic) const;
};

// The payloads the panel publishes.
std::string variable_payload(const runtime::VariableStore::Variable& variable,
                             std::string_view origin);
std::string alarm_payload(const runtime::Alarm& alarm, std::string_view origin);
std::string screen_payload(int32_t screen, std::string_view origin);
std::string write_payload(std::string_view name, const host::Variant& value,
                          std::string_view origin);

// A variable's new value as a message carries it.
struct VariableMessage {
  host::Variant value;  // of the variable's declared type
  std::string origin;
};

// Takes the variable the topic names and the payload; returns the value. Fails with 13
// (Type mismatch) for a payload that is no such JSON object or whose type is not the
// variable's, and with the conversion's failure (6 Overflow) for a value that does not fit.
host::Result<VariableMessage> read_variable_message(
    const runtime::VariableStore::Variable& variable, std::string_view payload);

// An alarm's state as a message carries it: `definition` only when the message gives
// group, class, colour and text.
struct AlarmMessage {
  int32_t id = 0;
  std::optional<runtime::AlarmDefinition> definition;
  bool active = false;
  std::string origin;
};

// Takes the id the topic names and the payload; returns the message. Fails with 13 for a
// payload that is no such JSON object, a member of the wrong kind, or a message without
// "active"; with 5 for a group or class below 1 or a colour other than red and yellow.
host::Result<AlarmMessage> read_alarm_message(int32_t id, std::string_view payload);

}  // namespace line
