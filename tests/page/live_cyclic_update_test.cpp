// The cyclic update: from the runtime's alarm state to the colours and active states of
// the footer keys and the alarm total.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/alarm_service.h"
#include "host/footer.h"
#include "tests/page/page_fixture.h"

namespace {

using page_testing::alarm_yaml;
using page_testing::RowPage;
using page_testing::variables_with;

constexpr int32_t kGrey = 0xC0C0C0;
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kRed = 0x0000FF;

// A page on a project of the test's own, with helpers to read the journal of its runs.
class UpdatedPage : public RowPage {
 public:
  // `declared`: variable declarations that differ from the standard ones.
  void start(const std::string& alarms, const std::string& in_use = "[4, 5, 7, 8, 9]",
             const std::map<std::string, std::string>& declared = {}) {
    write_runtime(variables_with(declared), alarms, in_use);
    write_settings("[Project]\nCam1=10\n");
    create_page();
    forget_journal();
  }

  void run() { page().Timer_Timer(); }

  // How often QueryAlarms(group, class) was asked.
  int queries(int32_t group, int32_t alarm_class) {
    int n = 0;
    for (const auto& e : calls("AlarmService", "QueryAlarms")) {
      if (e.args[0].to_long().value() == group && e.args[1].to_long().value() == alarm_class) ++n;
    }
    return n;
  }
  // The values written to `key` through `member` (TasteFarbe, TasteAktiv), or the reads of
  // HoleTasteFarbe and HoleTasteBelegt, in order.
  std::vector<host::Variant> key_calls(const std::string& member, int key) {
    std::vector<host::Variant> found;
    for (const auto& e : calls("Fußzeile", member)) {
      if (e.args[0].to_long().value() != key) continue;
      found.push_back(e.args.size() > 1 ? e.args[1] : host::Variant());
    }
    return found;
  }
  int colour_writes(int key) { return static_cast<int>(key_calls("TasteFarbe", key).size()); }
  int line_state_reads() {
    int n = 0;
    for (const auto& e : calls("VariableService", "ReadVariable")) {
      if (e.args[0] == host::Variant("Ch-1.int_linie<.li_a_bits>")) ++n;
    }
    return n;
  }

  // Sets a key's state as the footer keeps it, outside the journal.
  void preset_colour(uint8_t key, int32_t colour) {
    ASSERT_TRUE(footer_proxy().TasteFarbe(key, colour).ok());
    forget_journal();
  }
  void preset_active(uint8_t key, bool active) {
    ASSERT_TRUE(footer_proxy().TasteAktiv(key, active).ok());
    forget_journal();
  }

  // Raises exactly the alarms `ids`.
  void only_active(const std::vector<int32_t>& ids) {
    runtime().alarms().clear_all();
    for (int32_t id : ids) ASSERT_TRUE(runtime().alarms().raise(id).ok()) << id;
  }

 private:
  host::Footer footer_proxy() { return host::Footer(container().child("Fußzeile")); }
};

// An alarm service whose queries give whatever counts a test needs, beyond any project:
// (group, class) not listed answer True with both counts 0.
class ScriptedAlarmService : public framework::MemberTableObject {
 public:
  explicit ScriptedAlarmService(framework::Instruments& instruments)
      : MemberTableObject("AlarmService", "AlarmService", instruments) {
    add_method("QueryAlarms", host::AlarmService::kQueryAlarms,
               [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
                 auto found = answers.find({args[0].to_long().value(), args[1].to_long().value()});
                 runtime::AlarmQuery answer =
                     found == answers.end() ? runtime::AlarmQuery{true, 0, 0} : found->second;
                 args[2] = answer.red;
                 args[3] = answer.yellow;
                 return host::Variant(answer.matched);
               });
  }

