// corvane-panel run, register and unregister, as a program.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/panel/panel_fixture.h"

namespace {

using panel_testing::ProgramRun;
using panel_testing::read_file;
using panel_testing::run_program;
using panel_testing::write_file;

// Gives each test its own folder with the small project in it. A test writes a scenario, runs the
// real program on it and then looks at exit code, output and the files left in the folder.
class RunCommand : public ::testing::Test {
 protected:
  panel_testing::TempFolder folder;

  void SetUp() override { panel_testing::write_small_project(folder / "project"); }

  std::filesystem::path scenario(const std::string& steps, const std::string& head = "") {
    std::filesystem::path file = folder / "scenario.yaml";
    write_file(file, "project: project\n" + head + "steps:\n" + steps);
    return file;
  }

  // Runs the scenario with a journal, a state, the built library and a registry in the
  // folder; `more` adds options (its --library or --registry takes the place of ours).
  ProgramRun run(const std::filesystem::path& file, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"run",       file.string(),
                                     "--journal", (folder / "journal.jsonl").string(),
                                     "--state",   (folder / "state.json").string()};
    // Looks for the option as a whole argument; the form `--library=path` would not be found and
    // the default would be added as well.
    auto given = [&](const char* option) {
      return std::find(more.begin(), more.end(), option) != more.end();
    };
    if (!given("--library")) more.insert(more.end(), {"--library", CORVANE_CONTROL_LIBRARY});
    if (!given("--registry")) {
      more.insert(more.end(), {"--registry", (folder / "registry.json").string()});
    }
    args.insert(args.end(), more.begin(), more.end());
    return run_program(args, folder.path());
  }

  // True as soon as one of the two exists, so expecting false demands that both are absent.
  bool outputs_exist() const {
    return std::filesystem::exists(folder / "journal.jsonl") ||
           std::filesystem::exists(folder / "state.json");
  }

  // Anything in the folder but what the test made: no temporary files may stay behind.
  std::vector<std::string> leftovers() const {
    // Looks at the top level only and leaves out the expected names. Tests that create further
    // files there see them in the list too. `run_program` has already removed its own two capture
    // files.
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      std::string name = entry.path().filename().string();
      if (name != "project" && name != "scenario.yaml" && name != "registry.json" &&
          name != "journal.jsonl" && name != "state.json") {
        out.push_back(name);
      }
    }
    return out;
  }
};

const char* kStartUp =
    "  - create\n"
    "  - resize: {width: 10000, height: 5000}\n"
    "  - show\n"
    "  - paint\n";

