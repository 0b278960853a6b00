// Failing host members under the live-status handlers: each failure is reported under the
// handler's name and the handler goes on with all its other steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/footer.h"
#include "tests/page/page_fixture.h"

namespace {

using page_testing::alarm_yaml;
using page_testing::call_text;
using page_testing::RowPage;
using page_testing::variables_with;

constexpr int32_t kGrey = 0xC0C0C0;
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kFailure = 1001;

// A page with line display and manual standstill on, the cam curve of machine 2 followed,
// and alarms in every group the update asks for, all inactive at first.
class FaultPage : public RowPage {
 public:
  void start(const std::string& in_use = "[4, 5, 7, 8, 9]") {
    write_runtime(variables_with({
                      {"parameter<.liniendisplay>", "type: Boolean, value: true"},
                      {"parameter<.bde_manueller_stillstand>", "type: Boolean, value: true"},
                      {"Ch1.X_T_kurven<.mX_kurv_stell_3>", "type: Integer, value: 318"},
                  }),
                  alarm_yaml(1, 1104, 1, "red", false) + alarm_yaml(2, 1105, 1, "yellow", false) +
                      alarm_yaml(3, 1106, 1, "yellow", false) +
                      alarm_yaml(4, 1107, 2, "red", false) + alarm_yaml(5, 1108, 1, "red", false) +
                      alarm_yaml(6, 1109, 1, "yellow", false) +
                      alarm_yaml(7, 1102, 1, "red", false) + alarm_yaml(8, 1120, 1, "red", false),
                  in_use);
    write_settings("[Project]\nCam1=23\n");
    create_page();
  }

  void raise(std::initializer_list<int32_t> ids) {
    for (int32_t id : ids) ASSERT_TRUE(runtime().alarms().raise(id).ok()) << id;
  }
  void press(int16_t key) { page().Fußzeile_TasteClick(key); }

  // The calls the page made on its children and the runtime's services, as text.
  std::vector<std::string> host_calls() {
    static const std::set<std::string> kHostObjects = {
        "Fußzeile", "Header",      "VWAlarmInfo",  "KurvenEmpfang",
        "Kurve",    "UserControl", "AlarmService", "VariableService"};
    std::vector<std::string> found;
    for (const auto& e : instruments().journal.entries()) {
      if (e.direction == framework::JournalEntry::Direction::Call && kHostObjects.count(e.target))
        found.push_back(call_text(e));
    }
    return found;
  }
  int failed_calls(const std::string& target, const std::string& member) {
    int n = 0;
    for (const auto& e : calls(target, member)) n += e.failure.has_value();
    return n;
  }
};

// Whether `part` appears in `whole` in the same order, with other entries in between.
bool is_subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  auto next = whole.begin();
  for (const auto& wanted : part) {
    next = std::find(next, whole.end(), wanted);
    if (next == whole.end()) return false;
    ++next;
  }
  return true;
}

