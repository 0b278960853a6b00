/*
 * Checks how scenario YAML becomes a list of typed steps, and how those steps are then held
 * against a project. Text goes through panel::parse_scenario, which yields either a Scenario or a
 * failure whose description starts with file, line and column. The fixture tests add a second
 * stage, panel::check_against_project, which needs a parsed scenario and writes converted values
 * back into it. Two helpers carry the parse results: parsed() for text that should be accepted,
 * failure_of() for text that should be refused.
 */
#include "panel/run/scenario.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using panel::Scenario;

// The YAML text is handed over separately, so this path serves as the prefix of error positions
// and as the base for a relative project path.
const std::filesystem::path kFile = "/scenarios/sample.yaml";

// A parse failure is recorded without stopping the test, and an empty Scenario comes back. Callers
// that index into steps therefore need a size assertion first, or input known to parse.
Scenario parsed(const std::string& text) {
  auto result = panel::parse_scenario(text, kFile);
  // failure() is read only when the result is not ok; the conditional keeps the message from
  // asking a successful result for its failure.
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.failure().description);
  return result.ok() ? result.value() : Scenario{};
}

// Returns the description of the expected failure and also checks that it carries the
// invalid-scenario number. Text that parses yields "(parsed)", which matches no expected position,
// so the caller's comparison fails with a readable value.
std::string failure_of(const std::string& text) {
  auto result = panel::parse_scenario(text, kFile);
  if (result.ok()) return "(parsed)";
  EXPECT_EQ(result.failure().number, panel::kInvalidScenario);
  return result.failure().description;
}

// One scenario runs through many step kinds, so a step's index below is its place in the list:
// create is 0, the two raise_alarm steps are 5 and 6, terminate is 14.
TEST(ScenarioParsing, every_step_keeps_its_line_and_its_arguments) {
  Scenario s = parsed(R"(project: ../line-unit
twips_per_pixel: 12
auto_confirm: true
steps:
  - create
  - resize: {width: 10000, height: 5000}
  - show
  - tick: 3
  - set: {variable: "parameter<.aufloesung>", value: 1024}
  - raise_alarm: 7
  - raise_alarm: {group: 1104, class: 1, colour: yellow, text: Door, symbol: 'Symbols\DoorH.bmp'}
  - clear_alarm: 7
  - fail: {target: Fußzeile, member: TasteFarbe, number: 0x800A01A8, times: 2}
  - clear_faults
  - click: {key: 3, force: true}
  - header: {Highalarm: {alarm: 17, machine: 2}}
  - alarm_info: {GetAlarmSymbol: AlarmH.bmp}
  - confirm: "Picture can not be loaded !"
  - terminate
)");
  // The relative path is resolved against the scenario's folder and normalised: /scenarios plus
  // ../line-unit gives /line-unit.
  EXPECT_EQ(s.project, std::filesystem::path("/line-unit"));
  EXPECT_FLOAT_EQ(s.twips_per_pixel, 12);
  EXPECT_TRUE(s.auto_confirm);
  // Must be fatal: the lines below index up to steps[13] and would read past the end of a shorter
  // list.
  ASSERT_EQ(s.steps.size(), 15u);

  EXPECT_EQ(s.steps[0].name, "create");
  EXPECT_EQ(s.steps[0].where.line, 5);
  EXPECT_EQ(s.steps[0].where.text(), "/scenarios/sample.yaml:5:5");

  auto& resize = std::get<panel::Resize>(s.steps[1].action);
  EXPECT_FLOAT_EQ(resize.width, 10000);
  EXPECT_FLOAT_EQ(resize.height, 5000);
  EXPECT_EQ(std::get<panel::Tick>(s.steps[3].action).count, 3);

  auto& set = std::get<panel::SetVariable>(s.steps[4].action);
  EXPECT_EQ(set.variable, "parameter<.aufloesung>");
  // The parser keeps the value as written; its type is settled later, by to_variant() or by the
  // check against the project.
  EXPECT_EQ(set.value.text, "1024");

  EXPECT_EQ(std::get<panel::RaiseAlarm>(s.steps[5].action).id, 7);
  auto& own = std::get<panel::RaiseAlarm>(s.steps[6].action);
  // An alarm described inline fills the optional alarm, whereas the short form "raise_alarm: 7" is
  // read through id.
  ASSERT_TRUE(own.alarm);
  EXPECT_EQ(own.alarm->group, 1104);
  EXPECT_EQ(own.alarm->colour, runtime::AlarmColour::Yellow);
  // Single quotes in YAML leave the backslash alone, so the path arrives with one backslash,
  // spelled as two in the C++ literal.
  EXPECT_EQ(own.alarm->symbol, "Symbols\\DoorH.bmp");

  auto& fail = std::get<panel::Fail>(s.steps[8].action).fault;
  EXPECT_EQ(fail.target, "Fußzeile");
  // The number is above the int32_t maximum, so it has to wrap to the negative value with the same
  // bits, -2146827864, instead of being refused as too large.
  EXPECT_EQ(fail.failure.number, static_cast<int32_t>(0x800A01A8u));
  // The step gives no source, so the target's name stands in for it.
  EXPECT_EQ(fail.failure.source, "Fußzeile");
  EXPECT_EQ(fail.times, 2);

  auto& click = std::get<panel::Click>(s.steps[10].action);
  EXPECT_EQ(click.key, 3);
  EXPECT_TRUE(click.force);
  auto& high = std::get<panel::HeaderEvent>(s.steps[11].action);
  EXPECT_EQ(high.kind, panel::HeaderEvent::Kind::Highalarm);
  EXPECT_EQ(high.alarm, 17);
  EXPECT_EQ(high.machine, 2);
  EXPECT_EQ(std::get<panel::AlarmInfoEvent>(s.steps[12].action).symbol, "AlarmH.bmp");
  EXPECT_EQ(std::get<panel::Confirm>(s.steps[13].action).text, "Picture can not be loaded !");
}

