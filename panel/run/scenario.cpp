/*
 * Turns the YAML text of a scenario into typed steps and checks, then matches them with a project.
 * load_scenario reads the file and passes its text to parse_scenario, which goes through
 * scenario_of and step to the readers of the arguments. Mistakes in the text go to bad(), which
 * does not return, so the code after such a test relies on what it ruled out.
 * check_against_project is a second pass for what needs the project's declarations; it also writes
 * the converted variable values into the scenario, so it has to come before the steps run.
 */
#include "panel/run/scenario.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <system_error>

#include "framework/input_file.h"
#include "host/text.h"
#include "runtime/yaml_reading.h"

namespace panel {

namespace {

using runtime::yaml_reading::bad;
using runtime::yaml_reading::expect_map;
using runtime::yaml_reading::expect_sequence;
using runtime::yaml_reading::kind_of;
using runtime::yaml_reading::scalar;

// Names and values in messages stand in single quotes.
constexpr char kQuote = '\'';

std::string in_quotes(std::string_view text) {
  return kQuote + std::string(text) + kQuote;
}

// Joins names with a comma and a space for the "expected ..." part of a message; no names give an
// empty text.
template <class Names>
std::string listing(const Names& names) {
  std::string out;
  for (auto n : names) out += (out.empty() ? "" : ", ") + std::string(n);
  return out;
}

void check_keys(const YAML::Node& map, std::initializer_list<std::string_view> allowed,
                std::string_view what) {
  runtime::yaml_reading::check_keys(map, allowed, what, kQuote);
}

// Reports a missing key at the mapping, since there is no node to point at. A key that is present
// with a null value passes: "value:" with nothing after it is handed on as a null node.
YAML::Node required(const YAML::Node& map, const char* key, std::string_view what) {
  YAML::Node node = map[key];
  if (!node) bad(map, std::string(what) + " needs " + in_quotes(key));
  return node;
}

// Whole numbers in decimal or with 0x in hexadecimal, within [min, max].
int64_t whole_number(const YAML::Node& node, std::string_view what, int64_t min, int64_t max) {
  // Takes off the sign first, then the 0x, so "-0x10" reads as -16 and "+5" as 5. A leading zero
  // does not mean octal: "010" is 10. A bare "0x" stays decimal and is refused at the x.
  std::string text = scalar(node, what);
  bool negative = !text.empty() && text.front() == '-';
  std::string_view digits(text);
  if (negative || (!digits.empty() && digits.front() == '+')) digits.remove_prefix(1);
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  uint64_t magnitude = 0;
  auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  // The whole text must be used up, which refuses "12a" and "1.5". Capping the magnitude at the
  // largest int64_t keeps the cast and the negation below from overflowing.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    bad(node, std::string(what) + " must be a whole number, not " + in_quotes(text));
  }
  int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  // The message shows the number as the scenario wrote it, so a hexadecimal value can be found
  // again in the file.
  if (value < min || value > max) {
    bad(node, std::string(what) + " must lie between " + std::to_string(min) + " and " +
                  std::to_string(max) + ", not " + text);
  }
  return value;
}

// Reads decimal and exponent forms such as "2.5" and "1e3". from_chars takes no leading plus sign
// and would accept "inf" and "nan", hence the test for a finite value.
double number(const YAML::Node& node, std::string_view what) {
  std::string text = scalar(node, what);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    bad(node, std::string(what) + " must be a number, not " + in_quotes(text));
  }
  return value;
}

bool boolean(const YAML::Node& node, std::string_view what) {
  return runtime::yaml_reading::boolean(node, what, kQuote);
}

std::string text(const YAML::Node& node, std::string_view what) {
  return scalar(node, what);
}

ScalarValue scalar_value(const YAML::Node& node, std::string_view what) {
  // Null is caught before scalar(), and kept apart from an empty text: the first has null set, the
  // second has an empty text with null unset.
  if (node.IsNull()) return ScalarValue{"", false, true};
  std::string value = scalar(node, what);
  // yaml-cpp tags plain scalars "?" and quoted ones "!".
  return ScalarValue{value, node.Tag() == "!", false};
}

// Tries the names first, in any letter case, then a number. Asking for a leading digit sends "-1"
// to the message below, which lists what is allowed. Numbers above 0x7FFFFFFF wrap into the signed
// type: 0xFFFFFFFF becomes -1.
int32_t colour(const YAML::Node& node, std::string_view what) {
  std::string name = scalar(node, what);
  if (auto named = colour_of_name(host::ascii_lowercase(name))) return *named;
  if (!name.empty() && std::isdigit(static_cast<unsigned char>(name.front()))) {
    return static_cast<int32_t>(whole_number(node, what, 0, 0xFFFFFFFFLL));
  }
  bad(node, std::string(what) +
                " must be red, yellow, grey, black, white or a number such as "
                "0x0000FF, not " +
                in_quotes(name));
}

// A picture name, or null for no picture.
nlohmann::json picture(const YAML::Node& node, std::string_view what) {
  if (node.IsNull()) return nullptr;
  return text(node, what);
}

