#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>

#include "line/broker_link.h"

namespace panel {

// What `corvane-panel run` is told.
struct RunOptions {
  std::filesystem::path scenario;
  std::optional<std::filesystem::path> project;  // wins over the scenario's own project
  std::optional<std::filesystem::path> journal;  // JSON lines, one journal entry a line
  std::optional<std::filesystem::path> state;    // the final state, one JSON document
  std::filesystem::path error_log;               // empty: reports in memory only
  std::filesystem::path library;
  std::filesystem::path registry;
  std::optional<line::BrokerOptions> broker;  // none: the project's variables and alarms alone
};

// The exit codes of a run.
enum class RunOutcome {
  Passed = 0,    // every step ran and every expectation held
  Failed = 1,    // an expectation did not hold, or a message box went unanswered
  BadInput = 2,  // the scenario, the project, the library or the broker cannot be used;
                 // no output
};

// Takes the options; runs the scenario on a fresh platform, runtime and page and returns
// the outcome. Writes a line per failed step and a summary to `out`, problems with the
// input to `err`. The journal and state files appear whole, and only when the run got
// going (Passed or Failed); the journal streams into its temporary file meanwhile. Before
// the first step, outputs that would take the place of an input, of another output or of
// anything but a regular file are refused as bad input (check_outputs in output_files.h).
RunOutcome run_scenario(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace panel
