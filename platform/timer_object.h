#pragma once

#include <cstdint>

#include "host/user_control.h"
#include "platform/standin_object.h"

namespace platform {

// The framework's timer child, type name "Timer": Interval (Long, milliseconds, 0 to
// 65535; others fail with 380) and Enabled (Boolean). As the platform's timer does, it
// starts enabled with interval 0, and it ticks only while it is enabled with an interval
// above 0; each tick raises its "Timer" event (the container delivers the ticks).
class TimerObject : public StandInObject {
 public:
  static constexpr int32_t kMaxInterval = 65535;

  explicit TimerObject(Instruments& instruments) : StandInObject("Timer", "Timer", instruments) {
    add_property(
        "Interval", host::member::kInterval, [this] { return host::Variant(interval_); },
        [this](const host::Variant& v) -> host::Status {
          auto ms = v.to_long();
          if (!ms) return ms.failure();
          if (ms.value() < 0 || ms.value() > kMaxInterval) {
            return host::Failure{380, "Invalid property value", "Timer"};
          }
          interval_ = ms.value();
          return {};
        });
    add_property(
        "Enabled", host::member::kEnabled, [this] { return host::Variant(enabled_); },
        [this](const host::Variant& v) -> host::Status {
          auto on = v.to_bool();
          if (!on) return on.failure();
          enabled_ = on.value();
          return {};
        });
  }

  int32_t interval() const { return interval_; }
  bool enabled() const { return enabled_; }
  bool ticking() const { return enabled_ && interval_ > 0; }

 private:
  int32_t interval_ = 0;
  bool enabled_ = true;
};

}  // namespace platform