// ---- Steps ---------------------------------------------------------------------------------

constexpr std::string_view kStepNames[] = {
    "create", "resize",      "show",        "paint", "tick",         "terminate",
    "set",    "raise_alarm", "clear_alarm", "fail",  "clear_faults", "click",
    "header", "alarm_info",  "confirm",     "expect"};

// Both sides are required. They are read as double and then narrowed to float.
Resize resize(const YAML::Node& arg) {
  expect_map(arg, "resize");
  check_keys(arg, {"width", "height"}, "resize");
  return Resize{static_cast<float>(number(required(arg, "width", "resize"), "the width")),
                static_cast<float>(number(required(arg, "height", "resize"), "the height"))};
}

// A bare "tick" has no argument and takes the default count of Tick. A given count may be 0 and
// goes up to a million.
Tick tick(const YAML::Node& arg) {
  if (!arg || arg.IsNull()) return Tick{};
  return Tick{static_cast<int>(whole_number(arg, "the number of ticks", 0, 1000000))};
}

// Leaves converted unset, because the type of the variable is known only to the project;
// check_against_project fills it in.
SetVariable set_variable(const YAML::Node& arg) {
  expect_map(arg, "set");
  check_keys(arg, {"variable", "value"}, "set");
  SetVariable s;
  s.variable = text(required(arg, "variable", "set"), "the variable");
  s.value = scalar_value(required(arg, "value", "set"), "the value");
  return s;
}

int32_t alarm_id(const YAML::Node& node) {
  return static_cast<int32_t>(whole_number(node, "an alarm id", std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max()));
}

// Has two forms. A scalar such as "raise_alarm: 12" sets the id alone and means an alarm that the
// project declares; a mapping describes an alarm of the scenario's own, with the id optional. So
// at least one of id and alarm is set, which the runner and check_against_project rely on when
// they read the id.
RaiseAlarm raise_alarm(const YAML::Node& arg) {
  RaiseAlarm r;
  if (arg.IsScalar()) {
    r.id = alarm_id(arg);
    return r;
  }
  expect_map(arg, "raise_alarm");
  check_keys(arg, {"id", "group", "class", "colour", "text", "symbol"}, "raise_alarm");
  runtime::AlarmDefinition a;
  if (YAML::Node id = arg["id"]) r.id = alarm_id(id);
  a.group = static_cast<int32_t>(
      whole_number(required(arg, "group", "raise_alarm"), "the alarm group", 1, 0x7FFFFFFF));
  a.alarm_class = static_cast<int32_t>(
      whole_number(required(arg, "class", "raise_alarm"), "the alarm class", 1, 0x7FFFFFFF));
  YAML::Node colour_node = required(arg, "colour", "raise_alarm");
  // The colour here is one of two alarm colours and not a general colour value, so numbers and the
  // other names that colour() takes are refused.
  std::string colour_name = host::ascii_lowercase(scalar(colour_node, "the alarm colour"));
  if (colour_name == "red") {
    a.colour = runtime::AlarmColour::Red;
  } else if (colour_name == "yellow") {
    a.colour = runtime::AlarmColour::Yellow;
  } else {
    bad(colour_node,
        "an alarm's colour must be red or yellow, not " + in_quotes(colour_node.Scalar()));
  }
  if (YAML::Node t = arg["text"]) a.text = text(t, "the alarm text");
  if (YAML::Node s = arg["symbol"]) a.symbol = text(s, "the alarm symbol");
  a.active = true;
  r.alarm = a;
  return r;
}

// The description falls back to "Injected failure" and the source to the target's name. The page
// of the fault is not set here: it belongs to the step, and the runner adds it when the step runs.
Fail fail(const YAML::Node& arg) {
  expect_map(arg, "fail");
  check_keys(arg, {"target", "member", "number", "description", "source", "times", "after"},
             "fail");
  Fail f;
  f.fault.target = text(required(arg, "target", "fail"), "the target");
  f.fault.member = text(required(arg, "member", "fail"), "the member");
  // Allows the signed range and also unsigned 32-bit values, so a number can be written in
  // hexadecimal: 0x80004005 is 2147500037 and is stored as -2147467259.
  f.fault.failure.number =
      static_cast<int32_t>(whole_number(required(arg, "number", "fail"), "the failure number",
                                        std::numeric_limits<int32_t>::min(), 0xFFFFFFFFLL));
  f.fault.failure.description =
      arg["description"] ? text(arg["description"], "the description") : "Injected failure";
  f.fault.failure.source = arg["source"] ? text(arg["source"], "the source") : f.fault.target;
  if (YAML::Node times = arg["times"]) {
    f.fault.times = static_cast<int>(whole_number(times, "times", 1, 1000000));
  }
  if (YAML::Node after = arg["after"]) {
    f.fault.after = static_cast<int>(whole_number(after, "after", 0, 1000000));
  }
  return f;
}

