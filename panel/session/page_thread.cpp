/*
 * Runs the panel's pages on one thread, which takes the inputs that other threads queue with
 * post(). run_page() does one piece of work at a time, be it line messages, a due timer tick or an
 * input, and publishes a new snapshot to the board after it. An input goes through handle() to
 * perform() or reload(), and its outcome is both remembered for the snapshot and handed to the
 * caller's ticket. A message box that a handler opens blocks this same thread in
 * hold_message_box(), which then takes confirms from the queue itself. mutex_ guards the queue,
 * the sequence counter and the two wake flags, and it is released before work on the session
 * starts.
 */
#include "panel/session/page_thread.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "framework/journal.h"
#include "framework/json_text.h"
#include "panel/session/snapshot_patch.h"
#include "panel/session/state.h"
#include "platform/picture_object.h"

namespace panel {

namespace {

using nlohmann::json;

// Merges several lambdas into one visitor for std::visit. The using line puts their call operators
// into one overload set, where a lambda for an exact type wins over a generic [](const auto&). A
// visitor without such a generic lambda must name each alternative of PageInput, or it does not
// compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

host::Failure panel_busy(const std::string& why) {
  return host::Failure{kPanelBusy, why, "Panel"};
}

// Keeps the last `n` elements of a JSON array; returns how many there were.
size_t keep_tail(json& array, size_t n) {
  // Anything but an array is left as it is and counts as 0. With 250 elements and n = 100 the
  // first 150 are erased and 250 is returned, so the caller can still tell how long the list was.
  if (!array.is_array()) return 0;
  size_t total = array.size();
  if (total > n) array.erase(array.begin(), array.begin() + static_cast<std::ptrdiff_t>(total - n));
  return total;
}

// Takes the project folder and a file path; returns the panel's URL of that file when it
// lies inside the folder and is named in UTF-8 ("/project/Symbols/MotorH.bmp"), else null.
json project_url(const std::filesystem::path& folder, const json& path) {
  if (!path.is_string()) return nullptr;
  // The comparison works on the text of the paths and resolves no symbolic links. With the folder
  // /p, the path /p/../x becomes /x, which is ../x relative to the folder and gives null. Only a
  // first component of exactly ".." counts as outside.
  std::filesystem::path file = std::filesystem::path(path.get<std::string>()).lexically_normal();
  std::filesystem::path relative = file.lexically_relative(folder);
  if (relative.empty() || *relative.begin() == "..") return nullptr;
  // Addresses are UTF-8; the server refuses any other, so a file named otherwise has none.
  if (!framework::is_utf8(relative.string())) return nullptr;
  std::string url = "/project";
  for (const auto& part : relative) {
    url += '/';
    // Escapes byte by byte, so a space becomes %20 and an "ü" in UTF-8 becomes %C3%BC. The byte
    // must be unsigned: std::isalnum is undefined for negative values, and c >> 4 has to stay
    // within 0 to 15 to index the digits.
    for (unsigned char c : part.string()) {
      bool plain = std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
      if (plain) {
        url += static_cast<char>(c);
      } else {
        static const char* hex = "0123456789ABCDEF";
        url += '%';
        url += hex[c >> 4];
        url += hex[c & 15];
      }
    }
  }
  return url;
}

const char* colour_name(runtime::AlarmColour colour) {
  return colour == runtime::AlarmColour::Red ? "red" : "yellow";
}

int64_t epoch_ms(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

// Gives the name under which an input appears in its outcome. Both ways of raising an alarm share
// one name. There is no generic lambda here, so a new kind of input does not compile until it has
// a name.
const char* input_name(const PageInput& input) {
  return std::visit(
      Overloaded{
          [](const page_input::Click&) { return "click"; },
          [](const page_input::SetVariable&) { return "set_variable"; },
          [](const page_input::RaiseAlarm&) { return "raise_alarm"; },
          [](const page_input::RaiseAdHocAlarm&) { return "raise_alarm"; },
          [](const page_input::ClearAlarm&) { return "clear_alarm"; },
          [](const page_input::EreignisVorhanden&) { return "ereignis_vorhanden"; },
          [](const page_input::EreignisNichtVorhanden&) { return "ereignis_nicht_vorhanden"; },
          [](const page_input::Highalarm&) { return "highalarm"; },
          [](const page_input::EndOfTestMode&) { return "end_of_test_mode"; },
          [](const page_input::Confirm&) { return "confirm"; },
          [](const page_input::Fail&) { return "fail"; },
          [](const page_input::ClearFaults&) { return "clear_faults"; },
          [](const page_input::TimerControl&) { return "timer"; },
          [](const page_input::SetGenerator&) { return "set_generator"; },
          [](const page_input::ClearGenerators&) { return "clear_generators"; },
          [](const page_input::SetAlarmScript&) { return "set_alarm_script"; },
          [](const page_input::ClearAlarmScripts&) { return "clear_alarm_scripts"; },
          [](const page_input::Reload&) { return "reload"; },
      },
      input);
}

// The fields of detail are laid beside the fixed ones and written last, so a detail key called
// seq, input, ok or failure would replace the fixed field. A null detail adds nothing.
json to_json(const InputOutcome& outcome) {
  json out = {{"seq", outcome.seq}, {"input", outcome.input}, {"ok", !outcome.failure}};
  if (outcome.failure) out["failure"] = framework::to_json(*outcome.failure);
  for (const auto& [key, value] : outcome.detail.items()) out[key] = value;
  return out;
}

PageThread::PageThread(std::unique_ptr<Session> session, PageThreadOptions options,
                       SnapshotBoard& board)
    : session_(std::move(session)), options_(options), board_(board) {
  // Three pages are named "", "2" and "3"; a count below 1 still gives the one unnamed page.
  for (int i = 1; i <= std::max(options_.pages, 1); ++i) {
    pages_.push_back(i == 1 ? std::string() : std::to_string(i));
  }
  // Both callbacks are set before the thread starts, while nothing else uses the session yet. From
  // then on the page thread is the one that calls into the session, so a message box is held on
  // that thread.
  session_->on_message_box([this](std::string_view text) { return hold_message_box(text); });
  listen_to_line();
  thread_ = std::thread([this] { run(); });
}

// What other panels publish wakes the page thread, which applies it between two inputs.
void PageThread::listen_to_line() {
  if (auto* link = session_->line()) {
    // The callback only sets a flag, and the messages are fetched by run_page(). Setting the flag
    // under the mutex keeps the wake from being lost between the waiter's check and its sleep.
    // Several messages that come before the thread wakes lead to one fetch.
    link->on_received([this] {
      {
        std::lock_guard lock(mutex_);
        line_waiting_ = true;
      }
      wake_.notify_all();
    });
  }
}

PageThread::~PageThread() {
  // The thread is joined first because it uses the session until run_page() has terminated the
  // pages.
  stop();
  // The session's broker link calls back into this thread's queue until it is gone.
  session_.reset();
}

// Queues an input and returns at once with its number and a shared future. The future is fulfilled
// by handle(), by hold_message_box() for a confirm taken there, or by the refusal at shutdown. An
// input that is refused here uses up no sequence number.
host::Result<InputTicket> PageThread::post(PageInput input) {
  // While a box is open the page thread takes nothing but confirms, so a full queue would not
  // drain and would shut out the very confirm that ends the wait. With a limit of 64, other inputs
  // are refused once 64 are waiting, a confirm only at 128. Without an open box a confirm has the
  // ordinary limit.
  bool confirm = std::holds_alternative<page_input::Confirm>(input);
  InputTicket ticket;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return panel_busy("The panel is shutting down");
    // A confirm gets past a full queue, but never more than the queue holds once more.
    size_t limit = confirm && open_box_id_ != 0 ? 2 * options_.queue_limit : options_.queue_limit;
    if (queue_.size() >= limit) {
      return panel_busy("The page has " + std::to_string(queue_.size()) +
                        " inputs waiting already; try again later");
    }
    Queued item;
    item.seq = next_seq_++;
    item.input = std::move(input);
    ticket.seq = item.seq;
    ticket.outcome = item.promise.get_future().share();
    queue_.push_back(std::move(item));
  }
  wake_.notify_all();
  return ticket;
}

// Ends the wait in run_page() as well as the one in hold_message_box(), then waits for the work in
// progress to finish. A second call finds nothing to join. It must not be called on the page
// thread, which cannot join itself.
void PageThread::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// ---- The page thread -------------------------------------------------------------------

void PageThread::run() {
  try {
    run_page();
  } catch (const std::exception& e) {
    // Nothing in the page or the stand-ins throws by design; whatever does ends the thread
    // with its message instead of the whole program with an abort.
    page_ended_ = true;
    {
      // From here post() refuses new inputs, since no thread is left to take them.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    // Called on the page thread itself, so the callback must not call stop().
    if (options_.on_failure) options_.on_failure(e.what());
  }
}

void PageThread::run_page() {
  publish();  // the panel has something to show while the pages start
  for (const auto& page : pages_) start_page(page);
  publish();
  // Each round does one thing, in a fixed order: stopping, line messages, a due tick, then a
  // single input. The lock is dropped before any work, so other threads can go on queueing while a
  // handler runs or a message box is open.
  while (true) {
    std::unique_lock lock(mutex_);
    auto ready = [&] { return stopping_ || !queue_.empty() || line_waiting_; };
    if (next_tick_) {
      wake_.wait_until(lock, *next_tick_, ready);
    } else {
      wake_.wait(lock, ready);
    }
    if (stopping_) break;
    if (line_waiting_) {
      // Cleared before the messages are taken: one that arrives during the fetch sets the flag
      // again and gets a round of its own.
      line_waiting_ = false;
      lock.unlock();
      session_->take_line_messages();
      publish();
      continue;
    }
    // A due tick goes first, so that a flood of inputs cannot starve the timer.
    if (next_tick_ && Clock::now() >= *next_tick_) {
      lock.unlock();
      deliver_tick();
      publish();
      continue;
    }
    // A wait with a deadline can end with nothing queued, and front() needs an element.
    if (queue_.empty()) continue;
    Queued item = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    handle(item);
    publish();
  }

  // Whatever is still queued is refused; then the page's shutdown.
  std::deque<Queued> left;
  {
    // post() has refused new inputs since stopping_ was set, so this swap catches the last of
    // them. Each gets an outcome, so that nobody waits on a ticket for good. The promises are
    // fulfilled outside the lock.
    std::lock_guard lock(mutex_);
    left.swap(queue_);
  }
  for (Queued& item : left) {
    item.promise.set_value(InputOutcome{
        item.seq, input_name(item.input), panel_busy("The panel is shutting down"), {}});
  }
  for (const auto& page : pages_) {
    if (session_->container(page).alive()) {
      start_step("terminate", page, session_->terminate(page));
    }
  }
  // Set before the last publish, so that the final snapshot tells its readers that the page has
  // ended.
  page_ended_ = true;
  publish();
}

// Takes one page through create, resize, show and paint. If create fails, the rest is left out; a
// failure in a later step is noted and the following steps still run.
void PageThread::start_page(const std::string& page) {
  const platform::Display& display = session_->platform().display();
  // The saved scenario is the first page's, the one without a name.
  const bool recorded = page.empty();
  if (recorded) {
    recorder_.start(session_->project().folder, display.twips_per_pixel_x, options_.presets);
  }
  // The recorder is told of the step before the operation runs, because a handler inside it may
  // open a message box whose confirm belongs after the step. finish() then passes on whether the
  // step succeeded. Pages other than the first leave the recorder alone.
  auto start = [&](const char* name, std::string step, auto operation) {
    if (recorded) recorder_.begin(std::move(step));
    host::Status status = operation();
    if (recorded) recorder_.finish(status.ok());
    start_step(name, page, status);
    return status.ok();
  };
  if (!start("create", "create", [&] { return session_->create(page); })) return;
  // The session measures in twips: at 15 twips a pixel, 1024 pixels become 15360.
  const float width = options_.width_pixels * display.twips_per_pixel_x;
  const float height = options_.height_pixels * display.twips_per_pixel_y;
  start("resize", ScenarioRecorder::resize(width, height),
        [&] { return session_->resize(width, height, page); });
  start("show", "show", [&] { return session_->show(page); });
  start("paint", "paint", [&] { return session_->paint(page); });
  schedule_timer(Clock::now());
}

// The host's own steps are outcomes like the inputs, so that a failing start shows.
void PageThread::start_step(const char* name, const std::string& page, host::Status status) {
  InputOutcome outcome;
  {
    std::lock_guard lock(mutex_);
    // Host steps draw their numbers from the same counter as posted inputs, so the outcomes share
    // one numbering. The lock is needed because post() counts on other threads.
    outcome.seq = next_seq_++;
  }
  outcome.input = name;
  if (!page.empty()) outcome.detail["page"] = page;
  if (!status) {
    outcome.failure = status.failure();
    std::cerr << "corvane-panel: " << name << (page.empty() ? "" : " of page " + page)
              << " failed: " << status.failure().description << " (" << status.failure().number
              << ")\n";
  }
  remember(outcome);
}

void PageThread::handle(Queued& item) {
  InputOutcome outcome;
  if (const auto* r = std::get_if<page_input::Reload>(&item.input)) {
    // Not through perform(): the session it would look at goes away.
    outcome = InputOutcome{item.seq, "reload", std::nullopt, json::object()};
    if (host::Status reloaded = reload(*r); !reloaded) outcome.failure = reloaded.failure();
    outcome.detail["reloads"] = reloads_;
  } else {
    outcome = perform(item.seq, item.input);
  }
  // Remembered before the promise is fulfilled, since the outcome is moved into the promise. The
  // ticket is answered before run_page() publishes, so a caller that reads the board at once may
  // still find the snapshot from before this input.
  remember(outcome);
  item.promise.set_value(std::move(outcome));
  // The input may have switched a timer on or off or changed the pause. A tick that is already due
  // at some time keeps that time.
  schedule_timer(Clock::now());
}

// Carries out one input, apart from reloads, and collects what it caused. The step is first
// announced to the recorder if it runs a handler of the page, then the session is called, then the
// scenario entry is completed and the new screen requests and variable writes are added to the
// outcome.
InputOutcome PageThread::perform(uint64_t seq, const PageInput& input) {
  Session& s = *session_;
  runtime::Runtime& rt = s.runtime();
  // The runtime's lists grow at the end, so their lengths now mark where this input's entries
  // start. If there were 4 screen requests before and 6 after, those at index 4 and 5 are
  // reported.
  const size_t screens_before = rt.screen_requests().size();
  const size_t writes_before = rt.variable_writes().size();
  InputOutcome outcome;
  outcome.seq = seq;
  outcome.input = input_name(input);
  json& detail = outcome.detail;

  // Inputs that run a handler of the page may open a message box, whose confirm must
  // follow them in the saved scenario; the others are written down once they have run.
  std::optional<std::string> handler_step;
  std::visit(
      Overloaded{
          // The saved scenario is the first page's: the other pages' events stay out of it.
          [&](const page_input::Click& c) {
            if (c.page.empty()) handler_step = ScenarioRecorder::click(c.key);
          },
          [&](const page_input::SetVariable& v) {
            handler_step = ScenarioRecorder::set(v.name, v.value);
          },
          [&](const page_input::EreignisVorhanden& e) {
            if (e.page.empty()) handler_step = "header: EreignisVorhanden";
          },
          [&](const page_input::EreignisNichtVorhanden& e) {
            if (e.page.empty()) handler_step = "header: EreignisNichtVorhanden";
          },
          [&](const page_input::Highalarm& h) {
            if (h.page.empty()) handler_step = ScenarioRecorder::highalarm(h.alarm, h.machine);
          },
          [&](const page_input::EndOfTestMode& e) {
            if (e.page.empty()) handler_step = "alarm_info: EndOfTestMode";
          },
          [](const auto&) {},
      },
      input);
  // Must come before the call into the session: hold_message_box() writes its confirm while the
  // handler is still running, between this begin() and the finish() below.
  if (handler_step) recorder_.begin(std::move(*handler_step));

  host::Status done = std::visit(
      Overloaded{
          [&](const page_input::Click& c) -> host::Status {
            if (!c.page.empty()) detail["page"] = c.page;
            auto raised = s.click(c.key, false, c.page);
            if (!raised) return raised.failure();
            detail["key"] = c.key;
            detail["raised"] = raised.value();
            return {};
          },
          [&](const page_input::SetVariable& v) -> host::Status {
            detail["name"] = v.name;
            return s.set_variable(v.name, v.value);
          },
          [&](const page_input::RaiseAlarm& r) -> host::Status {
            detail["id"] = r.id;
            return s.raise_alarm(r.id);
          },
          [&](const page_input::RaiseAdHocAlarm& r) -> host::Status {
            auto id = s.raise_alarm(r.alarm);
            if (!id) return id.failure();
            // The number is given by the session; record() reads it back from detail for the
            // scenario entry.
            detail["id"] = id.value();
            return {};
          },
          [&](const page_input::ClearAlarm& c) -> host::Status {
            detail["id"] = c.id;
            return s.clear_alarm(c.id);
          },
          [&](const page_input::EreignisVorhanden& e) {
            if (!e.page.empty()) detail["page"] = e.page;
            return s.header_ereignis_vorhanden(e.page);
          },
          [&](const page_input::EreignisNichtVorhanden& e) {
            if (!e.page.empty()) detail["page"] = e.page;
            return s.header_ereignis_nicht_vorhanden(e.page);
          },
          [&](const page_input::Highalarm& h) {
            if (!h.page.empty()) detail["page"] = h.page;
            return s.header_highalarm(h.alarm, h.machine, h.page);
          },
          [&](const page_input::EndOfTestMode& e) {
            if (!e.page.empty()) detail["page"] = e.page;
            return s.alarm_info_end_of_test_mode(e.page);
          },
          [&](const page_input::Confirm& c) -> host::Status {
            // Confirms that count are taken inside hold_message_box(); this one came late.
            return host::Failure{host::errors::kInvalidArgument,
                                 "Message box " + std::to_string(c.box) + " is not open", "Panel"};
          },
          [&](const page_input::Fail& f) -> host::Status {
            s.fail(f.fault);
            return {};
          },
          [&](const page_input::ClearFaults& c) -> host::Status {
            s.clear_faults(c.target, c.member);
            return {};
          },
          [&](const page_input::TimerControl& t) -> host::Status {
            if (t.paused) timer_paused_ = *t.paused;
            if (t.speed) timer_speed_ = *t.speed;
            // The next tick comes at the new pace, counted from now.
            next_tick_.reset();
            // Single steps run even while the timer is paused, as tick_once() does not look at the
            // pause. handle() works out the next due time afterwards.
            for (int i = 0; i < t.steps; ++i) tick_once();
            detail["paused"] = timer_paused_;
            detail["speed"] = timer_speed_;
            if (t.steps > 0) detail["ticks"] = ticks_;
            return {};
          },
          [&](const page_input::SetGenerator& g) -> host::Status {
            // Checked before anything is removed, so a refused request leaves the variable's
            // present generator running. An accepted one replaces it: a variable has one generator
            // at most. The generator is given the simulated time, the same clock that
            // run_workbench_scripts() later passes to value_at().
            HOST_TRY(numeric_variable(g.generator.variable));
            std::erase_if(generators_, [&](const RunningGenerator& r) {
              return r.definition().variable == g.generator.variable;
            });
            generators_.emplace_back(g.generator, simulated_s_);
            detail["variable"] = g.generator.variable;
            return {};
          },
          [&](const page_input::ClearGenerators& c) -> host::Status {
            // A name that matches no generator removes nothing and still counts as success.
            std::erase_if(generators_, [&](const RunningGenerator& r) {
              return c.variable == "*" || r.definition().variable == c.variable;
            });
            return {};
          },
          [&](const page_input::SetAlarmScript& a) -> host::Status {
            if (!s.runtime().alarms().find(a.script.alarm)) {
              return host::Failure{runtime::kUnknownAlarm,
                                   "No alarm " + std::to_string(a.script.alarm), "Panel"};
            }
            // As with generators, an alarm has one script at most, and a refused request has left
            // the old one in place.
            std::erase_if(alarm_scripts_,
                          [&](const AlarmScript& x) { return x.alarm == a.script.alarm; });
            AlarmScript script = a.script;
            script.next_s = simulated_s_;  // the first change comes with the next tick
            alarm_scripts_.push_back(script);
            detail["id"] = script.alarm;
            return {};
          },
          [&](const page_input::ClearAlarmScripts& c) -> host::Status {
            // Alarm number 0 stands for all scripts.
            std::erase_if(alarm_scripts_,
                          [&](const AlarmScript& x) { return c.alarm == 0 || x.alarm == c.alarm; });
            return {};
          },
          [&](const page_input::Reload&) -> host::Status {
            // Not reached, because handle() takes reloads before it calls perform(). The branch is
            // there since this visitor has to cover each kind of input.
            return host::Failure{host::errors::kInvalidArgument, "Reload runs apart", "Panel"};
          },
      },
      input);
  if (!done) outcome.failure = done.failure();
  // A step that was begun has to be finished, also after a failure, so the recorder learns how it
  // went. Inputs without such a step are written down only if they succeeded. Events of the other
  // pages end up in record() too, where the generic lambda ignores them.
  if (handler_step) {
    recorder_.finish(done.ok());
  } else if (done) {
    record(input, detail);
  }

  json screens = json::array();
  for (size_t i = screens_before; i < rt.screen_requests().size(); ++i) {
    screens.push_back(rt.screen_requests()[i]);
  }
  json writes = json::array();
  for (size_t i = writes_before; i < rt.variable_writes().size(); ++i) {
    const auto& w = rt.variable_writes()[i];
    writes.push_back({{"name", w.name}, {"value", framework::to_json(w.value)}});
  }
  if (!screens.empty()) detail["screen_requests"] = std::move(screens);
  if (!writes.empty()) detail["variable_writes"] = std::move(writes);
  return outcome;
}

// Writes the inputs that run no step of their own. Timer settings, generators and alarm scripts
// are left out here; they reach the scenario through their effects, as the ticks, set values and
// alarm changes that tick_once() records.
void PageThread::record(const PageInput& input, const json& detail) {
  std::visit(
      Overloaded{
          [&](const page_input::RaiseAlarm& r) {
            recorder_.add(ScenarioRecorder::raise_alarm(r.id));
          },
          [&](const page_input::RaiseAdHocAlarm& r) {
            recorder_.add(ScenarioRecorder::raise_alarm(detail.value("id", int32_t{0}), r.alarm));
          },
          [&](const page_input::ClearAlarm& c) {
            recorder_.add(ScenarioRecorder::clear_alarm(c.id));
          },
          [&](const page_input::Fail& f) { recorder_.add(ScenarioRecorder::fail(f.fault)); },
          [&](const page_input::ClearFaults& c) {
            recorder_.add(ScenarioRecorder::clear_faults(c.target, c.member));
          },
          [](const auto&) {},
      },
      input);
}

host::Status PageThread::numeric_variable(const std::string& name) const {
  for (const auto& v : session_->project().variables) {
    if (v.name != name) continue;
    // Strings and Booleans are refused; each other type counts as numeric.
    if (v.type == runtime::VariableType::String || v.type == runtime::VariableType::Boolean) {
      return host::Failure{host::errors::kTypeMismatch,
                           "A generator needs a numeric variable; \"" + name + "\" is " +
                               std::string(runtime::type_name(v.type)),
                           "Panel"};
    }
    return {};
  }
  return host::Failure{runtime::kUnknownVariable, "No variable \"" + name + "\"", "Panel"};
}

// Replaces the session with a freshly opened one and starts the pages again. Workbench settings,
// simulated time, tick count, curve and earlier outcomes live in this object and outlast the
// change; the journal does not. last_published_ stays as well, so the next patch leads from the
// old page's snapshot to the new one's.
host::Status PageThread::reload(const page_input::Reload& r) {
  if (!options_.reopen) {
    return host::Failure{host::errors::kInvalidArgument, "This panel cannot reload its page",
                         "Panel"};
  }
  const int resolution = r.resolution.value_or(0);
  // Asked while the old session still runs, so a refusal leaves the page as it was.
  if (options_.reload_check) HOST_TRY(options_.reload_check(resolution, r.right_to_left));
  // The page goes as on a change of screens. Its library's module state holds the old
  // runtime's service objects, so the old session (and the library with it) goes before
  // the new one is opened.
  for (const auto& page : pages_) {
    if (session_->container(page).alive()) start_step("terminate", page, session_->terminate(page));
  }
  // Detached after the pages have terminated, whose handlers may still open a box, and before the
  // session goes, so that its destruction cannot end up waiting in hold_message_box().
  session_->on_message_box(nullptr);
  session_.reset();
  // The due time belonged to the old page's timer. start_page() sets a new one if a timer runs
  // then.
  next_tick_.reset();
  auto setup = options_.reopen(resolution, r.right_to_left);
  std::optional<host::Failure> failed;
  if (!setup) {
    failed = setup.failure();
    setup = options_.reopen(0, std::nullopt);  // the settings before, on the checked project
  }
  if (!setup) {
    // Without a session the panel has nothing to run or show: the thread ends, and with it
    // the program (run()). The check above leaves only a project that broke on disk since,
    // or a library that fails to load, to get here.
    throw std::runtime_error("the page cannot be created again: " + setup.failure().description);
  }
  PageSetup& fresh = setup.value();
  session_ = std::move(fresh.session);
  options_.width_pixels = fresh.width_pixels;
  options_.height_pixels = fresh.height_pixels;
  options_.right_to_left = fresh.right_to_left;
  options_.presets = std::move(fresh.presets);
  // Both hooks belonged to the old session and have to be set again on the new one, before
  // start_page() can run a handler.
  session_->on_message_box([this](std::string_view text) { return hold_message_box(text); });
  listen_to_line();
  journal_.clear();
  ++reloads_;
  page_ended_ = false;
  for (const auto& page : pages_) start_page(page);
  // The page runs again with the settings from before, yet the input is reported as failed, with
  // the reason why the requested settings could not be opened.
  if (failed) return *failed;
  return {};
}

void PageThread::deliver_tick() {
  tick_once();
  // The next tick follows the last one at the interval; ticks missed meanwhile (while a
  // message box held the page) are not made up, as the platform's timer does not.
  const Clock::time_point due = next_tick_.value_or(Clock::now());
  const Clock::time_point now = Clock::now();
  next_tick_.reset();
  schedule_timer(now);
  if (next_tick_) {
    // Counting from the due time keeps the pace from drifting. With an interval of 1 s, a tick due
    // at 10.0 and done at 10.2 is followed by one at 11.0, not 11.2. If it is done only at 12.5,
    // then 11.0 has passed and the next comes at 13.5.
    const Clock::time_point following = due + (*next_tick_ - now);
    if (following > now) next_tick_ = following;
  }
}

// One tick of the panel's timer: the workbench's generators and scripts first, as the line
// would change things between two ticks, then every page's timer.
void PageThread::tick_once() {
  const platform::TimerObject* timer = running_timer();
  // Simulated time advances by the timer's own interval, whatever the speed: 500 ms add 0.5 s, and
  // a higher speed only makes the ticks follow each other faster. When no timer runs, a single
  // step counts as one second.
  simulated_s_ += (timer ? timer->interval() : 1000) / 1000.0;
  run_workbench_scripts();
  recorder_.tick();
  bool any = false;
  for (const auto& page : pages_) {
    if (!session_->container(page).alive()) continue;
    auto ticked = session_->tick(1, page);
    // A page whose tick fails gets an outcome of its own, and the remaining pages still tick.
    if (!ticked) {
      start_step("tick", page, ticked.failure());
    } else if (ticked.value() > 0) {
      any = true;
    }
  }
  // Counts rounds, not pages: three pages whose timers fire in the same round add 1, and a round
  // in which none fires adds nothing.
  if (any) ++ticks_;
}

void PageThread::run_workbench_scripts() {
  for (RunningGenerator& g : generators_) {
    const std::string& name = g.definition().variable;
    host::Variant value(g.value_at(simulated_s_));
    // Begun before the variable is set, because setting it may run a handler of the page that
    // opens a message box.
    recorder_.begin(ScenarioRecorder::set(name, value));
    recorder_.finish(session_->set_variable(name, value).ok());
  }
  for (AlarmScript& a : alarm_scripts_) {
    // The small tolerance makes up for rounding in the summed time: ten additions of 0.1 give
    // slightly less than 1.0, and without it a change due at 1.0 would come one tick late.
    if (simulated_s_ + 1e-9 < a.next_s) continue;
    host::Status changed =
        a.raise_next ? session_->raise_alarm(a.alarm) : session_->clear_alarm(a.alarm);
    if (changed) {
      recorder_.add(a.raise_next ? ScenarioRecorder::raise_alarm(a.alarm)
                                 : ScenarioRecorder::clear_alarm(a.alarm));
    }
    // Turned and moved on even if the change failed, so a failing alarm does not hold up its
    // script. The time advances from the planned moment. With a script set at 5 s, changing each 2
    // s under ticks of 1 s, the first change comes at 6, the next at 7 and then 9.
    a.raise_next = !a.raise_next;
    a.next_s += a.every_s;
  }
}

// All pages' timers tick together, at the interval of the first one that runs.
const platform::TimerObject* PageThread::running_timer() const {
  // Pages that have ended, have no timer or have it disabled or at interval 0 are passed over. The
  // pointer belongs to the session and must not be kept across a reload.
  for (const auto& page : pages_) {
    const auto& timer = session_->objects(page).timer;
    if (session_->container(page).alive() && timer && timer->enabled() && timer->interval() > 0) {
      return timer.get();
    }
  }
  return nullptr;
}

PageThread::Clock::duration PageThread::tick_interval() const {
  const platform::TimerObject* timer = running_timer();
  // Converted to the clock's unit before the division, so that 1000 ms at speed 3 is not cut to
  // whole milliseconds where the clock is finer. At speed 4 the result is 250 ms. The lower bound
  // of 1 rules out a division by zero.
  return std::chrono::duration_cast<Clock::duration>(
             std::chrono::milliseconds(timer ? timer->interval() : 1000)) /
         std::max(timer_speed_, 1);
}

bool PageThread::timer_on() const {
  return running_timer() != nullptr;
}

// Takes the present time; the timers' state (and the workbench's pause) decides whether
// and when the next tick is due.
void PageThread::schedule_timer(Clock::time_point now) {
  if (!timer_on() || timer_paused_) {
    next_tick_.reset();
  } else if (!next_tick_) {
    // Set only when no tick is due yet. This runs after each input, and moving the time on each
    // call would let steady inputs push the tick away without end. An interval that the page
    // changes therefore counts from the tick after the next.
    next_tick_ = now + tick_interval();
  }
}

// Called by the session in the middle of a page's handler, on the page thread, and returns only
// when the box is closed, so that the handler can go on. Ticks and line messages wait meanwhile.
host::Status PageThread::hold_message_box(std::string_view text) {
  box_ = OpenBox{++boxes_, std::string(text)};
  // The number is kept a second time for post(), which runs on other threads and must not read
  // box_; 0 means that no box is open. Publishing now lets the box be seen while the handler is
  // still held.
  open_box_id_ = box_->id;
  publish();
  while (true) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] {
      return stopping_ || std::any_of(queue_.begin(), queue_.end(), [](const Queued& q) {
               return std::holds_alternative<page_input::Confirm>(q.input);
             });
    });
    auto confirm = std::find_if(queue_.begin(), queue_.end(), [](const Queued& q) {
      return std::holds_alternative<page_input::Confirm>(q.input);
    });
    // Confirms that are already queued are still looked at when the panel stops; this branch is
    // taken once none is left.
    if (confirm == queue_.end()) {
      // Stopping: the box goes with the panel's window, as if confirmed.
      lock.unlock();
      box_.reset();
      open_box_id_ = 0;
      return {};
    }
    // Taken from wherever it stands in the queue; the other inputs keep their order and run after
    // the handler. None of them can therefore change the generators or scripts while a tick that
    // walks through them is held here.
    Queued item = std::move(*confirm);
    queue_.erase(confirm);
    lock.unlock();

