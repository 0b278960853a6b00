// The page on a session, in this process: what the runner's steps do to it.

#include "panel/session/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/session/state.h"
#include "platform/picture_object.h"
#include "tests/panel/panel_fixture.h"

namespace {

// Colours are held with red in the lowest byte, then green, then blue. 0x0000FF is therefore red
// and has the value 255, which is how it appears in the journal, and 0x00FFFF is red and green
// together, yellow.
constexpr int32_t kGrey = 0xC0C0C0;
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kYellow = 0x00FFFF;

// Opens a session on a small project in a temporary folder. The session has a runtime from the
// beginning but no page; a test that needs one calls start() first.
class SessionTest : public ::testing::Test {
 protected:
  // Declared before the session, so that it is destroyed after it and the project's files outlast
  // the session that uses them.
  panel_testing::TempFolder folder;
  std::unique_ptr<panel::Session> session;
  std::vector<std::string> boxes;

  void SetUp() override {
    panel_testing::write_small_project(folder / "project");
    session = open(folder / "project");
  }

  std::unique_ptr<panel::Session> open(const std::filesystem::path& project) {
    panel::SessionOptions options;
    options.project = project;
    options.library = CORVANE_CONTROL_LIBRARY;
    options.registry = folder / "registry.json";
    auto opened = panel::Session::open(options);
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.failure().description);
    // A failed opening is recorded as a test failure and gives null, so a caller that goes on has
    // to check the pointer.
    if (!opened.ok()) return nullptr;
    auto s = std::move(opened).value();
    // Notes the text and answers at once, so a message box does not hold up a test. Tests then
    // look at `boxes` to see whether a message came.
    s->on_message_box([this](std::string_view text) {
      boxes.emplace_back(text);
      return host::Status();
    });
    return s;
  }

  void start() {
    // The page has to be created before it can be sized and shown. The size is 1280 x 1024 pixels
    // at 15 twips each.
    ASSERT_TRUE(session->create().ok());
    ASSERT_TRUE(session->resize(19200, 15360).ok());
    ASSERT_TRUE(session->show().ok());
  }

  // Keys are counted from 1 here, while the captured state lists them from 0: key(4) is `keys[3]`
  // there.
  const runtime::FooterKey& key(int k) { return session->objects().footer->key(k); }
  // The number of entries so far, which is also the index of the next one. Taken before an action
  // and passed to calls_since(), it leaves out what came earlier.
  size_t mark() { return session->instruments().journal.entries().size(); }

  // The journal's entries from `from` on, as "target.member(args)" lines.
  std::vector<std::string> calls_since(size_t from) {
    std::vector<std::string> out;
    const auto& entries = session->instruments().journal.entries();
    for (size_t i = from; i < entries.size(); ++i) {
      std::string args;
      // Arguments are written with their type, as in "Long 1104", so a comparison also notices a
      // value passed as another type.
      for (const auto& a : entries[i].args) args += (args.empty() ? "" : ", ") + host::describe(a);
      out.push_back(entries[i].target + "." + entries[i].member + "(" + args + ")");
    }
    return out;
  }

  // The position of the first line of `lines` at or after `from` that starts with `prefix`.
  static size_t find_from(const std::vector<std::string>& lines, size_t from,
                          const std::string& prefix) {
    // Without a match the result is the number of lines. Used as the start of a further search it
    // finds nothing again, so in a chain of searches a miss anywhere carries through to the last
    // result.
    for (size_t i = from; i < lines.size(); ++i) {
      if (lines[i].rfind(prefix, 0) == 0) return i;
    }
    return lines.size();
  }
};

