/*
 * Follows error reports from services::ErrMessage, called directly or through a Procedure, to an
 * ErrorLog component that comes into being with the first report and is recorded in `fake.logs`.
 * ErrAnzahl and ErrLog in the shared ErrorState carry the state from call to call, and a message
 * is flagged true when it is the first one of its component. CloseErrorLog takes both back to the
 * start, so the next report creates a component again. Failures of the log itself are provoked
 * through the platform's class table and its fault list.
 */
#include "services/error_reporting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/error_log.h"
#include "services/procedure.h"
#include "tests/support/fake_platform.h"

namespace {

using host::Variant;

class ErrorReportingTest : public ::testing::Test {
 protected:
  testing_support::FakeModule fake;
  // Refers into `fake`, so `fake` has to stay declared before it: members are initialised in the
  // order of their declaration.
  services::ErrorState& errors = fake.state.errors;

  // Description and source are fixed, which lets a test look for "Description" on standard error;
  // number and procedure are what the tests vary.
  void report(double number, const std::string& procedure = "Timer_Timer") {
    services::ErrMessage(fake.module, number, "Description", "Source", procedure);
  }
};

TEST_F(ErrorReportingTest,
       the_first_report_creates_the_component_and_passes_true_later_ones_false) {
  report(53, "UserControl_Show");
  ASSERT_EQ(fake.logs.size(), 1u);
  EXPECT_EQ(errors.ErrAnzahl, 1);
  EXPECT_EQ(errors.ErrLog.object(), fake.logs[0]);
  ASSERT_EQ(fake.logs[0]->messages.size(), 1u);
  EXPECT_EQ(fake.logs[0]->messages[0],
            (std::vector<Variant>{Variant(53.0), Variant("Description"), Variant("Source"),
                                  Variant("UserControl_Show"), Variant(true)}));

  report(6);
  report(11);
  ASSERT_EQ(fake.logs.size(), 1u) << "later reports go to the same component";
  EXPECT_EQ(errors.ErrAnzahl, 3);
  ASSERT_EQ(fake.logs[0]->messages.size(), 3u);
  // The flag is the fifth argument, index 4. For the reports 53, 6 and 11 it runs true, false,
  // false while ErrAnzahl climbs to 3.
  EXPECT_EQ(fake.logs[0]->messages[1][4], Variant(false));
  EXPECT_EQ(fake.logs[0]->messages[2][4], Variant(false));
  EXPECT_EQ(fake.logs[0]->close_calls, 0);
}

TEST_F(ErrorReportingTest, closing_the_log_calls_close_me_and_the_next_report_opens_a_new_one) {
  report(53);
  report(6);
  services::CloseErrorLog(fake.module);
  EXPECT_EQ(fake.logs[0]->close_calls, 1);
  EXPECT_EQ(errors.ErrAnzahl, 0);
  EXPECT_FALSE(errors.ErrLog) << "the component is released";

  report(91);
  ASSERT_EQ(fake.logs.size(), 2u);
  EXPECT_EQ(errors.ErrAnzahl, 1);
  ASSERT_EQ(fake.logs[1]->messages.size(), 1u);
  EXPECT_EQ(fake.logs[1]->messages[0][4], Variant(true));
  // The fake still holds the closed component after ErrLog has let go of it, so its two old
  // messages can be counted here.
  EXPECT_EQ(fake.logs[0]->messages.size(), 2u) << "the closed component gets nothing more";
}

TEST_F(ErrorReportingTest, closing_without_a_report_creates_nothing_and_calls_nothing) {
  services::CloseErrorLog(fake.module);
  EXPECT_TRUE(fake.logs.empty());
  EXPECT_EQ(errors.ErrAnzahl, 0);
  EXPECT_TRUE(fake.platform.instruments.journal.entries().empty());
}

TEST_F(ErrorReportingTest, a_failing_close_me_is_ignored_and_the_log_is_closed_all_the_same) {
  report(53);
  fake.platform.instruments.faults.add({"ErrorLog", "CloseMe", host::Failure{5, "x", "y"}, 1});
  testing::internal::CaptureStderr();
  services::CloseErrorLog(fake.module);
  // A failing CloseMe is swallowed: nothing reaches standard error, and the log count of 1 below
  // shows that no new component was opened to report it.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(errors.ErrAnzahl, 0);
  EXPECT_FALSE(errors.ErrLog);
  EXPECT_EQ(fake.logs.size(), 1u);
}

TEST_F(ErrorReportingTest, failure_numbers_arrive_in_double_precision_unchanged) {
  // A double holds every 32-bit integer exactly, so even both ends of the range can be compared
  // for equality.
  const int32_t numbers[] = {91, -2147220991, 0, INT32_MAX, INT32_MIN};
  services::Procedure proc(fake.module, "Header_Highalarm");
  for (int32_t number : numbers) {
    SCOPED_TRACE(number);
    proc.report(host::Failure{number, "d", "s"});
    const auto& args = fake.logs.at(0)->messages.back();
    EXPECT_EQ(args[0], Variant(static_cast<double>(number)));
    EXPECT_EQ(args[3], Variant("Header_Highalarm"));
  }
  EXPECT_EQ(fake.logs[0]->messages[0][0], Variant(91.0));
}

TEST_F(ErrorReportingTest, a_component_that_cannot_be_created_sends_the_report_to_standard_error) {
  // Kept so that the same factory can be put back further down.
  auto factory = fake.platform.classes[host::ErrorLog::kClassId];
  fake.platform.classes.erase(host::ErrorLog::kClassId);

  testing::internal::CaptureStderr();
  report(53, "UserControl_Show");
  std::string line = testing::internal::GetCapturedStderr();
  EXPECT_NE(line.find("UserControl_Show"), std::string::npos) << line;
  EXPECT_NE(line.find("53"), std::string::npos) << line;
  EXPECT_NE(line.find("Description"), std::string::npos) << line;
  EXPECT_NE(line.find("429"), std::string::npos) << "the reason is given: " << line;
  // The count must not rise on a failed creation. Otherwise the report of 6 below would count as a
  // later one, although it is the first that its component receives.
  EXPECT_EQ(errors.ErrAnzahl, 0);
  EXPECT_FALSE(errors.ErrLog);

  // Once the class can be created, the next report opens the log as its first report.
  fake.platform.classes[host::ErrorLog::kClassId] = factory;
  report(6);
  ASSERT_EQ(fake.logs.size(), 1u);
  EXPECT_EQ(fake.logs[0]->messages.at(0)[4], Variant(true));
  EXPECT_EQ(errors.ErrAnzahl, 1);
}

TEST_F(ErrorReportingTest, a_creation_that_gives_no_object_counts_as_a_failed_creation) {
  // Here the class is registered and its factory returns normally, but with a null pointer, which
  // must not be stored or called.
  fake.platform.classes[host::ErrorLog::kClassId] = [] { return host::DispatchPtr(); };
  testing::internal::CaptureStderr();
  report(53);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("53"), std::string::npos);
  EXPECT_EQ(errors.ErrAnzahl, 0);
}