    InputOutcome outcome{item.seq, "confirm", std::nullopt, json::object()};
    uint64_t box = std::get<page_input::Confirm>(item.input).box;
    outcome.detail["box"] = box;
    // If box 3 is open, a confirm for box 2 gets a failure as its outcome and the wait goes on.
    bool this_box = box == box_->id;
    if (!this_box) {
      outcome.failure =
          host::Failure{host::errors::kInvalidArgument,
                        "Message box " + std::to_string(box) + " is not open", "Panel"};
    }
    remember(outcome);
    item.promise.set_value(std::move(outcome));
    if (this_box) {
      // Only the confirm that closes the box enters the scenario, behind the step whose handler
      // opened it.
      recorder_.confirm();
      box_.reset();
      open_box_id_ = 0;
      return {};
    }
  }
}

void PageThread::remember(const InputOutcome& outcome) {
  outcomes_.push_back(outcome);
  while (outcomes_.size() > options_.list_tail) outcomes_.pop_front();
}

void PageThread::sample_curve() {
  const auto now = std::chrono::system_clock::now();
  while (!curve_.empty() && now - curve_.front().first > options_.curve_span) curve_.pop_front();
  // The curve follows the first page's variable server. Without one, or with a value that is
  // empty, a string or not convertible to a number, no point is added.
  const auto& server = session_->objects().variable_server;
  if (!server) return;
  host::Variant value = server->value();
  if (value.is_empty() || value.type() == host::VarType::String) return;
  auto number = value.to_double();
  if (!number) return;
  // One point a tick is plenty for minutes of plot; changes in between replace the last.
  if (!curve_.empty() && now - curve_.back().first < std::chrono::milliseconds(500)) {
    curve_.back() = {now, number.value()};
  } else {
    curve_.emplace_back(now, number.value());
  }
}