// Without an argument, target and member both stay at their defaults; either may also be given
// alone.
ClearFaults clear_faults(const YAML::Node& arg) {
  ClearFaults c;
  if (!arg || arg.IsNull()) return c;
  expect_map(arg, "clear_faults");
  check_keys(arg, {"target", "member"}, "clear_faults");
  if (YAML::Node t = arg["target"]) c.target = text(t, "the target");
  if (YAML::Node m = arg["member"]) c.member = text(m, "the member");
  return c;
}

// Keys count from 1 to 11 as the scenario writes them; expect() subtracts 1 where it needs an
// array index.
int footer_key(const YAML::Node& node) {
  return static_cast<int>(whole_number(node, "a footer key", 1, 11));
}

// The short form "click: 3" is a click on key 3 without force; the mapping form is needed to set
// force.
Click click(const YAML::Node& arg) {
  if (arg.IsScalar()) return Click{footer_key(arg), false};
  expect_map(arg, "click");
  check_keys(arg, {"key", "force"}, "click");
  Click c;
  c.key = footer_key(required(arg, "key", "click"));
  if (YAML::Node force = arg["force"]) c.force = boolean(force, "force");
  return c;
}

int16_t integer16(const YAML::Node& node, std::string_view what) {
  return static_cast<int16_t>(whole_number(node, what, -32768, 32767));
}

// Events without arguments are written as a scalar, Highalarm as a mapping with its two numbers.
// The names are compared with their exact letter case.
HeaderEvent header_event(const YAML::Node& arg) {
  HeaderEvent h;
  if (arg.IsScalar()) {
    std::string name = arg.Scalar();
    // Returns the event as constructed, so this relies on EreignisVorhanden being the default kind
    // of HeaderEvent.
    if (name == "EreignisVorhanden") return h;
    if (name == "EreignisNichtVorhanden") {
      h.kind = HeaderEvent::Kind::EreignisNichtVorhanden;
      return h;
    }
    bad(arg, "unknown header event " + in_quotes(name) +
                 " (expected EreignisVorhanden, EreignisNichtVorhanden or {Highalarm: ...})");
  }
  expect_map(arg, "header");
  check_keys(arg, {"Highalarm"}, "header");
  YAML::Node high = arg["Highalarm"];
  expect_map(high, "Highalarm");
  check_keys(high, {"alarm", "machine"}, "Highalarm");
  h.kind = HeaderEvent::Kind::Highalarm;
  h.alarm = integer16(required(high, "alarm", "Highalarm"), "the alarm number");
  h.machine = integer16(required(high, "machine", "Highalarm"), "the machine number");
  return h;
}

AlarmInfoEvent alarm_info_event(const YAML::Node& arg) {
  AlarmInfoEvent a;
  if (arg.IsScalar()) {
    std::string name = arg.Scalar();
    // As with the header events, the default kind of AlarmInfoEvent has to stay EndOfTestMode for
    // this to hold.
    if (name == "EndOfTestMode") return a;
    if (name == "GetParentInfo") {
      a.kind = AlarmInfoEvent::Kind::GetParentInfo;
      return a;
    }
    bad(arg, "unknown alarm_info event " + in_quotes(name) +
                 " (expected EndOfTestMode, GetParentInfo or {GetAlarmSymbol: NAME})");
  }
  expect_map(arg, "alarm_info");
  check_keys(arg, {"GetAlarmSymbol"}, "alarm_info");
  a.kind = AlarmInfoEvent::Kind::GetAlarmSymbol;
  YAML::Node symbol = arg["GetAlarmSymbol"];
  // "GetAlarmSymbol:" with nothing after it asks for the empty symbol name and is no error.
  a.symbol = symbol.IsNull() ? std::string() : text(symbol, "the symbol name");
  return a;
}

// Without a text the confirm accepts whatever box is open; with one, the runner compares it with
// the whole text of the box.
Confirm confirm(const YAML::Node& arg) {
  if (!arg || arg.IsNull()) return Confirm{};
  return Confirm{text(arg, "the message box text")};
}

// ---- Expectations --------------------------------------------------------------------------

using Pointer = nlohmann::json::json_pointer;

// The pointer is parsed here, and nlohmann::json throws on one that is malformed: it must be empty
// or begin with a slash.
StateCheck state_check(std::string what, std::string pointer, nlohmann::json expected,
                       Compare compare = Compare::Exact) {
  return StateCheck{std::move(what), Pointer(std::move(pointer)), std::move(expected), compare};
}

// The kinds of value a field of the state document holds.
enum class Field { Boolean, Number, Text, Colour, Picture };

// Reads the expected value by the kind of field, so a wrong kind is refused at its place in the
// file and not found as a mismatch during the run. Number gives a double even for 3, which
// nlohmann::json holds equal to the integer 3.
nlohmann::json expected_of(const YAML::Node& node, Field field, std::string_view what) {
  switch (field) {
    case Field::Boolean:
      return boolean(node, what);
    case Field::Number:
      return number(node, what);
    case Field::Text:
      return text(node, what);
    case Field::Colour:
      return colour(node, what);
    case Field::Picture:
      return picture(node, what);
  }
  return nullptr;
}

// Goes together with expected_of: a field's kind settles both how its value is read and how it is
// compared, so both are to be changed together.
Compare compare_of(Field field) {
  if (field == Field::Colour) return Compare::Colour;
  if (field == Field::Picture) return Compare::Picture;
  return Compare::Exact;
}