// A step's page is a sibling of its keyword inside the same map, so the parser has to tell the two
// apart whatever their order. The name "page" also occurs inside expect, where it means a section
// to check.
TEST(ScenarioParsing, a_page_stands_beside_a_steps_keyword_and_a_fault_may_wait) {
  Scenario s = parsed(R"(steps:
  - create
  - create:
    page: B
  - {tick: 2, page: B}
  - page: B
    click: 3
  - fail: {target: AlarmService, member: QueryAlarms, number: 5, after: 2}
    page: B
  - expect: {page: {alive: true}}
    page: B
)");
  ASSERT_EQ(s.steps.size(), 6u);
  // A step without a page keeps an empty string, which is why an explicit empty page is refused in
  // the bad input table below.
  EXPECT_EQ(s.steps[0].page, "");
  EXPECT_EQ(s.steps[1].name, "create");
  EXPECT_EQ(s.steps[1].page, "B");
  EXPECT_EQ(s.steps[2].page, "B");
  EXPECT_EQ(std::get<panel::Tick>(s.steps[2].action).count, 2);
  EXPECT_EQ(s.steps[3].name, "click") << "page may come first";
  EXPECT_EQ(std::get<panel::Click>(s.steps[3].action).key, 3);
  EXPECT_EQ(std::get<panel::Fail>(s.steps[4].action).fault.after, 2);
  // times was left out and reads -1, so an omitted count stays distinct from any count of zero or
  // more.
  EXPECT_EQ(std::get<panel::Fail>(s.steps[4].action).fault.times, -1);
  EXPECT_EQ(s.steps[5].page, "B");
  EXPECT_EQ(std::get<panel::Expect>(s.steps[5].action).checks.size(), 1u)
      << "expect's own 'page' section is another thing";
}

// Each field beside the key becomes its own StateCheck, in the order written: colour, active,
// picture, parameter. The indices into checks rely on that order.
TEST(ScenarioParsing, a_key_expectation_points_into_that_keys_state) {
  Scenario s = parsed(R"(steps:
  - expect: {key: 4, colour: red, active: false, picture: 'Standard\F4.gif', parameter: 1104}
)");
  auto& checks = std::get<panel::Expect>(s.steps[0].action).checks;
  ASSERT_EQ(checks.size(), 4u);
  auto& colour = std::get<panel::StateCheck>(checks[0]);
  // Keys are numbered from 1 in a scenario but from 0 in the state's array, so key 4 is found at
  // index 3.
  EXPECT_EQ(colour.pointer.to_string(), "/footer/keys/3/colour_value");
  // Colours hold red in the lowest byte, so red is 0x0000FF and not 0xFF0000.
  EXPECT_EQ(colour.expected, 0x0000FF);
  EXPECT_EQ(colour.compare, panel::Compare::Colour);
  EXPECT_EQ(std::get<panel::StateCheck>(checks[1]).expected, false);
  EXPECT_EQ(std::get<panel::StateCheck>(checks[2]).compare, panel::Compare::Picture);
  // A numeric expectation is held as a floating-point value, even when it is written as a whole
  // number.
  EXPECT_EQ(std::get<panel::StateCheck>(checks[3]).expected, 1104.0);
}