std::vector<std::string> times(int n, const std::string& procedure) {
  return std::vector<std::string>(n, procedure);
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(HostFailures, every_failing_member_is_reported_under_its_handler_which_runs_all_other_steps) {
  using Step = std::function<void(FaultPage&)>;
  const Step nothing = [](FaultPage&) {};
  const Step timer = [](FaultPage& p) { p.page().Timer_Timer(); };
  const Step vorhanden = [](FaultPage& p) { p.page().Header_EreignisVorhanden(); };
  const Step nicht_vorhanden = [](FaultPage& p) { p.page().Header_EreignisNichtVorhanden(); };
  auto key = [](int16_t k) { return [k](FaultPage& p) { p.press(k); }; };
  // Two alarms counted, the walk-through started: the next press of key 3 steps.
  const Step walking = [](FaultPage& p) {
    p.raise({1, 8});
    p.page().Timer_Timer();
    p.press(3);
  };
  // No alarm, the walk-through started: the next press of key 3 ends it.
  const Step walking_over_nothing = [](FaultPage& p) { p.press(3); };
  const Step end_of_test_mode = [](FaultPage& p) { p.page().VWAlarmInfo_EndOfTestMode(); };
  const Step parent_info = [](FaultPage& p) {
    int32_t handle = 7;
    std::string name;
    p.page().VWAlarmInfo_GetParentInfo(handle, name);
  };
  const Step change = [](FaultPage& p) {
    host::Variant value(int32_t{400});
    p.page().KurvenEmpfang_Change(value);
  };

  const std::string T = "Timer_Timer", K = "Fußzeile_TasteClick";
  struct Row {
    const char* target;
    const char* member;
    const char* handler;
    Step prepare;
    Step run;
    std::vector<std::string> reports;
  };
  const Row rows[] = {
      // Keys 4, 5, 7, 8, 9; their colour reads, with key 10 and key 6; the writes of three
      // changed colours; the active states of keys 6 and 3; all eleven queries; the line.
      {"Fußzeile", "HoleTasteBelegt", "Timer_Timer", nothing, timer, times(5, T)},
      {"Fußzeile", "HoleTasteFarbe", "Timer_Timer", nothing, timer, times(7, T)},
      {"Fußzeile", "TasteFarbe", "Timer_Timer",
       [](FaultPage& p) {
         p.raise({1, 2, 3});
       },
       timer, times(3, T)},
      {"Fußzeile", "TasteAktiv", "Timer_Timer", nothing, timer, times(2, T)},
      {"AlarmService", "QueryAlarms", "Timer_Timer", nothing, timer, times(11, T)},
      {"VariableService", "ReadVariable", "Timer_Timer", nothing, timer, times(1, T)},
      // The header's events report their own steps, the update run inside them its own.
      {"Fußzeile", "TasteAktiv", "Header_EreignisVorhanden", nothing, vorhanden,
       times(2, "Header_EreignisVorhanden") + times(2, T)},
      {"Fußzeile", "TasteAktiv", "Header_EreignisNichtVorhanden", nothing, nicht_vorhanden,
       times(2, "Header_EreignisNichtVorhanden") + times(2, T)},
      {"AlarmService", "QueryAlarms", "Header_EreignisVorhanden", nothing, vorhanden, times(11, T)},
      {"VariableService", "WriteVariable", "key 1", nothing, key(1), times(2, K)},
      {"AlarmService", "OpenScreen", "key 1", nothing, key(1), times(1, K)},
      {"VariableService", "WriteVariable", "key 2", nothing, key(2), times(1, K)},
      {"AlarmService", "OpenScreen", "key 2", nothing, key(2), times(1, K)},
      {"Header", "AlarmAnzeige", "key 3 starting", nothing, key(3), times(1, K)},
      {"VWAlarmInfo", "AlarmWalk", "key 3 starting", nothing, key(3), times(1, K)},
      {"Header", "AlarmAnzeige", "key 3 stepping", walking, key(3), times(1, K)},
      {"VWAlarmInfo", "StepAlarm", "key 3 stepping", walking, key(3), times(1, K)},
      {"Header", "AlarmAnzeige", "key 3 ending", walking_over_nothing, key(3), times(1, K)},
      {"VWAlarmInfo", "AlarmWalk", "key 3 ending", walking_over_nothing, key(3), times(1, K)},
      {"Header", "AlarmAnzeige", "EndOfTestMode", walking, end_of_test_mode,
       times(1, "VWAlarmInfo_EndOfTestMode")},
      {"VWAlarmInfo", "AlarmWalk", "EndOfTestMode", walking, end_of_test_mode,
       times(1, "VWAlarmInfo_EndOfTestMode")},
      {"UserControl", "hWnd", "GetParentInfo", nothing, parent_info,
       times(1, "VWAlarmInfo_GetParentInfo")},
      {"Kurve", "Caption", "KurvenEmpfang_Change", nothing, change,
       times(1, "KurvenEmpfang_Change")},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.target) + "." + row.member + " failing in " + row.handler);
    // The same handler on the same state, once with every call answering, once with the
    // member failing.
    FaultPage clean, faulty;
    for (FaultPage* p : {&clean, &faulty}) {
      ASSERT_NO_FATAL_FAILURE(p->start());
      row.prepare(*p);
      p->forget_journal();
    }
    const size_t clean_reports_before = clean.reports().size();
    const size_t reports_before = faulty.reports().size();
    ASSERT_EQ(reports_before, 0u);
    row.run(clean);
    faulty.fail(row.target, row.member, kFailure);
    row.run(faulty);

    ASSERT_EQ(clean.reports().size(), clean_reports_before);
    EXPECT_EQ(faulty.reported_procedures(), row.reports);
    for (const auto& report : faulty.reports()) {
      EXPECT_EQ(report.number, kFailure);
      EXPECT_EQ(report.description, std::string(row.target) + "." + row.member + " failed");
      EXPECT_EQ(report.source, row.target);
    }
    EXPECT_EQ(faulty.failed_calls(row.target, row.member), static_cast<int>(row.reports.size()));
    // Every call of the answering run is still made, in the same order and with the same
    // arguments; a failure rule may add calls.
    EXPECT_TRUE(is_subsequence(clean.host_calls(), faulty.host_calls()))
        << "answering: " << testing::PrintToString(clean.host_calls())
        << "\nfailing: " << testing::PrintToString(faulty.host_calls());
    // The fields change as they do without the failure.
    EXPECT_EQ(faulty.fields().AlarmDurchlauf, clean.fields().AlarmDurchlauf);
    EXPECT_EQ(faulty.fields().AlarmIndex, clean.fields().AlarmIndex);
    EXPECT_EQ(faulty.fields().AlarmAnzahl, clean.fields().AlarmAnzahl);
  }
}

