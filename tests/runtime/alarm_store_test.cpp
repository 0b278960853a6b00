/*
 * Checks the alarm store behind the controls: counting by group and class, the order of active
 * alarms, the change hook and alarms added while running. Each test builds its own store from the
 * same five definitions, whose active ones are raised on construction. Raising and clearing then
 * change the state that query, active_newest_first and on_change report. Configured alarms stay in
 * the store when cleared, whereas ad hoc ones leave it and only their group and class stay known.
 */
#include "runtime/alarm_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using runtime::AlarmColour;
using runtime::AlarmDefinition;
using runtime::AlarmStore;

// Group 1104: two red (one active) and one yellow (active); group 1105: one yellow, class 2,
// inactive; group 1120: one red, class 2, active.
std::vector<AlarmDefinition> definitions() {
  return {
      {1, 1104, 1, AlarmColour::Red, "Motor 1 overload", "Symbols\\MotorH.bmp", true},
      {2, 1104, 1, AlarmColour::Red, "Motor 2 overload", "", false},
      {3, 1104, 2, AlarmColour::Yellow, "Motor 1 warm", "", true},
      {4, 1105, 2, AlarmColour::Yellow, "Valve slow", "Symbols\\Valve.bmp", false},
      {5, 1120, 2, AlarmColour::Red, "Air lost", "", true},
  };
}

// One query with its expected answer. In group and alarm_class 0 stands for all; matched tells
// whether such an alarm is known, active or not.
struct QueryCase {
  int32_t group;
  int32_t alarm_class;
  bool matched;
  int32_t red;
  int32_t yellow;
};

TEST(AlarmStore, a_query_counts_the_active_alarms_of_group_and_class_by_colour) {
  AlarmStore store(definitions());
  // For example, class 2 across groups covers alarms 3, 4 and 5: 3 is an active yellow, 4 is
  // inactive and 5 an active red, giving one of each. A group of -1 is no wildcard and matches
  // nothing.
  const QueryCase cases[] = {
      {1104, 0, true, 1, 1},   // one red active, one red inactive, one yellow
      {1104, 1, true, 1, 0},   //
      {1104, 2, true, 0, 1},   //
      {0, 0, true, 2, 1},      // all groups, all classes
      {0, 2, true, 1, 1},      // class 2 across groups
      {1105, 0, true, 0, 0},   // configured but inactive: True with no counts
      {1105, 1, false, 0, 0},  // no alarm of that class in the group
      {1106, 0, false, 0, 0},  // no alarm configured in the group
      {0, 3, false, 0, 0},     // no alarm of that class anywhere
      {-1, 0, false, 0, 0},    //
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE("group " + std::to_string(c.group) + ", class " + std::to_string(c.alarm_class));
    runtime::AlarmQuery q = store.query(c.group, c.alarm_class);
    EXPECT_EQ(q.matched, c.matched);
    EXPECT_EQ(q.red, c.red);
    EXPECT_EQ(q.yellow, c.yellow);
  }
}

TEST(AlarmStore, raising_and_clearing_change_the_counts) {
  AlarmStore store(definitions());
  ASSERT_TRUE(store.raise(2).ok());
  // Alarm 1 is active from the start, so raising 2 makes two reds.
  EXPECT_EQ(store.query(1104, 1).red, 2);
  ASSERT_TRUE(store.clear(1).ok());
  ASSERT_TRUE(store.clear(2).ok());
  runtime::AlarmQuery q = store.query(1104, 1);
  EXPECT_TRUE(q.matched) << "a configured group stays matched with no alarm active";
  EXPECT_EQ(q.red, 0);
}

TEST(AlarmStore, an_unknown_id_fails_to_raise_or_clear) {
  AlarmStore store(definitions());
  auto raised = store.raise(99);
  ASSERT_FALSE(raised.ok());
  EXPECT_EQ(raised.failure().number, runtime::kUnknownAlarm);
  EXPECT_EQ(raised.failure().description, "Alarm 99 is not defined in the project");
  EXPECT_FALSE(store.clear(99).ok());
}

