/*
 * Measures a scenario's expect steps against what the page did and describes each check that
 * fails. JournalTallies is built from the scenario and counts journal entries as they arrive, so
 * that evaluate later needs only the counts. evaluate hands each check to the function for its
 * type, which compares it with the state document or its tally and appends a Mismatch on failure.
 * After a step has been evaluated, expect_done has to be called, so that the next step's window
 * starts counting.
 */
#include "panel/run/expectations.h"

#include <algorithm>
#include <cmath>

#include "framework/json_text.h"
#include "host/text.h"
#include "panel/session/state.h"

namespace panel {

namespace {

using nlohmann::json;

// The member `key` of an object, or null when there is none (const json's [] would assert).
const json& member(const json& object, const char* key) {
  // Static, because a reference to it is returned. As null is no object, calls can be nested: if
  // "runtime" is missing, asking the result for "variables" gives null again.
  static const json kNone;
  if (!object.is_object()) return kNone;
  auto it = object.find(key);
  return it == object.end() ? kNone : *it;
}

// Equal to within what single precision carries (twips are Single), so that 1104 and 1105
// stay apart while 15359.9999 is 15360.
bool numbers_equal(double a, double b) {
  // The tolerance grows with a, but is at least 1e-6. For 15360 it is about 0.015, so a difference
  // of 0.0001 passes; for 1104 it is about 0.0011, so 1105 does not.
  return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a));
}

// Equal JSON, with numbers of any kind equal when their values are.
bool json_equal(const json& expected, const json& actual) {
  if (expected.is_number() && actual.is_number()) {
    return numbers_equal(expected.get<double>(), actual.get<double>());
  }
  // Arrays are compared element by element so that numbers inside them get the tolerance as well.
  // Objects go to the plain comparison below, which has none.
  if (expected.is_array() && actual.is_array()) {
    if (expected.size() != actual.size()) return false;
    for (size_t i = 0; i < expected.size(); ++i) {
      if (!json_equal(expected[i], actual[i])) return false;
    }
    return true;
  }
  return expected == actual;
}

// Text is put in quotes so that a message can tell the string '4' from the number 4.
std::string readable(const json& value) {
  if (value.is_string()) return "'" + value.get<std::string>() + "'";
  if (value.is_null()) return "none";
  return framework::json_text(value);
}

std::string colour_readable(int32_t colour) {
  std::string text = colour_text(colour);
  // Appends the first name whose colour is equal, so a known colour reads as its code with the
  // name in brackets; others stay a bare code.
  for (const char* name : {"red", "yellow", "grey", "black", "white"}) {
    if (colour_of_name(name) == colour) return text + " (" + name + ")";
  }
  return text;
}

std::string slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Null matches only null. Otherwise the paths are compared with forward slashes and with regard to
// case, either whole or without the project folder: in the folder /p/line1, the picture
// /p/line1/Standard\a.gif matches Standard/a.gif.
bool picture_matches(const json& expected, const json& actual,
                     const std::filesystem::path& project_folder) {
  if (expected.is_null() || actual.is_null()) return expected.is_null() && actual.is_null();
  if (!expected.is_string() || !actual.is_string()) return false;
  std::string want = slashes(expected.get<std::string>());
  std::string have = slashes(actual.get<std::string>());
  if (want == have) return true;
  std::string folder = project_folder.generic_string();
  // With the closing slash the remainder starts at the relative path itself, and the folder line1
  // is not taken for the start of line10.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return !folder.empty() && have.rfind(folder, 0) == 0 && have.substr(folder.size()) == want;
}

void check_state(const StateCheck& check, const Observed& observed, std::vector<Mismatch>& out) {
  // Asked first because at() throws for a pointer that leads nowhere; a missing page or child is
  // to be a mismatch, not an exception.
  if (!observed.state.contains(check.pointer)) {
    out.push_back({check.what, readable(check.expected), "not in the state (no page or child)"});
    return;
  }
  const json& actual = observed.state.at(check.pointer);
  switch (check.compare) {
    case Compare::Exact:
      if (!json_equal(check.expected, actual)) {
        out.push_back({check.what, readable(check.expected), readable(actual)});
      }
      return;
    case Compare::Colour: {
      int32_t want = check.expected.get<int32_t>();
      // Read as 64 bits and then narrowed, so a colour stored as 2147483653 (0x80000005) equals
      // the same bits written as a negative 32-bit number.
      if (!actual.is_number() || static_cast<int32_t>(actual.get<int64_t>()) != want) {
        out.push_back({check.what, colour_readable(want),
                       actual.is_number()
                           ? colour_readable(static_cast<int32_t>(actual.get<int64_t>()))
                           : readable(actual)});
      }
      return;
    }
    case Compare::Picture:
      if (!picture_matches(check.expected, actual, observed.project_folder)) {
        out.push_back({check.what, readable(check.expected), readable(actual)});
      }
      return;
    case Compare::Count: {
      size_t have = actual.is_array() ? actual.size() : 0;
      // The array test is repeated here because have is 0 for anything else; a value that is no
      // array must fail even when 0 is expected.
      if (!actual.is_array() || have != check.expected.get<size_t>()) {
        out.push_back({check.what, readable(check.expected), std::to_string(have)});
      }
      return;
    }
  }
}