// One row of a section's table. In the section "/label", the row for font_size with "/font/size"
// leads to "/label/font/size" in the state document.
struct ExpectedField {
  std::string_view key;      // as the scenario writes it
  std::string_view pointer;  // below the section's pointer
  Field field;
};

// A mapping of fields of one section of the state document.
void section_checks(const YAML::Node& node, std::string_view section, std::string_view base,
                    std::initializer_list<ExpectedField> fields, std::vector<Check>& out) {
  std::string what = "expect " + std::string(section);
  expect_map(node, what);
  std::vector<std::string_view> keys;
  for (const auto& f : fields) keys.push_back(f.key);
  std::set<std::string> seen;
  for (auto it = node.begin(); it != node.end(); ++it) {
    // Also keeps track of the keys seen so far. It lets through only keys from the list, so the
    // search below finds a row and its result is used without a test.
    std::string key = runtime::yaml_reading::allowed_key(it->first, keys, seen, what, kQuote);
    auto field = std::find_if(fields.begin(), fields.end(),
                              [&](const ExpectedField& f) { return f.key == key; });
    // The label names the field in the report of a mismatch, for instance "timer enabled".
    std::string label = std::string(section) + " " + key;
    out.push_back(state_check(label, std::string(base) + std::string(field->pointer),
                              expected_of(it->second, field->field, label),
                              compare_of(field->field)));
  }
}

// The pointers are relative to one key below "/footer/keys". The scenario's name and the state's
// may differ: colour is read from colour_value. A new row also needs its name in the list of
// allowed keys in expect().
constexpr ExpectedField kKeyFields[] = {
    {"colour", "/colour_value", Field::Colour}, {"active", "/active", Field::Boolean},
    {"picture", "/picture", Field::Picture},    {"parameter", "/parameter", Field::Number},
    {"in_use", "/in_use", Field::Boolean},
};

int count(const YAML::Node& node, std::string_view what) {
  return static_cast<int>(whole_number(node, what, 0, std::numeric_limits<int>::max()));
}

// All three fields are optional, and those not given stay as constructed. The number has the same
// range as in fail(), so an injected failure can be looked for in the form in which it was
// written.
ErrorReportCheck error_report_check(const YAML::Node& node) {
  expect_map(node, "expect error_report");
  check_keys(node, {"procedure", "number", "count"}, "expect error_report");
  ErrorReportCheck c;
  if (YAML::Node p = node["procedure"]) c.procedure = text(p, "the procedure");
  if (YAML::Node n = node["number"]) {
    c.number = static_cast<int32_t>(
        whole_number(n, "the failure number", std::numeric_limits<int32_t>::min(), 0xFFFFFFFFLL));
  }
  if (YAML::Node n = node["count"]) c.count = count(n, "count");
  return c;
}

JournalCheck journal_check(const YAML::Node& node) {
  expect_map(node, "expect journal");
  check_keys(node, {"target", "member", "args", "count", "since"}, "expect journal");
  JournalCheck c;
  c.target = text(required(node, "target", "expect journal"), "the target");
  c.member = text(required(node, "member", "expect journal"), "the member");
  // No args key leaves c.args as constructed, while "args: []" sets an empty list. The values keep
  // their quoting and null, as scalar_value() reads them.
  if (YAML::Node args = node["args"]) {
    expect_sequence(args, "args");
    std::vector<ScalarValue> values;
    for (const YAML::Node& a : args) values.push_back(scalar_value(a, "an argument"));
    c.args = std::move(values);
  }
  if (YAML::Node n = node["count"]) c.count = count(n, "count");
  // "expect" is the default and may be written out; it changes nothing. "start" sets since_start.
  if (YAML::Node since = node["since"]) {
    std::string value = text(since, "since");
    if (value == "start") {
      c.since_start = true;
    } else if (value != "expect") {
      bad(since, "since must be start or expect, not " + in_quotes(value));
    }
  }
  return c;
}