TEST(ScenarioParsing, colours_are_named_or_numbered) {
  struct Row {
    const char* written;
    int32_t colour;
  };
  // Covers names in either case, both spellings of grey, hexadecimal and decimal. 12632256 is
  // 0xC0C0C0, so the last row must equal the grey ones.
  const Row rows[] = {{"red", 0x0000FF},     {"Yellow", 0x00FFFF},   {"grey", 0xC0C0C0},
                      {"gray", 0xC0C0C0},    {"0x0000FF", 0x0000FF}, {"0x00AAAAAA", 0xAAAAAA},
                      {"12632256", 0xC0C0C0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.written);
    Scenario s =
        parsed(std::string("steps:\n  - expect: {key: 10, colour: ") + row.written + "}\n");
    auto& check = std::get<panel::StateCheck>(std::get<panel::Expect>(s.steps[0].action).checks[0]);
    EXPECT_EQ(check.expected, row.colour);
  }
}

// Each list entry turns into a separate JournalCheck, so two entries give two checks.
TEST(ScenarioParsing, a_journal_expectation_may_be_one_or_a_list) {
  Scenario s = parsed(R"(steps:
  - expect:
      journal:
        - {target: Fußzeile, member: TasteFarbe, args: [4, 0x0000FF], count: 1}
        - {target: AlarmService, member: OpenScreen, since: start}
)");
  auto& checks = std::get<panel::Expect>(s.steps[0].action).checks;
  ASSERT_EQ(checks.size(), 2u);
  auto& first = std::get<panel::JournalCheck>(checks[0]);
  ASSERT_TRUE(first.args);
  EXPECT_EQ(first.args->size(), 2u);
  EXPECT_EQ(first.count, 1);
  // Without "since" the flag stays false; only the second entry, with "since: start", sets it.
  EXPECT_FALSE(first.since_start);
  EXPECT_TRUE(std::get<panel::JournalCheck>(checks[1]).since_start);
}