TEST_F(RunCommand, a_scenario_that_holds_exits_0_with_its_journal_and_state) {
  // The control is expected at 19200 by 15360 although the resize step asks for 10000 by 5000, so
  // the check cannot pass on the requested size. The label 42 is the value the project gives
  // `Ch1.M1_T_kurven<.mM1_kurv_stell_1>`.
  ProgramRun r = run(scenario(std::string(kStartUp) +
                              "  - expect: {control: {width: 19200, height: 15360}, label: '42'}\n"
                              "  - tick: 2\n"
                              "  - terminate\n"
                              "  - expect: {timer: {enabled: false}}\n"));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("PASS scenario.yaml"), std::string::npos) << r.out;

  // One JSON object a line, in the order of the calls.
  std::istringstream lines(read_file(folder / "journal.jsonl"));
  std::string line;
  // Starting from 0 makes the first number at least 1. After that each has to be greater than the
  // one before; gaps are allowed.
  uint64_t previous = 0;
  int count = 0;
  bool saw_show_picture = false;
  while (std::getline(lines, line)) {
    auto entry = nlohmann::json::parse(line);
    EXPECT_GT(entry.at("seq").get<uint64_t>(), previous);
    previous = entry.at("seq").get<uint64_t>();
    saw_show_picture |= entry.at("member") == "LoadPicture";
    ++count;
  }
  // A loose lower bound: it shows that the start-up was really recorded without tying the test to
  // an exact number of calls.
  EXPECT_GT(count, 50);
  EXPECT_TRUE(saw_show_picture);

  auto state = nlohmann::json::parse(read_file(folder / "state.json"));
  // Keys are stored from index 0, so index 3 is key 4 with parameter 1104 and index 10 is key 11.
  EXPECT_EQ(state["footer"]["keys"].size(), 11u);
  EXPECT_EQ(state["footer"]["keys"][3]["parameter"], 1104);
  EXPECT_EQ(state["footer"]["keys"][10]["picture"], "Standard\\F_Exit_1280.gif");
  EXPECT_EQ(state["control"]["back_colour"], "0x00000000");
  EXPECT_EQ(state["heading"]["text"], "Test unit");
  EXPECT_EQ(state["variable_server"]["variable"], "Ch1.M1_T_kurven<.mM1_kurv_stell_1>");
  // The scenario terminates the page, yet the state is still written and tells that the page is
  // gone.
  EXPECT_EQ(state["page"]["alive"], false);
  EXPECT_TRUE(state["runtime"]["variables"].contains("parameter<.aufloesung>"));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(RunCommand, an_expectation_that_fails_exits_1_naming_step_line_and_both_values) {
  // The step mixes a part that fails, the colour, with one that holds, the parameter. The second
  // expect holds, so the summary has to count 1 of 2, which also shows that a failed expect does
  // not stop the run.
  ProgramRun r =
      run(scenario(std::string(kStartUp) + "  - expect: {key: 4, colour: red, parameter: 1104}\n"
                                           "  - expect: {label: '42'}\n"));
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  std::string file = (folder / "scenario.yaml").string();
  EXPECT_NE(r.out.find("FAIL step 5 at " + file + ":7:5 (expect)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("key 4 colour: expected 0x000000FF (red), actual 0x00C0C0C0 (grey)"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("parameter"), std::string::npos) << "only what failed is listed\n" << r.out;
  EXPECT_NE(r.out.find("1 of 2 expect steps did not hold"), std::string::npos) << r.out;
  // A run that fails still leaves what it saw.
  EXPECT_TRUE(std::filesystem::exists(folder / "journal.jsonl"));
  EXPECT_TRUE(std::filesystem::exists(folder / "state.json"));
}

TEST_F(RunCommand, bad_input_exits_2_naming_file_and_line_and_writes_nothing) {
  struct Row {
    const char* name;
    std::string steps;
    const char* place;    // where the message must point
    const char* message;  // part of it
  };
  // Places are line and column: in `  - expect: {kee: 4}` the key `kee` begins at column 14. For
  // broken YAML just the file name is checked. The value 99999 is beyond the 32767 of a 16-bit
  // Integer, and like the undeclared alarm it is caught before the first step runs.
  const Row rows[] = {
      {"unknown step", "  - create\n  - tock\n", "scenario.yaml:4:5:", "unknown step 'tock'"},
      {"unknown key", "  - create\n  - expect: {kee: 4}\n",
       "scenario.yaml:4:14:", "unknown key 'kee'"},
      {"YAML that does not parse", "  - create\n  - {show\n", "scenario.yaml:", "end of map flow"},
      {"a value that does not fit",
       "  - set: {variable: \"parameter<.aufloesung>\", value: 99999}\n",
       "scenario.yaml:3:5:", "does not fit variable 'parameter<.aufloesung>' of type Integer"},
      {"an alarm the project lacks", "  - raise_alarm: 99\n",
       "scenario.yaml:3:5:", "alarm 99 is not declared"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProgramRun r = run(scenario(row.steps));
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(row.place), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    // The rows share one folder, so a file written by an earlier row would fail the later ones as
    // well.
    EXPECT_FALSE(outputs_exist());
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(RunCommand, a_project_that_does_not_load_is_bad_input_named_by_its_file) {
  write_file(folder / "project" / "runtime.yaml", "project: x\nlanguage: en\nvariables: 3\n");
  ProgramRun r = run(scenario("  - create\n"));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("runtime.yaml:3:"), std::string::npos) << r.err;
  EXPECT_FALSE(outputs_exist());

  // Here the project is missing altogether, so the scenario is at fault: column 10 is where the
  // value `nowhere` starts after `project: `.
  write_file(folder / "other.yaml", "project: nowhere\nsteps: [create]\n");
  r = run(folder / "other.yaml");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("other.yaml:1:10: project: File not found"), std::string::npos) << r.err;
}

// A settings file in Windows-1252 (0xDC is "Ü") under a German panel: the picture name
// reaches the page, its state and its journal as UTF-8 text, and a quoted number set by the
// line is read with the German separators.
TEST_F(RunCommand, a_panel_in_windows_1252_and_de_de_reads_its_settings_and_numbers_so) {
  std::string yaml = read_file(folder / "project" / "runtime.yaml");
  // The project text ends with a line break, so the two settings can be appended as further
  // top-level keys.
  write_file(folder / "project" / "runtime.yaml", yaml + "code_page: 1252\nlocale: de-DE\n");
  // The literal is split after \xDC because a hexadecimal escape takes all hex digits that follow,
  // and the b and e of the name would be swallowed.
  write_file(folder / "project" / "412_Corvane" / "412_Corvane.ini",
             "[Machine1]\r\nF4=True\r\n[Footer]\r\nF4=Footer\\\xDC"
             "berdruck.gif\r\n"
             "[Project]\r\nCam1=11\r\n");
  // With German separators "1.000,4" reads as 1000.4, and the Integer variable keeps 1000. With
  // English ones the point would be the decimal sign and the result would differ.
  ProgramRun r =
      run(scenario(std::string(kStartUp) +
                   "  - set: {variable: \"Ch-1.intern<.hilfe_fehler>\", value: \"1.000,4\"}\n"
                   "  - expect: {key: 4, picture: \"Footer\\\\\xC3\x9C"
                   "berdruck.gif\"}\n"
                   "  - expect: {variable: {name: \"Ch-1.intern<.hilfe_fehler>\", "
                   "value: 1000}}\n"));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string journal = read_file(folder / "journal.jsonl");
  // JSON doubles the backslash, so the journal holds two of them, followed by the two UTF-8 bytes
  // of the letter as they are.
  EXPECT_NE(journal.find("Footer\\\\\xC3\x9C"
                         "berdruck.gif"),
            std::string::npos);
}

TEST_F(RunCommand, the_project_flag_wins_over_the_scenarios_project) {
  panel_testing::write_small_project(folder / "second");
  // This second project puts only key 5 in use while the scenario's own project has key 4 as well.
  // Key 4 is therefore inactive only if the flag decided.
  write_file(folder / "second" / "412_Corvane" / "412_Corvane.ini",
             "[Machine1]\nF5=True\n[Project]\nCam1=11\n");
  ProgramRun r = run(scenario("  - create\n  - show\n  - expect: {key: 4, active: false}\n"),
                     {"--project", (folder / "second").string()});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST_F(RunCommand, a_library_that_cannot_be_loaded_is_bad_input) {
  std::filesystem::path file = scenario("  - create\n");
  // Passes a state path so that a file written in spite of the failure would be noticed.
  ProgramRun r = run_program(
      {"run", file.string(), "--library", (folder / "none.so").string(), "--registry",
       (folder / "registry.json").string(), "--state", (folder / "state.json").string()},
      folder.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("none.so"), std::string::npos) << r.err;
  EXPECT_FALSE(outputs_exist());
}

TEST_F(RunCommand, a_message_box_takes_the_next_step_which_must_confirm_it) {
  // Without the background picture the page show opens a message box.
  std::filesystem::remove(folder / "project" / "412_Corvane" / "412_Corvane.bmp");
  // The message carries the full path of the picture, so the text is put together from this test's
  // folder.
  std::string box = "Picture '" +
                    (folder / "project" / "412_Corvane" / "412_Corvane.bmp").string() +
                    "' can not be loaded !";
  struct Row {
    const char* name;
    std::string head;
    std::string after_show;
    int exit_code;
    std::string output;  // part of the output
  };
  // `confirm` with a text also compares that text. Create and show are steps 1 and 2, so the step
  // named in the third row is step 3. With the rule in the head no confirm step is needed, and the
  // box still counts in `message_boxes`.
  const Row rows[] = {
      {"confirmed", "", "  - confirm\n  - expect: {message_boxes: 1}\n", 0, "PASS"},
      {"confirmed with its text", "", "  - confirm: \"" + box + "\"\n", 0, "PASS"},
      {"not confirmed", "", "  - tick\n", 1,
       "message box '" + box + "' is open but the next step is 'tick' (step 3 at "},
      {"confirmed with another text", "", "  - confirm: other\n", 1, "confirms 'other'"},
      {"the last step", "", "", 1, "is open but the scenario has no more steps"},
      {"confirmed by the scenario's rule", "auto_confirm: true\n",
       "  - tick\n  - expect: {message_boxes: 1}\n", 0, "PASS"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row rewrites the scenario file. The box opens during the show step, so what follows it
    // decides the result.
    ProgramRun r = run(scenario("  - create\n  - show\n" + row.after_show, row.head));
    EXPECT_EQ(r.exit_code, row.exit_code) << r.out << r.err;
    EXPECT_NE(r.out.find(row.output), std::string::npos) << r.out;
  }
}

TEST_F(RunCommand, a_confirm_without_an_open_message_box_fails_the_run) {
  ProgramRun r = run(scenario(std::string(kStartUp) + "  - confirm\n  - tick\n"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("FAIL step 5"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("there is no message box to confirm"), std::string::npos) << r.out;
  // Four start-up steps, the confirm and a tick make 6. The run ends at the confirm, so the tick
  // is never taken.
  EXPECT_NE(r.out.find("stopped at step 5 of 6"), std::string::npos) << r.out;
}

TEST_F(RunCommand, a_step_the_page_cannot_take_stops_the_run) {
  // Showing comes before creating here, so the first step already fails and the create after it is
  // not reached.
  ProgramRun r = run(scenario("  - show\n  - create\n"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("FAIL step 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stopped at step 1 of 2"), std::string::npos) << r.out;
}

TEST_F(RunCommand, several_pages_write_their_names_into_journal_and_state) {
  // Ten steps in all. Only page B gets a tick before the journal checks. Page C was never created,
  // so the last step ends the run with exit code 1, after the other nine have been taken.
  ProgramRun r = run(scenario(std::string(kStartUp) +
                              "  - {create: ~, page: B}\n"
                              "  - {show: ~, page: B}\n"
                              "  - {tick: 1, page: B}\n"
                              "  - expect: {journal: {target: Timer, member: Timer, count: 0}}\n"
                              "  - expect: {journal: {target: Timer, member: Timer, count: 1}}\n"
                              "    page: B\n"
                              "  - {tick: 1, page: C}\n"));
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("There is no page 'C'"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stopped at step 10 of 10"), std::string::npos) << r.out;

  std::istringstream lines(read_file(folder / "journal.jsonl"));
  std::string line;
  std::set<std::string> pages;
  while (std::getline(lines, line)) {
    auto entry = nlohmann::json::parse(line);
    // Calls of the page without a name carry no `page` field; "(none)" stands for them in the set.
    pages.insert(entry.contains("page") ? entry["page"].get<std::string>() : "(none)");
  }
  EXPECT_EQ(pages, (std::set<std::string>{"(none)", "B"}));
  auto state = nlohmann::json::parse(read_file(folder / "state.json"));
  // The page without a name has its state at the top level, the named ones below `pages`. The
  // failed step for C must not add an entry, hence the size of 1.
  EXPECT_EQ(state["page"]["alive"], true);
  EXPECT_EQ(state["pages"]["B"]["page"]["visible"], true);
  EXPECT_EQ(state["pages"].size(), 1u);
}

TEST_F(RunCommand, journal_expectations_count_from_the_previous_expect_or_from_the_start) {
  // The one `Enabled` call comes before the first expect. Afterwards it counts as 0 from the
  // previous expect and as 1 from the start, which can both be true only if the first expect moves
  // the mark. The query for group 1104 comes from the single tick in between.
  ProgramRun r = run(scenario(
      std::string(kStartUp) +
      "  - expect: {journal: {target: Timer, member: Enabled, args: [true], count: 1}}\n"
      "  - tick\n"
      "  - expect:\n"
      "      journal:\n"
      "        - {target: Timer, member: Enabled, count: 0}\n"
      "        - {target: Timer, member: Enabled, count: 1, since: start}\n"
      "        - {target: AlarmService, member: QueryAlarms, args: [1104, 0, ~, ~], count: 1}\n"
      "        - {target: Fußzeile, member: TasteAktiv, args: [3, ~]}\n"));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST_F(RunCommand, error_reports_and_faults_show_in_expectations) {
  // The fault is used up by the first tick: key 4 stays grey and Timer_Timer leaves one report.
  // The second tick succeeds and turns the key red for alarm 1, group 1104. `error_reports` is a
  // total for the whole run, so it is still 1 and not 0.
  ProgramRun r = run(scenario(std::string(kStartUp) +
                              "  - fail: {target: Fußzeile, member: TasteFarbe, number: 438, "
                              "description: Broken, times: 1}\n"
                              "  - raise_alarm: 1\n"
                              "  - tick\n"
                              "  - expect: {error_reports: 1, error_report: {procedure: "
                              "Timer_Timer, number: 438}, key: 4, colour: grey}\n"
                              "  - tick\n"
                              "  - expect: {key: 4, colour: red, error_reports: 1}\n"));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST_F(RunCommand, an_error_log_file_receives_the_pages_reports) {
  // The fault has no `times` here, and terminating the page is what runs into it. The report must
  // reach the file given by the option as well as the state that the expect step reads.
  ProgramRun r =
      run(scenario(std::string(kStartUp) +
                   "  - fail: {target: Timer, member: Enabled, number: 5}\n"
                   "  - terminate\n"
                   "  - expect: {error_report: {procedure: UserControl_Terminate, number: 5}}\n"),
          {"--error-log", (folder / "errors.jsonl").string()});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string log = read_file(folder / "errors.jsonl");
  ASSERT_FALSE(log.empty());
  // The log holds one JSON object a line; only the first is parsed, as the whole file need not be
  // a single JSON value.
  EXPECT_EQ(nlohmann::json::parse(log.substr(0, log.find('\n')))["procedure"],
            "UserControl_Terminate");
}

TEST_F(RunCommand, inputs_that_are_no_regular_files_or_too_large_exit_2_naming_the_file) {
  std::filesystem::path good = scenario("  - create\n");
  std::filesystem::path fifo = folder / "fifo";
  // Opening a pipe that has no writer blocks, so the program has to look at the kind of file
  // before it opens it. If it did not, this test would hang instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::path huge = folder / "huge.yaml";
  // The ten bytes of `steps: []` and its line break plus 4 x 1024 x 1024 = 4194304 give the
  // 4194314 of the message. The filler is a YAML comment, so size is the only thing wrong with the
  // file.
  write_file(huge, "steps: []\n" + std::string(4 * 1024 * 1024, '#'));
  std::filesystem::create_directory(folder / "a-folder");
  struct Row {
    const char* name;
    std::string scenario;
    std::vector<std::string> more;
    std::string message;  // part of it, naming the file
  };
  const Row rows[] = {
      {"a scenario that is a pipe", fifo.string(), {}, fifo.string() + " is a pipe (FIFO)"},
      {"a scenario that is a device", "/dev/zero", {}, "/dev/zero is a device"},
      {"a scenario that is a folder", (folder / "a-folder").string(), {}, "a-folder is a folder"},
      {"a scenario beyond 4 MiB", huge.string(), {}, "huge.yaml holds 4194314 bytes, more than"},
      {"a project whose runtime.yaml is a pipe",
       good.string(),
       {"--project", (folder / "p").string()},
       "p/runtime.yaml is a pipe (FIFO)"},
      {"a registry that is a folder",
       good.string(),
       {"--registry", (folder / "a-folder").string()},
       "a-folder: the class registry is a folder"},
      {"an error log that is a pipe",
       good.string(),
       {"--error-log", fifo.string()},
       "fifo: the error log is a pipe (FIFO)"},
  };
  // The rows hold paths as text only, so the folder and its pipe can be made after the table as
  // long as they exist before the loop.
  std::filesystem::create_directory(folder / "p");
  ASSERT_EQ(::mkfifo((folder / "p" / "runtime.yaml").c_str(), 0600), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProgramRun r = run(row.scenario, row.more);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    // This is what the C++ runtime prints for an exception nobody caught; the refusal has to be an
    // orderly message instead.
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    EXPECT_FALSE(outputs_exist());
  }
}

TEST_F(RunCommand, outputs_that_must_not_be_replaced_are_refused_before_the_first_step) {
  std::filesystem::path file = scenario("  - create\n  - show\n");
  // The contents are kept to compare after each row, since several rows name these very files as
  // outputs, directly or through links.
  const std::string scenario_text = read_file(file);
  std::filesystem::path runtime_yaml = folder / "project" / "runtime.yaml";
  const std::string project_text = read_file(runtime_yaml);
  std::filesystem::create_directory(folder / "a-folder");
  ASSERT_EQ(::mkfifo((folder / "a-fifo").c_str(), 0600), 0);
  int socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = (folder / "a-socket").string();
  // `sun_path` has a fixed length. The strict comparison leaves room for the closing zero, which
  // is there because the address was set to zeros above.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  // Binding is what creates the socket file in the folder.
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::filesystem::create_symlink(file, folder / "link-to-scenario");
  std::filesystem::create_hard_link(file, folder / "hard-link-to-scenario");
  // A symbolic link may point to a name that does not exist yet, so the two can be made to point
  // at each other.
  std::filesystem::create_symlink(folder / "loop-b", folder / "loop-a");
  std::filesystem::create_symlink(folder / "loop-a", folder / "loop-b");
  std::filesystem::create_symlink("/dev/null", folder / "link-to-device");

  struct Row {
    const char* name;
    std::vector<std::string> args;  // in place of --journal and --state
    std::string message;
  };
  auto path = [&](const char* name) { return (folder / name).string(); };
  // A symbolic link is followed before its kind is judged, and a hard link is recognised as the
  // same file although its path differs. The messages name the output first and what it clashes
  // with second, be that an input or an earlier output.
  const Row rows[] = {
      {"a journal that is a folder", {"--journal", path("a-folder")}, "the journal is a folder"},
      {"a state that is a pipe", {"--state", path("a-fifo")}, "the state is a pipe (FIFO)"},
      {"a journal that is a socket", {"--journal", path("a-socket")}, "the journal is a socket"},
      {"a link to a device", {"--state", path("link-to-device")}, "the state is a device"},
      {"the scenario as the state",
       {"--state", file.string()},
       "the state is the same file as the scenario"},
      {"the project file as the journal",
       {"--journal", runtime_yaml.string()},
       "the journal is the same file as the project file"},
      {"the library as the state",
       {"--state", CORVANE_CONTROL_LIBRARY},
       "the state is the same file as the library"},
      {"a link to the scenario",
       {"--journal", path("link-to-scenario")},
       "the journal is the same file as the scenario"},
      {"a hard link to the scenario",
       {"--journal", path("hard-link-to-scenario")},
       "the journal is the same file as the scenario"},
      {"journal and state on one path",
       {"--journal", path("out"), "--state", path("out")},
       "the state is the same file as the journal"},
      {"journal and error log on one path",
       {"--journal", path("out"), "--error-log", path("out")},
       "the error log is the same file as the journal"},
      {"links that go round", {"--journal", path("loop-a")}, "symbolic links go round in a loop"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The arguments are put together here, not by `run`, which would add its own journal and state
    // paths to those of the row.
    std::vector<std::string> args = {"run",        file.string(),
                                     "--library",  CORVANE_CONTROL_LIBRARY,
                                     "--registry", path("registry.json")};
    args.insert(args.end(), row.args.begin(), row.args.end());
    ProgramRun r = run_program(args, folder.path());
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << "no step ran\n" << r.out;
    // The scenario must be unchanged after the rows that reach it through a link too.
    EXPECT_EQ(read_file(file), scenario_text);
    EXPECT_EQ(read_file(runtime_yaml), project_text);
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
    // Even the registry is not written, so the refusal comes before the class is registered.
    EXPECT_FALSE(std::filesystem::exists(folder / "registry.json"));
    // Replacing the file by renaming a temporary one over it would turn these into regular files,
    // so their kinds are checked again.
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "a-fifo"));
    EXPECT_TRUE(std::filesystem::is_socket(folder / "a-socket"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link-to-device"));
  }
  ::close(socket_fd);
}

TEST_F(RunCommand, an_output_through_a_symbolic_link_is_written_to_its_target) {
  std::filesystem::create_directory(folder / "elsewhere");
  // Neither target exists yet. This link is absolute and the next one relative, which has to be
  // resolved from the folder that holds the link.
  std::filesystem::create_symlink(folder / "elsewhere" / "journal.jsonl", folder / "journal.jsonl");
  std::filesystem::create_symlink("elsewhere/state.json", folder / "state.json");
  ProgramRun r = run(scenario(std::string(kStartUp) + "  - tick\n"));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // Both must still be links: renaming a temporary file onto the link's own path would have
  // replaced the link.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "journal.jsonl"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "state.json"));
  EXPECT_NE(read_file(folder / "elsewhere" / "journal.jsonl").find("TasteFarbe"),
            std::string::npos);
  EXPECT_NO_THROW(nlohmann::json::parse(read_file(folder / "elsewhere" / "state.json")));
  size_t in_elsewhere = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder / "elsewhere"))
    ++in_elsewhere;
  EXPECT_EQ(in_elsewhere, 2u) << "the temporary files lay beside the targets and are gone";
  EXPECT_EQ(leftovers(), std::vector<std::string>{"elsewhere"});
}

TEST_F(RunCommand, temporary_files_of_dead_runs_are_removed_and_those_of_live_ones_kept) {
  pid_t child = ::fork();
  // `_exit` ends the child without running the exit handlers and buffers it shares with the test
  // program.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);  // now a process id of no running process
  // The names follow the pattern target, `.tmp-`, process id, number. The test's own process id
  // serves as that of a live run; the third name has no process id, so it must not be taken for a
  // leftover.
  const std::string dead = "journal.jsonl.tmp-" + std::to_string(child) + "-1";
  const std::string live = "journal.jsonl.tmp-" + std::to_string(::getpid()) + "-1";
  const std::string other = "journal.jsonl.tmp-of-someone";
  for (const std::string& name : {dead, live, other}) write_file(folder / name, "half a journal");
  // The run writes to the same journal path, which is what makes it look for older temporary files
  // of that name.
  ProgramRun r = run(scenario("  - create\n"));
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(std::filesystem::exists(folder / dead));
  EXPECT_TRUE(std::filesystem::exists(folder / live));
  EXPECT_TRUE(std::filesystem::exists(folder / other));
}

TEST_F(RunCommand, a_run_ended_by_a_signal_leaves_no_temporary_file) {
  // The large tick count keeps the program busy, so the signal arrives in the middle of the run.
  std::filesystem::path file = scenario("  - create\n  - show\n  - tick: 1000000\n");
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    std::vector<std::string> args = {CORVANE_PANEL_PROGRAM,
                                     "run",
                                     file.string(),
                                     "--journal",
                                     (folder / "journal.jsonl").string(),
                                     "--library",
                                     CORVANE_CONTROL_LIBRARY,
                                     "--registry",
                                     (folder / "registry.json").string()};
    // The pointers lead into the strings of `args`, which must stay unchanged until the program
    // has been started. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // `run_program` would wait for the end and give no process id, but this test has to send a
    // signal while the program runs.
    ASSERT_EQ(::posix_spawn(&pid, CORVANE_PANEL_PROGRAM, nullptr, nullptr, argv.data(), environ),
              0);
    // The temporary journal is there once the run has got going.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls for at most ten seconds, so a program that never gets going fails the assertion below
    // instead of blocking the test.
    while (leftovers().empty() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(leftovers().empty());
    ::kill(pid, signal_number);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The process must be seen to die of the signal itself. An ordinary exit after cleaning up
    // would not pass, whatever its code.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    // The text after `<<` is evaluated only when the expectation fails, so the first element is
    // there when it is read.
    EXPECT_TRUE(leftovers().empty()) << leftovers()[0];
    EXPECT_FALSE(outputs_exist());
  }
}

// Whether a text is UTF-8 that a JSON reader takes.
bool valid_utf8(const std::string& text) {
  // Building the JSON value accepts any bytes; it is `dump` that checks them and throws. The lone
  // byte 0xDC before a b is refused, while 0xC3 0x9C passes.
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

TEST_F(RunCommand, bytes_that_are_not_utf8_are_written_as_replacement_characters) {
  // Latin-1 bytes in the folder's name, in the library's path, in runtime.yaml (the
  // project's name, an alarm text) and in a scenario's set value; a key picture in the
  // settings file in the panel's code page (0xDC is "Ü" in Windows-1252); and an alarm
  // symbol written in UTF-8, as runtime.yaml is meant to be.
  const std::filesystem::path project = folder / "Pr\xE9sse";
  panel_testing::write_small_project(project);
  std::string yaml = read_file(project / "runtime.yaml");
  // The lengths are those of the texts replaced: 18, 10 and 19, where the last counts both
  // backslashes as they stand in the file. If a text were not found, `replace` would throw, so a
  // change in the small project is noticed here.
  yaml.replace(yaml.find("project: Test unit"), 18, "project: Test unit \xB0");
  yaml.replace(yaml.find("Valve slow"), 10, "Ventil tr\xE4ge");
  yaml.replace(yaml.find("Symbols\\\\MotorH.bmp"), 19,
               "Symbols\\\\\xC3\x9C"
               "berdruck.bmp");
  write_file(project / "runtime.yaml", yaml);
  write_file(project / "Symbols" /
                 "\xC3\x9C"
                 "berdruck.bmp",
             panel_testing::one_pixel_bmp());
  write_file(project / "412_Corvane" / "412_Corvane.ini",
             "[Machine1]\nF4=True\n[Footer]\nF4=\xDC"
             "berdruck.gif\n[Project]\nCam1=11\n");
  // The library is copied so that its path also contains a byte that is not UTF-8; the path has to
  // remain usable for loading.
  const std::filesystem::path library = folder / "lib\xFC" / "412_Corvane.so";
  std::filesystem::create_directories(library.parent_path());
  std::filesystem::copy_file(CORVANE_CONTROL_LIBRARY, library);

  std::filesystem::path file = folder / "scenario.yaml";
  // The project is named by its raw bytes, since the folder must still be found under them.
  // Replacement is for what gets written out, not for paths that are opened.
  write_file(file,
             "project: 'Pr\xE9sse'\nsteps:\n"
             "  - create\n  - show\n"
             "  - set: {variable: \"Ch-1.intern<.bildname>\", value: \"\xDC"
             "berdruck\"}\n"
             "  - raise_alarm: 2\n  - raise_alarm: 1\n  - tick\n"
             "  - click: 3\n  - click: 3\n  - tick\n");
  ProgramRun r =
      run(file, {"--library", library.string(), "--error-log", (folder / "errors.jsonl").string()});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;

  const std::string journal = read_file(folder / "journal.jsonl");
  ASSERT_TRUE(valid_utf8(journal));
  std::istringstream lines(journal);
  std::string line;
  int entries = 0;
  bool saw_picture = false;
  while (std::getline(lines, line)) {
    // Each line is parsed on its own, so a failure shows the very entry that is broken.
    ASSERT_NO_THROW(nlohmann::json::parse(line)) << line;
    // The key picture arrives through the panel's code page as the text "Überdruck.gif".
    saw_picture |=
        line.find("TasteBild") != std::string::npos && line.find(
                                                           "\xC3\x9C"
                                                           "berdruck.gif") != std::string::npos;
    ++entries;
  }
  EXPECT_GT(entries, 50);
  EXPECT_TRUE(saw_picture);

  const std::string state_text = read_file(folder / "state.json");
  ASSERT_TRUE(valid_utf8(state_text));
  auto state = nlohmann::json::parse(state_text);
  // The single byte 0xDC from the scenario is not valid UTF-8 there and becomes U+FFFD, the three
  // bytes 0xEF 0xBF 0xBD. The rest of the word is kept.
  EXPECT_EQ(state["runtime"]["variables"]["Ch-1.intern<.bildname>"]["value"],
            "\xEF\xBF\xBD"
            "berdruck");
  // The key picture comes from the settings file as the profile functions give it.
  EXPECT_EQ(state["footer"]["keys"][3]["picture"],
            "\xC3\x9C"
            "berdruck.gif");
  // The symbol is shown as the operator reads it, and its picture was found.
  EXPECT_EQ(state["alarm_info"]["last_symbol"]["name"],
            "Symbols\\\xC3\x9C"
            "berdruck.bmp");
  // The conversion to a string throws if the picture is null, so a symbol whose file was not found
  // fails the test here.
  const std::string symbol_file = state["alarm_info"]["last_symbol"]["picture"];
  // The expected ending has 23 bytes: 9 for `/Symbols/`, 2 for the letter in UTF-8 and 12 for the
  // rest. Only the end is compared because the folder before it contains the byte that gets
  // replaced.
  EXPECT_EQ(symbol_file.substr(symbol_file.size() - 23),
            "/Symbols/\xC3\x9C"
            "berdruck.bmp");
  // A background picture that cannot be loaded opens a message box, so none may have appeared
  // under the unusual folder name.
  EXPECT_EQ(state["message_boxes"].size(), 0u);
  EXPECT_TRUE(valid_utf8(read_file(folder / "registry.json")));
  for (const std::string& name : leftovers()) EXPECT_EQ(name.find(".tmp-"), std::string::npos);
}

TEST_F(RunCommand, the_command_line_is_checked_before_anything_runs) {
  struct Row {
    std::vector<std::string> args;
    int exit_code;
  };
  // Too few arguments, an unknown command and an unknown option all give 2, the code that bad
  // input has elsewhere; asking for help gives 0.
  const Row rows[] = {
      {{}, 2},
      {{"run"}, 2},
      {{"frobnicate"}, 2},
      {{"run", "scenario.yaml", "--speed", "11"}, 2},
      {{"--help"}, 0},
  };
  for (const Row& row : rows) {
    std::string joined;
    for (const auto& a : row.args) joined += a + " ";
    // The arguments joined by blanks name the row in a failure; the first row has none and shows
    // as an empty text.
    SCOPED_TRACE(joined);
    EXPECT_EQ(run_program(row.args, folder.path()).exit_code, row.exit_code);
  }
}

TEST(RegisterCommand, register_and_unregister_write_and_remove_the_class_in_the_registry_file) {
  panel_testing::TempFolder folder;
  std::string registry = (folder / "registry.json").string();
  ProgramRun r = run_program(
      {"register", "--library", CORVANE_CONTROL_LIBRARY, "--registry", registry}, folder.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("registered X412_Corvane.Corvane"), std::string::npos) << r.out;
  auto file = nlohmann::json::parse(read_file(registry));
  ASSERT_EQ(file["classes"].size(), 1u);
  EXPECT_EQ(file["classes"][0]["prog_id"], "X412_Corvane.Corvane");

  // Works on the registry the first command wrote. The file stays in place with an empty list of
  // classes.
  r = run_program({"unregister", "--library", CORVANE_CONTROL_LIBRARY, "--registry", registry},
                  folder.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("unregistered X412_Corvane.Corvane"), std::string::npos) << r.out;
  EXPECT_TRUE(nlohmann::json::parse(read_file(registry))["classes"].empty());
}

TEST(RegisterCommand, a_library_that_cannot_be_loaded_fails_with_1) {
  panel_testing::TempFolder folder;
  ProgramRun r = run_program({"register", "--library", (folder / "none.so").string(), "--registry",
                              (folder / "registry.json").string()},
                             folder.path());
  // A library that does not load gives 1 here, while `run` treats the same case as bad input with
  // 2.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("none.so"), std::string::npos) << r.err;
  // A failed registration must not leave a registry file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(folder / "registry.json"));
}

}  // namespace

namespace {

TEST(ShippedScenarios, every_example_scenario_runs_and_holds) {
  std::filesystem::path folder =
      std::filesystem::path(CORVANE_SOURCE_DIR) / "examples" / "line-unit" / "scenarios";
  std::vector<std::filesystem::path> scenarios;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".yaml") scenarios.push_back(entry.path());
  }
  // The order in which a folder is listed is not fixed; sorting makes the runs follow the same
  // order each time.
  std::sort(scenarios.begin(), scenarios.end());
  // Without these two names an empty folder would pass, as the loop below would have nothing to
  // run.
  for (const char* required : {"startup.yaml", "road-of-one-alarm.yaml"}) {
    EXPECT_TRUE(std::find(scenarios.begin(), scenarios.end(), folder / required) != scenarios.end())
        << required;
  }
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.filename().string());
    // A new folder for each scenario keeps the outputs apart from the sources and from one
    // another, so the checks below cannot read files of an earlier run.
    panel_testing::TempFolder out;
    ProgramRun r = run_program(
        {"run", scenario.string(), "--library", CORVANE_CONTROL_LIBRARY, "--registry",
         (out / "registry.json").string(), "--journal", (out / "journal.jsonl").string(), "--state",
         (out / "state.json").string(), "--error-log", (out / "errors.jsonl").string()},
        out.path());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("PASS " + scenario.filename().string()), std::string::npos) << r.out;
    EXPECT_FALSE(read_file(out / "journal.jsonl").empty());
    EXPECT_NO_THROW(nlohmann::json::parse(read_file(out / "state.json")));
  }
}

}  // namespace