// Builds a flat list of checks from the mapping. Sections are read in the order of the code, so
// the checks, and with them the reported mismatches, need not follow the order of the sections in
// the file.
Expect expect(const YAML::Node& arg) {
  expect_map(arg, "expect");
  check_keys(arg, {"key",          "colour",          "active",
                   "picture",      "parameter",       "in_use",
                   "page",         "label",           "control",
                   "timer",        "footer",          "header",
                   "heading",      "alarm_info",      "variable_server",
                   "variable",     "screen_requests", "error_reports",
                   "error_report", "message_boxes",   "journal"},
             "expect");
  Expect e;
  auto& out = e.checks;

  // A key and the fields expected of it.
  std::optional<int> key;
  if (YAML::Node k = arg["key"]) key = footer_key(k);
  for (const auto& field : kKeyFields) {
    YAML::Node value = arg[std::string(field.key)];
    if (!value) continue;
    // Without this test the key would be read below while unset; the message points at the field
    // that lacks its key.
    if (!key) bad(value, "expect " + std::string(field.key) + " needs the key it is of ('key: K')");
    std::string label = "key " + std::to_string(*key) + " " + std::string(field.key);
    // The scenario counts keys from 1 and the state's array from 0: colour of key 3 is looked up
    // at "/footer/keys/2/colour_value".
    out.push_back(
        state_check(label, "/footer/keys/" + std::to_string(*key - 1) + std::string(field.pointer),
                    expected_of(value, field.field, label), compare_of(field.field)));
  }
  // An empty list means that no key field was given, but only because the key fields are the first
  // to add checks. This test must stay ahead of the sections below.
  if (key && out.empty())
    bad(arg["key"], "expect key needs colour, active, picture, parameter or in_use");

  // A plain text is short for the caption: "label: Oven" does the same as "label: {caption:
  // Oven}".
  if (YAML::Node label = arg["label"]) {
    if (label.IsScalar()) {
      out.push_back(state_check("label caption", "/label/caption", text(label, "the label")));
    } else {
      section_checks(label, "label", "/label",
                     {{"caption", "/caption", Field::Text},
                      {"font_name", "/font/name", Field::Text},
                      {"font_size", "/font/size", Field::Number},
                      {"font_bold", "/font/bold", Field::Boolean},
                      {"left", "/left", Field::Number},
                      {"top", "/top", Field::Number},
                      {"width", "/width", Field::Number},
                      {"height", "/height", Field::Number}},
                     out);
    }
  }
  if (YAML::Node n = arg["control"]) {
    // The colour row points at the numeric back_colour_value, since colour() gives a number for
    // names as well.
    section_checks(n, "control", "/control",
                   {{"width", "/width", Field::Number},
                    {"height", "/height", Field::Number},
                    {"back_colour", "/back_colour_value", Field::Colour},
                    {"picture", "/picture", Field::Picture}},
                   out);
  }
  if (YAML::Node n = arg["timer"]) {
    section_checks(
        n, "timer", "/timer",
        {{"enabled", "/enabled", Field::Boolean}, {"interval", "/interval", Field::Number}}, out);
  }
  if (YAML::Node n = arg["header"]) {
    section_checks(n, "header", "/header",
                   {{"alarm_display", "/alarm_display", Field::Boolean},
                    {"left", "/left", Field::Number},
                    {"top", "/top", Field::Number},
                    {"width", "/width", Field::Number},
                    {"height", "/height", Field::Number}},
                   out);
  }
  if (YAML::Node n = arg["footer"]) {
    section_checks(n, "footer", "/footer",
                   {{"left", "/left", Field::Number},
                    {"top", "/top", Field::Number},
                    {"width", "/width", Field::Number},
                    {"height", "/height", Field::Number}},
                   out);
  }
  if (YAML::Node n = arg["heading"]) {
    section_checks(n, "heading", "/heading",
                   {{"text", "/text", Field::Text},
                    {"font_class", "/font_class", Field::Text},
                    {"alignment", "/alignment", Field::Number},
                    {"font_name", "/font/name", Field::Text},
                    {"font_size", "/font/size", Field::Number},
                    {"font_bold", "/font/bold", Field::Boolean},
                    {"background_colour", "/background_colour_value", Field::Colour},
                    {"left", "/left", Field::Number},
                    {"top", "/top", Field::Number},
                    {"width", "/width", Field::Number},
                    {"height", "/height", Field::Number}},
                   out);
  }
  if (YAML::Node n = arg["alarm_info"]) {
    // The symbol keys are flat in the scenario but lie below "/last_symbol" in the state.
    section_checks(n, "alarm_info", "/alarm_info",
                   {{"activated", "/activated", Field::Boolean},
                    {"walking", "/walking", Field::Boolean},
                    {"position", "/position", Field::Number},
                    {"current_line", "/current_line", Field::Text},
                    {"symbol", "/last_symbol/name", Field::Text},
                    {"symbol_picture", "/last_symbol/picture", Field::Picture},
                    {"symbol_requests", "/symbol_requests", Field::Number}},
                   out);
  }
  if (YAML::Node n = arg["variable_server"]) {
    section_checks(n, "variable_server", "/variable_server",
                   {{"variable", "/variable", Field::Text}, {"changes", "/changes", Field::Number}},
                   out);
  }
  if (YAML::Node n = arg["page"]) {
    section_checks(n, "page", "/page",
                   {{"created", "/created", Field::Boolean},
                    {"alive", "/alive", Field::Boolean},
                    {"visible", "/visible", Field::Boolean},
                    {"paints", "/paints", Field::Number}},
                   out);
  }
  // Has a check type of its own because the expected value must first be converted to the
  // variable's declared type. Its expected field stays unset until check_against_project.
  if (YAML::Node n = arg["variable"]) {
    expect_map(n, "expect variable");
    check_keys(n, {"name", "value"}, "expect variable");
    VariableCheck v;
    v.name = text(required(n, "name", "expect variable"), "the variable");
    v.value = scalar_value(required(n, "value", "expect variable"), "the value");
    out.push_back(std::move(v));
  }
  if (YAML::Node n = arg["screen_requests"]) {
    if (!n.IsSequence())
      bad(n, "screen_requests must be a list such as [1101], not " + std::string(kind_of(n)));
    // Builds the whole list as one expected value, compared exactly, so number and order of the
    // requests count. An empty list expects that there were none.
    nlohmann::json numbers = nlohmann::json::array();
    for (const YAML::Node& s : n) {
      numbers.push_back(whole_number(s, "a screen number", std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
    }
    out.push_back(state_check("screen requests", "/runtime/screen_requests", numbers));
  }
  // Short for an error_report with nothing but a count: with procedure and number not set, the
  // check names no particular report.
  if (YAML::Node n = arg["error_reports"]) {
    ErrorReportCheck c;
    c.count = count(n, "error_reports");
    out.push_back(c);
  }
  if (YAML::Node n = arg["error_report"]) out.push_back(error_report_check(n));
  if (YAML::Node n = arg["message_boxes"]) {
    out.push_back(
        state_check("message boxes", "/message_boxes", count(n, "message_boxes"), Compare::Count));
  }
  // Takes one mapping or a list of them; a list adds a separate check for every entry, so a
  // mismatch is told entry by entry.
  if (YAML::Node n = arg["journal"]) {
    if (n.IsSequence()) {
      for (const YAML::Node& entry : n) out.push_back(journal_check(entry));
    } else {
      out.push_back(journal_check(n));
    }
  }
  return e;
}

// ---- The file ------------------------------------------------------------------------------

// The steps that are inputs of the line, not of a page: they take no `page:`.
constexpr std::string_view kLineSteps[] = {"set", "raise_alarm", "clear_alarm", "clear_faults"};

// Reads one step in two stages: first it finds the keyword, its argument and the page, then it
// picks the reader for the keyword. A scalar step such as "show" leaves arg null, the same as
// "show:" with nothing after it.
Step step(const YAML::Node& node, const std::filesystem::path& file) {
  YAML::Node keyword_node;
  YAML::Node arg;
  std::optional<YAML::Node> page_node;
  if (node.IsScalar()) {
    keyword_node = node;
  } else if (node.IsMap()) {
    // One keyword with its argument, and beside it the page the step is about.
    auto keyword = node.begin();
    // The page may stand before or after the keyword. For "{page: A, click: 3}" the two are
    // swapped so that keyword is click, and page_node gets A.
    if (node.size() == 2) {
      auto second = std::next(keyword);
      if (keyword->first.IsScalar() && keyword->first.Scalar() == "page")
        std::swap(keyword, second);
      if (second->first.IsScalar() && second->first.Scalar() == "page") page_node = second->second;
    }
    // Two keys pass only if one of them is the page. An empty mapping is refused here too, before
    // its begin() is read below. A mapping with page alone passes, and "page" then fails as an
    // unknown step.
    if (node.size() != 1 && !page_node) {
      bad(node,
          "a step is one keyword, or a mapping of one keyword to its argument (and 'page:' "
          "beside it); this one has " +
              std::to_string(node.size()) + " keys");
    }
    keyword_node = keyword->first;
    arg = keyword->second;
  } else {
    bad(node,
        "a step must be a keyword or a mapping of one keyword, not " + std::string(kind_of(node)));
  }
  std::string name = scalar(keyword_node, "a step's keyword");
  Step s;
  // The marks of yaml-cpp count from 0 and editors from 1. The place is that of the keyword, so a
  // page written before it does not shift the location.
  s.where = Location{file, keyword_node.Mark().line + 1, keyword_node.Mark().column + 1};
  s.name = name;
  if (page_node) {
    if (std::find(std::begin(kLineSteps), std::end(kLineSteps), name) != std::end(kLineSteps)) {
      bad(*page_node, "step " + in_quotes(name) +
                          " is an input of the line, which every page shares; it takes no page");
    }
    s.page = text(*page_node, "the page");
    // An empty page in Step stands for a step that names no page, so a written empty name could
    // not be told apart from it.
    if (s.page.empty()) bad(*page_node, "a page's name must not be empty");
  }

  // A null argument counts as none in both tests below: "create:" is accepted and "set:" is
  // refused.
  auto no_argument = [&] {
    if (arg && !arg.IsNull()) bad(arg, "step " + in_quotes(name) + " takes no argument");
  };
  auto needs_argument = [&] {
    if (!arg || arg.IsNull()) bad(keyword_node, "step " + in_quotes(name) + " needs an argument");
  };

  // The steps tick, clear_faults and confirm are called without a test, as their readers take a
  // missing argument themselves. The other readers with an argument count on needs_argument()
  // having ruled out null.
  if (name == "create") {
    no_argument();
    s.action = Create{};
  } else if (name == "resize") {
    needs_argument();
    s.action = resize(arg);
  } else if (name == "show") {
    no_argument();
    s.action = Show{};
  } else if (name == "paint") {
    no_argument();
    s.action = Paint{};
  } else if (name == "tick") {
    s.action = tick(arg);
  } else if (name == "terminate") {
    no_argument();
    s.action = Terminate{};
  } else if (name == "set") {
    needs_argument();
    s.action = set_variable(arg);
  } else if (name == "raise_alarm") {
    needs_argument();
    s.action = raise_alarm(arg);
  } else if (name == "clear_alarm") {
    needs_argument();
    s.action = ClearAlarm{alarm_id(arg)};
  } else if (name == "fail") {
    needs_argument();
    s.action = fail(arg);
  } else if (name == "clear_faults") {
    s.action = clear_faults(arg);
  } else if (name == "click") {
    needs_argument();
    s.action = click(arg);
  } else if (name == "header") {
    needs_argument();
    s.action = header_event(arg);
  } else if (name == "alarm_info") {
    needs_argument();
    s.action = alarm_info_event(arg);
  } else if (name == "confirm") {
    s.action = confirm(arg);
  } else if (name == "expect") {
    needs_argument();
    s.action = expect(arg);
  } else {
    // kStepNames serves this message alone, so a new keyword needs a branch above as well as an
    // entry there.
    bad(keyword_node,
        "unknown step " + in_quotes(name) + " (expected " + listing(kStepNames) + ")");
  }
  return s;
}

Scenario scenario_of(const YAML::Node& root, const std::filesystem::path& file) {
  // Tested before expect_map() so that an empty file gets a message of its own.
  if (root.IsNull()) bad(root, "the file is empty; it must hold a mapping with steps");
  expect_map(root, "the file");
  check_keys(root, {"project", "twips_per_pixel", "auto_confirm", "steps"}, "the file");
  Scenario sc;
  sc.file = file;
  if (YAML::Node p = root["project"]) {
    std::filesystem::path folder = text(p, "the project folder");
    // A relative folder starts at the folder of the scenario file: with /w/runs/a.yaml, "../plant"
    // becomes /w/plant. An absolute folder replaces the base altogether, as the path operator
    // does.
    sc.project = (file.parent_path() / folder).lexically_normal();
    sc.project_at = Location{file, p.Mark().line + 1, p.Mark().column + 1};
  }
  if (YAML::Node t = root["twips_per_pixel"]) {
    double value = number(t, "twips_per_pixel");
    // Tested on the double, before it is narrowed to float. Zero is refused, so a scale is above 0
    // wherever it is used.
    if (value <= 0 || value > 1440) bad(t, "twips_per_pixel must lie above 0 and up to 1440");
    sc.twips_per_pixel = static_cast<float>(value);
  }
  if (YAML::Node a = root["auto_confirm"]) sc.auto_confirm = boolean(a, "auto_confirm");
  YAML::Node steps = required(root, "steps", "a scenario");
  expect_sequence(steps, "steps");
  // The first faulty step ends the reading, so a scenario is never returned with a part of its
  // steps.
  for (const YAML::Node& node : steps) sc.steps.push_back(step(node, file));
  return sc;
}

// Falls back to the path as given when it cannot be made absolute. Locations in messages and the
// project folder build on the result.
std::filesystem::path absolute_file(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(file, ignored);
  return (absolute.empty() ? file : absolute).lexically_normal();
}

host::Failure invalid_at(const Location& where, const std::string& message) {
  return {kInvalidScenario, where.text() + ": " + message, "Scenario"};
}

}  // namespace

// Gives "file:line:column" with forward slashes on every platform, for instance "/w/a.yaml:12:5".
std::string Location::text() const {
  return file.generic_string() + ":" + std::to_string(line) + ":" + std::to_string(column);
}

// The order of the tests decides the type: null, quoted text, true or false in any letter case,
// hexadecimal, 32-bit integer, real number, and text for the rest. "1.5" fails as an integer
// because the point is left over, then reads as a real; "3000000000" is too large for 32 bits and
// becomes a real too.
host::Variant ScalarValue::to_variant() const {
  if (null) return host::Variant();
  if (quoted) return host::Variant(text);
  std::string low = host::ascii_lowercase(text);
  if (low == "true") return host::Variant(true);
  if (low == "false") return host::Variant(false);
  std::string_view digits(text);
  bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    uint32_t value = 0;
    auto [end, error] =
        std::from_chars(digits.data() + 2, digits.data() + digits.size(), value, 16);
    if (error == std::errc() && end == digits.data() + digits.size()) {
      // Hexadecimal gives the bit pattern: 0xFFFFFFFF becomes -1, and "-0x10" becomes -16. With
      // more than 32 bits the reading fails, and as the later tests stop at the x, the value ends
      // as text.
      int32_t bits = static_cast<int32_t>(value);
      return host::Variant(negative ? -bits : bits);
    }
  }
  int32_t whole = 0;
  if (auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
      !text.empty() && error == std::errc() && end == text.data() + text.size()) {
    return host::Variant(whole);
  }
  double real = 0;
  if (auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), real);
      !text.empty() && error == std::errc() && end == text.data() + text.size()) {
    return host::Variant(real);
  }
  return host::Variant(text);
}