TEST(HostFailures, a_failing_query_counts_as_true_with_the_counts_the_previous_query_left) {
  // Key 4 has one red alarm; key 5's group has none configured, so its query answers False.
  struct Row {
    int failing_query;  // 0: none; 1: the first of the run (key 4's); 2: the second (key 5's)
    int32_t key_4;
    int32_t key_5;
    int32_t key_10;
  };
  const Row rows[] = {
      {0, kRed, kYellow, kGrey},  // key 5 keeps its colour; key 4's alarm is in the sums
      // Key 4 gets the counts of before the first query, none: grey, and its alarm, left
      // out of the sums, falls to key 10.
      {1, kGrey, kYellow, kRed},
      // Key 5 gets key 4's counts: red, and the alarm is counted twice.
      {2, kRed, kRed, kGrey},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("failing query " + std::to_string(row.failing_query));
    RowPage p;
    p.write_runtime(page_testing::standard_variables(), alarm_yaml(1, 1104, 1, "red", true),
                    "[4, 5]");
    p.write_settings("[Project]\nCam1=10\n");
    ASSERT_NO_FATAL_FAILURE(p.create_page());
    host::Footer footer(p.container().child("Fußzeile"));
    ASSERT_TRUE(footer.TasteFarbe(4, kRed).ok());
    ASSERT_TRUE(footer.TasteFarbe(5, kYellow).ok());
    // The fault is planned just before the query it is meant for.
    if (row.failing_query == 1) p.fail("AlarmService", "QueryAlarms", kFailure, 1);
    int recorded = 0;
    p.instruments().journal.on_record = [&](const framework::JournalEntry& e) {
      if (e.member == "QueryAlarms" && ++recorded == row.failing_query - 1)
        p.fail("AlarmService", "QueryAlarms", kFailure, 1);
    };
    p.page().Timer_Timer();
    p.instruments().journal.on_record = nullptr;

    EXPECT_EQ(p.key(4).colour, row.key_4);
    EXPECT_EQ(p.key(5).colour, row.key_5);
    EXPECT_EQ(p.key(10).colour, row.key_10);
    EXPECT_EQ(p.reported_procedures(),
              row.failing_query == 0 ? std::vector<std::string>{} : times(1, "Timer_Timer"));
  }
}

TEST(HostFailures, a_failing_in_use_query_lets_every_key_be_handled_as_one_in_use) {
  FaultPage p;
  ASSERT_NO_FATAL_FAILURE(p.start("[]"));
  p.raise({1});
  p.forget_journal();
  p.fail("Fußzeile", "HoleTasteBelegt", kFailure);
  p.page().Timer_Timer();
  for (int32_t group : {1104, 1105, 1107, 1108, 1109}) {
    SCOPED_TRACE(group);
    int asked = 0;
    for (const auto& e : p.calls("AlarmService", "QueryAlarms"))
      asked += e.args[0].to_long().value() == group && e.args[1].to_long().value() == 0;
    EXPECT_EQ(asked, 1);
  }
  EXPECT_EQ(p.key(4).colour, kRed);
  EXPECT_EQ(p.reports().size(), 5u);
}

TEST(HostFailures, a_failing_colour_read_lets_the_colour_be_written_even_when_it_is_the_same) {
  FaultPage p;
  ASSERT_NO_FATAL_FAILURE(p.start());
  p.page().Timer_Timer();  // every key grey, as it already was
  p.forget_journal();
  p.fail("Fußzeile", "HoleTasteFarbe", kFailure);
  p.page().Timer_Timer();
  std::vector<std::string> written;
  for (const auto& e : p.calls("Fußzeile", "TasteFarbe")) written.push_back(call_text(e));
  EXPECT_EQ(written, (std::vector<std::string>{
                         "Fußzeile.TasteFarbe(4, 12632256)", "Fußzeile.TasteFarbe(5, 12632256)",
                         "Fußzeile.TasteFarbe(7, 12632256)", "Fußzeile.TasteFarbe(8, 12632256)",
                         "Fußzeile.TasteFarbe(9, 12632256)", "Fußzeile.TasteFarbe(10, 12632256)",
                         "Fußzeile.TasteFarbe(6, 12632256)"}));
  EXPECT_EQ(p.key(4).colour, kGrey);
  EXPECT_EQ(p.reports().size(), 7u);
}

}  // namespace
