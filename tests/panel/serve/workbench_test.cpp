// The workbench's inputs against a real server on the loopback: faults, the timer, the
// session saved as a scenario and replayed by `corvane-panel run`, value generators, alarm
// scripts and a reload of the page.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "panel/session/snapshot_patch.h"
#include "tests/panel/panel_fixture.h"
#include "tests/panel/serve/live_panel.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using panel_testing::LivePanel;

// The variable that the tests here write by hand or drive with generators. It is also the one that
// the snapshot's `curve` section follows, as the generator test checks.
constexpr const char* kCamVariable = "Ch1.FS2_T_kurven<.mFS2_kurv_stell_3>";

// Fixture for inputs posted to a running server. An input is answered on its own, while its effect
// shows in a snapshot that is published separately, so a test posts first and then reads the state
// through settled() or wait_for().
class Workbench : public LivePanel {
 protected:
  // Pauses the timer, so that ticks come only when a test steps them.
  void start_paused() {
    // Ticks may already come between the start and the answer to the pause. Tests therefore
    // compare tick counts with an earlier snapshot instead of expecting a fixed number.
    start();
    auto paused = post("timer", {{"paused", true}});
    ASSERT_TRUE(paused && paused->status == 200) << (paused ? paused->body : "no answer");
  }

  json step(int ticks) {
    // The ticks are run although the timer is paused. The returned answer holds the total tick
    // count under `ticks`, so after 15 earlier ticks, step(3) gives 18.
    auto res = post("timer/step", {{"ticks", ticks}});
    EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
    return res ? json::parse(res->body) : json();
  }

  // Waits for the snapshot after the last answered input.
  json settled() {
    auto res = post("timer", json::object());  // changes nothing, and answers once handled
    EXPECT_TRUE(res && res->status == 200);
    // The empty timer input serves as a marker. Its sequence number must be the last one in the
    // snapshot's input list, which shows that the inputs answered before it are in that snapshot
    // too. Another input posted at the same time would take the last place and let the wait run
    // out.
    uint64_t seq = json::parse(res->body)["seq"];
    return wait_for("the snapshot after the input", [seq](const json& s) {
      return !s["inputs"].empty() && s["inputs"].back()["seq"] == seq;
    });
  }

  // Gives the value as JSON text, so a comparison also checks its type: an integer 25 reads "25",
  // a floating-point 25 reads "25.0", and a string would carry quotation marks.
  std::string variable(const json& s, const std::string& name) {
    return s["state"]["runtime"]["variables"][name]["value"].dump();
  }

  // Saves the session as a scenario and replays it with `corvane-panel run`.
  panel_testing::ProgramRun replay() {
    // The server refuses a scenario with 409 while a message box is open, so a box has to be
    // confirmed before this is called.
    auto res = client().Get("/api/scenario");
    EXPECT_TRUE(res && res->status == 200);
    if (!res) return {};
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/yaml; charset=utf-8");
    panel_testing::write_file(temp_ / "saved.yaml", res->body);
    // Kept so that a test can search the scenario's text, and print it when the replay fails.
    saved_ = res->body;
    return panel_testing::run_program({"run", (temp_ / "saved.yaml").string(), "--registry",
                                       (temp_ / "replay-registry.json").string()},
                                      temp_.path());
  }

  std::string saved_;
};

