#pragma once

#include <cstdint>

#include "framework/member_table_object.h"
#include "host/user_control.h"

namespace platform {

// The framework's timer child, type name "Timer": Interval (Long, milliseconds, 0 to
// 65535; others fail with 380) and Enabled (Boolean). As the platform's timer does, it
// starts enabled with interval 0, and it ticks only while it is enabled with an interval
// above 0; each tick raises its "Timer" event (the container delivers the ticks).
class TimerObject : public framework::MemberTableObject {
 public:
  static constexpr int32_t kMaxInterval = 65535;

  explicit TimerObject(framework::Instruments& instruments) : framework::MemberTableObject("Timer", "Timer", instruments) {
    add_value_property("Interval", host::member::kInterval, interval_,
                       within<int32_t>(0, kMaxInterval));
    add_value_property("Enabled", host::member::kEnabled, enabled_);
  }

  int32_t interval() const { return interval_; }
  bool enabled() const { return enabled_; }
  bool ticking() const { return enabled_ && interval_ > 0; }

 private:
  int32_t interval_ = 0;
  bool enabled_ = true;
};

}  // namespace platform