void PageThread::publish() {
  // The journal moves into the bounded tail, so that hours of ticks cannot fill memory.
  framework::Journal& journal = session_->instruments().journal;
  // Entries are turned into JSON once, here, and the session's journal is emptied afterwards. The
  // last sequence number is kept as the total, which goes on telling how many there were after old
  // entries drop out of the tail.
  for (const auto& entry : journal.entries()) {
    journal_.push_back(framework::to_json(entry));
    journal_total_ = entry.sequence;
    if (journal_.size() > options_.journal_tail) journal_.pop_front();
  }
  journal.clear();
  // Sampled before the snapshot is built, so that the newest point is already in it.
  sample_curve();
  json snapshot = snapshot_json();
  std::string patch;
  // The first publish has no earlier snapshot to compare with, so no patch is worked out. Later,
  // "{}" stands for the case that patch_between() returns nothing.
  if (!last_published_.is_null()) {
    auto changes = patch_between(last_published_, snapshot);
    patch = changes ? framework::json_text(*changes) : "{}";
  }
  board_.publish(framework::json_text(snapshot), open_box_id_.load(), std::move(patch));
  // Has to hold exactly what the board was given last, as the next patch is worked out against it.
  last_published_ = std::move(snapshot);
}

// Null when the session has no broker link. The status is read once into a local copy, so the
// figures come from a single reading.
json PageThread::line_json() {
  const line::BrokerLink* link = session_->line();
  if (!link) return nullptr;
  line::LinkStatus status = link->status();
  return {{"broker", link->options().address()}, {"client", link->options().client_id},
          {"connected", status.connected},       {"stale", status.stale},
          {"received", status.received},         {"refused", status.refused},
          {"published", status.published},       {"waiting", status.waiting}};
}

