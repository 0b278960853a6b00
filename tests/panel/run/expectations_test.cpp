/*
 * Checks how expect steps of a scenario are judged against a state document and a journal, without
 * starting the program. `mismatches` parses a two-step scenario around the check under test,
 * replays journal entries into the tallies and evaluates the second step against `sample_state`.
 * An empty result means that the expectation holds. The table tests run one row per case through
 * this path, while the last test calls the argument comparison directly.
 */
#include "panel/run/expectations.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;

// A state document with what the checks below look at.
json sample_state() {
  json keys = json::array();
  // Key k lands at index k - 1. Key 3 is the active one and key 11 has a picture, so a check that
  // looks at the wrong key gives a different answer.
  for (int k = 1; k <= 11; ++k) {
    keys.push_back({{"key", k},
                    {"active", k == 3},
                    {"colour", "0x00C0C0C0"},
                    {"colour_value", 0xC0C0C0},
                    {"picture", k == 11 ? "Standard\\F_Exit_1280.gif" : ""},
                    {"parameter", 1100 + k},
                    {"in_use", false}});
  }
  // Index 3 is key 4, which turns red in its number alone. Its `colour` text stays grey, so a
  // check for red can hold only by way of `colour_value`.
  keys[3]["colour_value"] = 0x0000FF;
  // The width lies just below 15360 to exercise rounding, the label is null to stand for a page
  // without one, and the three error reports overlap in procedure and number so that combined
  // filters can be told from single ones.
  return {{"control",
           {{"width", 15359.9999},
            {"height", 11520.0},
            {"back_colour_value", 0xAAAAAA},
            {"picture", "/project/412_Corvane/412_Corvane.bmp"}}},
          {"footer", {{"keys", keys}}},
          {"label", nullptr},
          {"runtime",
           {{"variables", {{"parameter<.aufloesung>", {{"type", "Integer"}, {"value", 1024}}}}},
            {"screen_requests", {1101, 1102}},
            {"error_reports",
             {{{"procedure", "Timer_Timer"}, {"number", 438.0}},
              {{"procedure", "Timer_Timer"}, {"number", 6.0}},
              {{"procedure", "UserControl_Show"}, {"number", 438.0}}}}}},
          {"message_boxes", {"one", "two"}}};
}

// The mismatches of one expect step written as a scenario writes it, after the journal's
// entries; the first `mark` of them came before a previous expect step.
std::vector<panel::Mismatch> mismatches(const std::string& expect,
                                        const std::vector<framework::JournalEntry>& journal = {},
                                        size_t mark = 0) {
  // A first expect step is put in front so that the tallies have a previous expect to count from;
  // the step under test is therefore index 1.
  auto scenario = panel::parse_scenario(
      "steps:\n  - expect: {message_boxes: 2}\n  - expect: " + expect + "\n", "/s.yaml");
  EXPECT_TRUE(scenario.ok()) << (scenario.ok() ? "" : scenario.failure().description);
  // This function returns a value, so a fatal assertion cannot be used here. The failed
  // expectation above already marks the test, and the empty list only ends the call.
  if (!scenario.ok()) return {};
  auto& step = std::get<panel::Expect>(scenario.value().steps[1].action);
  for (auto& c : step.checks) {
    // Variable checks are converted against the project in a run; here by hand.
    if (auto* v = std::get_if<panel::VariableCheck>(&c)) {
      // The text must be a whole number that fits 16 bits, as 1024 and 1280 do; `std::stoi` throws
      // on anything else.
      v->expected = host::Variant(static_cast<int16_t>(std::stoi(v->value.text)));
    }
  }
  panel::JournalTallies tallies(scenario.value());
  for (size_t i = 0; i < journal.size(); ++i) {
    // The mark is set before entry `mark` is recorded: with mark 2 of three entries, the first two
    // lie before the previous expect and the third after it.
    if (i == mark) tallies.expect_done();
    tallies.record(journal[i]);
  }
  // Covers a mark at or past the end, and an empty journal, where the loop never reaches it.
  // Either way `expect_done` is called exactly once.
  if (mark >= journal.size()) tallies.expect_done();
  json state = sample_state();
  return panel::evaluate(step, panel::Observed{state, tallies, "/project"});
}

