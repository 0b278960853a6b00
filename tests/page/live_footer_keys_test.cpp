// The footer's keys: help for the latest high alarm (1), the screen change (2) and the
// walk through the current alarms (3); every other key does nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/page/page_fixture.h"

namespace {

using page_testing::alarm_yaml;
using page_testing::call_text;
using page_testing::RowPage;

// A page whose alarm total comes from `alarms` red alarms of group 1120, ids 1 to `alarms`,
// all active; the cyclic update has run once.
class KeyedPage : public RowPage {
 public:
  // Builds the page in the order the tests rely on: the alarms are in the runtime before the page
  // exists, Timer_Timer then brings their total into AlarmAnzahl, and the journal is emptied last
  // so that none of this shows up in page_calls. With `alarms` 0 the loop adds nothing and the
  // total stays 0.
  void start(int alarms) {
    std::string yaml;
    for (int id = 1; id <= alarms; ++id) yaml += alarm_yaml(id, 1120, 1, "red", true);
    write_runtime(page_testing::standard_variables(), yaml);
    write_settings("[Project]\nCam1=10\n");
    create_page();
    page().Timer_Timer();
    forget_journal();
  }

  // The operator presses key `k`, whether it is active or not.
  void press(int k) {
    // Emptied before the click, so that page_calls afterwards holds what this one press caused and
    // nothing from earlier steps.
    forget_journal();
    ASSERT_TRUE(footer().click(k, true));
  }

