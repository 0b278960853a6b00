// The events of the header, of the alarm information component and of the cam curve's
// variable server.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/alarm_info.h"
#include "host/footer.h"
#include "tests/page/page_fixture.h"

namespace {

using page_testing::alarm_yaml;
using page_testing::call_text;
using page_testing::RowPage;
using page_testing::variables_with;

// Checks how the page answers events from its header, its alarm information component and the
// variable server of the cam curve. Some events are raised through the child and others by calling
// the page's handler directly; the result is read from the journal, the page's fields, the reports
// and the message boxes. Tests create their EventPage as a local object, so a table of cases can
// use a new page for each row or carry one page through all rows. start() puts the runtime and
// settings in place before the page exists, since the page reads them while it is created.
constexpr int32_t kGrey = 0xC0C0C0;
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kWindowHandle = 0x000A0412;  // what the container gives the control

// The cam curve variables of the standard machines FS1 (1) and X (2), with their values.
const std::map<std::string, std::string> kCurveVariables = {
    {"Ch1.FS1_T_kurven<.mFS1_kurv_stell_1>", "type: Integer, value: 112"},
    {"Ch1.FS1_T_kurven<.mFS1_kurv_stell_01>", "type: Integer, value: 90"},
    {"Ch1.X_T_kurven<.mX_kurv_stell_3>", "type: Integer, value: 318"},
};

class EventPage : public RowPage {
 public:
  // Creates the page; the journal then starts after its creation, unless `keep_journal`.
  void start(const std::string& alarms = "", const std::string& settings = "[Project]\nCam1=10\n",
             bool keep_journal = false) {
    write_runtime(variables_with(kCurveVariables), alarms);
    write_settings(settings);
    create_page();
    // Clearing is right for tests of later events. A test of what creation itself calls has to
    // keep the journal, or it would find nothing.
    if (!keep_journal) forget_journal();
  }

  std::vector<std::string> page_calls() {
    std::vector<std::string> found;
    for (const auto& e : instruments().journal.entries()) {
      if (e.direction == framework::JournalEntry::Direction::Call) found.push_back(call_text(e));
    }
    return found;
  }
  // How often QueryAlarms(group, class) was asked.
  int queries(int32_t group, int32_t alarm_class) {
    // Counts exact pairs, so (0, 0), the query for the total, is told apart from (1104, 0), the
    // one for a single group.
    int n = 0;
    for (const auto& e : calls("AlarmService", "QueryAlarms")) {
      if (e.args[0].to_long().value() == group && e.args[1].to_long().value() == alarm_class) ++n;
    }
    return n;
  }
};

// Header events

TEST(HeaderEvents, each_ereignis_event_switches_keys_1_and_2_then_runs_one_full_update) {
  // One page serves all four rows, so each row starts from the state the last one left. The alarm
  // changes in every row, and the keys are switched on, off, left off and switched on again.
  EventPage p;
  // start() uses ASSERT macros through the fixture calls or may be ended early by them, so a fatal
  // failure inside it has to stop the test here.
  ASSERT_NO_FATAL_FAILURE(p.start(alarm_yaml(1, 1104, 1, "red", false)));
  struct Row {
    bool vorhanden;
    bool alarm;
  };
  const Row rows[] = {{true, true}, {false, false}, {false, true}, {true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.vorhanden ? "EreignisVorhanden" : "EreignisNichtVorhanden") +
                 (row.alarm ? " with an alarm" : " without an alarm"));
    if (row.alarm) {
      ASSERT_TRUE(p.runtime().alarms().raise(1).ok());
    } else {
      p.runtime().alarms().clear_all();
    }
    p.forget_journal();
    // No tick runs in between, so new colours can come from nothing but the event.
    if (row.vorhanden) {
      p.header().raise_ereignis_vorhanden();
    } else {
      p.header().raise_ereignis_nicht_vorhanden();
    }
    const std::string on = row.vorhanden ? "true" : "false";
    const auto calls = p.page_calls();
    // Guards the index accesses below.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "Fußzeile.TasteAktiv(1, " + on + ")");
    EXPECT_EQ(calls[1], "Fußzeile.TasteAktiv(2, " + on + ")");
    EXPECT_EQ(p.key(1).active, row.vorhanden);
    EXPECT_EQ(p.key(2).active, row.vorhanden);
    // One whole run of the update, at once: its last query, and the key it colours.
    EXPECT_EQ(p.queries(0, 0), 1);
    // One run asks ten queries, the total among them; a second run would make it twenty and the
    // total two.
    EXPECT_EQ(p.calls("AlarmService", "QueryAlarms").size(), 10u);
    EXPECT_EQ(p.key(4).colour, row.alarm ? kRed : kGrey);
    EXPECT_EQ(p.key(3).active, row.alarm);
  }
  EXPECT_TRUE(p.reports().empty());
}