  std::map<std::pair<int32_t, int32_t>, runtime::AlarmQuery> answers;
};

// Puts a scripted alarm service in place of the runtime's, as the page's shared service.
std::shared_ptr<ScriptedAlarmService> script_alarm_service(UpdatedPage& p) {
  auto service = std::make_shared<ScriptedAlarmService>(p.instruments());
  p.module_state().services.alarms = host::AlarmService(service);
  return service;
}

TEST(CyclicUpdate, a_key_not_in_use_is_never_queried_or_recoloured_and_stays_out_of_the_sums) {
  struct Row {
    const char* in_use;
    int key_4_queries;
    int32_t key_4;
    int32_t key_10;
  };
  const Row rows[] = {
      // Key 4 in use: its red alarm colours it and is counted, so key 10 has nothing left.
      {"[4, 5, 7, 8, 9]", 1, kRed, kGrey},
      // Key 4 not in use: the same alarm is left to key 10.
      {"[5, 7, 8, 9]", 0, kGrey, kRed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in_use);
    UpdatedPage p;
    ASSERT_NO_FATAL_FAILURE(p.start(alarm_yaml(1, 1104, 1, "red", true), row.in_use));
    p.run();
    EXPECT_EQ(p.key_calls("HoleTasteBelegt", 4).size(), 1u);
    EXPECT_EQ(p.queries(1104, 0), row.key_4_queries);
    EXPECT_EQ(p.key_calls("HoleTasteFarbe", 4).size(), static_cast<size_t>(row.key_4_queries));
    EXPECT_EQ(p.key(4).colour, row.key_4);
    EXPECT_EQ(p.key(10).colour, row.key_10);
    EXPECT_TRUE(p.reports().empty());
  }
}

TEST(CyclicUpdate, red_wins_over_yellow_and_a_quiet_key_turns_grey_again) {
  UpdatedPage p;
  // Three red and three yellow alarms of group 1105, all inactive.
  std::string alarms;
  for (int id = 1; id <= 6; ++id)
    alarms += alarm_yaml(id, 1105, 1, id <= 3 ? "red" : "yellow", false);
  ASSERT_NO_FATAL_FAILURE(p.start(alarms));
  struct Row {
    std::vector<int32_t> active;
    int32_t colour;
  };
  const Row rows[] = {
      {{}, kGrey},    {{4, 5}, kYellow}, {{1}, kRed}, {{1, 4}, kRed}, {{1, 2, 3, 4, 5, 6}, kRed},
      {{6}, kYellow}, {{}, kGrey},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.active));
    p.only_active(row.active);
    p.run();
    EXPECT_EQ(p.key(5).colour, row.colour);
  }
}

TEST(CyclicUpdate, a_per_key_query_answering_false_keeps_even_red_while_key_10_turns_grey) {
  UpdatedPage p;
  // Only a class-2 alarm exists: QueryAlarms(1104, 0) and QueryAlarms(0, 1) answer False.
  ASSERT_NO_FATAL_FAILURE(p.start(alarm_yaml(1, 1120, 2, "red", false)));
  p.preset_colour(4, kRed);
  p.preset_colour(5, kYellow);
  p.preset_colour(10, kRed);
  p.run();

  EXPECT_EQ(p.queries(1104, 0), 1);
  EXPECT_EQ(p.queries(1105, 0), 1);
  EXPECT_EQ(p.key(4).colour, kRed);
  EXPECT_EQ(p.key(5).colour, kYellow);
  EXPECT_TRUE(p.key_calls("HoleTasteFarbe", 4).empty());
  EXPECT_EQ(p.colour_writes(4), 0);
  EXPECT_EQ(p.key(10).colour, kGrey);
  EXPECT_EQ(p.key_calls("TasteFarbe", 10), std::vector<host::Variant>{host::Variant(kGrey)});
}