TEST(ScenarioParsing, scalar_values_take_the_kind_they_are_written_in) {
  struct Row {
    const char* written;
    host::Variant value;
  };
  // Quoting decides the kind: 12 is a number while '12' is text, and ~ is an empty variant while
  // "" is an empty string. 4294967296 is 2 to the power 32, too large for a 32-bit integer, so it
  // becomes a double.
  const Row rows[] = {
      {"12", host::Variant(12)},
      {"'12'", host::Variant("12")},
      {"-3", host::Variant(-3)},
      {"0x0000FF", host::Variant(255)},
      {"1.5", host::Variant(1.5)},
      {"true", host::Variant(true)},
      {"False", host::Variant(false)},
      {"abc", host::Variant("abc")},
      {"~", host::Variant()},
      {"\"\"", host::Variant("")},
      {"4294967296", host::Variant(4294967296.0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.written);
    Scenario s =
        parsed(std::string("steps:\n  - set: {variable: v, value: ") + row.written + "}\n");
    EXPECT_EQ(std::get<panel::SetVariable>(s.steps[0].action).value.to_variant(), row.value);
  }
}

// The position marks the most specific piece of text at hand: the unknown or repeated key itself,
// the value that is out of range, or the opening brace of a map that lacks an entry.
TEST(ScenarioParsing, bad_input_is_named_by_file_line_and_column) {
  struct Row {
    const char* text;
    const char* place;    // file:line:column the message must start with
    const char* message;  // a part of the message
  };
  // For example, in "  - expect: {key: 4, colour: purple}" the word purple begins at column 30,
  // hence ":2:30: ". The empty file has no position to give, so its place is empty and only the
  // path is required.
  const Row rows[] = {
      {"steps:\n  - tock\n", ":2:5: ", "unknown step 'tock'"},
      {"steps:\n  - create\n  - expect: {key: 4, color: red}\n", ":3:22: ", "unknown key 'color'"},
      {"step:\n  - create\n", ":1:1: ", "unknown key 'step' in the file"},
      {"steps:\n  - tick: -1\n", ":2:11: ", "between 0 and"},
      {"steps:\n  - click: 12\n", ":2:12: ", "between 1 and 11"},
      {"steps:\n  - expect: {key: 4, colour: purple}\n", ":2:30: ", "'purple'"},
      {"steps:\n  - expect: {colour: red}\n", ":2:22: ", "needs the key"},
      {"steps:\n  - expect: {key: 4}\n", ":2:19: ", "needs colour"},
      {"steps:\n  - create\n  - show: now\n", ":3:11: ", "takes no argument"},
      {"steps:\n  - resize: {width: 1}\n", ":2:13: ", "needs 'height'"},
      {"steps:\n  - {create: ~, show: ~}\n", ":2:5: ", "one keyword"},
      {"steps:\n  - header: Kaputt\n", ":2:13: ", "unknown header event 'Kaputt'"},
      {"steps:\n  - alarm_info: Sleep\n", ":2:17: ", "unknown alarm_info event"},
      {"steps:\n  - expect: {journal: {target: X, member: Y, since: yesterday}}\n",
       ":2:53: ", "since must be start or expect"},
      {"steps:\n  - set: {variable: v}\n", ":2:10: ", "needs 'value'"},
      {"steps:\n  - fail: {target: Platform, member: MessageBox}\n", ":2:11: ", "needs 'number'"},
      {"steps:\n  - raise_alarm: {group: 1104, class: 1, colour: blue}\n",
       ":2:50: ", "red or yellow"},
      {"steps: create\n", ":1:8: ", "steps must be a list"},
      {"steps:\n  - create\n  - [show]\n", ":3:5: ", "not a list"},
      {"", "", "the file is empty"},
      {"steps:\n  - expect: {key: 4, colour: red, colour: yellow}\n", ":2:35: ", "given twice"},
      {"steps:\n  - create\n  - {show\n", ":4:", ""},  // YAML that does not parse
      {"twips_per_pixel: 0\nsteps: []\n", ":1:18: ", "twips_per_pixel must lie above 0"},
      {"auto_confirm: maybe\nsteps: []\n", ":1:15: ", "true or false"},
      {"steps:\n  - {set: {variable: v, value: 1}, page: B}\n", ":2:42: ", "takes no page"},
      {"steps:\n  - {create: ~, page: ''}\n", ":2:23: ", "must not be empty"},
      {"steps:\n  - {create: ~, show: ~, page: B}\n", ":2:5: ", "one keyword"},
      {"steps:\n  - page: B\n", ":2:5: ", "unknown step 'page'"},
      {"steps:\n  - fail: {target: T, member: M, number: 5, after: -1}\n",
       ":2:52: ", "between 0 and"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::string description = failure_of(row.text);
    // rfind with start position 0 can match only at the very beginning, so this tests for a
    // prefix; finding the position later in the message is not enough.
    EXPECT_EQ(description.rfind("/scenarios/sample.yaml" + std::string(row.place), 0), 0u)
        << description;
    // An empty message is found in any string, so the row with broken YAML checks the position
    // alone.
    EXPECT_NE(description.find(row.message), std::string::npos) << description;
  }
}

// Goes through load_scenario, which reads from disk, and expects a number of its own kind plus the
// path in the description.
TEST(ScenarioParsing, a_missing_file_fails_with_file_not_found) {
  auto result = panel::load_scenario("/nonexistent/scenario.yaml");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.failure().number, host::errors::kFileNotFound);
  EXPECT_NE(result.failure().description.find("/nonexistent/scenario.yaml"), std::string::npos);
}

// Supplies a small project with an Integer, a Byte and a String variable and one declared alarm,
// 7. The steps in the tests below are judged against these declarations.
class ScenarioAgainstProject : public ::testing::Test {
 protected:
  runtime::Project project = runtime::parse_project(R"(project: test
language: en
variables:
  - {name: "parameter<.aufloesung>", type: Integer, value: 1280}
  - {name: "Ch-1.intern<.aktuelle_maschine>", type: Byte, value: 1}
  - {name: "Ch-1.intern<.bildname>", type: String}
alarms:
  - {id: 7, group: 1104, class: 1, colour: red, text: Overload}
)",
                                                    "/project")
                                 .value();

  // Hides the free function of the same name: here the text must parse, and the failure wanted is
  // the one from the project check. "(accepted)" stands for no failure.
  std::string failure_of(const std::string& text) {
    Scenario s = parsed(text);
    host::Status status = panel::check_against_project(s, project);
    return status.ok() ? "(accepted)" : status.failure().description;
  }
};

