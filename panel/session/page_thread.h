#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "host/result.h"
#include "panel/session/scenario_recorder.h"
#include "panel/session/session.h"
#include "panel/session/snapshot_board.h"
#include "panel/session/value_generators.h"

namespace panel {

// The inputs the live panel hands to the page, one kind a struct.
namespace page_input {
// The inputs of a page name it; empty: the first page, the one without a name.
struct Click {
  int key = 0;  // 1 to 11
  std::string page;
};
struct SetVariable {
  std::string name;
  host::Variant value;
};
struct RaiseAlarm {
  int32_t id = 0;
};
struct RaiseAdHocAlarm {
  runtime::AlarmDefinition alarm;  // group, class, colour, text, symbol
};
struct ClearAlarm {
  int32_t id = 0;
};
struct EreignisVorhanden {
  std::string page;
};
struct EreignisNichtVorhanden {
  std::string page;
};
struct Highalarm {
  int16_t alarm = 0;
  int16_t machine = 0;
  std::string page;
};
struct EndOfTestMode {
  std::string page;
};
struct Confirm {
  uint64_t box = 0;  // the message box being confirmed
};
// The workbench's own inputs: faults, the timer, value generators, alarm scripts, reload.
struct Fail {
  framework::FaultPlan::Fault fault;
};
struct ClearFaults {
  std::string target = "*";
  std::string member = "*";
};
struct TimerControl {
  std::optional<bool> paused;
  std::optional<int> speed;  // 1 to 10: ticks come that many times as often
  int steps = 0;             // ticks delivered at once
};
struct SetGenerator {
  ValueGenerator generator;
};
struct ClearGenerators {
  std::string variable = "*";
};
struct SetAlarmScript {
  AlarmScript script;
};
struct ClearAlarmScripts {
  int32_t alarm = 0;  // 0: every script
};
// The page is shut down and created again on the project as it is now on disk.
struct Reload {
  std::optional<int> resolution;  // 1280, 1024 or 800; absent: as before
  std::optional<bool> right_to_left;
};
}  // namespace page_input

using PageInput =
    std::variant<page_input::Click, page_input::SetVariable, page_input::RaiseAlarm,
                 page_input::RaiseAdHocAlarm, page_input::ClearAlarm, page_input::EreignisVorhanden,
                 page_input::EreignisNichtVorhanden, page_input::Highalarm,
                 page_input::EndOfTestMode, page_input::Confirm, page_input::Fail,
                 page_input::ClearFaults, page_input::TimerControl, page_input::SetGenerator,
                 page_input::ClearGenerators, page_input::SetAlarmScript,
                 page_input::ClearAlarmScripts, page_input::Reload>;

// The input's name as the snapshot and the HTTP answers show it: "click", "set_variable",
// "raise_alarm", "clear_alarm", "ereignis_vorhanden", "ereignis_nicht_vorhanden",
// "highalarm", "end_of_test_mode", "confirm", "fail", "clear_faults", "timer",
// "set_generator", "clear_generators", "set_alarm_script", "clear_alarm_scripts", "reload".
const char* input_name(const PageInput& input);

// What became of one input (or one of the page's start-up steps).
struct InputOutcome {
  uint64_t seq = 0;
  std::string input;
  std::optional<host::Failure> failure;  // none: it ran
  // What it caused: "raised" (click), "id" (raised alarm), "screen_requests" and
  // "variable_writes" made while it ran.
  nlohmann::json detail = nlohmann::json::object();
};

nlohmann::json to_json(const InputOutcome& outcome);

// A queued input's receipt: its number and, once the page thread has handled it, its
// outcome.
struct InputTicket {
  uint64_t seq = 0;
  std::shared_future<InputOutcome> outcome;
};

// A session ready for its page, and what the host set on it before the page is created.
struct PageSetup {
  std::unique_ptr<Session> session;
  int width_pixels = 1280;  // the size the panel gives the page
  int height_pixels = 1024;
  bool right_to_left = false;  // shown in the snapshot only
  // The variables the host wrote before the page's creation (the saved scenario sets them).
  std::vector<std::pair<std::string, host::Variant>> presets;
};

// Whether a Reload with this resolution (0: as before) and direction (absent: as before)
// can work, before the page is shut down for it: the project on disk loads and has the
// variables the settings need.
using ReloadCheck = std::function<host::Status(int resolution, std::optional<bool> right_to_left)>;

// Opens a fresh session for a Reload, with its resolution (0: as before) and direction
// (absent: as before).
using PageReopener =
    std::function<host::Result<PageSetup>(int resolution, std::optional<bool> right_to_left)>;

struct PageThreadOptions {
  // How many pages of the project the panel shows side by side: the first without a name,
  // the others named "2", "3", ...
  int pages = 1;
  int width_pixels = 1280;  // the size the panel gives each page
  int height_pixels = 1024;
  bool right_to_left = false;                                  // shown in the snapshot only
  std::vector<std::pair<std::string, host::Variant>> presets;  // as PageSetup's
  ReloadCheck reload_check;                                    // empty: every Reload may go ahead
  PageReopener reopen;                                         // empty: Reload fails
  size_t queue_limit = 256;
  size_t journal_tail = 150;  // journal entries a snapshot carries
  size_t list_tail = 100;     // entries of each growing list (reports, writes, ...) it carries
  std::chrono::seconds curve_span{300};  // how far back the cam curve plot reaches
  // Called on the page thread when an exception ended it (the message as argument): the
  // host program ends then, as it would on the real host.
  std::function<void(const std::string&)> on_failure;
};

// The failure number of an input refused because the queue is full or the panel is
// stopping.
inline constexpr int32_t kPanelBusy = 503;

// The pages' single thread: it owns the session (containers, runtime, platform) and is the
// only thread that touches it. It creates each page by its ProgID, sizes it to the panel,
// shows and paints it, then delivers the page timers' ticks at the timer's interval (all
// pages' timers tick together, at the interval of the first running one) and the queued
// inputs one at a time, in order. After each it publishes a snapshot on the
// board: the state JSON of the framework (capture_state) with the tails of its growing
// lists, the journal tail, the known alarms, the open message box, the recent outcomes and
// the followed cam curve value over the last minutes.
//
// With the line's broker, what other panels publish is applied between two inputs, and
// the snapshot's `line` shows the connection (stale while the broker is away).
//
// A message box holds the page's handler: the thread publishes the open box and then takes
// only Confirm inputs for it; every other input waits in the queue and no tick is
// delivered until it is confirmed.
class PageThread {
 public:
  // Takes an opened session that no other thread uses any more, the options and the
  // board; starts the thread, which begins with the page's start-up.
  PageThread(std::unique_ptr<Session> session, PageThreadOptions options, SnapshotBoard& board);
  // Stops, as stop() does.
  ~PageThread();
  PageThread(const PageThread&) = delete;
  PageThread& operator=(const PageThread&) = delete;