  // The page's calls since the last press, as text.
  std::vector<std::string> page_calls() {
    std::vector<std::string> found;
    for (const auto& e : instruments().journal.entries()) {
      // Entries of any other direction are left out, so the exact comparisons in the tests cover
      // only calls.
      if (e.direction == framework::JournalEntry::Direction::Call) found.push_back(call_text(e));
    }
    return found;
  }
};

// These lists are compared whole: a press that makes an extra call, or calls VWAlarmInfo before
// Header, fails the test.
const std::vector<std::string> kStart = {"Header.AlarmAnzeige(true)",
                                         "VWAlarmInfo.AlarmWalk(true)"};
const std::vector<std::string> kStep = {"Header.AlarmAnzeige(true)", "VWAlarmInfo.StepAlarm()"};
const std::vector<std::string> kEnd = {"Header.AlarmAnzeige(false)",
                                       "VWAlarmInfo.AlarmWalk(false)"};

TEST(FooterKeys, the_walk_through_shows_positions_1_to_n_and_the_press_after_the_last_ends_it) {
  for (int n : {0, 1, 3}) {
    SCOPED_TRACE("alarm total " + std::to_string(n));
    KeyedPage p;
    ASSERT_NO_FATAL_FAILURE(p.start(n));
    ASSERT_EQ(p.fields().AlarmAnzahl, n);
    // The number of presses that leave the walk-through running: 1 for totals 0 and 1, 3 for total
    // 3. The press after the loop is therefore number 2, 2 and 4, and must end it.
    const int last = n == 0 ? 1 : n;  // with no alarm the first press still starts it
    for (int press = 1; press <= last; ++press) {
      SCOPED_TRACE("press " + std::to_string(press));
      p.press(3);
      EXPECT_EQ(p.page_calls(), press == 1 ? kStart : kStep);
      EXPECT_TRUE(p.fields().AlarmDurchlauf);
      EXPECT_EQ(p.fields().AlarmIndex, press);
      EXPECT_TRUE(p.header().alarm_anzeige());
      EXPECT_TRUE(p.alarm_info().walking());
      // With no alarm the two counters part: AlarmIndex is 1 after the starting press, while the
      // alarm display has nothing to show and stays at position 0.
      EXPECT_EQ(p.alarm_info().position(), n == 0 ? 0 : press);
    }
    p.press(3);
    EXPECT_EQ(p.page_calls(), kEnd);
    EXPECT_FALSE(p.fields().AlarmDurchlauf);
    EXPECT_EQ(p.fields().AlarmIndex, last);  // not reset; the next start sets it
    EXPECT_FALSE(p.header().alarm_anzeige());
    EXPECT_FALSE(p.alarm_info().walking());
    EXPECT_TRUE(p.reports().empty());
  }
}

TEST(FooterKeys, when_the_alarm_total_drops_below_the_position_the_next_press_ends_the_walk) {
  KeyedPage p;
  ASSERT_NO_FATAL_FAILURE(p.start(3));
  p.press(3);
  p.press(3);
  ASSERT_EQ(p.fields().AlarmIndex, 2);
  // Alarms 1 and 2 go and alarm 3 stays, which puts the total (1) below the position already
  // reached (2).
  ASSERT_TRUE(p.runtime().alarms().clear(1).ok());
  ASSERT_TRUE(p.runtime().alarms().clear(2).ok());
  // AlarmAnzahl is brought up to date by the cyclic update, so without this run the next press
  // would still be judged against the old total of 3.
  p.page().Timer_Timer();
  ASSERT_EQ(p.fields().AlarmAnzahl, 1);

  p.press(3);
  EXPECT_EQ(p.page_calls(), kEnd);
  EXPECT_FALSE(p.fields().AlarmDurchlauf);
  EXPECT_EQ(p.fields().AlarmIndex, 2);
}

TEST(FooterKeys, key_2_names_the_page_only_during_a_walk_through_then_asks_for_screen_1102) {
  KeyedPage p;
  ASSERT_NO_FATAL_FAILURE(p.start(2));
  struct Row {
    bool walking;
    const char* name;
  };
  // The idle row comes again after the walking one to show that the name goes back to empty once a
  // walk-through has ended.
  const Row rows[] = {{false, ""}, {true, "412_Corvane"}, {false, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.walking ? "walking" : "idle");
    // Key 3 is pressed only when the page is not yet in the state the row wants; for the walking
    // row this starts the walk-through at index 1.
    if (p.fields().AlarmDurchlauf != row.walking) p.press(3);
    if (row.walking) p.press(3);  // one step further in: key 2 must not touch the walk
    const int16_t index = p.fields().AlarmIndex;
    // A value that matches no row, so that the read-back below proves key 2 wrote the variable,
    // even where the name is empty.
    p.set_variable("Ch-1.intern<.bildname>", "something else");
    p.press(2);
    EXPECT_EQ(p.page_calls(), (std::vector<std::string>{
                                  "VariableService.WriteVariable(\"Ch-1.intern<.bildname>\", \"" +
                                      std::string(row.name) + "\")",
                                  "AlarmService.OpenScreen(1102)"}));
    EXPECT_EQ(p.runtime().variables().read("Ch-1.intern<.bildname>").value(),
              host::Variant(row.name));
    EXPECT_EQ(p.runtime().screen_requests().back(), 1102);
    EXPECT_EQ(p.fields().AlarmDurchlauf, row.walking);
    EXPECT_EQ(p.fields().AlarmIndex, index);
    // Leave the walk-through for the next row as it found it.
    if (row.walking) {
      // One press is enough because the total is 2 and the extra step above already took the index
      // to 2, the last position. With more alarms in start() this press would only step, and the
      // assertion below would fail.
      p.press(3);
      ASSERT_FALSE(p.fields().AlarmDurchlauf);
    }
  }
  EXPECT_TRUE(p.reports().empty());
}

TEST(FooterKeys, key_1_hands_on_the_latest_high_alarm_or_zeros_before_the_first) {
  KeyedPage p;
  ASSERT_NO_FATAL_FAILURE(p.start(0));
  struct Row {
    bool high_alarm;
    int16_t alarm;
    int16_t machine;
  };
  // The rows build on each other on one page: the last raises nothing and must still hand on -12
  // and 2 from the row before. The negative number shows that the sign survives the way into the
  // variable.
  const Row rows[] = {{false, 0, 0}, {true, 4711, 3}, {true, -12, 2}, {false, -12, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.high_alarm ? "after Highalarm " + std::to_string(row.alarm) : "no new alarm");
    // Raised before the press, whose journal reset drops any calls made in response to the event.
    if (row.high_alarm) p.header().raise_highalarm(row.alarm, row.machine);
    p.press(1);
    EXPECT_EQ(p.page_calls(),
              (std::vector<std::string>{
                  "VariableService.WriteVariable(\"Ch-1.intern<.hilfe_fehler>\", " +
                      std::to_string(row.alarm) + ")",
                  "VariableService.WriteVariable(\"Ch-1.intern<.aktuelle_maschine>\", " +
                      std::to_string(row.machine) + ")",
                  "AlarmService.OpenScreen(1101)"}));
    EXPECT_EQ(p.runtime().variables().read("Ch-1.intern<.hilfe_fehler>").value().to_long().value(),
              row.alarm);
    EXPECT_EQ(p.runtime().screen_requests().back(), 1101);
  }
  EXPECT_TRUE(p.reports().empty());
}

TEST(FooterKeys, keys_4_to_11_and_numbers_outside_the_bar_change_nothing) {
  KeyedPage p;
  ASSERT_NO_FATAL_FAILURE(p.start(2));
  // Gives the help fields values other than their initial zeros, so that a key wrongly clearing
  // them would be noticed.
  p.header().raise_highalarm(7, 1);
  p.press(3);  // in a walk-through, where key 3 would step and key 2 would name the page
  // Taken after the alarm and the press above, so it holds a walk-through at index 1 of 2; a stray
  // key 3 would move the index to 2 and differ from it.
  const page::Fields before = p.fields();
  const size_t screens = p.runtime().screen_requests().size();
  const size_t writes = p.runtime().variable_writes().size();

  // Compares against the state before the whole series, not before the latest key, so it must hold
  // again after each one. The sizes catch screen requests and variable writes even if the journal
  // were to miss them.
  auto unchanged = [&] {
    EXPECT_TRUE(p.page_calls().empty()) << testing::PrintToString(p.page_calls());
    EXPECT_EQ(p.fields().AlarmDurchlauf, before.AlarmDurchlauf);
    EXPECT_EQ(p.fields().AlarmIndex, before.AlarmIndex);
    EXPECT_EQ(p.fields().AlarmAnzahl, before.AlarmAnzahl);
    EXPECT_EQ(p.fields().HilfeFehler, before.HilfeFehler);
    EXPECT_EQ(p.fields().HilfeMaschine, before.HilfeMaschine);
    EXPECT_EQ(p.runtime().screen_requests().size(), screens);
    EXPECT_EQ(p.runtime().variable_writes().size(), writes);
  };
  for (int k = 4; k <= 11; ++k) {
    SCOPED_TRACE("key " + std::to_string(k));
    p.press(k);
    unchanged();
  }
  for (int16_t k : {0, -1, 12, 259}) {  // 259 is 3 in its low byte
    SCOPED_TRACE("number " + std::to_string(k));
    // These numbers go straight to the handler and not through press(), so the journal has to be
    // emptied here.
    p.forget_journal();
    p.page().Fußzeile_TasteClick(k);
    unchanged();
  }
  EXPECT_TRUE(p.reports().empty());
}

}  // namespace