TEST_F(Workbench, a_fault_fills_the_error_log_until_it_is_cleared) {
  start_paused();
  // Without `times` the fault stays until it is cleared, and without `source` the target's name is
  // reported as the source. The number may be given as hexadecimal text; it is read as a signed
  // 32-bit value, so 0x80041001 becomes 2147749889 - 4294967296 = -2147217407.
  auto failed = post("faults", {{"target", "AlarmService"},
                                {"member", "QueryAlarms"},
                                {"number", "0x80041001"},
                                {"description", "Alarm server gone"}});
  ASSERT_TRUE(failed && failed->status == 200) << failed->body;
  wait_for("the fault listed", [](const json& s) { return !s["workbench"]["faults"].empty(); });
  auto listed = client().Get("/api/faults");
  ASSERT_TRUE(listed && listed->status == 200);
  json faults = json::parse(listed->body)["faults"];
  ASSERT_EQ(faults.size(), 1u) << listed->body;
  EXPECT_EQ(faults[0]["number"], -2147217407);
  EXPECT_EQ(faults[0]["source"], "AlarmService");
  EXPECT_TRUE(faults[0]["times"].is_null());

  // The page queries the alarms on its timer tick, so the fault set on QueryAlarms comes out as an
  // error report of the page's timer procedure.
  step(1);
  json s = settled();
  ASSERT_FALSE(s["state"]["runtime"]["error_reports"].empty());
  const json& report = s["state"]["runtime"]["error_reports"].back();
  EXPECT_EQ(report["procedure"], "Timer_Timer");
  EXPECT_EQ(report["number"].dump(), "-2147217407");
  EXPECT_EQ(report["description"], "Alarm server gone");

  // Naming the target is enough to clear the fault on its member. The origin goes along because a
  // DELETE without it is answered with 403.
  auto cleared =
      client().Delete("/api/faults", origin(), R"({"target":"AlarmService"})", "application/json");
  ASSERT_TRUE(cleared && cleared->status == 200) << cleared->body;
  // Taken from the snapshot before the two further ticks. As the timer is paused, no other tick
  // can add a report in between, and an equal count later means that neither tick met the fault.
  const size_t reports = s["counts"]["error_reports"];
  step(2);
  s = settled();
  EXPECT_TRUE(s["workbench"]["faults"].empty());
  EXPECT_EQ(s["counts"]["error_reports"], reports) << "no report once the fault is cleared";
}