TEST(CyclicUpdate, the_line_state_adds_to_the_sums_that_key_10_and_key_6_are_measured_against) {
  UpdatedPage p;
  constexpr int32_t kRedClass1 = 1, kYellowClass1 = 2, kRedClass2 = 3;
  ASSERT_NO_FATAL_FAILURE(
      p.start(alarm_yaml(kRedClass1, 1120, 1, "red", false) +
                  alarm_yaml(kYellowClass1, 1121, 1, "yellow", false) +
                  alarm_yaml(kRedClass2, 1122, 2, "red", false),
              "[4, 5, 7, 8, 9]",
              {{"parameter<.liniendisplay>", "type: Boolean, value: true"},
               {"parameter<.bde_manueller_stillstand>", "type: Boolean, value: true"}}));
  struct Row {
    int16_t state;
    int32_t alarm;
    int32_t key_10;
    bool key_6_active;
  };
  const Row rows[] = {
      {0, kRedClass1, kRed, false},
      {0, kYellowClass1, kYellow, false},
      {0, kRedClass2, kGrey, true},
      // 1: one red more in the sums, and one red less for key 6.
      {1, kRedClass1, kGrey, false},
      {1, kYellowClass1, kYellow, false},
      {1, kRedClass2, kGrey, false},
      // 2 and 4: one yellow more.
      {2, kRedClass1, kRed, false},
      {2, kYellowClass1, kGrey, false},
      {2, kRedClass2, kGrey, true},
      {4, kRedClass1, kRed, false},
      {4, kYellowClass1, kGrey, false},
      // Any other state adds nothing.
      {3, kRedClass1, kRed, false},
      {3, kYellowClass1, kYellow, false},
      {3, kRedClass2, kGrey, true},
      {5, kYellowClass1, kYellow, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("line state " + std::to_string(row.state) + ", alarm " +
                 std::to_string(row.alarm));
    p.set_variable("Ch-1.int_linie<.li_a_bits>", row.state);
    p.only_active({row.alarm});
    p.forget_journal();
    p.run();
    EXPECT_EQ(p.line_state_reads(), 1);
    EXPECT_EQ(p.key(10).colour, row.key_10);
    EXPECT_EQ(p.key(6).active, row.key_6_active);
  }
  EXPECT_TRUE(p.reports().empty());
}

TEST(CyclicUpdate, with_the_line_display_off_the_line_state_is_not_read_at_all) {
  UpdatedPage p;
  ASSERT_NO_FATAL_FAILURE(p.start(alarm_yaml(1, 1120, 1, "red", true), "[4, 5, 7, 8, 9]",
                                  {{"Ch-1.int_linie<.li_a_bits>", "type: Integer, value: 1"}}));
  p.run();
  p.run();
  EXPECT_EQ(p.line_state_reads(), 0);
  EXPECT_EQ(p.key(10).colour, kRed);  // the line's red was not added to the sums
}

TEST(CyclicUpdate, a_line_state_that_cannot_be_read_or_converted_adds_nothing) {
  struct Row {
    const char* declaration;
    bool read_fails;
    double number;
  };
  const Row rows[] = {
      {"type: Integer, value: 1", true, 1001},
      {"type: Long, value: 65537", false, 6},  // 1 in its low 16 bits
      {"type: String, value: \"1x\"", false, 13},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.declaration);
    UpdatedPage p;
    ASSERT_NO_FATAL_FAILURE(p.start(alarm_yaml(1, 1120, 1, "red", true), "[4, 5, 7, 8, 9]",
                                    {{"parameter<.liniendisplay>", "type: Boolean, value: true"},
                                     {"Ch-1.int_linie<.li_a_bits>", row.declaration}}));
    if (row.read_fails) p.fail("VariableService", "ReadVariable", 1001);
    p.run();
    EXPECT_EQ(p.key(10).colour, kRed);  // no red of the line in the sums
    ASSERT_EQ(p.reports().size(), 1u);
    EXPECT_EQ(p.reports()[0].number, row.number);
    EXPECT_EQ(p.reports()[0].procedure, "Timer_Timer");
  }
}

TEST(CyclicUpdate, without_manual_standstill_key_6_is_inactive_every_run_and_never_coloured) {
  UpdatedPage p;
  // A yellow 1106 alarm and a red class-2 alarm: either would make key 6 active.
  ASSERT_NO_FATAL_FAILURE(
      p.start(alarm_yaml(1, 1106, 1, "yellow", true) + alarm_yaml(2, 1122, 2, "red", true)));
  p.preset_colour(6, kRed);
  p.preset_active(6, true);
  p.run();
  p.run();
  EXPECT_EQ(p.key_calls("TasteAktiv", 6),
            (std::vector<host::Variant>{host::Variant(false), host::Variant(false)}));
  EXPECT_FALSE(p.key(6).active);
  EXPECT_TRUE(p.key_calls("HoleTasteFarbe", 6).empty());
  EXPECT_EQ(p.colour_writes(6), 0);
  EXPECT_EQ(p.key(6).colour, kRed);
  // Group 1106 is still counted into the sums, once per run.
  EXPECT_EQ(p.queries(1106, 0), 2);
}

