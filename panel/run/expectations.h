#pragma once

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/journal.h"
#include "panel/run/scenario.h"

namespace panel {

// One expectation that did not hold.
struct Mismatch {
  std::string what;      // "key 4 colour"
  std::string expected;  // readable: "0x000000FF"
  std::string actual;
};

// What an expect step is measured against.
struct Observed {
  const nlohmann::json& state;  // the state document (see state.h)
  const framework::Journal& journal;
  size_t journal_mark = 0;  // entries before this index came before the previous expect
  std::filesystem::path project_folder;
};

// Takes an expect step and what was observed; returns every check that did not hold, in
// the order the step lists them (empty: the step holds).
std::vector<Mismatch> evaluate(const Expect& expect, const Observed& observed);

// Takes an expected scalar and a value the page passed; returns whether they match: null
// matches anything; quoted text only a String of that text; true/false only that Boolean;
// a number any numeric value equal to it; other plain text a String of that text, or
// "Nothing" an empty object reference.
bool argument_matches(const ScalarValue& expected, const host::Variant& actual);

}  // namespace panel