TEST_F(ErrorReportingTest, a_failing_delivery_goes_to_standard_error_and_the_log_stays_open) {
  report(53);
  fake.platform.instruments.faults.add(
      {"ErrorLog", "ErrMessage", host::Failure{70, "Permission denied", "ErrLog"}, 1});
  testing::internal::CaptureStderr();
  report(6, "Timer_Timer");
  std::string line = testing::internal::GetCapturedStderr();
  EXPECT_NE(line.find("Timer_Timer"), std::string::npos) << line;
  EXPECT_NE(line.find("Permission denied"), std::string::npos) << line;
  EXPECT_EQ(errors.ErrAnzahl, 2) << "the component exists, so the count is above 0";

  report(11);
  ASSERT_EQ(fake.logs.size(), 1u);
  // The fault strikes one call: 6 is lost to the log and 11 gets through, so the component holds
  // two messages, 53 and 11.
  EXPECT_EQ(fake.logs[0]->messages.size(), 2u);
  EXPECT_EQ(fake.logs[0]->messages[1][4], Variant(false));
}

TEST_F(ErrorReportingTest, the_module_name_comes_from_the_platform_and_a_failure_gives_empty_text) {
  EXPECT_EQ(services::HoleOCXNamen(fake.module), "412_Corvane");
  EXPECT_TRUE(fake.reports().empty());

  fake.platform.instruments.faults.add(
      {"Platform", "ModuleName", host::Failure{7, "Out of memory", "App"}, 1});
  // The caller sees only the empty text. The failure takes the normal report path, with the
  // fault's number and source and the function's own name as procedure.
  EXPECT_EQ(services::HoleOCXNamen(fake.module), "");
  auto reports = fake.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].number, 7);
  EXPECT_EQ(reports[0].procedure, "HoleOCXNamen");
  EXPECT_EQ(reports[0].source, "App");
}

}  // namespace
