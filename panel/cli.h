#pragma once

namespace panel {

// The command line of corvane-panel: the subcommands `run`, `register` and `unregister`.
// Returns the process's exit code: the command's own, or 2 for a command line that does
// not parse (with CLI11's message and usage on standard error).
int run_command_line(int argc, char** argv);

}  // namespace panel
