#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/fault_plan.h"
#include "host/result.h"
#include "runtime/project.h"

// A scenario: a YAML file of steps that drive the page headless, one input at a time, with
// expectations on what the page shows and does. The README describes the format.

namespace panel {

// Where a step or value stands in its scenario file; lines and columns count from 1.
struct Location {
  std::filesystem::path file;
  int line = 0;
  int column = 0;

  // "file:line:column".
  std::string text() const;
};

// A single value as the scenario wrote it, kept as text until we know the type it must
// take (a runtime variable's, for instance). Quoted text is always a string.
struct ScalarValue {
  std::string text;
  bool quoted = false;
  bool null = false;  // `~`, `null` or nothing at all

  // The value as the platform would hold it: a quoted scalar is a String; otherwise
  // true/false are Boolean, whole numbers (decimal or 0x hexadecimal) that fit are Long,
  // other numbers Double, everything else String; null is Empty.
  host::Variant to_variant() const;
};

// ---- Steps: the inputs of the page --------------------------------------------------------

struct Create {};
struct Resize {
  float width = 0;   // twips
  float height = 0;  // twips
};
struct Show {};
struct Paint {};
struct Tick {
  int count = 1;
};
struct Terminate {};
// A runtime variable takes a new value, as if the line had changed it.
struct SetVariable {
  std::string variable;
  ScalarValue value;
  host::Variant converted;  // the value in the variable's type; filled when checked
};
// Raises an alarm declared by the project (`id` alone), or an alarm of the scenario's own.
struct RaiseAlarm {
  std::optional<int32_t> id;
  std::optional<runtime::AlarmDefinition> alarm;  // when the scenario defines it
};
struct ClearAlarm {
  int32_t id = 0;
};
struct Fail {
  framework::FaultPlan::Fault fault;
};
struct ClearFaults {
  std::string target = "*";
  std::string member = "*";
};
// The operator clicks a footer key; `force` clicks it even when it is inactive.
struct Click {
  int key = 0;
  bool force = false;
};
struct HeaderEvent {
  enum class Kind { EreignisVorhanden, EreignisNichtVorhanden, Highalarm };
  Kind kind = Kind::EreignisVorhanden;
  int16_t alarm = 0;    // Highalarm only
  int16_t machine = 0;  // Highalarm only
};
struct AlarmInfoEvent {
  enum class Kind { EndOfTestMode, GetAlarmSymbol, GetParentInfo };
  Kind kind = Kind::EndOfTestMode;
  std::string symbol;  // GetAlarmSymbol only
};
// Confirms the page's open message box; with `text`, the box must show exactly that text.
struct Confirm {
  std::optional<std::string> text;
};

// ---- Expectations --------------------------------------------------------------------------

// How an expected value is compared with the value in the state document.
enum class Compare {
  Exact,    // equal JSON; numbers equal to within single precision
  Colour,   // the expected colour number against a colour's number
  Picture,  // picture names, with / and \ the same and a path inside the project folder
            // also matching its project-relative name; null: no picture
  Count,    // the expected number against the length of a list
};

// One value of the state document (see state.h), found by a JSON pointer.
struct StateCheck {
  std::string what;  // for messages: "key 4 colour"
  nlohmann::json::json_pointer pointer;
  nlohmann::json expected;
  Compare compare = Compare::Exact;
};

// A runtime variable's value, compared in the variable's type.
struct VariableCheck {
  std::string name;
  ScalarValue value;
  host::Variant expected;  // filled when checked against the project
};

// At least one error report (count absent), or exactly `count`, with this procedure and
// number.
struct ErrorReportCheck {
  std::optional<std::string> procedure;
  std::optional<int32_t> number;
  std::optional<int> count;
};

// Journal entries of one target and member ("*" for any, names matched without regard to
// case), since the previous expect step or since the start of the run. With `args`, only entries
// with exactly these arguments count (a null argument matches anything). Without `count` at least
// one entry must match.
struct JournalCheck {
  std::string target;
  std::string member;
  std::optional<std::vector<ScalarValue>> args;
  std::optional<int> count;
  bool since_start = false;
};

using Check = std::variant<StateCheck, VariableCheck, ErrorReportCheck, JournalCheck>;

struct Expect {
  std::vector<Check> checks;
};

using Action =
    std::variant<Create, Resize, Show, Paint, Tick, Terminate, SetVariable, RaiseAlarm, ClearAlarm,
                 Fail, ClearFaults, Click, HeaderEvent, AlarmInfoEvent, Confirm, Expect>;

struct Step {
  Location where;
  std::string name;  // the step's keyword, as in "tick"
  Action action;
  std::string page;  // the page the step is about (its `page:`); empty: the page without a name
};

struct Scenario {
  std::filesystem::path file;
  std::optional<std::filesystem::path> project;  // absolute, from the file's own folder
  Location project_at;                           // where the file names it
  float twips_per_pixel = 15;
  bool auto_confirm = false;
  std::vector<Step> steps;
};

// The failure number of a scenario file that cannot be used.
inline constexpr int32_t kInvalidScenario = static_cast<int32_t>(0x80041020u);

// Takes the path of a scenario file; returns the scenario it holds. Fails with 53 when
// the file cannot be read and with kInvalidScenario for anything in it that cannot be used
// (YAML that does not parse, an unknown step or key, a value of the wrong kind); the
// description then begins with "file:line:column: ".
host::Result<Scenario> load_scenario(const std::filesystem::path& file);

// The same for scenario text said to come from `file`.
host::Result<Scenario> parse_scenario(std::string_view yaml_text,
                                      const std::filesystem::path& file);

// Takes a parsed scenario and the project it runs on; converts the values of `set` steps
// and `variable` expectations to the variables' types and checks that every variable and
// alarm they name exists. Fails with kInvalidScenario, naming the step's file and line.
host::Status check_against_project(Scenario& scenario, const runtime::Project& project);

// The colour names a scenario may use: red, yellow, grey (gray), black, white.
std::optional<int32_t> colour_of_name(std::string_view name);

}  // namespace panel