// Follows an alarm from the runtime through the page's timer to the footer, and then through the
// walk-through that key 3 starts, steps on and ends.
TEST_F(SessionTest, the_road_of_one_alarm) {
  start();
  ASSERT_TRUE(boxes.empty());
  EXPECT_EQ(key(4).colour, kGrey);
  EXPECT_FALSE(key(3).active);

  // The runtime reports a red alarm in group 1104; nothing changes until the next tick.
  ASSERT_TRUE(session->raise_alarm(1).ok());
  EXPECT_EQ(key(4).colour, kGrey);

  size_t before_tick = mark();
  ASSERT_EQ(session->tick(1).value(), 1);
  std::vector<std::string> calls = calls_since(before_tick);
  // Each search starts where the one before it ended, so the calls are checked for their order as
  // well: the group's alarms are queried, key 4's colour is read and then set to 255 (red), the
  // total is queried, and key 3 becomes active. Checking the last position is enough, because an
  // earlier miss carries through to it.
  size_t query = find_from(calls, 0, "AlarmService.QueryAlarms(Long 1104, Long 0");
  size_t read = find_from(calls, query, "Fußzeile.HoleTasteFarbe(Integer 4)");
  size_t write = find_from(calls, read, "Fußzeile.TasteFarbe(Byte 4, Long 255)");
  size_t total = find_from(calls, write, "AlarmService.QueryAlarms(Long 0, Long 0");
  size_t key3 = find_from(calls, total, "Fußzeile.TasteAktiv(Byte 3, Boolean True)");
  EXPECT_LT(key3, calls.size()) << "query " << query << ", read " << read << ", write " << write
                                << ", total " << total;
  EXPECT_EQ(key(4).colour, kRed);
  EXPECT_EQ(key(10).colour, kGrey) << "the alarm is counted into the sums key 10 is measured by";
  EXPECT_TRUE(key(3).active);

  // A second alarm, so that the walk-through has two steps.
  ASSERT_TRUE(session->raise_alarm(2).ok());
  ASSERT_EQ(session->tick(1).value(), 1);
  EXPECT_EQ(key(5).colour, kYellow);

  const auto& info = session->objects().alarm_info;
  const auto& header = session->objects().header;
  ASSERT_TRUE(session->click(3, false).value());
  EXPECT_TRUE(header->alarm_anzeige());
  EXPECT_TRUE(info->walking());
  EXPECT_EQ(info->current_alarm(), 2) << "the walk-through starts at the newest alarm";
  // The walk-through has reached alarm 2, and no symbol has been asked for up to here.
  EXPECT_FALSE(session->last_symbol_answer());

  // The second press moves from the newest alarm to the older one, from 2 to 1.
  ASSERT_TRUE(session->click(3, false).value());
  EXPECT_TRUE(info->walking());
  EXPECT_EQ(info->current_alarm(), 1);
  // Alarm 1 has a symbol: the component asked for it and the page loaded the picture.
  auto symbol = session->last_symbol_answer();
  ASSERT_TRUE(symbol);
  // The component asks by a name with a backslash, as it stands in the project; the loaded picture
  // carries the real path inside the project folder.
  EXPECT_EQ(symbol->name, "Symbols\\MotorH.bmp");
  auto picture = std::dynamic_pointer_cast<platform::PictureObject>(symbol->picture);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->path(), (folder / "project" / "Symbols" / "MotorH.bmp").string());

  // The press after the last alarm ends the walk-through.
  ASSERT_TRUE(session->click(3, false).value());
  EXPECT_FALSE(info->walking());
  EXPECT_FALSE(header->alarm_anzeige());
  EXPECT_TRUE(boxes.empty());
}

// The second argument forces the click. Without it an inactive key gives false and leaves no entry
// in the journal; with it the click goes through, and key 1 requests screen 1101.
TEST_F(SessionTest, an_inactive_key_raises_nothing_unless_forced) {
  start();
  size_t before = mark();
  EXPECT_FALSE(session->click(1, false).value());
  EXPECT_TRUE(calls_since(before).empty());
  EXPECT_TRUE(session->click(1, true).value());
  EXPECT_EQ(session->runtime().screen_requests(), std::vector<int32_t>{1101});
}

TEST_F(SessionTest, a_symbol_request_of_the_host_is_answered_with_the_picture_or_a_message) {
  start();
  auto answer = session->alarm_info_get_alarm_symbol("Symbols\\MotorH.bmp");
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer.value().picture);
  EXPECT_TRUE(boxes.empty());

  // A missing picture does not make the call fail. The answer is still ok but holds no picture,
  // and the user learns of it through the message box.
  answer = session->alarm_info_get_alarm_symbol("Symbols\\MissingH.bmp");
  ASSERT_TRUE(answer.ok());
  EXPECT_FALSE(answer.value().picture);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("MissingH.bmp' can not be loaded !"), std::string::npos) << boxes[0];
  EXPECT_EQ(session->message_boxes(), boxes);
  // The last answer is replaced by an unsuccessful request too, so its name tells which symbol was
  // asked for last, not which was last loaded.
  EXPECT_EQ(session->last_symbol_answer()->name, "Symbols\\MissingH.bmp");
}