// Expects lower case, which colour() sees to. Red is in the low byte and blue in the high one of
// the three: red is 0x0000FF, and yellow, red with green, is 0x00FFFF.
std::optional<int32_t> colour_of_name(std::string_view name) {
  if (name == "red") return 0x0000FF;
  if (name == "yellow") return 0x00FFFF;
  if (name == "grey" || name == "gray") return 0xC0C0C0;
  if (name == "black") return 0x000000;
  if (name == "white") return 0xFFFFFF;
  return std::nullopt;
}

// The path is used for messages and for resolving the project folder; the content comes from
// yaml_text alone, so a text can be parsed that is in no file.
host::Result<Scenario> parse_scenario(std::string_view yaml_text,
                                      const std::filesystem::path& file) {
  std::filesystem::path path = absolute_file(file);
  return runtime::yaml_reading::read_document(
      yaml_text, path, kInvalidScenario, "Scenario",
      [&](const YAML::Node& root) { return scenario_of(root, path); });
}

host::Result<Scenario> load_scenario(const std::filesystem::path& file) {
  auto content = framework::read_input_file(absolute_file(file), "Scenario");
  if (!content) return content.failure();
  // Passes the path as given, since parse_scenario makes it absolute in the same way.
  return parse_scenario(content.value(), file);
}