json PageThread::snapshot_json() {
  Session& s = *session_;
  const std::filesystem::path& folder = s.project().folder;
  json state = capture_state(s);

  // The saved scenario ends with the keys as this snapshot shows them.
  std::vector<std::pair<int32_t, bool>> keys;
  // On an object that is not const, operator[] adds a missing key as null, so is_object() covers a
  // missing part as well as a null one.
  if (state["footer"].is_object()) {
    for (const auto& key : state["footer"]["keys"]) {
      keys.emplace_back(key.value("colour_value", int32_t{0}), key.value("active", false));
    }
  }
  recorder_.seal(keys);

  json counts = json::object();
  if (state["runtime"].is_object()) {
    json& rt = state["runtime"];
    // Shortens the list inside state itself and keeps its full length under counts, so a reader
    // can tell how many entries were left out.
    counts["screen_requests"] = keep_tail(rt["screen_requests"], options_.list_tail);
    counts["variable_writes"] = keep_tail(rt["variable_writes"], options_.list_tail);
    counts["error_reports"] = keep_tail(rt["error_reports"], options_.list_tail);
  }
  counts["message_boxes"] = keep_tail(state["message_boxes"], options_.list_tail);

  // The page is const here, and operator[] on a const object requires the key to exist, so control
  // and alarm_info must be present in the state, even if null.
  auto pictures_of = [&](const json& page) {
    json pictures = json::object();
    if (page["control"].is_object())
      pictures["background"] = project_url(folder, page["control"]["picture"]);
    if (page["alarm_info"].is_object() && page["alarm_info"]["last_symbol"].is_object()) {
      pictures["last_symbol"] = project_url(folder, page["alarm_info"]["last_symbol"]["picture"]);
    }
    return pictures;
  };
  // The first page's parts lie at the top of the state, the other pages' under "pages". Both are
  // read now because state is moved into the result below.
  json pictures = pictures_of(state);
  json page_pictures = json::object();
  if (state.contains("pages")) {
    for (const auto& [name, page] : state["pages"].items()) page_pictures[name] = pictures_of(page);
  }

  json alarms = json::array();
  for (const auto& a : s.runtime().alarms().alarms()) {
    json entry = {{"id", a.id},
                  {"group", a.group},
                  {"class", a.alarm_class},
                  {"colour", colour_name(a.colour)},
                  {"text", a.text},
                  {"active", a.active},
                  {"ad_hoc", a.ad_hoc}};
    if (!a.symbol.empty()) entry["symbol"] = a.symbol;
    alarms.push_back(std::move(entry));
  }
  json types = json::object();
  for (const auto& v : s.project().variables) types[v.name] = runtime::type_name(v.type);

  json curve_points = json::array();
  // Each point becomes a two-element array of milliseconds since the epoch and the value.
  for (const auto& [time, value] : curve_) curve_points.push_back({epoch_ms(time), value});
  const auto& server = s.objects().variable_server;

  // timer_interval is that of the first page's timer, whereas timer_running is true if any live
  // page's timer runs, and it stays true while the workbench has paused the ticks.
  const auto& timer = s.objects().timer;
  const platform::Display& display = s.platform().display();
  json outcomes = json::array();
  for (const auto& o : outcomes_) outcomes.push_back(to_json(o));
  json journal = json::array();
  for (const auto& e : journal_) journal.push_back(e);

  return {
      {"panel",
       {{"project", s.project().name},
        {"language", s.project().language},
        {"width_pixels", options_.width_pixels},
        {"height_pixels", options_.height_pixels},
        {"twips_per_pixel", display.twips_per_pixel_x},
        {"right_to_left", options_.right_to_left},
        {"pages", pages_},
        {"error_log", s.runtime().error_log_path().string()},
        {"ticks", ticks_},
        {"timer_running", timer_on()},
        {"timer_paused", timer_paused_},
        {"timer_speed", timer_speed_},
        {"simulated_seconds", simulated_s_},
        {"reloads", reloads_},
        {"timer_interval", timer ? json(timer->interval()) : json(nullptr)},
        {"ended", page_ended_},
        {"time", epoch_ms(std::chrono::system_clock::now())}}},
      {"message_box", box_ ? json{{"id", box_->id}, {"text", box_->text}} : json(nullptr)},
      {"state", std::move(state)},
      {"counts", std::move(counts)},
      {"pictures", std::move(pictures)},
      {"page_pictures", std::move(page_pictures)},
      {"alarms", std::move(alarms)},
      {"variable_types", std::move(types)},
      {"curve",
       {{"variable", server ? json(server->variable_name()) : json(nullptr)},
        {"points", std::move(curve_points)}}},
      {"inputs", std::move(outcomes)},
      {"journal", {{"total", journal_total_}, {"entries", std::move(journal)}}},
      {"line", line_json()},
      {"workbench", workbench_json()},
  };
}

