/*
 * Plays a scenario against a live session and turns the result into report lines, output files and
 * an outcome. run_scenario loads the scenario, checks the output paths, opens the session and
 * matches the scenario with its project, all before the first step. A ScenarioRun then walks the
 * steps, while the session calls back into it when a message box opens in the middle of one; both
 * paths share next_, the index of the step to use next. Journal entries pass through a callback to
 * the tallies and the journal file. The journal and state files are put in place last.
 */
#include "panel/run/runner.h"

#include <chrono>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>

#include "framework/journal.h"
#include "framework/json_text.h"
#include "panel/run/expectations.h"
#include "panel/run/output_files.h"
#include "panel/run/scenario.h"
#include "panel/session/session.h"
#include "panel/session/state.h"

namespace panel {

namespace {

// Gives "description (number, source)": number 7 from "Scenario" with the text "no page" becomes
// "no page (7, Scenario)". An empty description reads "failed", and an empty source is left out
// with its comma.
std::string failure_text(const host::Failure& f) {
  std::string text = f.description.empty() ? "failed" : f.description;
  text += " (" + std::to_string(f.number);
  if (!f.source.empty()) text += ", " + f.source;
  return text + ")";
}

// One run of a scenario on one session. Steps run in order; a message box that the page
// shows during a step takes the next step, which must confirm it.
class ScenarioRun {
 public:
  // Keeps references, so the scenario, session, tallies and stream must outlive the run. The
  // handler set here captures this, which is why the destructor takes it off again and the class
  // cannot be copied.
  ScenarioRun(const Scenario& scenario, Session& session, JournalTallies& journal,
              std::ostream& out)
      : scenario_(scenario), session_(session), journal_(journal), out_(out) {
    session_.on_message_box([this](std::string_view text) { return answer(text); });
  }
  ~ScenarioRun() { session_.on_message_box(nullptr); }
  ScenarioRun(const ScenarioRun&) = delete;
  ScenarioRun& operator=(const ScenarioRun&) = delete;

  // Runs every step; returns whether all ran and every expectation held.
  bool go() {
    const auto& steps = scenario_.steps;
    while (next_ < steps.size()) {
      session_.take_line_messages();  // what other panels of the line did meanwhile
      // next_ moves on before the step runs, so that answer(), called from inside perform(), finds
      // the step after the running one. It may move next_ further; index keeps the running step
      // for the messages.
      size_t index = next_++;
      host::Status done = perform(steps[index]);
      // answer() reports success to the page even when the box was wrong, so its failure is picked
      // up here. It is tested before the step's own status and wins when both are set.
      if (modal_failure_) return stop(index, *modal_failure_);
      if (!done) return stop(index, failure_text(done.failure()));
    }
    summarise();
    // A failed expect does not end the loop: perform() counts it and returns success, so later
    // steps still run and the count decides here.
    return failed_expects_ == 0;
  }

 private:
  // The operator's answer to a message box: the next step, if it confirms.
  host::Status answer(std::string_view text) {
    const auto& steps = scenario_.steps;
    // The first modal failure is kept; later boxes in the same step neither overwrite it nor use
    // up a step.
    if (modal_failure_) return {};  // the run has failed already; let the page go on
    if (next_ < steps.size()) {
      if (const auto* confirm = std::get_if<Confirm>(&steps[next_].action)) {
        // Uses up the confirm step, so go() does not run it again. With a click at index 0 and a
        // confirm at index 1, next_ is 1 while the click runs and 2 after the box, and go()
        // carries on at index 2.
        size_t index = next_++;
        const std::string& on_page = session_.instruments().journal.page();
        // A confirm without a text accepts any box, and one without a page accepts a box on any
        // page. The text is compared first, so a confirm wrong in both is reported for its text.
        if (confirm->text && *confirm->text != text) {
          modal_failure_ = "message box '" + std::string(text) + "' is open but " +
                           step_name(index) + " confirms '" + *confirm->text + "'";
        } else if (!steps[index].page.empty() && steps[index].page != on_page) {
          modal_failure_ = "message box '" + std::string(text) + "' is open on " +
                           page_text(on_page) + " but " + step_name(index) + " confirms one of " +
                           page_text(steps[index].page);
        }
        return {};
      }
    }
    // Comes after the look at the next step: even with auto_confirm on, a confirm that follows is
    // used up and its text and page are checked.
    if (scenario_.auto_confirm) return {};
    modal_failure_ = "message box '" + std::string(text) + "' is open but " +
                     (next_ < steps.size() ? "the next step is '" + steps[next_].name + "' (" +
                                                 step_name(next_) + ")"
                                           : std::string("the scenario has no more steps"));
    return {};
  }

