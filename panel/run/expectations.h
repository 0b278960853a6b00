#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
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

// What one journal check has seen: the entries of its target and member, and of them those
// whose arguments match.
struct JournalTally {
  int matching = 0;
  int same_member = 0;
  std::vector<host::Variant> last_args;  // of the latest entry of the target and member
};

// What the expect steps of one scenario can still ask of the journal: for each journal check
// of the next expect step its tally since the previous expect step, and for each check that
// counts since the start its tally from the start; each counts the entries of its step's
// page only. The entries themselves are not kept, so
// that a run of any length holds no more of the journal than these counts.
class JournalTallies {
 public:
  // Takes the scenario whose expect steps ask; it must outlive the tallies.
  explicit JournalTallies(const Scenario& scenario);

  // Takes a new journal entry; adds it to every tally that can still be asked for.
  void record(const framework::JournalEntry& entry);
  // The next expect step has been evaluated: its checks are done, the following step's
  // checks count from here on.
  void expect_done();
  // The tally of a check of the scenario (empty for a check the scenario does not hold).
  const JournalTally& of(const JournalCheck& check) const;

 private:
  struct Watch {
    const JournalCheck* check;
    std::string page;  // the expect step's page: only its entries count
  };
  std::vector<std::vector<Watch>> since_previous_;  // per expect step
  std::vector<Watch> since_start_;
  size_t next_expect_ = 0;
  std::map<const JournalCheck*, JournalTally> tallies_;
};

// What an expect step is measured against.
struct Observed {
  const nlohmann::json& state;  // the state document (see state.h)
  const JournalTallies& journal;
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