json PageThread::workbench_json() const {
  json faults = json::array();
  // A fault shows how many times it applies only if that number is above 0, else null.
  for (const auto& f : session_->instruments().faults.faults()) {
    faults.push_back({{"target", f.target},
                      {"member", f.member},
                      {"number", f.failure.number},
                      {"description", f.failure.description},
                      {"source", f.failure.source},
                      {"times", f.times > 0 ? json(f.times) : json(nullptr)}});
  }
  json generators = json::array();
  for (const auto& g : generators_) {
    const ValueGenerator& d = g.definition();
    // The value is null until the generator has produced its first one, which happens at a tick.
    json entry = {{"variable", d.variable}, {"kind", shape_name(d.shape)},
                  {"period", d.period_s},   {"low", d.low},
                  {"high", d.high},         {"value", g.last() ? json(*g.last()) : json(nullptr)}};
    if (d.shape == ValueGenerator::Shape::Steps) entry["steps"] = d.steps;
    generators.push_back(std::move(entry));
  }
  json scripts = json::array();
  // next names the change that the script will make next, not the alarm's present state.
  for (const auto& a : alarm_scripts_) {
    scripts.push_back(
        {{"id", a.alarm}, {"every", a.every_s}, {"next", a.raise_next ? "raise" : "clear"}});
  }
  return {{"faults", std::move(faults)},
          {"generators", std::move(generators)},
          {"alarm_scripts", std::move(scripts)}};
}

}  // namespace panel
