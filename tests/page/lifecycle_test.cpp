// Repaint, resize and shutdown of the page, and the error log that the pages of one library
// share: opened by the first report, closed by the first shutdown after it.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/error_log.h"
#include "tests/page/page_fixture.h"

namespace {

using page_testing::call_text;
using page_testing::PageTest;
using page_testing::variables_with;

// Checks what the page does when its container repaints, resizes or destroys it, judged by the
// call journal, the reports and the error state in module_state(). Failures are planted with
// fail() before the container call; that call still succeeds, because the page turns the failure
// into a report. Pages created over one module state share one error log and its count, so a
// shutdown of either page affects both, while a second ModuleState has a log of its own. Creating
// and showing a page also fill the journal, so tests that compare the whole list of calls clear it
// first.
class Lifecycle : public PageTest {
 protected:
  // Every call in the journal, as text.
  std::vector<std::string> journal_calls() {
    std::vector<std::string> texts;
    for (const auto& e : instruments().journal.entries()) {
      // Entries of other directions are left out, so the exact comparisons below see calls alone.
      if (e.direction == framework::JournalEntry::Direction::Call) texts.push_back(call_text(e));
    }
    return texts;
  }
  // Makes the next paint of `page` report one failure.
  void report_from(platform::Container& page) {
    // The last argument limits the failure to one use of hDC, so a later paint of either page
    // works again unless this is called anew.
    fail("UserControl", "hDC", 1001, 1);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(page.paint());
  }
  std::vector<nlohmann::json> error_log_lines() {
    std::vector<nlohmann::json> lines;
    std::ifstream file(runtime().error_log_path());
    // Each line is one JSON object. A missing file gives an empty list, and a malformed line makes
    // parse throw, which fails the test.
    for (std::string line; std::getline(file, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
  size_t close_calls() { return calls("ErrorLog", "CloseMe").size(); }
  // A reference to the live state, so a check after destroy() sees what the shutdown changed.
  const services::ErrorState& errors() { return module_state().errors; }
};

// --- Repaint ----------------------------------------------------------------------------

TEST_F(Lifecycle, a_repaint_lets_the_alarm_information_draw_on_the_pages_device_context) {
  create_page();
  ASSERT_TRUE(container().show());
  forget_journal();
  ASSERT_TRUE(container().paint());
  const std::string hdc = std::to_string(container().settings().device_context);
  EXPECT_EQ(journal_calls(),
            (std::vector<std::string>{"UserControl.hDC()", "VWAlarmInfo.Draw(" + hdc + ")"}))
      << "the page draws nothing itself";
  EXPECT_EQ(calls("VWAlarmInfo", "Draw").at(0).args,
            std::vector<host::Variant>{host::Variant(container().settings().device_context)})
      << "the handle goes as a 32-bit integer";
  ASSERT_TRUE(alarm_info().last_drawing().has_value());
  EXPECT_EQ(alarm_info().last_drawing()->hdc, container().settings().device_context);
  EXPECT_TRUE(reports().empty());
}

TEST_F(Lifecycle, a_repaint_without_a_device_context_is_reported_and_draws_nothing) {
  create_page();
  // The failure strikes while the page fetches the handle, which comes before Draw, so Draw is
  // never reached in this paint.
  fail("UserControl", "hDC", 1001, 1);
  ASSERT_TRUE(container().paint());
  EXPECT_EQ(reported_procedures(), std::vector<std::string>{"UserControl_Paint"});
  EXPECT_EQ(reports().at(0).number, 1001.0);
  EXPECT_TRUE(calls("VWAlarmInfo", "Draw").empty());
  EXPECT_EQ(alarm_info().drawings(), 0);

  ASSERT_TRUE(container().paint());
  EXPECT_EQ(alarm_info().drawings(), 1) << "the next repaint draws again";
}

TEST_F(Lifecycle, a_failing_draw_is_reported_under_the_repaint) {
  create_page();
  // Here the handle is obtained and the draw itself fails. The reported procedure is the same as
  // for a missing handle; the number, 1002 instead of 1001, tells the two apart.
  fail("VWAlarmInfo", "Draw", 1002, 1);
  ASSERT_TRUE(container().paint());
  EXPECT_EQ(reported_procedures(), std::vector<std::string>{"UserControl_Paint"});
  EXPECT_EQ(reports().at(0).number, 1002.0);
}

// --- Resize -----------------------------------------------------------------------------

struct ResizeCase {
  const char* name;
  int aufloesung;
  // Width and height scale by different factors. At 1024 the width is 19200 * 0.8 = 15360, but the
  // height is 15360 * 0.75 = 11520, so one cannot be worked out from the other's factor.
  float width, height;  // what the page holds itself at
};

class LifecycleResize : public Lifecycle, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(LifecycleResize, holds_the_page_at_its_scaled_design_size_whatever_is_asked) {
  const auto& c = GetParam();
  // Written before create_page(), because the page takes its scale from this variable while it
  // starts.
  write_runtime(variables_with(
      {{"parameter<.aufloesung>", "type: Integer, value: " + std::to_string(c.aufloesung)}}));
  create_page();
  // Copies taken right after start-up, for comparison once the resizes are over.
  const auto footer_before = footer().geometry();
  const auto header_before = header().geometry();
  const float label_top = label().top();

  // The sizes include the held size of all three resolutions, so each case is asked for its own
  // size and for those of the others, besides nothing at all and far too much. One page takes them
  // in turn, so a size that slipped through would also show in the next step.
  const std::pair<float, float> asked[] = {{10000, 5000}, {19200, 15360}, {15360, 11520},
                                           {12000, 9000}, {0, 0},         {30000, 30000}};
  for (const auto& [width, height] : asked) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    ASSERT_TRUE(container().resize(width, height));
    EXPECT_EQ(surface().width(), c.width);
    EXPECT_EQ(surface().height(), c.height);
  }
  EXPECT_TRUE(reports().empty());
  // The children keep the places start-up gave them.
  EXPECT_EQ(footer().geometry().top, footer_before.top);
  EXPECT_EQ(footer().geometry().width, footer_before.width);
  EXPECT_EQ(header().geometry().height, header_before.height);
  EXPECT_EQ(label().top(), label_top);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, LifecycleResize,
                         ::testing::Values(ResizeCase{"at_1280", 1280, 19200, 15360},
                                           ResizeCase{"at_1024", 1024, 15360, 11520},
                                           ResizeCase{"at_800", 800, 12000, 9000}),
                         [](const ::testing::TestParamInfo<ResizeCase>& row) {
                           // The name becomes the test's suffix, such as at_1280, and gtest
                           // accepts letters, digits and underscores there.
                           return std::string(row.param.name);
                         });

TEST_F(Lifecycle, a_resize_sets_the_height_then_the_width_and_touches_no_child) {
  write_runtime(variables_with({{"parameter<.aufloesung>", "type: Integer, value: 1024"}}));
  create_page();
  forget_journal();
  ASSERT_TRUE(container().resize(10000, 5000));
  const auto seen = journal_calls();
  // Guards the two index accesses below. Further calls are allowed, as long as they too go to the
  // UserControl.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], "UserControl.Height(11520.0)");
  EXPECT_EQ(seen[1], "UserControl.Width(15360.0)");
  for (const auto& text : seen) {
    // rfind with position 0 can match at the very start and nowhere else, so this is a test for
    // the prefix.
    EXPECT_EQ(text.rfind("UserControl.", 0), 0u) << text;
  }
}

TEST_F(Lifecycle, a_failing_height_is_reported_and_the_width_is_still_set) {
  create_page();
  fail("UserControl", "Height", 1001);
  ASSERT_TRUE(container().resize(10000, 5000));
  ASSERT_FALSE(reports().empty());
  // The number of reports is left open; what matters is that all of them name the resize.
  for (const auto& r : reports()) EXPECT_EQ(r.procedure, "UserControl_Resize");
  // The page goes on after the failed Height: the width is its own 19200, not the 10000 asked for.
  EXPECT_EQ(surface().width(), 19200);
  EXPECT_EQ(surface().height(), 5000) << "the container's height stays";
}

// --- Shutdown ---------------------------------------------------------------------------

TEST_F(Lifecycle, the_shutdown_switches_the_timer_off_and_without_a_report_closes_nothing) {
  create_page();
  ASSERT_TRUE(container().show());
  // Held across destroy() so that the timer can be examined after the shutdown.
  auto timer_child = container().timer();
  ASSERT_TRUE(timer_child->enabled());
  forget_journal();
  ASSERT_TRUE(container().destroy());

  EXPECT_FALSE(timer_child->enabled());
  EXPECT_EQ(journal_calls(), std::vector<std::string>{"Timer.Enabled(false)"});
  EXPECT_EQ(close_calls(), 0u);
  EXPECT_EQ(runtime().error_log(), nullptr) << "no error-log component was ever created";
  EXPECT_TRUE(reports().empty());
}

TEST_F(Lifecycle, the_shutdown_leaves_the_shared_services_and_scale_state_as_they_are) {
  write_runtime(variables_with({{"parameter<.aufloesung>", "type: Integer, value: 800"}}));
  create_page();
  ASSERT_TRUE(container().destroy());
  EXPECT_TRUE(static_cast<bool>(module_state().services.variables));
  EXPECT_TRUE(static_cast<bool>(module_state().services.alarms));
  EXPECT_EQ(module_state().scale.Aufloesung, 800);
  // 800 / 1280 is 0.625, which a float holds exactly, so a plain equality check is enough.
  EXPECT_EQ(module_state().scale.FaktorX, 0.625f);
}

TEST_F(Lifecycle, a_timer_that_cannot_be_switched_off_is_reported_and_the_log_still_closed) {
  create_page();
  ASSERT_TRUE(container().show());
  // Planted after show(), so that it is the shutdown's write to Enabled that meets it.
  fail("Timer", "Enabled", 1003);
  ASSERT_TRUE(container().destroy());

  ASSERT_EQ(reported_procedures(), std::vector<std::string>{"UserControl_Terminate"});
  EXPECT_EQ(reports()[0].number, 1003.0);
  // Nothing was reported before, so this report opens the log during the shutdown itself. One
  // CloseMe and a count back at 0 show that the closing step runs after the failed timer step and
  // sees the new log.
  EXPECT_TRUE(reports()[0].first_report);
  EXPECT_EQ(close_calls(), 1u);
  EXPECT_EQ(errors().ErrAnzahl, 0);
  EXPECT_FALSE(static_cast<bool>(errors().ErrLog.object()));
}

TEST_F(Lifecycle, a_failing_close_is_ignored_and_reported_nowhere) {
  create_page();
  // Opens the log; without a report the shutdown would not call CloseMe and the planted failure
  // would go unused.
  report_from(container());
  fail("ErrorLog", "CloseMe", 1004);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(container().destroy());
  const std::string standard_error = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(close_calls(), 1u);
  // The journal keeps the failure with the call, which proves that CloseMe was tried and did fail.
  ASSERT_EQ(calls("ErrorLog", "CloseMe")[0].failure.value().number, 1004);
  EXPECT_EQ(reports().size(), 1u) << "only the report before the shutdown";
  EXPECT_EQ(standard_error, "");
  EXPECT_EQ(errors().ErrAnzahl, 0) << "released all the same";
  EXPECT_FALSE(static_cast<bool>(errors().ErrLog.object()));
}

// --- The error log that pages share ------------------------------------------------------

TEST_F(Lifecycle, the_first_shutdown_after_a_report_closes_the_log_that_all_pages_share) {
  create_page();
  // Sharing module_state() is what makes the two pages count as pages of one library.
  auto other = create_other_page(module_state());
  ASSERT_TRUE(reports().empty());

  report_from(container());
  report_from(*other);
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_TRUE(reports()[0].first_report);
  // A report is the first when the shared count is still 0, whichever page makes it; the second
  // page finds it at 1.
  EXPECT_FALSE(reports()[1].first_report);
  EXPECT_EQ(errors().ErrAnzahl, 2);
  auto first_log = runtime().error_log();
  ASSERT_NE(first_log, nullptr);
  EXPECT_EQ(first_log->reports().size(), 2u) << "one component for both pages";

  // The page that reported first shuts down while the other goes on running.
  ASSERT_TRUE(container().destroy());
  EXPECT_EQ(close_calls(), 1u);
  EXPECT_TRUE(first_log->closed());
  // The count returns to 0 although the other page still runs, so that page's next report counts
  // as a first one and gets a new log.
  EXPECT_EQ(errors().ErrAnzahl, 0);

  report_from(*other);
  ASSERT_EQ(reports().size(), 3u);
  EXPECT_TRUE(reports()[2].first_report) << "a new log";
  auto second_log = runtime().error_log();
  ASSERT_NE(second_log, nullptr);
  EXPECT_NE(second_log, first_log);
  EXPECT_EQ(second_log->reports().size(), 1u);

  ASSERT_TRUE(other->destroy());
  EXPECT_EQ(close_calls(), 2u);
  EXPECT_TRUE(second_log->closed());

  // One line per report in the runtime's error-log file.
  const auto lines = error_log_lines();
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i]["procedure"], "UserControl_Paint");
    EXPECT_EQ(lines[i]["number"], 1001.0);
    EXPECT_EQ(lines[i]["first_report"], i != 1);
  }
}

TEST_F(Lifecycle, a_page_that_shuts_down_after_the_log_was_closed_does_not_close_it_again) {
  create_page();
  auto other = create_other_page(module_state());
  report_from(*other);
  ASSERT_TRUE(other->destroy());
  EXPECT_EQ(close_calls(), 1u);

  ASSERT_TRUE(container().destroy());
  // Still 1 in total: the earlier shutdown released the log, so this page finds nothing to close.
  EXPECT_EQ(close_calls(), 1u);
  EXPECT_EQ(reports().size(), 1u);
}

TEST_F(Lifecycle, pages_of_separate_libraries_keep_separate_logs) {
  // Stands for the state of a second library. It is declared before `other`, so it is destroyed
  // after the page that uses it.
  services::ModuleState other_library;
  create_page();
  auto other = create_other_page(other_library);
  report_from(container());
  report_from(*other);
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_TRUE(reports()[0].first_report);
  EXPECT_TRUE(reports()[1].first_report);

  ASSERT_TRUE(other->destroy());
  // The journal covers both pages, so the single CloseMe is that of the page just destroyed.
  EXPECT_EQ(close_calls(), 1u);
  EXPECT_EQ(errors().ErrAnzahl, 1) << "this library's log stays open";
}

}  // namespace