// Posts bodies that each break one rule, then compares the state with the one before them. A
// refusal must leave no half-made fault, generator or script behind.
TEST_F(Workbench, malformed_workbench_inputs_are_refused_and_change_nothing) {
  start_paused();
  const json before = settled();
  // 400 stands for a body that breaks the endpoint's rules: a missing, unknown or out-of-range
  // field or one of the wrong type. 404 stands for a variable or alarm id that is not there, and
  // 422 for a variable on which a sine is refused. A fault's number given as the text "91" is
  // refused, though 91 as a number and hexadecimal text are accepted elsewhere in these tests.
  struct Case {
    const char* endpoint;
    json body;
    int status;
  } cases[] = {
      {"faults", {{"target", "Timer"}, {"member", "Enabled"}}, 400},
      {"faults", {{"target", "Timer"}, {"member", "Enabled"}, {"number", "91"}}, 400},
      {"faults", {{"target", ""}, {"member", "*"}, {"number", 5}}, 400},
      {"faults", {{"target", "*"}, {"member", "*"}, {"number", 5}, {"times", 0}}, 400},
      {"faults", {{"target", "*"}, {"member", "*"}, {"number", 5}, {"when", 1}}, 400},
      {"timer", {{"speed", 0}}, 400},
      {"timer", {{"speed", 11}}, 400},
      {"timer", {{"paused", "yes"}}, 400},
      {"timer/step", {{"ticks", 101}}, 400},
      {"generators", {{"variable", kCamVariable}, {"kind", "square"}, {"period", 1}}, 400},
      {"generators",
       {{"variable", kCamVariable}, {"kind", "ramp"}, {"period", 0}, {"low", 0}, {"high", 1}},
       400},
      {"generators", {{"variable", kCamVariable}, {"kind", "steps"}, {"period", 1}}, 400},
      {"generators",
       {{"variable", "Ch-1.intern<.bildname>"},
        {"kind", "sine"},
        {"period", 1},
        {"low", 0},
        {"high", 1}},
       422},
      {"generators",
       {{"variable", "nothing"}, {"kind", "sine"}, {"period", 1}, {"low", 0}, {"high", 1}},
       404},
      {"alarm-scripts", {{"id", 999}, {"every", 1}}, 404},
      {"alarm-scripts", {{"id", 1}, {"every", -1}}, 400},
      {"reload", {{"resolution", 640}}, 400},
  };
  for (const Case& c : cases) {
    // Names the endpoint and body in a failure message, since the cases share the same checks.
    SCOPED_TRACE(std::string(c.endpoint) + " " + c.body.dump());
    auto res = post(c.endpoint, c.body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    EXPECT_TRUE(json::parse(res->body).contains("error")) << res->body;
  }
  // A DELETE changes the state as a POST does, so without an origin it is refused before any fault
  // could be cleared.
  auto no_origin = client().Delete("/api/faults");
  ASSERT_TRUE(no_origin);
  EXPECT_EQ(no_origin->status, 403);
  json after = settled();
  // The whole workbench section is compared, which covers faults, generators and alarm scripts at
  // once. The equal tick count shows that the refused request for 101 ticks did not run a part of
  // them.
  EXPECT_EQ(after["workbench"], before["workbench"]);
  EXPECT_EQ(after["panel"]["ticks"], before["panel"]["ticks"]);
  EXPECT_EQ(after["panel"]["reloads"], 0);
}

TEST_F(Workbench, the_timer_pauses_steps_and_runs_faster) {
  start();
  auto fast = post("timer", {{"speed", 10}});
  ASSERT_TRUE(fast && fast->status == 200);
  // Fifteen ticks come in 1.5 s at 10x; at 1x the five seconds that wait_for allows would not
  // do.
  json s = wait_for("ticks at ten times the pace", [](const json& st) {
    // The speed is part of the condition, so that the snapshot checked below is one in which the
    // new pace has taken effect.
    return st["panel"]["timer_speed"] == 10 && st["panel"]["ticks"].get<int>() >= 15;
  });
  EXPECT_FALSE(s["panel"]["timer_paused"]);

  auto paused = post("timer", {{"paused", true}});
  ASSERT_TRUE(paused && paused->status == 200);
  EXPECT_EQ(json::parse(paused->body)["paused"], true);
  // Read from a snapshot that follows the answered pause, so that ticks from before the pause are
  // already counted and cannot look like ticks that slipped through it.
  const int ticks = settled()["panel"]["ticks"];
  std::this_thread::sleep_for(400ms);  // four intervals at this pace: none may come
  EXPECT_EQ(settled()["panel"]["ticks"], ticks);

  // Stepping works while paused and does not end the pause: the count grows by exactly three and
  // the timer is still reported as paused afterwards.
  EXPECT_EQ(step(3)["ticks"], ticks + 3);
  s = settled();
  EXPECT_EQ(s["panel"]["ticks"], ticks + 3);
  EXPECT_TRUE(s["panel"]["timer_paused"]);
  // Pausing holds back the ticks from outside; it does not switch off the timer that the page
  // itself has enabled, so the two flags are independent.
  EXPECT_TRUE(s["panel"]["timer_running"]) << "the page's own timer is still on";
}

TEST_F(Workbench, generators_and_alarm_scripts_follow_the_stepped_time) {
  start_paused();
  auto ramp = post(
      "generators",
      {{"variable", kCamVariable}, {"kind", "ramp"}, {"period", 4}, {"low", 0}, {"high", 100}});
  ASSERT_TRUE(ramp && ramp->status == 200) << ramp->body;
  auto script = post("alarm-scripts", {{"id", 3}, {"every", 2}});
  ASSERT_TRUE(script && script->status == 200) << script->body;

  // One second a tick: the ramp climbs a quarter of its range; the script raises alarm 3
  // at once and clears it two seconds later.
  step(1);
  json s = settled();
  EXPECT_EQ(variable(s, kCamVariable), "25");
  // Also gives false for an alarm that the snapshot does not list, so a false result does not tell
  // a cleared alarm from an absent one.
  auto active = [](const json& st, int id) {
    for (const auto& a : st["alarms"]) {
      if (a["id"] == id) return a["active"].get<bool>();
    }
    return false;
  };
  EXPECT_TRUE(active(s, 3));
  // Three seconds have now passed since the ramp began: 3/4 of the range 0 to 100 is 75. Alarm 3
  // came with the first tick and is cleared with the third.
  step(2);
  s = settled();
  EXPECT_EQ(variable(s, kCamVariable), "75");
  EXPECT_FALSE(active(s, 3));
  EXPECT_EQ(s["workbench"]["generators"][0]["kind"], "ramp");
  EXPECT_EQ(s["curve"]["variable"], kCamVariable);

  // A second generator on the same variable takes over from the ramp. With a period of one second
  // the list moves on by one place a tick, so the first tick reaches its second value, 8.
  auto steps =
      post("generators",
           {{"variable", kCamVariable}, {"kind", "steps"}, {"period", 1}, {"steps", {7, 8}}});
  ASSERT_TRUE(steps && steps->status == 200) << steps->body;
  step(1);
  EXPECT_EQ(variable(settled(), kCamVariable), "8");
  ASSERT_TRUE(post("generators/clear", json::object()));
  ASSERT_TRUE(post("alarm-scripts/clear", json::object()));
  // Clearing a generator leaves the variable at the last value it wrote. Three ticks without one
  // must not move it from 8.
  step(3);
  s = settled();
  EXPECT_EQ(variable(s, kCamVariable), "8");
  EXPECT_TRUE(s["workbench"]["generators"].empty());
  EXPECT_TRUE(s["workbench"]["alarm_scripts"].empty());
}

// Mixes the kinds of input a session can hold, so that the saved scenario has to carry each of
// them in the right order for the replay to succeed.
TEST_F(Workbench, the_saved_session_replays_to_the_same_keys) {
  start_paused();
  ASSERT_EQ(post("alarms/clear", {{"id", 1}})->status, 200);
  // The quotation marks and the backslash in the text check that the scenario's YAML escapes them
  // and reads them back.
  ASSERT_EQ(
      post("alarms/raise",
           {{"group", 1107}, {"class", 1}, {"colour", "red"}, {"text", "Jam \"B\" \\ ad hoc"}})
          ->status,
      200);
  ASSERT_EQ(post("faults",
                 {{"target", "Fußzeile"}, {"member", "TasteFarbe"}, {"number", 91}, {"times", 1}})
                ->status,
            200);
  step(2);
  ASSERT_EQ(post("header/ereignis-vorhanden", json::object())->status, 200);
  ASSERT_EQ(post("click", {{"key", 2}})->status, 200);
  ASSERT_EQ(post("variables", {{"name", kCamVariable}, {"value", 5.5}})->status, 200);
  // The walk and the alarm script change the state between the posted inputs, during the steps
  // that follow. The scenario has to bring about those changes as well, not just the requests.
  ASSERT_EQ(post("generators", {{"variable", kCamVariable},
                                {"kind", "random_walk"},
                                {"period", 3},
                                {"low", 0},
                                {"high", 500}})
                ->status,
            200);
  ASSERT_EQ(post("alarm-scripts", {{"id", 5}, {"every", 1}})->status, 200);
  step(3);
  // A message box: its confirm follows the click that opened it.
  json box = open_symbol_box();
  // The click that opened the box is still waiting for its confirm, so the session is at a point
  // that cannot be saved yet.
  auto held = client().Get("/api/scenario");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->status, 409) << "no scenario while a message box is open";
  ASSERT_EQ(post("confirm", {{"box", box["id"]}})->status, 200);
  step(1);
  settled();

  auto run = replay();
  EXPECT_EQ(run.exit_code, 0) << saved_ << "\n" << run.out << run.err;
  // The scenario starts with the page's own start-up steps. Its size is in twips, 15 to the pixel:
  // 1280 x 15 = 19200 and 1024 x 15 = 15360.
  EXPECT_NE(saved_.find("  - create\n  - resize: {width: 19200, height: 15360}\n  - show\n"),
            std::string::npos)
      << saved_;
  // The confirm must stand directly after the click that opened the box, with no step in between.
  EXPECT_NE(saved_.find("  - click: 3\n  - confirm\n"), std::string::npos) << saved_;
  EXPECT_NE(saved_.find("times: 1}"), std::string::npos) << saved_;
  // The footer has eleven keys, so a line for key 11 shows that the expectations reach the last
  // one.
  EXPECT_NE(saved_.find("  - expect: {key: 11, colour: "), std::string::npos) << saved_;
}

