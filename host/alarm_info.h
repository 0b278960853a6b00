/*
 * Gives an alarm object typed calls by turning each one into a dispatch by fixed identifier on the
 * held pointer. A default-constructed wrapper holds null, so its calls fail with 91 instead of
 * crashing.
 */
#pragma once

#include <cstdint>

#include "host/dispatch.h"

namespace host {

// The runtime's alarm information component, ProgID "VW4AlarmInfoLib.VWAlarmInfo".
// Events: EndOfTestMode(), GetAlarmSymbol(name, picture), GetParentInfo(hwnd, name).
class AlarmInfo {
 public:
  static constexpr DispId kAlarmWalk = 2;
  static constexpr DispId kActivate = 10;
  static constexpr DispId kDraw = 12;
  static constexpr DispId kStepAlarm = 14;

  AlarmInfo() = default;
  explicit AlarmInfo(DispatchPtr object) : object_(std::move(object)) {}
  const DispatchPtr& object() const { return object_; }

  Status AlarmWalk(bool on) { return put_property(object_, kAlarmWalk, {on}); }
  Status Activate() { return status_of(call_method(object_, kActivate)); }
  // The argument needs a named array because the call takes a mutable span; any returned value is
  // dropped.
  Status Draw(int32_t device_context) {
    Variant args[] = {device_context};
    return status_of(call_method(object_, kDraw, args));
  }
  Status StepAlarm() { return status_of(call_method(object_, kStepAlarm)); }

 private:
  DispatchPtr object_;
};

}  // namespace host
