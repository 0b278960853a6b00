#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/result.h"
#include "runtime/project.h"

namespace runtime {

// The failure number of raising or clearing an alarm that the project does not know.
inline constexpr int32_t kUnknownAlarm = static_cast<int32_t>(0x80041002u);

struct Alarm {
  int32_t id = 0;
  int32_t group = 0;
  int32_t alarm_class = 0;
  AlarmColour colour = AlarmColour::Red;
  std::string text;
  std::string symbol;  // project-relative picture name; empty: none
  bool active = false;
  // Order of the latest activation (1 for the first alarm ever raised); 0: never raised.
  uint64_t activation = 0;
  std::chrono::system_clock::time_point activated_at;
  bool ad_hoc = false;  // raised from the workbench, not declared in the project
};

// What a query answers: whether any alarm matches group and class, and the active ones
// among them by colour.
struct AlarmQuery {
  bool matched = false;
  int32_t red = 0;
  int32_t yellow = 0;
};

// The runtime's alarms with their active state. The project's alarms marked active are
// raised at construction, in the order the project lists them.
class AlarmStore {
 public:
  explicit AlarmStore(const std::vector<AlarmDefinition>& definitions);

  // Take an alarm id; raise or clear that alarm. Raising an active alarm, or clearing an
  // inactive one, changes nothing (an active alarm keeps its activation). A cleared ad-hoc
  // alarm is removed, so that a host that raises alarms of its own for hours keeps no more
  // than the active ones; its group and class stay known to queries. Fail with
  // kUnknownAlarm for an id that is not known.
  host::Status raise(int32_t id);
  host::Status clear(int32_t id);
  // Clears every active alarm, oldest first.
  void clear_all();

  // Takes the alarm's settings; adds a new alarm, raises it and returns its id, which is
  // above every id known so far, removed ones included. Fails with 5 (Invalid procedure call
  // or argument) for a group or class below 1. Once added, the alarm's group and class stay
  // known to queries, active or not, also after the alarm is cleared and removed.
  host::Result<int32_t> raise_ad_hoc(int32_t group, int32_t alarm_class, AlarmColour colour,
                                     std::string text, std::string symbol = {});

  // Takes an alarm with its id, such as one that another panel of the line made known; adds
  // it as an ad-hoc alarm (removed when it is cleared, its group and class known from now
  // on) and raises it when it is active. Fails with 5 for an id that is known already or a
  // group or class below 1.
  host::Status add_line_alarm(const AlarmDefinition& alarm);

  // Takes a group and a class, 0 standing for all of either. Counts the active alarms that
  // match into red and yellow by each alarm's colour; `matched` is True when at least one
  // known alarm, active or not, matches, and False when none does (then both counts are 0).
  // Notes: what group and class select in the real runtime is its own matter; we assume a
  // query is True for any configured group and class, so that a quiet key turns grey.
  AlarmQuery query(int32_t group, int32_t alarm_class) const;

  // All known alarms: the project's in its order, then the active ad-hoc ones as they came.
  const std::vector<Alarm>& alarms() const { return alarms_; }
  const Alarm* find(int32_t id) const;
  // The active alarms, the newest first.
  std::vector<Alarm> active_newest_first() const;

  // Called after every change of an alarm's active state; for the panel.
  std::function<void(const Alarm&)> on_change;

 private:
  Alarm* find_mutable(int32_t id);
  void set_active(Alarm& alarm, bool active);

  std::vector<Alarm> alarms_;
  uint64_t last_activation_ = 0;
  int32_t next_ad_hoc_id_ = 1;
  // The group and class of every ad-hoc alarm ever raised.
  std::set<std::pair<int32_t, int32_t>> ad_hoc_kinds_;
};

}  // namespace runtime
