/*
 * Keeps the known alarms in one vector and numbers activations upwards, so that a higher number
 * means a newer one. Every change of state passes through set_active(), which sets number and time
 * before it tells the listener. Ad-hoc alarms enter through add_line_alarm() and leave in clear(),
 * while the next free id and their kinds are kept beyond that. Pointers from find() lead into the
 * vector and hold only until an alarm is added or removed.
 */
#include "runtime/alarm_store.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace runtime {

namespace {

// A known alarm, not raised yet.
Alarm alarm_of(const AlarmDefinition& d, bool ad_hoc) {
  Alarm a;
  a.id = d.id;
  a.group = d.group;
  a.alarm_class = d.alarm_class;
  a.colour = d.colour;
  a.text = d.text;
  a.symbol = d.symbol;
  a.ad_hoc = ad_hoc;
  return a;
}

}  // namespace

AlarmStore::AlarmStore(const std::vector<AlarmDefinition>& definitions) {
  for (const auto& d : definitions) alarms_.push_back(alarm_of(d, false));
  for (const auto& d : definitions) {
    // No listener can be set yet during construction, so these activations are not announced.
    if (d.active) set_active(*find_mutable(d.id), true);
  }
}

const Alarm* AlarmStore::find(int32_t id) const {
  auto it =
      std::find_if(alarms_.begin(), alarms_.end(), [id](const Alarm& a) { return a.id == id; });
  return it == alarms_.end() ? nullptr : &*it;
}

Alarm* AlarmStore::find_mutable(int32_t id) {
  return const_cast<Alarm*>(find(id));
}

namespace {

host::Failure unknown_alarm(int32_t id) {
  return {kUnknownAlarm, "Alarm " + std::to_string(id) + " is not defined in the project",
          "AlarmService"};
}

}  // namespace

void AlarmStore::set_active(Alarm& alarm, bool active) {
  // A repeated raise ends here: the alarm does not move to the front of the newest-first list and
  // the listener is not called.
  if (alarm.active == active) return;
  alarm.active = active;
  if (active) {
    alarm.activation = ++last_activation_;
    alarm.activated_at = std::chrono::system_clock::now();
  }
  if (on_change) on_change(alarm);
}

host::Status AlarmStore::raise(int32_t id) {
  Alarm* alarm = find_mutable(id);
  if (!alarm) return unknown_alarm(id);
  set_active(*alarm, true);
  return {};
}

host::Status AlarmStore::clear(int32_t id) {
  Alarm* alarm = find_mutable(id);
  if (!alarm) return unknown_alarm(id);
  set_active(*alarm, false);
  // Removed only after set_active(), because the listener receives a reference to this very
  // element. An ad-hoc alarm that was added inactive goes here too, without a call to the
  // listener.
  if (alarm->ad_hoc && !alarm->active) {
    std::erase_if(alarms_, [id](const Alarm& a) { return a.id == id; });
  }
  return {};
}

void AlarmStore::clear_all() {
  // A copy is needed, since clear() may erase from alarms_ during the loop. The copy is newest
  // first, so it is walked backwards.
  std::vector<Alarm> active = active_newest_first();
  for (auto it = active.rbegin(); it != active.rend(); ++it) clear(it->id).ignore_failure();
}

host::Result<int32_t> AlarmStore::raise_ad_hoc(int32_t group, int32_t alarm_class,
                                               AlarmColour colour, std::string text,
                                               std::string symbol) {
  if (group < 1 || alarm_class < 1) return host::invalid_argument("AlarmService");
  AlarmDefinition d;
  d.id = next_ad_hoc_id_;
  // The counter covers ids already removed, the loop those of the project. With the counter at 1
  // and project ids 3 and 10 the new id is 11; the counter then goes to 12 and stays there after
  // 11 is cleared.
  for (const Alarm& a : alarms_) d.id = std::max(d.id, a.id + 1);
  d.group = group;
  d.alarm_class = alarm_class;
  d.colour = colour;
  d.text = std::move(text);
  d.symbol = std::move(symbol);
  d.active = true;
  HOST_TRY(add_line_alarm(d));
  return d.id;
}

host::Status AlarmStore::add_line_alarm(const AlarmDefinition& d) {
  if (find(d.id) || d.group < 1 || d.alarm_class < 1) return host::invalid_argument("AlarmService");
  // Ids of alarms added later lie above it; its group and class stay known after it goes.
  next_ad_hoc_id_ = std::max(next_ad_hoc_id_, d.id + 1);
  ad_hoc_kinds_.emplace(d.group, d.alarm_class);
  alarms_.push_back(alarm_of(d, true));
  if (d.active) set_active(alarms_.back(), true);
  return {};
}

AlarmQuery AlarmStore::query(int32_t group, int32_t alarm_class) const {
  AlarmQuery result;
  for (const Alarm& a : alarms_) {
    if ((group != 0 && a.group != group) || (alarm_class != 0 && a.alarm_class != alarm_class)) {
      continue;
    }
    result.matched = true;
    if (!a.active) continue;
    if (a.colour == AlarmColour::Red)
      ++result.red;
    else
      ++result.yellow;
  }
  // Kinds of removed alarms affect only `matched`: after the sole alarm of group 3, class 2 was
  // raised ad hoc and cleared, query(3, 0) matches with both counts 0.
  for (const auto& [g, c] : ad_hoc_kinds_) {
    if ((group == 0 || g == group) && (alarm_class == 0 || c == alarm_class)) result.matched = true;
  }
  return result;
}

std::vector<Alarm> AlarmStore::active_newest_first() const {
  std::vector<Alarm> active;
  std::copy_if(alarms_.begin(), alarms_.end(), std::back_inserter(active),
               [](const Alarm& a) { return a.active; });
  // No two active alarms share an activation number, so the order is unambiguous.
  std::sort(active.begin(), active.end(),
            [](const Alarm& x, const Alarm& y) { return x.activation > y.activation; });
  return active;
}

}  // namespace runtime
