#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/dispatch.h"

namespace host {

// The counts of one alarm query: the first yields the red colour, the second yellow.
struct AlarmCounts {
  int32_t red = 0;
  int32_t yellow = 0;
};

// The runtime's alarm and project service.
class AlarmService {
 public:
  static constexpr const char* kClassId = "{133D1773-E8CD-11D1-BBA7-0060082BF884}";
  // Dispatch identifiers in interface order; 3 to 5 are operations the page does not call.
  static constexpr DispId kOpenScreen = 1;
  static constexpr DispId kQueryAlarms = 2;
  static constexpr DispId kResolveFilePath = 6;

  AlarmService() = default;
  explicit AlarmService(DispatchPtr object) : object_(std::move(object)) {}
  const DispatchPtr& object() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  Status OpenScreen(int32_t number) {
    Variant args[] = {number};
    return status_of(call_method(object_, kOpenScreen, args));
  }
  // Counts the active alarms of `group` (0: all) and `alarm_class` (0: all) into `counts`.
  // The counts are written as the call left them, also when it fails.
  Result<bool> QueryAlarms(int32_t group, int32_t alarm_class, AlarmCounts& counts) {
    Variant args[] = {group, alarm_class, counts.red, counts.yellow};
    auto result = call_method(object_, kQueryAlarms, args);
    counts.red = args[2].to_long().value_or(counts.red);
    counts.yellow = args[3].to_long().value_or(counts.yellow);
    return result.and_then([](const Variant& v) { return v.to_bool(); });
  }
  // The full path of a project file name such as "412_Corvane\\412_Corvane.ini".
  Result<std::string> ResolveFilePath(std::string_view name) {
    Variant args[] = {Variant(name)};
    return call_method(object_, kResolveFilePath, args).and_then([](const Variant& v) {
      return v.to_string();
    });
  }

 private:
  DispatchPtr object_;
};

}  // namespace host