TEST_F(SessionTest, the_state_has_no_page_before_create_and_keeps_the_last_look_after_terminate) {
  // The page's sections are present but null before there is a page. The runtime belongs to the
  // session and already has its variables.
  nlohmann::json before = panel::capture_state(*session);
  EXPECT_FALSE(before["page"]["created"]);
  for (const char* section : {"control", "timer", "footer", "header", "heading", "label",
                              "variable_server", "alarm_info"}) {
    SCOPED_TRACE(section);
    EXPECT_TRUE(before[section].is_null());
  }
  EXPECT_FALSE(before["runtime"]["variables"].empty());

  start();
  ASSERT_TRUE(session->raise_alarm(1).ok());
  // The tick is what brings the alarm into the footer. Without it key 4 would still be grey when
  // the page ends.
  ASSERT_EQ(session->tick(1).value(), 1);
  ASSERT_TRUE(session->terminate().ok());
  nlohmann::json after = panel::capture_state(*session);
  // `created` stays true after the page has ended, and `alive` tells whether it still runs. The
  // sections keep their last values: the red of key 4 is in `keys[3]` as 0x000000FF, which is 255.
  EXPECT_TRUE(after["page"]["created"]);
  EXPECT_FALSE(after["page"]["alive"]);
  EXPECT_EQ(after["footer"]["keys"][3]["colour"], "0x000000FF");
  EXPECT_EQ(after["footer"]["keys"][3]["colour_value"], 255);
  EXPECT_EQ(after["timer"]["enabled"], false);
  EXPECT_EQ(after["label"]["caption"], "42");
  EXPECT_EQ(after["control"]["picture"],
            (folder / "project" / "412_Corvane" / "412_Corvane.bmp").string());
  EXPECT_EQ(after["runtime"]["active_alarms"][0]["id"], 1);
  EXPECT_EQ(after["runtime"]["variable_writes"][0]["name"], "Ch-1.intern<.ocxname>");
  EXPECT_FALSE(session->tick(1).ok()) << "a page that has gone takes no more ticks";
}

TEST_F(SessionTest, a_second_session_in_the_same_process_gets_a_page_of_its_own_runtime) {
  start();
  ASSERT_TRUE(session->terminate().ok());
  // The first session has to be gone before the next is opened, because the case under test is a
  // new runtime following one that has ended in the same process.
  session.reset();

  // The library's module state keeps the runtime's service objects while it is loaded;
  // the next session must not find the previous runtime's there.
  panel_testing::write_small_project(folder / "second");
  session = open(folder / "second");
  start();
  // One write, from the second page's own start-up. If this runtime were shared with the first
  // session, the earlier page's write would be counted as well.
  EXPECT_EQ(session->runtime().variable_writes().size(), 1u);
  ASSERT_TRUE(session->raise_alarm(1).ok());
  ASSERT_EQ(session->tick(1).value(), 1);
  // The alarm was raised in the new runtime, so the key turns red just when the page queries that
  // one and not a service object left from the first.
  EXPECT_EQ(key(4).colour, kRed);
}

// ---- Several pages in one process -----------------------------------------------------------

class SeveralPages : public SessionTest {
 protected:
  // Creates and shows a named page without resizing it, so its size is the one its own start-up
  // chose.
  void start_page(const std::string& page) {
    ASSERT_TRUE(session->create(page).ok()) << page;
    ASSERT_TRUE(session->show(page).ok()) << page;
  }
  // Makes the page's next cyclic update report one failure (its first colour read).
  void fail_next_update(const std::string& page) {
    // The last value limits the fault to one use. The tick below spends it, so later updates are
    // not disturbed, and the page name keeps it from striking another page's call first.
    framework::FaultPlan::Fault fault{"Fußzeile", "HoleTasteFarbe",
                                      host::Failure{5, "Injected failure", "Fußzeile"}, 1};
    fault.page = page;
    session->fail(fault);
    ASSERT_EQ(session->tick(1, page).value(), 1);
  }
  // One flag for each report of all pages, in the order they were made. True marks a report that
  // opened a new error log, false one that went into a log already open.
  std::vector<bool> first_reports() {
    std::vector<bool> out;
    for (const auto& r : session->runtime().error_reports().all()) out.push_back(r.first_report);
    return out;
  }
  size_t calls_on(const std::string& page, const std::string& target, const std::string& member) {
    size_t n = 0;
    for (const auto& e : session->instruments().journal.entries()) {
      if (e.page == page && e.target == target && e.member == member) ++n;
    }
    return n;
  }
};