TEST(Expectations, each_kind_of_check_holds_or_fails_on_its_own_value) {
  struct Row {
    const char* expect;
    bool holds;
  };
  // The rows come in pairs around one value where they can. Width 15360 holds against 15359.9999
  // but 15361 does not; pictures match with either slash and relative to /project, yet not by file
  // name alone. A report filter needs one entry that meets all its parts: UserControl_Show and 6
  // both occur, but never together.
  const Row rows[] = {
      {"{key: 4, colour: red}", true},
      {"{key: 4, colour: 0x0000FF}", true},
      {"{key: 5, colour: red}", false},
      {"{key: 3, active: true}", true},
      {"{key: 3, active: false}", false},
      {"{key: 4, parameter: 1104}", true},
      {"{key: 4, parameter: 1105}", false},
      {"{key: 11, picture: 'Standard\\F_Exit_1280.gif'}", true},
      {"{key: 11, picture: Standard/F_Exit_1280.gif}", true},
      {"{key: 11, picture: 'Standard\\F_Exit_1024.gif'}", false},
      {"{control: {width: 15360, height: 11520}}", true},
      {"{control: {width: 15361}}", false},
      {"{control: {back_colour: 0xAAAAAA}}", true},
      {"{control: {picture: '412_Corvane\\412_Corvane.bmp'}}", true},
      {"{control: {picture: /project/412_Corvane/412_Corvane.bmp}}", true},
      {"{control: {picture: 412_Corvane.bmp}}", false},
      {"{control: {picture: ~}}", false},
      {"{label: '000'}", false},
      {"{screen_requests: [1101, 1102]}", true},
      {"{screen_requests: [1101]}", false},
      {"{message_boxes: 2}", true},
      {"{message_boxes: 0}", false},
      {"{error_reports: 3}", true},
      {"{error_reports: 0}", false},
      {"{error_report: {procedure: Timer_Timer, number: 6}}", true},
      {"{error_report: {procedure: UserControl_Show, number: 6}}", false},
      {"{error_report: {procedure: Timer_Timer, count: 2}}", true},
      {"{error_report: {number: 438, count: 1}}", false},
      {"{variable: {name: 'parameter<.aufloesung>', value: 1024}}", true},
      {"{variable: {name: 'parameter<.aufloesung>', value: 1280}}", false},
      {"{variable: {name: 'nowhere', value: 1}}", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expect);
    auto found = mismatches(row.expect);
    // The first mismatch is read only when there is one, so a row that wrongly holds prints an
    // empty text.
    EXPECT_EQ(found.empty(), row.holds)
        << (found.empty() ? "" : found[0].what + ": " + found[0].actual);
  }
}

TEST(Expectations, a_mismatch_says_what_was_expected_and_what_was_there) {
  auto found = mismatches("{key: 5, colour: red, active: true}");
  // One step with two failing parts gives two entries, in the order in which the parts are written
  // here.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].what, "key 5 colour");
  EXPECT_EQ(found[0].expected, "0x000000FF (red)");
  EXPECT_EQ(found[0].actual, "0x00C0C0C0 (grey)");
  EXPECT_EQ(found[1].what, "key 5 active");
  EXPECT_EQ(found[1].actual, "false");

  // The sample label is null, which must be reported in words rather than as an empty text.
  found = mismatches("{label: 'x'}");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].actual, "not in the state (no page or child)");
}

framework::JournalEntry call(std::string target, std::string member,
                             std::vector<host::Variant> args) {
  framework::JournalEntry e;
  e.target = std::move(target);
  e.member = std::move(member);
  e.args = std::move(args);
  return e;
}