// Walks the steps in order and returns at the first that does not fit, with its location. By then
// earlier steps already have their converted values, so a scenario that failed here is changed in
// part.
host::Status check_against_project(Scenario& scenario, const runtime::Project& project) {
  auto variable = [&](std::string_view name) -> const runtime::VariableDefinition* {
    for (const auto& v : project.variables) {
      if (v.name == name) return &v;
    }
    return nullptr;
  };
  // Converts by the type that the project declares for the variable. On failure out is left as it
  // was, and the message tells an unknown variable from a value that does not fit its type.
  auto convert = [&](const Step& s, std::string_view name, const ScalarValue& value,
                     host::Variant& out) -> host::Status {
    const runtime::VariableDefinition* definition = variable(name);
    if (!definition) {
      return invalid_at(s.where, "variable " + in_quotes(name) +
                                     " is not declared by the project " +
                                     (project.folder / runtime::kProjectFileName).generic_string());
    }
    auto converted = runtime::convert_to(definition->type, value.to_variant());
    if (!converted) {
      return invalid_at(s.where, "value " + in_quotes(value.text) + " does not fit variable " +
                                     in_quotes(name) + " of type " +
                                     std::string(runtime::type_name(definition->type)) + " (" +
                                     converted.failure().description + ")");
    }
    out = converted.value();
    return {};
  };
  auto declared_alarm = [&](int32_t id) {
    return std::any_of(project.alarms.begin(), project.alarms.end(),
                       [id](const runtime::AlarmDefinition& a) { return a.id == id; });
  };

  std::set<int32_t> own_alarms;  // the scenario's own alarms raised so far, by id
  for (Step& s : scenario.steps) {
    if (auto* set = std::get_if<SetVariable>(&s.action)) {
      HOST_TRY(convert(s, set->variable, set->value, set->converted));
    } else if (auto* raise = std::get_if<RaiseAlarm>(&s.action)) {
      // Reading the id is sound because a step without an alarm of its own has one, as
      // raise_alarm() sees to.
      if (!raise->alarm && !declared_alarm(*raise->id)) {
        return invalid_at(s.where, "alarm " + std::to_string(*raise->id) +
                                       " is not declared by the project; give group, class and "
                                       "colour to raise an alarm of the scenario's own");
      }
      // An own alarm may not take an id of the project, as the id would then stand for two alarms.
      if (raise->alarm && raise->id && declared_alarm(*raise->id)) {
        return invalid_at(
            s.where, "alarm " + std::to_string(*raise->id) + " is declared by the project already");
      }
      if (raise->alarm && !raise->alarm->symbol.empty() &&
          !runtime::check_symbol(project.folder, raise->alarm->symbol)) {
        return invalid_at(s.where, "the symbol " + in_quotes(raise->alarm->symbol) +
                                       " does not lie inside the project folder");
      }
      // Own alarms without an id are not noted, because the runtime gives them one during the run;
      // a clear_alarm for such an id is refused below.
      if (raise->alarm && raise->id) own_alarms.insert(*raise->id);
    } else if (auto* clear = std::get_if<ClearAlarm>(&s.action)) {
      // Since the set grows along with the steps, clearing an own alarm before the step that
      // raises it is refused. Clearing does not take the id out again, so a second clear passes
      // this check.
      if (!declared_alarm(clear->id) && !own_alarms.count(clear->id)) {
        return invalid_at(s.where, "alarm " + std::to_string(clear->id) +
                                       " is neither declared by the project nor raised with this "
                                       "id by an earlier step");
      }
    } else if (auto* expectation = std::get_if<Expect>(&s.action)) {
      // Of the checks, only those on variables depend on the project; the others are left as
      // parsed. The loop takes them by reference so that the converted value stays in the scenario
      // for the run.
      for (Check& c : expectation->checks) {
        if (auto* v = std::get_if<VariableCheck>(&c))
          HOST_TRY(convert(s, v->name, v->value, v->expected));
      }
    }
  }
  return {};
}

}  // namespace panel