// The log belongs to the process, not to a page: any page's first report opens it, and a page that
// shuts down closes it for all. Two services and one log make the three objects counted below.
TEST_F(SeveralPages, pages_share_one_error_log_that_a_shutdown_after_reports_closes) {
  start_page("A");
  start_page("B");
  fail_next_update("A");
  fail_next_update("B");
  EXPECT_EQ(first_reports(), (std::vector<bool>{true, false})) << "B reports into A's log";
  EXPECT_EQ(calls_on("A", "Platform", "CreateObject") + calls_on("B", "Platform", "CreateObject"),
            3u)
      << "the two services and one error log, created once for both pages";

  // A closes the log although B has written to it as well. B's next report therefore starts a new
  // one and is again marked as the first.
  ASSERT_TRUE(session->terminate("A").ok());
  EXPECT_EQ(calls_on("A", "ErrorLog", "CloseMe"), 1u);
  fail_next_update("B");
  EXPECT_EQ(first_reports(), (std::vector<bool>{true, false, true}))
      << "the next report of any page opens a new log";
  ASSERT_TRUE(session->terminate("B").ok());
  EXPECT_EQ(calls_on("B", "ErrorLog", "CloseMe"), 1u);
}

TEST_F(SeveralPages, a_page_that_shuts_down_without_a_report_since_the_last_close_closes_nothing) {
  start_page("A");
  start_page("B");
  fail_next_update("A");
  ASSERT_TRUE(session->terminate("A").ok());
  // A has already closed the log, and nothing was reported since, so B's shutdown finds no open
  // log and makes no call.
  ASSERT_TRUE(session->terminate("B").ok());
  EXPECT_EQ(calls_on("A", "ErrorLog", "CloseMe"), 1u);
  EXPECT_EQ(calls_on("B", "ErrorLog", "CloseMe"), 0u);
}

TEST_F(SeveralPages, a_second_pages_start_up_finds_the_scale_state_of_the_first) {
  // Set before the first page starts, since the resolution is read during start-up.
  ASSERT_TRUE(session->set_variable("parameter<.aufloesung>", int32_t{1024}).ok());
  start_page("A");
  // B cannot read its variables: its resolution stays the one the first page's start-up left.
  framework::FaultPlan::Fault unreadable{"VariableService", "ReadVariable",
                                         host::Failure{5, "Injected failure", "VariableService"}};
  // Limited to B, and without a number of uses, so every read of a variable by B fails until the
  // faults are cleared. Pages A and C are not affected.
  unreadable.page = "B";
  session->fail(unreadable);
  ASSERT_TRUE(session->set_variable("parameter<.aufloesung>", int32_t{1280}).ok());
  start_page("B");
  // B takes the shared scale left by A, 1024 x 15 = 15360 wide and 768 x 15 = 11520 high, and not
  // the 1280 now in the variable, which it could not read.
  EXPECT_EQ(session->objects("B").surface->width(), 15360.f);
  EXPECT_EQ(session->objects("B").surface->height(), 11520.f);
  // The stars match any target and any member. C starts after this and can read its variables
  // again.
  session->clear_faults("*", "*");

  // A third page reads 1280 and sets the shared scale state again: the first page's next
  // resize holds it at the new size, while its children keep their places.
  const float footer_top = session->objects("A").footer->geometry().top;
  start_page("C");
  // The requested 100 x 100 has no effect on the result: the surface goes to the shared size, 1280
  // x 15 = 19200.
  ASSERT_TRUE(session->resize(100, 100, "A").ok());
  EXPECT_EQ(session->objects("A").surface->width(), 19200.f);
  EXPECT_EQ(session->objects("A").footer->geometry().top, footer_top);
}