TEST(HeaderEvents, a_high_alarm_is_only_recorded_for_key_1) {
  EventPage p;
  ASSERT_NO_FATAL_FAILURE(p.start(alarm_yaml(1, 1104, 1, "red", true)));
  std::vector<runtime::FooterKey> keys;
  // Copies of keys 1 to 11; key k is at index k - 1.
  for (int k = 1; k <= 11; ++k) keys.push_back(p.key(k));

  p.header().raise_highalarm(4711, 3);
  // The handler stores two numbers and makes no call to a child, so not even key 1 is touched.
  EXPECT_TRUE(p.page_calls().empty()) << testing::PrintToString(p.page_calls());
  EXPECT_EQ(p.fields().HilfeFehler, 4711);
  EXPECT_EQ(p.fields().HilfeMaschine, 3);
  for (int k = 1; k <= 11; ++k) {
    EXPECT_EQ(p.key(k).colour, keys[k - 1].colour) << "key " << k;
    EXPECT_EQ(p.key(k).active, keys[k - 1].active) << "key " << k;
  }
}

// Alarm info events

TEST(AlarmInfoEvents, a_symbol_is_of_the_h_kind_by_its_fifth_character_from_the_end) {
  struct Row {
    std::string name;
    bool file_exists;
    uint8_t h_symbol;
  };
  // In "AlarmH.bmp" the last five characters are "H.bmp", so H decides; in "Alarm.jpeg" they are
  // ".jpeg", so the dot decides and the result is 0. "Hx" and "hxyz" have fewer than five
  // characters, and there the first one counts. Upper and lower case are alike.
  const Row rows[] = {
      {"AlarmH.bmp", true, 1},
      {"alarmh.gif", true, 1},
      {"Hx", true, 1},
      {"hxyz", true, 1},
      {"Alarm.bmp", true, 0},
      {"Alarm.jpeg", true, 0},
      {"Symbols\\MotorH.bmp", true, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new page for each row keeps HSymbolAbzug from carrying over from the row before.
    EventPage p;
    std::string file = row.name;
    // The file needs forward slashes on disk, while the page is still given the name with its
    // backslash.
    std::replace(file.begin(), file.end(), '\\', '/');
    p.write_file(file, page_testing::tiny_bmp());  // a bitmap, whatever the name says
    ASSERT_NO_FATAL_FAILURE(p.start());
    host::DispatchPtr picture;
    p.page().VWAlarmInfo_GetAlarmSymbol(row.name, picture);
    EXPECT_EQ(p.fields().HSymbolAbzug, row.h_symbol);
    EXPECT_NE(picture, nullptr);
    EXPECT_TRUE(p.message_boxes().empty());
    // The journal's text form doubles a backslash inside a quoted string, so the expected text for
    // the Symbols row has two.
    EXPECT_EQ(
        p.page_calls().front(),
        "AlarmService.ResolveFilePath(\"" +
            std::string(row.name == "Symbols\\MotorH.bmp" ? "Symbols\\\\MotorH.bmp" : row.name) +
            "\")");
    EXPECT_TRUE(p.reports().empty());
  }
}

TEST(AlarmInfoEvents, a_symbol_that_cannot_be_loaded_gives_no_picture_and_one_message) {
  struct Row {
    std::string name;
    std::string resolved;  // below the project folder
    uint8_t h_symbol;
  };
  const Row rows[] = {
      {"Symbols\\MissingH.bmp", "/Symbols/MissingH.bmp", 1},
      {"Missing.bmp", "/Missing.bmp", 0},
      {"", "", 0},  // the project folder itself, which is no picture
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("\"" + row.name + "\"");
    EventPage p;
    ASSERT_NO_FATAL_FAILURE(p.start());
    // The component passes in what it holds; the page replaces it.
    host::DispatchPtr picture = p.container().child("Kurve");
    p.page().VWAlarmInfo_GetAlarmSymbol(row.name, picture);
    // The kind is taken from the name alone, so it is set even though the load fails:
    // "MissingH.bmp" still gives 1.
    EXPECT_EQ(p.fields().HSymbolAbzug, row.h_symbol);
    EXPECT_EQ(picture, nullptr);
    // Brought to normal form, because the message shows the resolved path that way.
    const std::string folder = std::filesystem::path(p.folder()).lexically_normal().string();
    ASSERT_EQ(p.message_boxes().size(), 1u);
    // Beginning and end are checked separately. For the empty name they meet: the message names
    // the folder and nothing below it.
    EXPECT_TRUE(p.message_boxes()[0].starts_with("Picture '" + folder));
    EXPECT_TRUE(p.message_boxes()[0].ends_with(row.resolved + "' can not be loaded !"))
        << p.message_boxes()[0];
    EXPECT_TRUE(p.reports().empty());
  }
}

TEST(AlarmInfoEvents, the_component_receives_no_picture_for_a_missing_h_kind_symbol) {
  EventPage p;
  ASSERT_NO_FATAL_FAILURE(p.start(alarm_yaml(1, 1104, 1, "red", true, "Symbols\\MissingH.bmp")));
  // One run of the timer handler counts the alarm, activates key 3 and keeps the total for the
  // walk-through that the click starts.
  p.page().Timer_Timer();
  ASSERT_TRUE(p.footer().click(3));  // the walk-through arrives at the alarm and asks

  ASSERT_TRUE(p.alarm_info().last_symbol().has_value());
  EXPECT_EQ(p.alarm_info().last_symbol()->name, "Symbols\\MissingH.bmp");
  EXPECT_EQ(p.alarm_info().last_symbol()->picture, nullptr);
  EXPECT_EQ(p.fields().HSymbolAbzug, 1);
  EXPECT_EQ(p.message_boxes().size(), 1u);
  EXPECT_TRUE(p.reports().empty());
}

TEST(AlarmInfoEvents, end_of_test_mode_ends_the_walk_through_and_resets_both_displays_anyway) {
  EventPage p;
  // Three alarms, so that two presses of key 3 leave the walk-through under way instead of ending
  // it.
  ASSERT_NO_FATAL_FAILURE(p.start(alarm_yaml(1, 1120, 1, "red", true) +
                                  alarm_yaml(2, 1120, 1, "red", true) +
                                  alarm_yaml(3, 1120, 1, "red", true)));
  p.page().Timer_Timer();
  // Compared with the whole list of calls, so the header must come before the component and
  // nothing else may be called.
  const std::vector<std::string> end = {"Header.AlarmAnzeige(false)",
                                        "VWAlarmInfo.AlarmWalk(false)"};
  struct Row {
    int presses;  // of key 3 before the event
  };
  // With no press there is no walk-through to end, yet the same two calls are expected. The second
  // row goes on with the same page.
  for (Row row : {Row{0}, Row{2}}) {
    SCOPED_TRACE(std::to_string(row.presses) + " presses of key 3");
    for (int i = 0; i < row.presses; ++i) ASSERT_TRUE(p.footer().click(3));
    ASSERT_EQ(p.fields().AlarmDurchlauf, row.presses > 0);
    const int16_t index = p.fields().AlarmIndex;
    p.forget_journal();
    p.alarm_info().end_test_mode();
    EXPECT_EQ(p.page_calls(), end);
    EXPECT_FALSE(p.fields().AlarmDurchlauf);
    // Ending the walk-through leaves the index where it stood; the next press is what sets it back
    // to 1.
    EXPECT_EQ(p.fields().AlarmIndex, index);
    EXPECT_FALSE(p.header().alarm_anzeige());
    EXPECT_FALSE(p.alarm_info().walking());
  }
  // The next press starts a new walk-through.
  p.forget_journal();
  ASSERT_TRUE(p.footer().click(3));
  EXPECT_EQ(p.page_calls(),
            (std::vector<std::string>{"Header.AlarmAnzeige(true)", "VWAlarmInfo.AlarmWalk(true)"}));
  EXPECT_EQ(p.fields().AlarmIndex, 1);
  EXPECT_TRUE(p.alarm_info().walking());
  EXPECT_TRUE(p.reports().empty());
}

TEST(AlarmInfoEvents, parent_info_is_the_control_window_and_the_module_name) {
  struct Row {
    bool handle_fails;
    int32_t handle_in;
    int32_t handle_out;
  };
  // When hWnd fails, the caller's handle stays as it came in: 0 remains 0 and 7 remains 7. The
  // last row is needed because 0 alone could not tell "kept" from "cleared".
  for (Row row : {Row{false, 0, kWindowHandle}, Row{true, 0, 0}, Row{true, 7, 7}}) {
    SCOPED_TRACE(std::string(row.handle_fails ? "hWnd fails" : "hWnd answers") + ", handle in " +
                 std::to_string(row.handle_in));
    EventPage p;
    ASSERT_NO_FATAL_FAILURE(p.start());
    // Planted after start(), so creation of the page is not affected.
    if (row.handle_fails) p.fail("UserControl", "hWnd", 1001);
    int32_t handle = row.handle_in;
    std::string name = "before";
    p.page().VWAlarmInfo_GetParentInfo(handle, name);
    EXPECT_EQ(handle, row.handle_out);
    // The name is filled in even when the handle could not be read, so the handler carries on
    // after its report.
    EXPECT_EQ(name, "412_Corvane");
    EXPECT_EQ(p.reported_procedures(), row.handle_fails
                                           ? std::vector<std::string>{"VWAlarmInfo_GetParentInfo"}
                                           : std::vector<std::string>{});
  }
}

TEST(AlarmInfoEvents, the_component_learns_its_parent_when_it_is_activated) {
  EventPage p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  // Activation makes the component ask the page for its parent, so the values reach it through the
  // event and not from the test.
  ASSERT_TRUE(host::AlarmInfo(p.container().child("VWAlarmInfo")).Activate().ok());
  ASSERT_TRUE(p.alarm_info().parent_info().has_value());
  EXPECT_EQ(p.alarm_info().parent_info()->hwnd, kWindowHandle);
  EXPECT_EQ(p.alarm_info().parent_info()->name, "412_Corvane");
}

// Cam curve display

TEST(CamCurve, the_cam_setting_chooses_machine_and_curve_of_the_followed_variable) {
  struct Row {
    const char* settings;
    const char* variable;  // nullptr: none chosen
    const char* caption;
    bool value_read;
    std::vector<std::string> messages;
    std::vector<std::string> reports;
  };
  // The first digit of Cam1 chooses the machine and the rest the curve: 23 is machine 2, curve 3.
  // The rest is used as text, so 101 gives curve "01" and the name ends in 01, not 1. With 10 the
  // curve is 0: nothing is chosen, no value is read and the caption stays "000".
  const Row rows[] = {
      {"[Machine1]\nF4=TRUE\n",
       nullptr,
       "000",
       false,
       {"File '412_Corvane\\412_Corvane.ini' or Section [Project] or Entry 'Cam1' not found"},
       {}},
      {"[Project]\nCam1=10\n", nullptr, "000", false, {}, {}},
      {"[Project]\nCam1=11\n", "Ch1.FS1_T_kurven<.mFS1_kurv_stell_1>", "112", true, {}, {}},
      {"[Project]\nCam1=23\n", "Ch1.X_T_kurven<.mX_kurv_stell_3>", "318", true, {}, {}},
      {"[Project]\nCam1=101\n", "Ch1.FS1_T_kurven<.mFS1_kurv_stell_01>", "90", true, {}, {}},
      // Machine 3 is not on this line: its designation is empty.
      {"[Project]\nCam1=33\n", "Ch1._T_kurven<.m_kurv_stell_3>", "", true, {}, {}},
      // Machine 7 is beyond the five designations: no variable, but the value is shown.
      {"[Project]\nCam1=71\n", nullptr, "", true, {}, {"UserControl_Initialize"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings);
    EventPage p;
    // The journal is kept, because the calls checked below are made while the page is created.
    ASSERT_NO_FATAL_FAILURE(p.start("", row.settings, true));
    EXPECT_EQ(p.message_boxes(), row.messages);
    auto named = p.calls("KurvenEmpfang", "VariableName");
    if (row.variable) {
      ASSERT_EQ(named.size(), 1u);
      EXPECT_EQ(named[0].args[0], host::Variant(row.variable));
      EXPECT_EQ(p.runtime().variable_server()->variable_name(), row.variable);
    } else {
      EXPECT_TRUE(named.empty());
      EXPECT_EQ(p.runtime().variable_server()->variable_name(), "");
    }
    // For machine 7 the value is still read once after the failure, which is why its caption is
    // empty and not "000".
    EXPECT_EQ(p.calls("KurvenEmpfang", "Value").size(), row.value_read ? 1u : 0u);
    EXPECT_EQ(p.label().caption(), row.caption);
    EXPECT_EQ(p.reported_procedures(), row.reports);
    if (!row.reports.empty()) {
      EXPECT_EQ(p.reports()[0].number, 9.0);
    }
  }
}

TEST(CamCurve, the_label_follows_every_new_value_of_the_chosen_variable) {
  EventPage p;
  ASSERT_NO_FATAL_FAILURE(p.start("", "[Project]\nCam1=23\n"));
  ASSERT_EQ(p.label().caption(), "318");
  for (int32_t value : {400, 401, -5}) {
    SCOPED_TRACE(value);
    // The change reaches the label without a tick.
    p.set_variable("Ch1.X_T_kurven<.mX_kurv_stell_3>", value);
    EXPECT_EQ(p.label().caption(), std::to_string(value));
  }
  p.set_variable("Ch1.FS1_T_kurven<.mFS1_kurv_stell_1>", int32_t{999});  // not followed
  EXPECT_EQ(p.label().caption(), "-5");
  EXPECT_TRUE(p.reports().empty());
}

TEST(CamCurve, a_change_shows_the_text_form_of_its_value_and_null_keeps_the_label) {
  EventPage p;
  ASSERT_NO_FATAL_FAILURE(p.start("", "[Project]\nCam1=23\n"));
  struct Row {
    host::Variant value;
    const char* caption;
    std::vector<std::string> reports;
  };
  // The rows share one page and their order matters: the null row expects the "abc" that the row
  // before it left. An empty value clears the label, whereas null has no text form and is
  // reported.
  const Row rows[] = {
      {host::Variant(int32_t{123}), "123", {}},
      {host::Variant(), "", {}},
      {host::Variant("abc"), "abc", {}},
      {host::Variant(host::Null), "abc", {"KurvenEmpfang_Change"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(host::describe(row.value));
    // Reports pile up over the rows, so only those added after this count belong to the current
    // one.
    const size_t reports_before = p.reports().size();
    // The handler gets a copy, so that row.value remains to show whether the argument was changed.
    host::Variant value = row.value;
    p.page().KurvenEmpfang_Change(value);
    EXPECT_EQ(p.label().caption(), row.caption);
    std::vector<std::string> reported;
    for (size_t i = reports_before; i < p.reports().size(); ++i)
      reported.push_back(p.reports()[i].procedure);
    EXPECT_EQ(reported, row.reports);
    EXPECT_EQ(value, row.value);  // passed by reference, not changed
  }
  // The null row is the last one and the only one that reports, so the last report is its own.
  EXPECT_EQ(p.reports().back().number, 94.0);
}

}  // namespace