TEST(CyclicUpdate, red_1106_alarms_colour_key_6_and_only_yellow_ones_make_it_active) {
  UpdatedPage p;
  constexpr int32_t kRed1106 = 1, kYellow1106 = 2;
  ASSERT_NO_FATAL_FAILURE(p.start(
      alarm_yaml(kRed1106, 1106, 1, "red", false) +
          alarm_yaml(kYellow1106, 1106, 1, "yellow", false),
      "[4, 5, 7, 8, 9]", {{"parameter<.bde_manueller_stillstand>", "type: Boolean, value: true"}}));
  struct Row {
    std::vector<int32_t> active;
    int32_t colour;
    bool key_6_active;
  };
  const Row rows[] = {
      {{}, kGrey, false},
      {{kRed1106}, kRed, false},
      {{kYellow1106}, kYellow, true},
      // Yellow again: no colour to write, and still active.
      {{kYellow1106}, kYellow, true},
      {{kRed1106, kYellow1106}, kRed, false},
      {{}, kGrey, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.active));
    const int32_t before = p.key(6).colour;
    p.only_active(row.active);
    p.forget_journal();
    p.run();
    EXPECT_EQ(p.key(6).colour, row.colour);
    EXPECT_EQ(p.key(6).active, row.key_6_active);
    EXPECT_EQ(p.colour_writes(6), before == row.colour ? 0 : 1);
  }
}

TEST(CyclicUpdate, an_h_kind_symbol_takes_one_from_the_total_before_key_3_is_judged) {
  UpdatedPage p;
  p.write_file("AlarmH.bmp", page_testing::tiny_bmp());
  ASSERT_NO_FATAL_FAILURE(
      p.start(alarm_yaml(1, 1120, 1, "red", false) + alarm_yaml(2, 1121, 1, "yellow", false)));
  struct Row {
    bool h_symbol;
    std::vector<int32_t> active;
    int16_t alarm_anzahl;
    bool key_3_active;
  };
  const Row rows[] = {
      {false, {}, 0, false},    {false, {1}, 1, true},
      {false, {1, 2}, 2, true}, {true, {1, 2}, 2, true},  // the stored total is the whole total
      {true, {2}, 0, false},    {true, {}, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.h_symbol ? "H symbol, " : "") +
                 testing::PrintToString(row.active));
    if (row.h_symbol && p.fields().HSymbolAbzug == 0) {
      host::DispatchPtr picture;
      p.page().VWAlarmInfo_GetAlarmSymbol("AlarmH.bmp", picture);
      ASSERT_EQ(p.fields().HSymbolAbzug, 1);
    }
    p.only_active(row.active);
    p.run();
    EXPECT_EQ(p.fields().AlarmAnzahl, row.alarm_anzahl);
    EXPECT_EQ(p.key(3).active, row.key_3_active);
  }
}

TEST(CyclicUpdate, a_sum_that_would_pass_32767_is_reported_as_overflow_and_keeps_its_value) {
  UpdatedPage p;
  ASSERT_NO_FATAL_FAILURE(p.start(""));
  auto service = script_alarm_service(p);
  service->answers[{1104, 0}] = {true, 32767, 0};
  service->answers[{1105, 0}] = {true, 1, 1};  // the red addition overflows, the yellow one not
  service->answers[{0, 1}] = {true, 32767, 1};
  p.preset_colour(10, kRed);
  p.run();

  ASSERT_EQ(p.reports().size(), 1u);
  EXPECT_EQ(p.reports()[0].number, 6.0);
  EXPECT_EQ(p.reports()[0].description, "Overflow");
  EXPECT_EQ(p.reports()[0].procedure, "Timer_Timer");
  // Key 10 measures 32767 red and 1 yellow against sums of 32767 and 1: nothing left. A
  // wrapped red sum, or a yellow addition given up with the red one, would colour it.
  EXPECT_EQ(p.key(10).colour, kGrey);
  EXPECT_EQ(p.key(4).colour, kRed);
  EXPECT_EQ(p.key(5).colour, kRed);
}

TEST(CyclicUpdate,
     a_total_above_32767_is_reported_keeps_the_alarm_total_and_still_activates_key_3) {
  for (int32_t previous : {5, 0}) {
    SCOPED_TRACE("previous total " + std::to_string(previous));
    UpdatedPage p;
    ASSERT_NO_FATAL_FAILURE(p.start(""));
    auto service = script_alarm_service(p);
    service->answers[{0, 0}] = {true, previous, 0};
    p.run();
    ASSERT_EQ(p.fields().AlarmAnzahl, previous);
    p.preset_active(3, false);

    service->answers[{0, 0}] = {true, 30000, 2768};
    p.run();
    ASSERT_EQ(p.reports().size(), 1u);
    EXPECT_EQ(p.reports()[0].number, 6.0);
    EXPECT_EQ(p.reports()[0].procedure, "Timer_Timer");
    EXPECT_EQ(p.fields().AlarmAnzahl, previous);
    EXPECT_EQ(p.key_calls("TasteAktiv", 3), std::vector<host::Variant>{host::Variant(true)});
    EXPECT_TRUE(p.key(3).active);
  }
}

