/*
 * Turns the command line into option structures and runs the chosen command. Each subcommand binds
 * its options to local variables of run_command_line and registers a callback that works on them.
 * The parse call fills those variables and then runs the callback, which leaves its result in one
 * shared exit code. The variables are captured by reference, so they have to live in the same
 * scope as the parse call. Errors of the command line itself take another way, as exceptions from
 * the parser.
 */
#include "panel/cli.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <system_error>

#include "panel/broker_options.h"
#include "panel/run/runner.h"
#include "panel/serve/serve.h"
#include "panel/session/install_layout.h"
#include "panel/session/registration.h"
#include "platform/class_registry.h"
#include "platform/library_loader.h"

namespace panel {

namespace {

constexpr int kCommandLineError = 2;

// The options that every command that loads the library shares.
struct LibraryOptions {
  // The defaults are worked out anew for each object, and every command has its own object, so
  // options given to one command cannot reach another.
  std::filesystem::path library = default_library();
  std::filesystem::path registry = platform::ClassRegistry::default_file();
};

// CLI11 keeps references to the two paths, so the structure has to outlive the parse. The defaults
// must already be in it here, because capture_default_str copies the current values into the help
// text.
void add_library_options(CLI::App& command, LibraryOptions& options) {
  command.add_option("--library", options.library, "the control library")->capture_default_str();
  command.add_option("--registry", options.registry, "the class registry file")
      ->capture_default_str();
}

// Joins the classes as "prog_id class_id", separated by commas. The still empty result marks the
// first entry, which gets no comma before it.
std::string class_list(const std::vector<platform::LibraryClass>& classes) {
  std::string out;
  for (const auto& c : classes) out += (out.empty() ? "" : ", ") + c.prog_id + " " + c.class_id;
  return out.empty() ? "no class" : out;
}

// `register` and `unregister`: 0 when the entry point succeeded, 1 when the library cannot
// be loaded or refuses.
int registration(const LibraryOptions& options, bool unregister) {
  // The loaded library is held in this variable until the function returns, so it is there for the
  // whole registering or unregistering.
  auto library = platform::ControlLibrary::load(options.library);
  if (!library) {
    std::cerr << "corvane-panel: " << library.failure().description << "\n";
    return 1;
  }
  auto classes = unregister ? unregister_library(*library.value(), options.registry)
                            : register_library(*library.value(), options.registry);
  if (!classes) {
    std::cerr << "corvane-panel: " << (unregister ? "unregistering " : "registering ")
              << options.library.string() << " failed: " << classes.failure().description << " ("
              << classes.failure().number << ")\n";
    return 1;
  }
  std::cout << (unregister ? "unregistered " : "registered ") << class_list(classes.value())
            << (unregister ? " from " : " in ") << options.registry.string() << "\n";
  return 0;
}

}  // namespace

int run_command_line(int argc, char** argv) {
  CLI::App app{"corvane-panel: runs the Corvane page of the line's operator panel"};
  // A call without a subcommand is thereby a parse error and ends in the catch block below.
  app.require_subcommand(1);
  // Written by the callbacks while the parse runs, and returned after it.
  int exit_code = 0;

  // run SCENARIO
  RunOptions run;
  LibraryOptions run_library;
  // These three are parsed into paths of their own so that an empty one can mean "option not
  // given". The callback copies only those that are not empty and otherwise leaves the members of
  // run as they were.
  std::filesystem::path run_project;
  std::filesystem::path run_journal;
  std::filesystem::path run_state;
  CLI::App* run_command =
      app.add_subcommand("run", "runs a scenario headless (README: Headless runs)");
  run_command->add_option("scenario", run.scenario, "the scenario file (YAML)")->required();
  run_command->add_option("--project", run_project,
                          "the project folder (wins over the scenario's project)");
  run_command->add_option("--journal", run_journal, "writes the journal here, as JSON lines");
  run_command->add_option("--state", run_state, "writes the final state here, as JSON");
  run_command->add_option("--error-log", run.error_log,
                          "the error-log component's file (JSON lines)");
  add_library_options(*run_command, run_library);
  line::BrokerArguments run_broker;
  add_broker_options(*run_command, run_broker);
  run_command->callback([&] {
    // Arguments that parse can still make no usable broker options. That ends the command as bad
    // input before the scenario is started.
    auto broker = line::broker_options(run_broker);
    if (!broker) {
      std::cerr << "corvane-panel: " << broker.failure().description << "\n";
      exit_code = static_cast<int>(RunOutcome::BadInput);
      return;
    }
    run.broker = broker.value();
    if (!run_project.empty()) run.project = run_project;
    if (!run_journal.empty()) run.journal = run_journal;
    if (!run_state.empty()) run.state = run_state;
    // Copied without a test, unlike the paths above, because these two start with a default.
    run.library = run_library.library;
    run.registry = run_library.registry;
    exit_code = static_cast<int>(run_scenario(run, std::cout, std::cerr));
  });

  LibraryOptions register_options;
  CLI::App* register_command =
      app.add_subcommand("register", "registers the control library's classes (DllRegisterServer)");
  add_library_options(*register_command, register_options);
  register_command->callback([&] { exit_code = registration(register_options, false); });

  LibraryOptions unregister_options;
  CLI::App* unregister_command = app.add_subcommand(
      "unregister", "removes the control library's classes (DllUnregisterServer)");
  add_library_options(*unregister_command, unregister_options);
  unregister_command->callback([&] { exit_code = registration(unregister_options, true); });

  // Further commands (the live panel's `serve`) add their subcommand here.
  add_serve_command(app, exit_code);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports a request for help as a ParseError too, with code 0, which stays 0. Its real
    // errors have codes of their own, such as 106 for a missing required option, and all become 2.
    // Exceptions of other types pass through to main.
    int code = app.exit(e);
    return code == 0 ? 0 : kCommandLineError;
  }
  return exit_code;
}

}  // namespace panel
