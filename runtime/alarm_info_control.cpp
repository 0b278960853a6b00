/*
 * Leads a page through the active alarms, newest first, and records a text line for the current
 * one at each draw call. The constructor binds the page's members to handlers, which work through
 * start_walk(), step() and arrive_at(); the last of these asks the page for a picture by raising
 * an event. The walk holds no list of its own: steps, positions and lines take a fresh one from
 * the shared store, and the remembered activation number keeps the place in it. StepAlarm has an
 * effect only after AlarmWalk was put True.
 */
#include "runtime/alarm_info_control.h"

#include <utility>

#include "runtime/arguments.h"

namespace runtime {

AlarmInfoControl::AlarmInfoControl(framework::Instruments& instruments,
                                   std::shared_ptr<const AlarmStore> alarms)
    : MemberTableObject(kTypeName, kTypeName, instruments), alarms_(std::move(alarms)) {
  add_property(
      "AlarmWalk", host::AlarmInfo::kAlarmWalk, [this] { return host::Variant(walking_); },
      [this](const host::Variant& v) -> host::Status {
        auto on = v.to_bool();
        if (!on) return on.failure();
        if (on.value()) {
          start_walk();
        } else {
          walking_ = false;
          current_id_.reset();
        }
        return {};
      });
  add_method("Activate", host::AlarmInfo::kActivate,
             [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
               HOST_TRY(expect_arguments(args, 0));
               ++activations_;
               // The page answers by overwriting these values, so they are read only after raise()
               // returns. An answer that does not convert counts as 0 or as empty text.
               host::Variant answers[] = {int32_t{0}, ""};
               raise("GetParentInfo", answers);
               parent_info_ = ParentInfo{answers[0].to_long().value_or(0),
                                         answers[1].to_string().value_or("")};
               return host::Variant();
             });
  add_method("Draw", host::AlarmInfo::kDraw,
             [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
               HOST_TRY(expect_arguments(args, 1));
               auto hdc = args[0].to_long();
               if (!hdc) return hdc.failure();
               ++drawings_;
               last_drawing_ = Drawing{hdc.value(), current_line()};
               return host::Variant();
             });
  add_method("StepAlarm", host::AlarmInfo::kStepAlarm,
             [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
               HOST_TRY(expect_arguments(args, 0));
               if (walking_) step();
               return host::Variant();
             });
}

void AlarmInfoControl::end_test_mode() {
  raise("EndOfTestMode");
}

void AlarmInfoControl::start_walk() {
  walking_ = true;
  // Forgotten before the store is asked, so that a restart with no active alarm stands on none and
  // not on the alarm of the walk before.
  current_id_.reset();
  current_activation_ = 0;
  auto active = alarms_->active_newest_first();
  if (!active.empty()) arrive_at(active.front());
}

void AlarmInfoControl::step() {
  auto active = alarms_->active_newest_first();
  // With activations 7, 5 and 2 active and the walk on 5, the loop passes 7 and 5 and takes 2; it
  // does the same when 5 has been cleared.
  for (const Alarm& a : active) {
    // Without a current alarm the first step takes the newest one.
    if (!current_id_ || a.activation < current_activation_) {
      arrive_at(a);
      return;
    }
  }
  // Past the last: stay where it is.
}

void AlarmInfoControl::arrive_at(const Alarm& alarm) {
  // The place is stored before the event, so a handler that draws gets the new alarm's line. Both
  // callers pass an element of their own copied list, which stays valid if the store changes
  // meanwhile.
  current_id_ = alarm.id;
  current_activation_ = alarm.activation;
  current_text_ = alarm.text;
  if (alarm.symbol.empty()) return;
  ++symbol_requests_;
  host::Variant args[] = {alarm.symbol, host::DispatchPtr()};
  raise("GetAlarmSymbol", args);
  last_symbol_ = SymbolRequest{alarm.symbol, args[1].to_object().value_or(nullptr)};
}

std::optional<int32_t> AlarmInfoControl::current_alarm() const {
  return current_id_;
}

int AlarmInfoControl::position() const {
  if (!current_id_) return 0;
  // Counted among the active alarms as they are now: those newer than it stand before it.
  int newer = 0;
  for (const Alarm& a : alarms_->active_newest_first()) {
    if (a.activation > current_activation_) ++newer;
  }
  return newer + 1;
}

std::string AlarmInfoControl::current_line() const {
  if (!walking_) return {};
  size_t total = alarms_->active_newest_first().size();
  // A walk begun with no active alarm shows "0/1" once one is raised, until the next step moves
  // onto it.
  if (!current_id_) return "0/" + std::to_string(total);
  return std::to_string(position()) + "/" + std::to_string(total) + " " + current_text_;
}

}  // namespace runtime