TEST_F(Workbench, a_reload_creates_the_page_again_at_the_new_resolution) {
  start_paused();
  // Alarm 1 is active in the project's own start state. Clearing it first makes the reload
  // visible: if the old runtime were kept, the alarm would still be cleared afterwards.
  ASSERT_EQ(post("alarms/clear", {{"id", 1}})->status, 200);
  auto reloaded = post("reload", {{"resolution", 1024}, {"rtl", true}});
  ASSERT_TRUE(reloaded && reloaded->status == 200) << reloaded->body;
  // Waits for the count and for the page to be visible, because the checks below need a page that
  // has gone through its whole start-up.
  json s = wait_for("the page created again", [](const json& st) {
    return st["panel"]["reloads"] == 1 && st["state"]["page"]["visible"] == true;
  });
  EXPECT_EQ(s["panel"]["width_pixels"], 1024);
  EXPECT_EQ(s["panel"]["height_pixels"], 768);
  EXPECT_EQ(s["panel"]["right_to_left"], true);
  // The control measures in twips while the panel section gives pixels: 1024 pixels x 15 = 15360.
  EXPECT_EQ(s["state"]["control"]["width"], 1024 * 15);
  bool alarm_one_active = false;
  for (const auto& a : s["alarms"]) alarm_one_active |= a["id"] == 1 && a["active"] == true;
  EXPECT_TRUE(alarm_one_active) << "the runtime starts anew from the project";
  EXPECT_TRUE(s["panel"]["timer_paused"]) << "the workbench's pause outlives the page";

  auto run = replay();
  EXPECT_EQ(run.exit_code, 0) << saved_ << run.out << run.err;
  // The alarm was cleared before the reload. A scenario that still held that step would replay
  // onto a page that never saw it.
  EXPECT_EQ(saved_.find("clear_alarm"), std::string::npos) << "the scenario begins anew";
  // The new resolution has to be set by the scenario itself, or the replay would create the page
  // at the project's own size.
  EXPECT_NE(saved_.find("value: 1024}"), std::string::npos) << saved_;

  // A project that no longer loads keeps the running page.
  panel_testing::write_file(project() / "runtime.yaml", "project: [broken");
  auto refused = post("reload", json::object());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422) << refused->body;
  // The count stays at 1 because the refused reload does not count. That settled() returns also
  // shows that the server still handles inputs and publishes snapshots.
  EXPECT_EQ(settled()["panel"]["reloads"], 1);
}

