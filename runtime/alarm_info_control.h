#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/member_table_object.h"
#include "host/alarm_info.h"
#include "runtime/alarm_store.h"

namespace runtime {

// The runtime's alarm information component: an alarm walk-through over the active alarms,
// newest first.
//
// - AlarmWalk (2, put/get Boolean): True starts the walk-through at the newest active
//   alarm (again, when it runs already); False ends it.
// - Activate (10): marks the component active and asks the page for its parent with
//   GetParentInfo(hwnd Long byref 0, name String byref ""), once per call, keeping the
//   answers.
// - Draw (12, hdc Long): records that it drew, with the current alarm line while walking.
// - StepAlarm (14): moves the walk-through to the next older active alarm; past the last
//   it stays on the last. Outside a walk-through it does nothing.
// Whenever the walk-through arrives at an alarm with a symbol, it asks the page for the
// picture with GetAlarmSymbol(name String, picture Object byref Nothing) and keeps what
// the page returned. end_test_mode() raises EndOfTestMode().
// Notes: the order of the real walk-through is not known to us; newest first is what an
// operator expects of an alarm list.
class AlarmInfoControl : public framework::MemberTableObject {
 public:
  static constexpr const char* kProgId = "VW4AlarmInfoLib.VWAlarmInfo";
  static constexpr const char* kClassId = "{014D59BD-0FCE-41D2-95BF-8D6D101C7C66}";
  static constexpr const char* kTypeName = "VWAlarmInfo";

  struct ParentInfo {
    int32_t hwnd = 0;
    std::string name;
  };
  struct SymbolRequest {
    std::string name;
    host::DispatchPtr picture;  // what the page handed back; null for no object
  };
  struct Drawing {
    int32_t hdc = 0;
    std::string line;  // the current alarm line; empty outside a walk-through
  };

  AlarmInfoControl(framework::Instruments& instruments, std::shared_ptr<const AlarmStore> alarms);

  // Raises EndOfTestMode() to the page.
  void end_test_mode();

  bool activated() const { return activations_ > 0; }
  int activations() const { return activations_; }
  bool walking() const { return walking_; }
  // The alarm the walk-through stands on, if any.
  std::optional<int32_t> current_alarm() const;
  // 1 for the newest active alarm; 0 when the walk-through stands on none.
  int position() const;
  // "3/5 Motor 1 overload": position, number of active alarms and the alarm's text;
  // "0/0" while walking with no active alarm; empty outside a walk-through.
  std::string current_line() const;

  const std::optional<ParentInfo>& parent_info() const { return parent_info_; }
  const std::optional<SymbolRequest>& last_symbol() const { return last_symbol_; }
  int symbol_requests() const { return symbol_requests_; }
  const std::optional<Drawing>& last_drawing() const { return last_drawing_; }
  int drawings() const { return drawings_; }

 private:
  void start_walk();
  void step();
  void arrive_at(const Alarm& alarm);

  std::shared_ptr<const AlarmStore> alarms_;
  bool walking_ = false;
  // The alarm the walk-through stands on and its activation when it got there: the step
  // goes on to the next older activation, also when this alarm has gone meanwhile.
  std::optional<int32_t> current_id_;
  uint64_t current_activation_ = 0;
  // Its text, kept: a cleared alarm of the host's own is gone from the store.
  std::string current_text_;
  int activations_ = 0;
  std::optional<ParentInfo> parent_info_;
  std::optional<SymbolRequest> last_symbol_;
  int symbol_requests_ = 0;
  std::optional<Drawing> last_drawing_;
  int drawings_ = 0;
};

}  // namespace runtime