void check_variable(const VariableCheck& check, const Observed& observed,
                    std::vector<Mismatch>& out) {
  std::string what = "variable '" + check.name + "'";
  // Holds the type beside the value, and both are compared below: the right number under another
  // type is a mismatch, which is why the message prints the type too.
  json expected = framework::to_json(check.expected);
  const json& variables = member(member(observed.state, "runtime"), "variables");
  // Without a variables object, found becomes the end iterator of the same value, so one test
  // covers both a missing object and a missing name.
  auto found = variables.is_object() ? variables.find(check.name) : variables.end();
  if (found == variables.end()) {
    out.push_back({what, readable(expected.value("value", json())), "no such variable"});
    return;
  }
  if (!json_equal(expected, *found)) {
    out.push_back({what,
                   readable(expected.value("value", json())) + " " + expected.value("type", ""),
                   readable(found->value("value", json())) + " " + found->value("type", "")});
  }
}

void check_error_reports(const ErrorReportCheck& check, const Observed& observed,
                         std::vector<Mismatch>& out) {
  const json& reports = member(member(observed.state, "runtime"), "error_reports");
  int matching = 0;
  std::string seen;
  // The conditional yields a copy that lives as long as the loop; if there is no list, the loop
  // runs over an empty array.
  for (const json& r : reports.is_array() ? reports : json::array()) {
    // A condition left out of the check accepts any report; where both are given, the same report
    // has to meet both.
    bool procedure_ok = !check.procedure || r.value("procedure", "") == *check.procedure;
    bool number_ok = !check.number || numbers_equal(r.value("number", 0.0), *check.number);
    if (procedure_ok && number_ok) ++matching;
    // Collects every report, matching or not, so that a failed check shows what was reported
    // instead.
    seen += (seen.empty() ? "" : ", ") + r.value("procedure", std::string()) + " " +
            std::to_string(static_cast<int64_t>(r.value("number", 0.0)));
  }
  std::string what = "error reports";
  if (check.procedure) what += " of " + *check.procedure;
  if (check.number) what += " numbered " + std::to_string(*check.number);
  std::string actual =
      std::to_string(matching) + (seen.empty() ? "" : " (all reports: " + seen + ")");
  // A given count has to be met exactly, so 0 demands that there is no such report. Without a
  // count, one match or more is enough.
  if (check.count) {
    if (matching != *check.count) out.push_back({what, std::to_string(*check.count), actual});
  } else if (matching == 0) {
    out.push_back({what, "at least 1", actual});
  }
}

// A journal check's target or member: "*" for any, else the name without regard to case.
bool name_matches(const std::string& pattern, const std::string& name) {
  // Only a lone "*" is a wildcard; in a longer pattern the star is an ordinary character.
  return pattern == "*" || host::equal_ignoring_case(pattern, name);
}

std::string argument_text(const ScalarValue& v) {
  if (v.null) return "~";
  return v.quoted ? "'" + v.text + "'" : v.text;
}

// Takes a journal check, its tally so far and a new entry; counts the entry in.
void tally(const JournalCheck& check, JournalTally& t, const framework::JournalEntry& e) {
  if (!name_matches(check.target, e.target) || !name_matches(check.member, e.member)) return;
  // Counted and remembered before the arguments are looked at, so a failed check can report near
  // misses. For a check of (6, false), the calls (6, true), (6, false) and (11, true) give
  // same_member 3, matching 1 and last_args (11, true).
  ++t.same_member;
  t.last_args = e.args;
  if (check.args) {
    const auto& want = *check.args;
    if (want.size() != e.args.size()) return;
    for (size_t k = 0; k < want.size(); ++k) {
      if (!argument_matches(want[k], e.args[k])) return;
    }
  }
  ++t.matching;
}