  static std::string page_text(const std::string& page) {
    return page.empty() ? std::string("the page without a name") : "page '" + page + "'";
  }

  // Counts from 1 for the reader: index 0 gives "step 1 at " and the place in the file.
  std::string step_name(size_t index) const {
    const Step& s = scenario_.steps[index];
    return "step " + std::to_string(index + 1) + " at " + s.where.text();
  }

  // Picks the overload below by the type that the step's action holds, so a new kind of action
  // needs an overload of its own.
  host::Status perform(const Step& step) {
    return std::visit([&](const auto& action) { return perform(step, action); }, step.action);
  }

  host::Status perform(const Step& s, const Create&) { return session_.create(s.page); }
  host::Status perform(const Step& s, const Resize& r) {
    return session_.resize(r.width, r.height, s.page);
  }
  host::Status perform(const Step& s, const Show&) { return session_.show(s.page); }
  host::Status perform(const Step& s, const Paint&) { return session_.paint(s.page); }
  host::Status perform(const Step& s, const Tick& t) {
    return host::status_of(session_.tick(t.count, s.page));
  }
  host::Status perform(const Step& s, const Terminate&) { return session_.terminate(s.page); }
  // Passes on the converted value, which check_against_project has filled in from the text of the
  // scenario; without that pass it would still be unset.
  host::Status perform(const Step&, const SetVariable& s) {
    return session_.set_variable(s.variable, s.converted);
  }
  host::Status perform(const Step&, const RaiseAlarm& r) {
    // Without an alarm of its own the step names one that the project declares. The id can be read
    // untested because the parser sets it whenever it leaves alarm empty.
    if (!r.alarm) return session_.raise_alarm(*r.id);
    auto id = session_.raise_alarm(*r.alarm);
    if (!id) return id.failure();
    // The runtime hands out the id, and the scenario can only predict it. If the step says 50 and
    // the runtime gives 51, the run stops here, since a later clear_alarm with 50 would miss the
    // alarm.
    if (r.id && id.value() != *r.id) {
      return host::Failure{host::errors::kInvalidArgument,
                           "the runtime gave the alarm the id " + std::to_string(id.value()) +
                               ", not " + std::to_string(*r.id) +
                               " (ids of the scenario's own alarms must lie above every id "
                               "known so far, in the order they are raised)",
                           "Scenario"};
    }
    return {};
  }
  host::Status perform(const Step&, const ClearAlarm& c) { return session_.clear_alarm(c.id); }
  host::Status perform(const Step& s, const Fail& f) {
    framework::FaultPlan::Fault fault = f.fault;
    // The page stands beside the keyword in the scenario and not in its argument, so the parsed
    // fault lacks it and the copy gets it here.
    fault.page = s.page;
    session_.fail(std::move(fault));
    return {};
  }
  host::Status perform(const Step&, const ClearFaults& c) {
    session_.clear_faults(c.target, c.member);
    return {};
  }
  host::Status perform(const Step& s, const Click& c) {
    return host::status_of(session_.click(c.key, c.force, s.page));
  }
  host::Status perform(const Step& s, const HeaderEvent& h) {
    switch (h.kind) {
      case HeaderEvent::Kind::EreignisVorhanden:
        return session_.header_ereignis_vorhanden(s.page);
      case HeaderEvent::Kind::EreignisNichtVorhanden:
        return session_.header_ereignis_nicht_vorhanden(s.page);
      case HeaderEvent::Kind::Highalarm:
        return session_.header_highalarm(h.alarm, h.machine, s.page);
    }
    return {};
  }
  host::Status perform(const Step& s, const AlarmInfoEvent& a) {
    switch (a.kind) {
      case AlarmInfoEvent::Kind::EndOfTestMode:
        return session_.alarm_info_end_of_test_mode(s.page);
      case AlarmInfoEvent::Kind::GetAlarmSymbol:
        return host::status_of(session_.alarm_info_get_alarm_symbol(a.symbol, s.page));
      case AlarmInfoEvent::Kind::GetParentInfo:
        return session_.alarm_info_get_parent_info(s.page);
    }
    return {};
  }
  // Reached when go() comes to a confirm that answer() did not use up, which means that no box
  // opened during the step before it.
  host::Status perform(const Step&, const Confirm&) {
    return host::Failure{host::errors::kInvalidArgument,
                         "there is no message box to confirm: confirm answers a box that the "
                         "step before it opened",
                         "Scenario"};
  }
  // Compares the state of the page and the journal tallies with the expected values. Mismatches
  // are printed and counted but give success, so the run goes on; an unknown page is a failure and
  // stops it.
  host::Status perform(const Step& step, const Expect& e) {
    ++expects_;
    if (!step.page.empty() && !session_.has_page(step.page)) {
      return host::Failure{host::errors::kInvalidArgument,
                           "there is no page '" + step.page + "'; create it first", "Scenario"};
    }
    nlohmann::json state = capture_page_state(session_, step.page);
    Observed observed{state, journal_, session_.project().folder};
    std::vector<Mismatch> mismatches = evaluate(e, observed);
    // Must follow evaluate(), which reads the tallies that this call then tells that the expect is
    // over.
    journal_.expect_done();
    if (!mismatches.empty()) {
      ++failed_expects_;
      out_ << "FAIL " << step_name(index_of(step)) << " (expect):\n";
      for (const Mismatch& m : mismatches) {
        out_ << "  " << m.what << ": expected " << m.expected << ", actual " << m.actual << "\n";
      }
    }
    return {};
  }