  // Takes an input; queues it for the page thread and returns its ticket. Fails with
  // kPanelBusy when the queue holds queue_limit inputs already (a Confirm is let in all the
  // same while a message box is open, so that a flood cannot keep the page held), or when
  // the thread is stopping.
  host::Result<InputTicket> post(PageInput input);

  // The message box the page waits on; 0: none.
  uint64_t open_box() const { return open_box_id_.load(); }

  // The session since the page was (last) created, as a scenario file (ScenarioRecorder).
  std::string scenario() const { return recorder_.text(); }

  // Ends the thread: a message box that is open is dismissed, the input being handled
  // runs to its end, the inputs still queued are refused with kPanelBusy, the page's
  // shutdown runs (closing the error log) and a last snapshot is published. Returns when
  // the thread has ended; calling it again does nothing.
  void stop();

 private:
  using Clock = std::chrono::steady_clock;
  struct Queued {
    uint64_t seq = 0;
    PageInput input;
    std::promise<InputOutcome> promise;
  };
  struct OpenBox {
    uint64_t id = 0;
    std::string text;
  };

  void run();
  void run_page();
  void listen_to_line();
  void start_page(const std::string& page);
  void handle(Queued& item);
  InputOutcome perform(uint64_t seq, const PageInput& input);
  void start_step(const char* name, const std::string& page, host::Status status);
  void record(const PageInput& input, const nlohmann::json& detail);
  host::Status numeric_variable(const std::string& name) const;
  host::Status reload(const page_input::Reload& reload);
  void deliver_tick();
  void tick_once();
  void run_workbench_scripts();
  void schedule_timer(Clock::time_point now);
  const platform::TimerObject* running_timer() const;
  bool timer_on() const;  // a page's own timer: alive, enabled, with an interval
  Clock::duration tick_interval() const;
  host::Status hold_message_box(std::string_view text);
  void remember(const InputOutcome& outcome);
  void sample_curve();
  void publish();
  nlohmann::json snapshot_json();
  nlohmann::json line_json();
  nlohmann::json workbench_json() const;

  std::unique_ptr<Session> session_;
  PageThreadOptions options_;
  std::vector<std::string> pages_;  // their names, the first one empty
  SnapshotBoard& board_;

  std::mutex mutex_;  // guards queue_, stopping_, next_seq_
  std::condition_variable wake_;
  std::deque<Queued> queue_;
  bool stopping_ = false;
  bool line_waiting_ = false;  // the broker brought messages or a change of connection
  uint64_t next_seq_ = 1;

  // Page thread only from here on.
  std::optional<Clock::time_point> next_tick_;
  uint64_t ticks_ = 0;
  bool timer_paused_ = false;
  int timer_speed_ = 1;
  double simulated_s_ = 0;  // the panel's time: one timer interval a tick delivered
  std::vector<RunningGenerator> generators_;
  std::vector<AlarmScript> alarm_scripts_;
  uint64_t reloads_ = 0;
  ScenarioRecorder recorder_;
  std::optional<OpenBox> box_;
  std::atomic<uint64_t> open_box_id_{0};
  uint64_t boxes_ = 0;
  std::deque<nlohmann::json> journal_;
  uint64_t journal_total_ = 0;
  std::deque<InputOutcome> outcomes_;
  std::deque<std::pair<std::chrono::system_clock::time_point, double>> curve_;
  bool page_ended_ = false;
  nlohmann::json last_published_;  // the snapshot the next patch starts from

  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace panel