TEST(AlarmStore, active_alarms_come_newest_first_and_a_raised_alarm_keeps_its_place) {
  AlarmStore store(definitions());
  // Start-up raised 1, 3, 5 in project order.
  ASSERT_TRUE(store.raise(4).ok());
  // Were this raise to renew the activation, alarm 1 would move to the front of the list below
  // instead of staying last.
  ASSERT_TRUE(store.raise(1).ok());  // already active: keeps its activation
  std::vector<int32_t> ids;
  for (const auto& a : store.active_newest_first()) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<int32_t>{4, 5, 3, 1}));

  ASSERT_TRUE(store.clear(1).ok());
  // Only a clear in between gives an alarm a new place in the order.
  ASSERT_TRUE(store.raise(1).ok());  // raised anew: now the newest
  EXPECT_EQ(store.active_newest_first().front().id, 1);
}

TEST(AlarmStore, the_change_hook_hears_of_state_changes_only) {
  AlarmStore store(definitions());
  std::vector<std::pair<int32_t, bool>> heard;
  // The hook is set after construction, so the start-up activations are not heard. It gets the
  // alarm in its new state: active is true after a raise and false after a clear.
  store.on_change = [&](const runtime::Alarm& a) { heard.emplace_back(a.id, a.active); };
  ASSERT_TRUE(store.raise(1).ok());  // already active
  ASSERT_TRUE(store.clear(2).ok());  // already inactive
  ASSERT_TRUE(store.raise(2).ok());
  store.clear_all();
  // clear_all reports in order of activation, oldest first: 1, 3, 5 from start-up, then 2, which
  // was raised last. By id, 2 would come second.
  EXPECT_EQ(heard, (std::vector<std::pair<int32_t, bool>>{
                       {2, true}, {1, false}, {3, false}, {5, false}, {2, false}}));
}

TEST(AlarmStore, an_ad_hoc_alarm_counts_like_a_configured_one_and_its_kind_stays_known) {
  AlarmStore store(definitions());
  EXPECT_FALSE(store.query(1130, 0).matched);
  // The symbol is optional, as the last call of this test shows.
  auto id = store.raise_ad_hoc(1130, 1, AlarmColour::Yellow, "Test alarm", "Symbols\\Test.bmp");
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(id.value(), 6) << "above every known id";
  EXPECT_EQ(store.active_newest_first().front().id, 6);
  runtime::AlarmQuery q = store.query(1130, 0);
  EXPECT_TRUE(q.matched);
  EXPECT_EQ(q.yellow, 1);
  ASSERT_TRUE(store.clear(6).ok());
  EXPECT_TRUE(store.query(1130, 0).matched);
  EXPECT_TRUE(store.query(0, 1).matched);
  // Group and class are remembered as a pair: 1130 was used with class 1 only, so class 2 does not
  // match.
  EXPECT_FALSE(store.query(1130, 2).matched);
  // Cleared, it is gone, and its id is not given again.
  EXPECT_EQ(store.find(6), nullptr);
  EXPECT_EQ(store.alarms().size(), 5u);
  // Taking the highest id present plus one would give 6 again, so the store has to remember the
  // ids it has handed out.
  EXPECT_EQ(store.raise_ad_hoc(1130, 1, AlarmColour::Red, "Again").value(), 7);
}

TEST(AlarmStore, thousands_of_cleared_ad_hoc_alarms_leave_only_the_active_ones) {
  AlarmStore store(definitions());
  // Each round must leave nothing behind in the list. The ids still run on, from 6 to 5005, so the
  // kept alarm gets 5006.
  for (int i = 0; i < 5000; ++i) {
    auto id = store.raise_ad_hoc(1130, 1, AlarmColour::Red, "Flood");
    ASSERT_TRUE(id.ok());
    ASSERT_TRUE(store.clear(id.value()).ok());
  }
  auto kept = store.raise_ad_hoc(1131, 1, AlarmColour::Yellow, "Kept");
  // Five configured alarms and the kept one, which was added at the end.
  EXPECT_EQ(store.alarms().size(), 6u);
  EXPECT_EQ(store.alarms().back().id, kept.value());
}

TEST(AlarmStore, an_ad_hoc_alarm_needs_a_group_and_a_class) {
  AlarmStore store(definitions());
  // Group 0 and class 0 mean all in a query, so an alarm cannot carry them itself. A refused alarm
  // leaves the list as it was.
  EXPECT_FALSE(store.raise_ad_hoc(0, 1, AlarmColour::Red, "x").ok());
  EXPECT_FALSE(store.raise_ad_hoc(1104, 0, AlarmColour::Red, "x").ok());
  EXPECT_EQ(store.alarms().size(), 5u);
}

}  // namespace
