// corvane-panel run on the line's broker, as two programs of one line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/panel/panel_fixture.h"
#include "tests/support/mosquitto_broker.h"

namespace {

using panel_testing::ProgramRun;
using panel_testing::run_program;
using panel_testing::write_file;
using test_support::MosquittoBroker;

class LineProgram : public ::testing::Test {
 protected:
  void SetUp() override { panel_testing::write_small_project(folder / "project"); }

  ProgramRun run(const std::string& name, const std::string& steps, std::vector<std::string> more) {
    std::filesystem::path file = folder / (name + ".yaml");
    write_file(file, "project: project\nsteps:\n" + steps);
    std::vector<std::string> args = {"run",        file.string(),
                                     "--library",  CORVANE_CONTROL_LIBRARY,
                                     "--registry", (folder / "registry.json").string()};
    args.insert(args.end(), more.begin(), more.end());
    return run_program(args, folder.path());
  }

  panel_testing::TempFolder folder;
};

TEST_F(LineProgram, what_one_panel_does_the_next_one_on_the_broker_shows) {
  MosquittoBroker broker;
  ProgramRun first = run("first",
                         "  - raise_alarm: 1\n"
                         "  - create\n"
                         "  - show\n"
                         "  - header: {Highalarm: {alarm: 4711, machine: 1}}\n"
                         "  - click: {key: 1, force: true}\n"
                         "  - expect: {key: 4, colour: red}\n",
                         {"--broker", broker.address(), "--seed"});
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;

  ProgramRun second = run("second",
                          "  - create\n"
                          "  - show\n"
                          "  - expect:\n"
                          "      key: 4\n"
                          "      colour: red\n"
                          "      variable: {name: \"Ch-1.intern<.hilfe_fehler>\", value: 4711}\n",
                          {"--broker", broker.address()});
  EXPECT_EQ(second.exit_code, 0) << second.out << second.err;

  ProgramRun alone = run("alone", "  - create\n  - show\n  - expect: {key: 4, colour: grey}\n", {});
  EXPECT_EQ(alone.exit_code, 0) << "without --broker the project alone" << alone.out;
}

TEST_F(LineProgram, a_refused_login_ends_the_run_with_exit_2_and_a_clear_message) {
  MosquittoBroker broker("panel", "right-password");
  write_file(folder / "credentials", "panel\nwrong-password\n");
  ProgramRun r = run(
      "refused", "  - create\n",
      {"--broker", broker.address(), "--broker-credentials", (folder / "credentials").string()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("refused the login of 'panel'"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("wrong-password"), std::string::npos) << r.err;

  // The live panel alike: it does not start.
  ProgramRun serve = run_program(
      {"serve", "--project", (folder / "project").string(), "--port", "0", "--error-log", "",
       "--library", CORVANE_CONTROL_LIBRARY, "--registry", (folder / "registry.json").string(),
       "--broker", broker.address(), "--broker-credentials", (folder / "credentials").string()},
      folder.path());
  EXPECT_EQ(serve.exit_code, 2) << serve.out << serve.err;
  EXPECT_NE(serve.err.find("refused the login of 'panel'"), std::string::npos) << serve.err;
  EXPECT_EQ(serve.err.find("wrong-password"), std::string::npos) << serve.err;

  ProgramRun no_broker = run("seedless", "  - create\n", {"--seed"});
  EXPECT_EQ(no_broker.exit_code, 2);
  EXPECT_NE(no_broker.err.find("need --broker"), std::string::npos) << no_broker.err;
}

}  // namespace