TEST_F(SeveralPages, each_page_has_its_own_children_state_and_journal_entries) {
  start();  // the page without a name
  start_page("B");
  ASSERT_TRUE(session->raise_alarm(1).ok());
  // Only B ticks. The alarm is known to the shared runtime, but a page shows it after its own
  // update, so the other page's key stays grey.
  ASSERT_EQ(session->tick(1, "B").value(), 1);
  EXPECT_EQ(session->objects("B").footer->key(4).colour, kRed);
  EXPECT_EQ(key(4).colour, kGrey) << "the page without a name has not ticked";
  EXPECT_GT(calls_on("B", "AlarmService", "QueryAlarms"), 0u);

  nlohmann::json state = panel::capture_state(*session);
  // The sections at the top level are those of the page without a name; named pages are listed
  // under `pages` with the same sections.
  EXPECT_EQ(state["footer"]["keys"][3]["colour_value"], kGrey);
  EXPECT_EQ(state["pages"]["B"]["footer"]["keys"][3]["colour_value"], kRed);
  EXPECT_FALSE(state["pages"]["B"].contains("runtime")) << "the runtime is the line's, once";
  EXPECT_EQ(panel::capture_page_state(*session, "B")["footer"], state["pages"]["B"]["footer"]);

  EXPECT_FALSE(session->tick(1, "C").ok()) << "a page that was never created";
  // A name can be used for one page at a time, so creating B again while it is there fails with an
  // invalid argument.
  EXPECT_EQ(session->create("B").failure().number, host::errors::kInvalidArgument);
}

TEST_F(SessionTest, a_project_that_does_not_load_keeps_the_session_from_opening) {
  // Opened directly instead of through open(), which would record the expected failure as a
  // failure of the test.
  panel::SessionOptions options;
  options.project = folder / "nowhere";
  options.library = CORVANE_CONTROL_LIBRARY;
  options.registry = folder / "registry.json";
  auto opened = panel::Session::open(options);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.failure().number, host::errors::kFileNotFound);
}

TEST_F(SessionTest, the_projects_code_page_and_locale_reach_the_platform_and_the_conversions) {
  auto yaml = panel_testing::read_file(folder / "project" / "runtime.yaml");
  panel_testing::write_file(folder / "project" / "runtime.yaml",
                            yaml + "code_page: 1250\nlocale: de-DE\n");
  // The new session is opened while the one from SetUp still exists; the assignment destroys the
  // old one afterwards.
  session = open(folder / "project");
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->platform().code_page().number(), 1250u);
  EXPECT_EQ(session->platform().number_format(), (host::NumberFormat{",", "."}));
  // With a comma as the decimal separator and a point between the thousands, "1.000,5" reads as
  // 1000.5.
  EXPECT_EQ(host::Variant("1.000,5").to_double().value(), 1000.5);
  session.reset();
  // The number format holds for the whole process and outlives the session. Without this reset,
  // later tests would convert numbers by the German rules.
  host::set_number_format({});
}

TEST_F(SessionTest, a_code_page_or_locale_this_machine_lacks_keeps_the_session_from_opening) {
  const std::pair<const char*, const char*> cases[] = {
      {"code_page: 4711\n", "code page 4711 is not known to the C library"},
      {"locale: xx-YY\n", "locale xx-YY is not installed"},
  };
  // Read once, before the loop. Each case adds its line to this unchanged text, so the bad code
  // page is not left in the file when the locale is tested.
  auto yaml = panel_testing::read_file(folder / "project" / "runtime.yaml");
  for (const auto& [setting, message] : cases) {
    SCOPED_TRACE(setting);
    panel_testing::write_file(folder / "project" / "runtime.yaml", yaml + setting);
    panel::SessionOptions options;
    options.project = folder / "project";
    options.library = CORVANE_CONTROL_LIBRARY;
    options.registry = folder / "registry.json";
    auto opened = panel::Session::open(options);
    ASSERT_FALSE(opened.ok());
    // Both settings are reported as faults of the project, with a message that names the file and
    // the value, so the number alone does not tell them apart.
    EXPECT_EQ(opened.failure().number, runtime::kInvalidProject);
    EXPECT_NE(opened.failure().description.find("runtime.yaml: "), std::string::npos);
    EXPECT_NE(opened.failure().description.find(message), std::string::npos)
        << opened.failure().description;
  }
}

}  // namespace
