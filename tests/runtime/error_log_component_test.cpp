/*
 * Checks the component that records a page's error messages, both in memory and as one JSON line
 * each in a log file. ErrMessage converts its five arguments, keeps the report in the component
 * and in a list shared between components, and then appends to the file, opening it when needed.
 * CloseMe closes the file, but a later message opens it again. A failure to write is returned to
 * the caller without losing the report, and the tests read the file back while it is still open.
 */
#include "runtime/error_log_component.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>

#include "framework/instruments.h"
#include "host/error_log.h"
#include "tests/runtime/runtime_test_support.h"

namespace {

using runtime_testing::lines_of;
using runtime_testing::TemporaryFolder;
using ::testing::HasSubstr;

class ErrorLogTest : public ::testing::Test {
 protected:
  framework::Instruments instruments;
  TemporaryFolder folder;
  std::filesystem::path log_path = folder.path() / "errors.jsonl";
  std::shared_ptr<runtime::ErrorReports> all = std::make_shared<runtime::ErrorReports>();

  // Builds a component that adds to the shared list. Tests choose the path themselves: the usual
  // log, one that cannot be opened, or none.
  std::shared_ptr<runtime::ErrorLogComponent> component(std::filesystem::path path) {
    return std::make_shared<runtime::ErrorLogComponent>(instruments, std::move(path), all);
  }
};

TEST_F(ErrorLogTest, each_message_is_one_flushed_json_line_with_all_five_values) {
  auto object = component(log_path);
  host::ErrorLog log(object);
  ASSERT_TRUE(log.ErrMessage(91, "Object variable or With block variable not set", "Corvane",
                             "Timer_Timer", true)
                  .ok());
  ASSERT_TRUE(log.ErrMessage(-2147220991, "Unknown variable", "VariableService",
                             "UserControl_Initialize", false)
                  .ok());

  // Read while the component still holds the file open: nothing waits in a buffer.
  auto lines = lines_of(log_path);
  ASSERT_EQ(lines.size(), 2u);
  auto first = nlohmann::json::parse(lines[0]);
  // This comparison is numeric, so 91 and 91.0 both pass; how the number is spelt is checked by
  // the ReportNumber tests.
  EXPECT_EQ(first["number"], 91.0);
  EXPECT_EQ(first["description"], "Object variable or With block variable not set");
  EXPECT_EQ(first["source"], "Corvane");
  EXPECT_EQ(first["procedure"], "Timer_Timer");
  EXPECT_EQ(first["first_report"], true);
  EXPECT_TRUE(std::regex_match(first["time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
  // Looks at the raw line because a parsed nlohmann::json object sorts its keys and no longer
  // shows the order they were written in.
  EXPECT_THAT(lines[0], ::testing::StartsWith("{\"time\":"));
  auto second = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(second["number"], -2147220991.0);
  EXPECT_EQ(second["first_report"], false);

  // Both reports are in the component's own list and in the shared one, in the order they came.
  ASSERT_EQ(object->reports().size(), 2u);
  EXPECT_EQ(all->all().size(), 2u);
  EXPECT_EQ(all->all()[1].procedure, "UserControl_Initialize");
}

// The number arrives as a double. Whole values up to and including 2^53 are written without a
// fraction, even where they exceed 32 bits, such as 4294967295.
TEST(ReportNumber, whole_numbers_are_written_as_integers_and_others_as_they_are) {
  struct Case {
    double number;
    const char* written;
  } cases[] = {
      {91, "91"},
      {-2147217407, "-2147217407"},  // 0x80041001 as the page passes it
      {4294967295.0, "4294967295"},
      {0, "0"},
      {9007199254740992.0, "9007199254740992"},  // 2^53, the last exact whole number
      {1.5, "1.5"},
      {9007199254740994.0, "9.007199254740994e+15"},  // beyond it, a double as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // Compares the dumped text, since 91 and 91.0 would be equal as JSON values.
    EXPECT_EQ(runtime::report_number_json(c.number).dump(), c.written);
  }
}

TEST_F(ErrorLogTest, a_failure_number_reaches_the_file_as_an_integer) {
  auto object = component(log_path);
  ASSERT_TRUE(
      host::ErrorLog(object)
          .ErrMessage(-2147217407, "Automation error", "VariableService", "Timer_Timer", true)
          .ok());
  auto lines = lines_of(log_path);
  ASSERT_EQ(lines.size(), 1u);
  // The comma at the end belongs to the check: without it, a number written as -2147217407.0 would
  // pass too.
  EXPECT_THAT(lines[0], ::testing::HasSubstr("\"number\":-2147217407,"));
}

TEST_F(ErrorLogTest, close_me_closes_the_file_and_a_later_message_appends_to_it) {
  {
    // The block destroys the first component before the second one opens the same file.
    auto earlier = component(log_path);
    ASSERT_TRUE(host::ErrorLog(earlier).ErrMessage(6, "Overflow", "", "Timer_Timer", true).ok());
    ASSERT_TRUE(host::ErrorLog(earlier).CloseMe().ok());
    EXPECT_FALSE(earlier->is_open());
    EXPECT_TRUE(earlier->closed());
  }
  auto later = component(log_path);
  host::ErrorLog log(later);
  ASSERT_TRUE(log.ErrMessage(13, "Type mismatch", "", "PosObjekt", true).ok());
  ASSERT_TRUE(log.CloseMe().ok());
  ASSERT_TRUE(
      log.ErrMessage(9, "Subscript out of range", "", "UserControl_Initialize", false).ok());
  EXPECT_TRUE(later->is_open()) << "reopened after CloseMe";

  auto lines = lines_of(log_path);
  // One line from the first component and two from the second: opening must append, both for a new
  // component and after CloseMe, or earlier lines would be lost.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(nlohmann::json::parse(lines[0])["procedure"], "Timer_Timer");
  EXPECT_EQ(nlohmann::json::parse(lines[2])["number"], 9.0);
}

TEST_F(ErrorLogTest, a_file_that_cannot_be_opened_fails_the_message_naming_the_path) {
  // The missing parent folder makes the open fail; the component does not create it.
  std::filesystem::path unreachable = folder.path() / "no-such-folder" / "errors.jsonl";
  auto object = component(unreachable);
  auto status =
      host::ErrorLog(object).ErrMessage(53, "File not found", "", "UserControl_Show", true);
  ASSERT_FALSE(status.ok());
  // 53 is the error the page reported, 75 the failure of the log itself, and the caller gets the
  // latter.
  EXPECT_EQ(status.failure().number, 75);
  EXPECT_THAT(status.failure().description, HasSubstr(unreachable.string()));
  EXPECT_EQ(object->reports().size(), 1u) << "the report is kept in memory all the same";
}

TEST_F(ErrorLogTest, texts_that_are_not_utf8_are_written_with_replacement_characters) {
  auto object = component(log_path);
  // The byte DF opens a two-byte UTF-8 sequence, but the z after it cannot continue one. By
  // default nlohmann::json throws when it dumps such a text.
  ASSERT_TRUE(
      host::ErrorLog(object).ErrMessage(5, "Fu\xDFzeile", "", "Fu\xDFzeile_TasteClick", true).ok());
  auto line = nlohmann::json::parse(lines_of(log_path).at(0));
  // EF BF BD is U+FFFD in UTF-8. One bad byte becomes one replacement character and the letters
  // around it stay.
  EXPECT_EQ(line["description"], "Fu\xEF\xBF\xBDzeile");
}

TEST_F(ErrorLogTest, without_a_path_reports_stay_in_memory) {
  // An empty path means no file, and a message then succeeds with the report in memory alone.
  auto object = component({});
  ASSERT_TRUE(host::ErrorLog(object).ErrMessage(6, "Overflow", "", "Timer_Timer", true).ok());
  EXPECT_EQ(object->reports().size(), 1u);
  EXPECT_FALSE(object->is_open());
}

TEST_F(ErrorLogTest, err_message_takes_exactly_five_convertible_arguments) {
  auto object = component(log_path);
  // The last argument, the first-report flag, is missing; there is no default for it.
  host::Variant four[] = {1.0, "a", "b", "c"};
  EXPECT_EQ(
      host::invoke_by_name(object, "ErrMessage", host::InvokeKind::Method, four).failure().number,
      449);
  host::Variant text_number[] = {"neun", "a", "b", "c", true};
  EXPECT_EQ(host::invoke_by_name(object, "ErrMessage", host::InvokeKind::Method, text_number)
                .failure()
                .number,
            host::errors::kTypeMismatch);
  // Neither call leaves a report, so the arguments are checked and converted before anything is
  // recorded.
  EXPECT_TRUE(object->reports().empty());
}

TEST_F(ErrorLogTest, the_members_are_found_by_name_without_regard_to_case) {
  auto object = component(log_path);
  EXPECT_TRUE(object->id_of_name("errmessage").ok());
  EXPECT_TRUE(object->id_of_name("CLOSEME").ok());
  // Case is ignored, but the name must match in full: the beginning of CloseMe is not enough.
  EXPECT_EQ(object->id_of_name("Close").failure().number, host::errors::kMemberNotSupported);
}

TEST(Iso8601, a_time_is_written_in_utc_with_milliseconds) {
  using namespace std::chrono;
  // sys_days counts from the epoch in UTC, so no time zone enters into it. The 5 milliseconds must
  // be padded to three digits, as .005.
  auto time =
      sys_days{year{2026} / 12 / 22} + hours{14} + minutes{33} + seconds{47} + milliseconds{5};
  EXPECT_EQ(runtime::iso8601_utc(time), "2026-12-22T14:33:47.005Z");
}

}  // namespace