void check_journal(const JournalCheck& check, const Observed& observed,
                   std::vector<Mismatch>& out) {
  const JournalTally& t = observed.journal.of(check);
  const int matching = t.matching;
  const int same_member = t.same_member;
  std::string last_args;
  for (const auto& a : t.last_args)
    last_args += (last_args.empty() ? "" : ", ") + host::describe(a);
  std::string what = "journal " + check.target + "." + check.member;
  if (check.args) {
    std::string args;
    for (const auto& a : *check.args) args += (args.empty() ? "" : ", ") + argument_text(a);
    what += "(" + args + ")";
  }
  what += check.since_start ? " since the start" : " since the previous expect";
  std::string actual = std::to_string(matching) + " matching";
  // Added only if some calls had other arguments; otherwise the matching count already says
  // everything.
  if (check.args && same_member > matching) {
    actual += ", " + std::to_string(same_member) + " calls of the member, the last with (" +
              last_args + ")";
  }
  if (check.count) {
    if (matching != *check.count) out.push_back({what, std::to_string(*check.count), actual});
  } else if (matching == 0) {
    out.push_back({what, "at least 1", actual});
  }
}

// Boolean is left out on purpose of the comparison in argument_matches: an expected number does
// not match a Boolean argument.
bool is_number(host::VarType t) {
  using host::VarType;
  return t == VarType::Byte || t == VarType::Integer || t == VarType::Long ||
         t == VarType::Single || t == VarType::Double;
}

}  // namespace

// Checks are identified by their address in the scenario, so two checks with the same text still
// have separate tallies. The loops must therefore go by reference; the address of a copy would be
// dangling after the loop.
JournalTallies::JournalTallies(const Scenario& scenario) {
  for (const Step& step : scenario.steps) {
    const auto* expect = std::get_if<Expect>(&step.action);
    if (!expect) continue;
    // Added for every expect step, even one without journal checks, so that next_expect_ can serve
    // as index into the windows.
    auto& window = since_previous_.emplace_back();
    for (const Check& c : expect->checks) {
      const auto* check = std::get_if<JournalCheck>(&c);
      if (!check) continue;
      (check->since_start ? since_start_ : window).push_back({check, step.page});
      tallies_[check] = JournalTally{};
    }
  }
}

void JournalTallies::record(const framework::JournalEntry& entry) {
  auto count_in = [&](const Watch& w) {
    if (w.page == entry.page) tally(*w.check, tallies_[w.check], entry);
  };
  // Has to come before the return below: after the last expect step there is no window left, but
  // these checks go on counting.
  for (const Watch& w : since_start_) count_in(w);
  if (next_expect_ >= since_previous_.size()) return;
  for (const Watch& w : since_previous_[next_expect_]) count_in(w);
}

void JournalTallies::expect_done() {
  // Moves on to the next step's window, which was not counted until now. Calling it before
  // evaluate would be too early, as entries would then go to the following step.
  ++next_expect_;
}

const JournalTally& JournalTallies::of(const JournalCheck& check) const {
  static const JournalTally kNone;
  // Looks up by address, so the check has to be the scenario's own object; an equal copy finds
  // nothing and gets the empty tally.
  auto found = tallies_.find(&check);
  return found == tallies_.end() ? kNone : found->second;
}

bool argument_matches(const ScalarValue& expected, const host::Variant& actual) {
  if (expected.null) return true;
  // Quotes force text: '5' does not match a numeric 5, while a plain 5 matches an Integer 5 as
  // well as a Double 5.0.
  if (expected.quoted) {
    return actual.type() == host::VarType::String && actual.to_string().value() == expected.text;
  }
  // The type that the plain text converts to selects the rule; text that is neither Boolean nor
  // number leaves the switch and is compared as a name or a string.
  host::Variant want = expected.to_variant();
  switch (want.type()) {
    case host::VarType::Boolean:
      return actual == want;
    case host::VarType::Long:
    case host::VarType::Double:
      return is_number(actual.type()) &&
             numbers_equal(want.to_double().value(), actual.to_double().value());
    default:
      break;
  }
  if (actual.is_object()) {
    auto object = actual.to_object();
    if (!object.ok()) return false;
    // An object matches by its type name, an empty reference only by the word Nothing.
    return object.value() ? object.value()->type_name() == expected.text
                          : expected.text == "Nothing";
  }
  return actual.type() == host::VarType::String && actual.to_string().value() == expected.text;
}

std::vector<Mismatch> evaluate(const Expect& expect, const Observed& observed) {
  std::vector<Mismatch> out;
  for (const Check& c : expect.checks) {
    // if constexpr is needed because the lambda is compiled once per check type, and each function
    // accepts only its own. No check ends the loop, so one step can report several mismatches.
    std::visit(
        [&](const auto& check) {
          using C = std::decay_t<decltype(check)>;
          if constexpr (std::is_same_v<C, StateCheck>) check_state(check, observed, out);
          if constexpr (std::is_same_v<C, VariableCheck>) check_variable(check, observed, out);
          if constexpr (std::is_same_v<C, ErrorReportCheck>)
            check_error_reports(check, observed, out);
          if constexpr (std::is_same_v<C, JournalCheck>) check_journal(check, observed, out);
        },
        c);
  }
  return out;
}

}  // namespace panel