TEST_F(Workbench, a_message_box_at_start_up_shows_over_the_page) {
  const auto ini = project() / "412_Corvane" / "412_Corvane.ini";
  std::string settings = panel_testing::read_file(ini);
  // Renames the setting without changing the file's length, so the page finds no Cam1 at start-up.
  // If the file had no such entry, replace() would throw for the position npos and the test would
  // fail here.
  settings.replace(settings.find("Cam1="), 5, "Cam9=");
  panel_testing::write_file(ini, settings);
  // Started by hand instead of through start(), because this page stops at a message box before it
  // is shown. The server and host have to be set in the fixture, as its request helpers are used
  // from here on.
  auto started = panel::PanelServer::start(options_);
  ASSERT_TRUE(started) << started.failure().description;
  server_ = std::move(started).value();
  host_ = "127.0.0.1:" + std::to_string(server_->port());
  json s =
      wait_for("the start-up box", [](const json& st) { return st["message_box"].is_object(); });
  EXPECT_NE(s["message_box"]["text"].get<std::string>().find("'Cam1' not found"),
            std::string::npos);
  EXPECT_TRUE(s["state"]["control"].is_object()) << "the page behind the box";
  ASSERT_TRUE(s["state"]["footer"].is_object());
  EXPECT_EQ(s["state"]["footer"]["keys"].size(), 11u);
  // The start-up is held inside the box: the control and footer already exist, but the page
  // becomes visible after the confirm below.
  EXPECT_FALSE(s["state"]["page"]["visible"]);
  ASSERT_EQ(post("confirm", {{"box", s["message_box"]["id"]}})->status, 200);
  wait_for("the page shown", [](const json& st) { return st["state"]["page"]["visible"] == true; });
}