TEST(Expectations, journal_checks_count_matching_calls_since_the_mark_or_the_start) {
  // Keys 4, 5 and 4 again, so a filter on key 4 finds two calls, one on key 4 with red finds one,
  // and after mark 2 just the last call is left.
  const std::vector<framework::JournalEntry> journal = {
      call("Fußzeile", "TasteFarbe", {host::Variant(uint8_t{4}), host::Variant(0x0000FF)}),
      call("Fußzeile", "TasteFarbe", {host::Variant(uint8_t{5}), host::Variant(0x00FFFF)}),
      call("Fußzeile", "TasteFarbe", {host::Variant(uint8_t{4}), host::Variant(0xC0C0C0)})};
  struct Row {
    const char* expect;
    size_t mark;
    bool holds;
  };
  // `~` matches any argument and `*` any name, but the number of arguments has to agree: [4] finds
  // nothing among calls with two. Without a count, at least one call is needed, which is why the
  // last row fails from mark 3, while a count of 0 holds there.
  const Row rows[] = {
      {"{journal: {target: Fußzeile, member: TasteFarbe, count: 3}}", 0, true},
      {"{journal: {target: Fußzeile, member: TasteFarbe, count: 1}}", 2, true},
      {"{journal: {target: Fußzeile, member: TasteFarbe, count: 3, since: start}}", 2, true},
      {"{journal: {target: Fußzeile, member: TasteFarbe, args: [4, 0x0000FF], count: 1}}", 0, true},
      {"{journal: {target: Fußzeile, member: TasteFarbe, args: [4, ~], count: 2}}", 0, true},
      {"{journal: {target: fusszeile, member: TasteFarbe}}", 0, false},
      {"{journal: {target: Fußzeile, member: tastefarbe, args: [5, yellow]}}", 0, false},
      {"{journal: {target: Fußzeile, member: TasteFarbe, args: [4]}}", 0, false},
      {"{journal: {target: Fußzeile, member: TasteFarbe, count: 0}}", 3, true},
      {"{journal: {target: Fußzeile, member: '*', count: 3}}", 0, true},
      {"{journal: {target: '*', member: TasteFarbe, count: 1}}", 2, true},
      {"{journal: {target: Fußzeile, member: TasteFarbe}}", 3, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.expect) + " from " + std::to_string(row.mark));
    EXPECT_EQ(mismatches(row.expect, journal, row.mark).empty(), row.holds);
  }
}

TEST(Expectations, arguments_match_by_the_kind_they_are_written_in) {
  struct Row {
    panel::ScalarValue expected;
    host::Variant actual;
    bool matches;
  };
  // With the first flag set, the text 4 matches the string "4" and not the number; with it clear,
  // the reverse. The second flag accepts any argument. An unflagged number matches across integer
  // and floating types, hexadecimal included, but `true` does not match the integer 1, and a word
  // such as F4 is compared as a string.
  const Row rows[] = {
      {{"", false, true}, host::Variant("anything"), true},
      {{"4", false, false}, host::Variant(uint8_t{4}), true},
      {{"4", false, false}, host::Variant(int16_t{4}), true},
      {{"4", false, false}, host::Variant(4.0f), true},
      {{"4", false, false}, host::Variant("4"), false},
      {{"4", true, false}, host::Variant("4"), true},
      {{"4", true, false}, host::Variant(4), false},
      {{"true", false, false}, host::Variant(true), true},
      {{"true", false, false}, host::Variant(1), false},
      {{"0x0000FF", false, false}, host::Variant(255), true},
      {{"1104", false, false}, host::Variant(1105), false},
      {{"Nothing", false, false}, host::Variant(host::DispatchPtr()), true},
      {{"F4", false, false}, host::Variant("F4"), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected.text + " against " + host::describe(row.actual));
    EXPECT_EQ(panel::argument_matches(row.expected, row.actual), row.matches);
  }
}

}  // namespace