TEST(CyclicUpdate, a_query_answering_false_adds_nothing_and_leaves_what_it_governs) {
  struct Row {
    const char* what;
    std::pair<int32_t, int32_t> query;
    std::function<void(UpdatedPage&)> check;
  };
  const Row rows[] = {
      {"group 1102 with counts",
       {1102, 0},
       [](UpdatedPage& p) { EXPECT_EQ(p.key(10).colour, kRed); }},  // its red was not added
      {"key 6's colour",
       {1106, 0},
       [](UpdatedPage& p) {
         EXPECT_EQ(p.key(6).colour, kYellow);
         EXPECT_TRUE(p.key_calls("HoleTasteFarbe", 6).empty());
       }},
      {"key 6 active",
       {0, 2},
       [](UpdatedPage& p) {
         EXPECT_EQ(p.key_calls("TasteAktiv", 6), std::vector<host::Variant>{host::Variant(false)});
       }},
      {"the total",
       {0, 0},
       [](UpdatedPage& p) {
         EXPECT_EQ(p.fields().AlarmAnzahl, 5);
         EXPECT_TRUE(p.key(3).active);
         EXPECT_TRUE(p.key_calls("TasteAktiv", 3).empty());
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    UpdatedPage p;
    ASSERT_NO_FATAL_FAILURE(
        p.start("", "[4, 5, 7, 8, 9]",
                {{"parameter<.bde_manueller_stillstand>", "type: Boolean, value: true"}}));
    auto service = script_alarm_service(p);
    service->answers[{0, 0}] = {true, 5, 0};
    p.run();  // a total of 5, key 3 active
    p.preset_colour(6, kYellow);
    // Every query has something to count; the one of the row answers False all the same.
    service->answers = {{{1102, 0}, {true, 1, 0}},
                        {{1106, 0}, {true, 1, 0}},
                        {{0, 2}, {true, 1, 0}},
                        {{0, 1}, {true, 2, 0}},
                        {{0, 0}, {true, 0, 0}}};
    service->answers[row.query].matched = false;
    p.run();
    row.check(p);
    EXPECT_TRUE(p.reports().empty());
  }
}

TEST(CyclicUpdate, a_steady_alarm_state_reads_each_colour_once_a_run_and_writes_none) {
  UpdatedPage p;
  ASSERT_NO_FATAL_FAILURE(p.start(
      alarm_yaml(1, 1104, 1, "red", true) + alarm_yaml(2, 1105, 1, "yellow", true) +
          alarm_yaml(3, 1106, 1, "yellow", true) + alarm_yaml(4, 1120, 1, "red", true) +
          alarm_yaml(5, 1107, 1, "red", false) + alarm_yaml(6, 1108, 1, "red", false) +
          alarm_yaml(7, 1109, 1, "red", false),
      "[4, 5, 7, 8, 9]", {{"parameter<.bde_manueller_stillstand>", "type: Boolean, value: true"}}));
  p.run();
  ASSERT_EQ(p.calls("Fußzeile", "TasteFarbe").size(), 4u);  // keys 4, 5, 6 and 10 change
  p.forget_journal();
  p.run();
  p.run();

  EXPECT_TRUE(p.calls("Fußzeile", "TasteFarbe").empty());
  for (int k : {4, 5, 6, 7, 8, 9, 10}) {
    SCOPED_TRACE("key " + std::to_string(k));
    EXPECT_EQ(p.key_calls("HoleTasteFarbe", k).size(), 2u);
  }
  EXPECT_EQ(p.key_calls("TasteAktiv", 3).size(), 2u);
  EXPECT_EQ(p.key_calls("TasteAktiv", 6).size(), 2u);
  EXPECT_EQ(p.key(4).colour, kRed);
  EXPECT_EQ(p.key(5).colour, kYellow);
  EXPECT_EQ(p.key(6).colour, kYellow);
  EXPECT_EQ(p.key(10).colour, kRed);
}

}  // namespace