// The check changes the scenario it is given: it fills in converted and expected with the
// variable's type, so they can be read only after it has succeeded.
TEST_F(ScenarioAgainstProject, set_values_are_converted_to_the_variables_type) {
  Scenario s = parsed(R"(steps:
  - set: {variable: "Ch-1.intern<.aktuelle_maschine>", value: "2"}
  - set: {variable: "Ch-1.intern<.bildname>", value: 412}
  - expect: {variable: {name: "parameter<.aufloesung>", value: 1024.4}}
)");
  ASSERT_TRUE(panel::check_against_project(s, project).ok());
  // The quoted "2" is text in the scenario, yet the Byte variable turns it into an unsigned 8-bit
  // 2.
  EXPECT_EQ(std::get<panel::SetVariable>(s.steps[0].action).converted, host::Variant(uint8_t{2}));
  EXPECT_EQ(std::get<panel::SetVariable>(s.steps[1].action).converted, host::Variant("412"));
  auto& check =
      std::get<panel::VariableCheck>(std::get<panel::Expect>(s.steps[2].action).checks[0]);
  // An expected value is converted just like a set one: 1024.4 becomes the 16-bit integer 1024.
  EXPECT_EQ(check.expected, host::Variant(int16_t{1024}));
}

// Positions here are those of the step as a whole, at column 5, rather than of the value inside it
// as in the parser's messages.
TEST_F(ScenarioAgainstProject, what_the_project_cannot_take_is_a_scenario_error_at_its_step) {
  struct Row {
    const char* steps;
    const char* message;
  };
  // Byte takes 0 to 255, so both 300 and -1 are refused. An alarm id can be wrong in two ways: 8
  // is raised by number without being declared, and 7 is defined inline although the project has
  // it.
  const Row rows[] = {
      {"  - create\n  - set: {variable: \"Ch-1.intern<.aktuelle_maschine>\", value: 300}\n",
       ":3:5: value '300' does not fit variable 'Ch-1.intern<.aktuelle_maschine>' of type Byte"},
      {"  - create\n  - set: {variable: \"parameter<.aufloesung>\", value: abc}\n",
       ":3:5: value 'abc' does not fit variable"},
      {"  - create\n  - set: {variable: nowhere, value: 1}\n",
       ":3:5: variable 'nowhere' is not declared"},
      {"  - raise_alarm: 8\n", ":2:5: alarm 8 is not declared"},
      {"  - raise_alarm: {id: 7, group: 1104, class: 1, colour: red}\n",
       ":2:5: alarm 7 is declared by the project already"},
      {"  - clear_alarm: 9\n", ":2:5: alarm 9 is neither declared"},
      {"  - raise_alarm: {group: 1104, class: 1, colour: red, symbol: '..\\x.bmp'}\n",
       ":2:5: the symbol"},
      {"  - expect: {variable: {name: \"Ch-1.intern<.aktuelle_maschine>\", value: -1}}\n",
       ":2:5: value '-1' does not fit"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.steps);
    std::string description = failure_of(std::string("steps:\n") + row.steps);
    EXPECT_NE(description.find("/scenarios/sample.yaml" + std::string(row.message)),
              std::string::npos)
        << description;
  }
}

// Alarm 50 is absent from the project; the clear_alarm is accepted because an earlier step defines
// that id inline. Compare clear_alarm 9 above, which nothing defines.
TEST_F(ScenarioAgainstProject, an_alarm_of_the_scenarios_own_can_be_cleared_by_its_id) {
  EXPECT_EQ(failure_of("steps:\n  - raise_alarm: {id: 50, group: 1105, class: 1, colour: yellow}\n"
                       "  - clear_alarm: 50\n"),
            "(accepted)");
}

}  // namespace