  // Works by pointer distance, so the step must be the element inside scenario_.steps and not a
  // copy; go() and perform() hand it on by reference.
  size_t index_of(const Step& step) const {
    return static_cast<size_t>(&step - scenario_.steps.data());
  }

  // Returns false so that go() can return it directly. A stopped run prints these two lines in
  // place of the summary.
  bool stop(size_t index, const std::string& why) {
    out_ << "FAIL " << step_name(index) << " (" << scenario_.steps[index].name << "): " << why
         << "\n";
    out_ << "FAIL " << scenario_.file.filename().string() << ": stopped at step " << index + 1
         << " of " << scenario_.steps.size() << "\n";
    return false;
  }

  void summarise() {
    std::string name = scenario_.file.filename().string();
    if (failed_expects_ == 0) {
      out_ << "PASS " << name << ": " << scenario_.steps.size() << " steps, " << expects_
           << " expect steps held\n";
    } else {
      out_ << "FAIL " << name << ": " << failed_expects_ << " of " << expects_
           << " expect steps did not hold\n";
    }
  }

  const Scenario& scenario_;
  Session& session_;
  JournalTallies& journal_;
  std::ostream& out_;
  size_t next_ = 0;  // the step that runs, or answers a message box, next
  std::optional<std::string> modal_failure_;
  int expects_ = 0;
  int failed_expects_ = 0;
};

// Falls back to the path as given when the current folder cannot be had. The clean-up is by text
// alone: in /w, "runs/../a" becomes /w/a without a look at the disk or at links.
std::filesystem::path absolute_path(const std::filesystem::path& p) {
  std::error_code ignored;
  std::filesystem::path a = std::filesystem::absolute(p, ignored);
  return (a.empty() ? p : a).lexically_normal();
}

}  // namespace

RunOutcome run_scenario(const RunOptions& options, std::ostream& out, std::ostream& err) {
  auto bad_input = [&](const std::string& message) {
    err << "corvane-panel: " << message << "\n";
    return RunOutcome::BadInput;
  };

  auto loaded = load_scenario(options.scenario);
  if (!loaded) return bad_input(loaded.failure().description);
  Scenario scenario = std::move(loaded).value();

  // A project from the options is relative to the current folder; the scenario's own was already
  // resolved against the folder of the scenario file.
  std::optional<std::filesystem::path> project =
      options.project ? std::optional(absolute_path(*options.project)) : scenario.project;
  if (!project) {
    return bad_input(scenario.file.generic_string() +
                     ": no project: give 'project:' in the scenario or --project");
  }

  // Before anything runs: no output may take the place of an input, of another output, or
  // of anything but a regular file.
  std::vector<RunFile> outputs;
  if (options.journal) outputs.push_back({"the journal", *options.journal});
  if (options.state) outputs.push_back({"the state", *options.state});
  if (!options.error_log.empty()) outputs.push_back({"the error log", options.error_log});
  // The registry is read, and written when the page is registered.
  if (!options.registry.empty()) outputs.push_back({"the class registry", options.registry});
  const std::vector<RunFile> inputs = {{"the scenario", scenario.file},
                                       {"the project file", *project / runtime::kProjectFileName},
                                       {"the library", options.library}};
  auto targets = check_outputs(outputs, inputs);
  if (!targets) return bad_input(targets.failure().description);
  // Looks up the link-free path that check_outputs gave for an output, by the same index in both
  // lists. A path that is no output, such as an empty registry, comes back unchanged.
  auto target_of = [&](const std::filesystem::path& given) {
    for (size_t i = 0; i < outputs.size(); ++i) {
      if (outputs[i].path == given) return targets.value()[i];
    }
    return given;
  };

  SessionOptions session_options;
  session_options.project = *project;
  session_options.library = options.library;
  session_options.registry = target_of(options.registry);
  session_options.error_log = options.error_log;
  session_options.display = {scenario.twips_per_pixel, scenario.twips_per_pixel};
  session_options.broker = options.broker;
  auto opened = Session::open(session_options);
  if (!opened) {
    // A project folder without its file is the scenario's mistake when the scenario names it.
    bool from_scenario = !options.project && opened.failure().number == host::errors::kFileNotFound;
    return bad_input((from_scenario ? scenario.project_at.text() + ": project: " : std::string()) +
                     opened.failure().description);
  }
  std::unique_ptr<Session> session = std::move(opened).value();

  // Needs the project that the session has read, and must come before the run because it also
  // fills in the converted values of the scenario.
  if (auto checked = check_against_project(scenario, session->project()); !checked) {
    return bad_input(checked.failure().description);
  }

  // The journal streams to its file as the page makes its calls; the expectations keep only
  // their counts. So memory stays flat however long the run.
  OutputFiles files;
  std::ostream* journal_file = nullptr;
  if (options.journal) {
    // Opened before the first step, so a journal that cannot be written is refused before the page
    // has done anything.
    auto opened_journal = files.stream(target_of(*options.journal));
    if (!opened_journal) return bad_input(opened_journal.failure().description);
    journal_file = opened_journal.value();
  }
  JournalTallies tallies(scenario);
  framework::Journal& journal = session->instruments().journal;
  // Entries are counted, written as one line and then dropped. The clear comes last because entry
  // is a reference that may point into the journal's own storage.
  journal.on_record = [&journal, &tallies, journal_file](const framework::JournalEntry& entry) {
    tallies.record(entry);
    if (journal_file) *journal_file << framework::json_text(framework::to_json(entry)) << '\n';
    journal.clear();
  };

  // The ScenarioRun is a temporary that ends with this statement, so its message box handler is
  // gone before the line is flushed and the state captured.
  bool passed = ScenarioRun(scenario, *session, tallies, out).go();
  // The session was declared before the tallies and the files and so outlives them; entries
  // recorded while it closes must not reach the callback, which refers to both.
  journal.on_record = nullptr;
  // Waits up to five seconds for the broker. Publications still waiting are reported but leave the
  // outcome as it is.
  if (auto* link = session->line(); link && !link->flush(std::chrono::seconds(5))) {
    err << "corvane-panel: line: " << link->status().waiting
        << " publications not acknowledged by the broker\n";
  }

  host::Status written;
  if (options.state) {
    written = files.stage(target_of(*options.state),
                          framework::json_text(capture_state(*session), 2) + "\n");
  }
  // A fresh Status counts as success, so the commit also runs when no state was asked for. If
  // staging the state failed, the commit is skipped and the destructor of files removes the
  // journal's temporary file too.
  if (written) written = files.commit();
  if (!written) return bad_input(written.failure().description);
  return passed ? RunOutcome::Passed : RunOutcome::Failed;
}

}  // namespace panel