// Reads `/api/events` with `query` until it has `count` events; returns each event's kind
// and data. `after_first` runs once the first event is in.
std::vector<std::pair<std::string, std::string>> read_events(
    httplib::Client c, const std::string& query, size_t count,
    const std::function<void()>& after_first) {
  std::vector<std::pair<std::string, std::string>> events;
  std::string buffer;
  std::thread poster;
  // A chunk may end in the middle of an event or hold several, so the data is gathered in a buffer
  // and cut at each blank line; the rest waits for the next chunk.
  c.Get(("/api/events" + query).c_str(), [&](const char* data, size_t length) {
    buffer.append(data, length);
    for (size_t end; (end = buffer.find("\n\n")) != std::string::npos;) {
      std::string event = buffer.substr(0, end);
      buffer.erase(0, end + 2);
      // A block that begins with a colon is a comment in the event stream format and carries no
      // event.
      if (event.starts_with(":")) continue;
      auto kind_at = event.find("event: ");
      auto data_at = event.find("data: ");
      if (kind_at == std::string::npos || data_at == std::string::npos) continue;
      // Skips the 7 characters of "event: " and the 6 of "data: ". The kind ends at its line
      // break, while the data runs to the end of the block, so it has to be the last field and on
      // one line.
      events.emplace_back(event.substr(kind_at + 7, event.find('\n', kind_at) - kind_at - 7),
                          event.substr(data_at + 6));
      // Runs on its own thread so that this callback can return and the stream goes on being read
      // while the request is made.
      if (events.size() == 1) poster = std::thread(after_first);
    }
    // Returning false ends the request. One chunk can bring in more events than asked for, so the
    // result may be longer than `count`.
    return events.size() < count;
  });
  // A thread that is still joinable when destroyed ends the program. If no event came, it was
  // never started and there is nothing to join.
  if (poster.joinable()) poster.join();
  return events;
}

TEST_F(Workbench, a_stream_with_patches_sends_the_snapshot_once_and_then_only_what_changed) {
  start_paused();
  // Lets the snapshot of the pause go out before the stream opens. Otherwise it could arrive as
  // the second event, in the place of the click's patch.
  settled();
  auto events = read_events(client(), "?patches=1", 2, [this] { post("click", {{"key", 3}}); });
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "snapshot");
  ASSERT_EQ(events[1].first, "patch");
  json first = json::parse(events[0].second);
  json patch = json::parse(events[1].second);
  // `base` is the version that the patch must be applied to, here the snapshot just received, and
  // `version` is the one it leads to.
  EXPECT_EQ(patch["version"].get<uint64_t>(), patch["base"].get<uint64_t>() + 1);
  EXPECT_LT(events[1].second.size(), events[0].second.size() / 2);
  EXPECT_FALSE(patch["patch"].contains("variable_types")) << "what did not change stays out";

  // The patch makes the snapshot that GET /api/state shows now (nothing came since).
  json whole = panel::apply_patch(first, patch["patch"]);
  auto state = client().Get("/api/state");
  ASSERT_TRUE(state);
  // The header holds the version as plain digits, the same text that dump() gives for the number.
  // Equal versions make the comparison of the two bodies meaningful.
  EXPECT_EQ(state->get_header_value("X-Snapshot-Version"), patch["version"].dump());
  EXPECT_EQ(whole, json::parse(state->body));
  EXPECT_TRUE(whole["state"]["alarm_info"]["walking"]) << "key 3 started the walk-through";

  // Without the query, whole snapshots only, as before.
  auto plain = read_events(client(), "", 2, [this] { post("click", {{"key", 3}}); });
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[1].first, "snapshot");
}

}  // namespace
