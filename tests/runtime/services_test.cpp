/*
 * Exercises the variable and alarm services over small stores, mostly through the proxies a page
 * uses and by direct member calls where argument counts or types matter. A proxy passes its call
 * to a service object, which works on its store and keeps a list of the writes or screen requests
 * it received. Both service objects share one set of instruments, through which tests plan faults
 * and read the journal of calls. A test can therefore compare the caller's answer with the
 * object's record and the store's content.
 */
#include "runtime/services.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/instruments.h"
#include "host/alarm_service.h"
#include "host/variable_service.h"

namespace {

using runtime::AlarmColour;
using ::testing::HasSubstr;

class ServicesTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: instruments and stores first, then the
  // service objects that take them, then the proxies around those objects. Moving one above what
  // it uses would hand over something not yet constructed.
  framework::Instruments instruments;
  std::shared_ptr<runtime::VariableStore> variables =
      std::make_shared<runtime::VariableStore>(std::vector<runtime::VariableDefinition>{
          {"Ch-1.intern<.hilfe_fehler>", runtime::VariableType::Integer, host::Variant(int16_t{0})},
          {"Ch-1.intern<.bildname>", runtime::VariableType::String, host::Variant("")},
      });
  // The second and third fields are the group and the class, and the last tells whether the alarm
  // is active. Active are two red alarms and one yellow; group 1104 with class 1 has one of each.
  // The alarm in group 1105 is configured but inactive, which separates "matches" from "is
  // counted".
  std::shared_ptr<runtime::AlarmStore> alarms =
      std::make_shared<runtime::AlarmStore>(std::vector<runtime::AlarmDefinition>{
          {1, 1104, 1, AlarmColour::Red, "Motor 1 overload", "", true},
          {2, 1104, 1, AlarmColour::Yellow, "Motor 1 warm", "", true},
          {3, 1104, 2, AlarmColour::Red, "Motor 2 overload", "", true},
          {4, 1105, 1, AlarmColour::Red, "Valve stuck", "", false},
      });
  std::shared_ptr<runtime::VariableServiceObject> variable_object =
      std::make_shared<runtime::VariableServiceObject>(instruments, variables);
  std::shared_ptr<runtime::AlarmServiceObject> alarm_object =
      std::make_shared<runtime::AlarmServiceObject>(instruments, alarms, "/projects/unit");
  host::VariableService variable_service{variable_object};
  host::AlarmService alarm_service{alarm_object};
};

TEST_F(ServicesTest, the_page_reads_and_writes_variables_and_its_writes_are_recorded) {
  ASSERT_TRUE(variable_service.WriteVariable("Ch-1.intern<.hilfe_fehler>", int16_t{17}).ok());
  EXPECT_EQ(variable_service.ReadVariable("Ch-1.intern<.hilfe_fehler>").value(),
            host::Variant(int16_t{17}));
  // The variable is declared as Integer and "abc" does not convert, so the store refuses it.
  auto refused = variable_service.WriteVariable("Ch-1.intern<.hilfe_fehler>", "abc");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().number, host::errors::kTypeMismatch);

  const auto& writes = variable_object->writes();
  // Refused writes are listed too, so the list shows what the page attempted and not just what was
  // stored.
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].name, "Ch-1.intern<.hilfe_fehler>");
  EXPECT_EQ(writes[0].value, host::Variant(int16_t{17}));
  EXPECT_FALSE(writes[0].failure);
  // The entry keeps the value as the page passed it, before any conversion.
  EXPECT_EQ(writes[1].value, host::Variant("abc"));
  ASSERT_TRUE(writes[1].failure);
  EXPECT_EQ(writes[1].failure->number, host::errors::kTypeMismatch);
}

TEST_F(ServicesTest, an_unknown_variable_fails_to_read_naming_it) {
  auto value = variable_service.ReadVariable("parameter<.unbekannt>");
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.failure().number, runtime::kUnknownVariable);
  EXPECT_THAT(value.failure().description, HasSubstr("parameter<.unbekannt>"));
}

TEST_F(ServicesTest, query_alarms_writes_the_counts_as_long_and_answers_whether_any_matched) {
  // The counts start at 99, a number the query cannot produce here, so an argument left unwritten
  // would show.
  host::Variant args[] = {int16_t{1104}, int16_t{1}, int32_t{99}, int32_t{99}};
  // Calling the member directly exposes the arguments themselves, so the type written back can be
  // checked as well as the number.
  auto answer = host::call_method(alarm_object, host::AlarmService::kQueryAlarms, args);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value(), host::Variant(true));
  EXPECT_EQ(args[2], host::Variant(int32_t{1}));
  EXPECT_EQ(args[3], host::Variant(int32_t{1}));
  EXPECT_EQ(args[0], host::Variant(int16_t{1104})) << "group and class are left as passed";
}

TEST_F(ServicesTest, query_alarms_through_the_page_proxy) {
  host::AlarmCounts counts{7, 7};
  // Zero for group and class restricts nothing: all four alarms match, but only the three active
  // ones are counted, giving 2 red and 1 yellow.
  auto any = alarm_service.QueryAlarms(0, 0, counts);
  ASSERT_TRUE(any.ok());
  EXPECT_TRUE(any.value());
  EXPECT_EQ(counts.red, 2);
  EXPECT_EQ(counts.yellow, 1);

  // Reset before each query, so that a zero found afterwards must come from that query.
  counts = {7, 7};
  any = alarm_service.QueryAlarms(1105, 0, counts);
  EXPECT_TRUE(any.value()) << "a configured but inactive alarm matches";
  EXPECT_EQ(counts.red, 0);

  counts = {7, 7};
  any = alarm_service.QueryAlarms(1109, 0, counts);
  EXPECT_FALSE(any.value()) << "no alarm is configured in group 1109";
  EXPECT_EQ(counts.red, 0) << "the counts are written also when nothing matched";
  EXPECT_EQ(counts.yellow, 0);
}

TEST_F(ServicesTest, query_alarms_needs_four_arguments_and_numeric_group_and_class) {
  host::Variant three[] = {int32_t{0}, int32_t{0}, int32_t{0}};
  EXPECT_EQ(
      host::call_method(alarm_object, host::AlarmService::kQueryAlarms, three).failure().number,
      449);
  // The count of arguments is right this time; the call fails because "vier" is not a number.
  host::Variant words[] = {"vier", int32_t{0}, int32_t{0}, int32_t{0}};
  EXPECT_EQ(
      host::call_method(alarm_object, host::AlarmService::kQueryAlarms, words).failure().number,
      host::errors::kTypeMismatch);
}

TEST_F(ServicesTest, open_screen_requests_are_recorded_in_order) {
  std::vector<int32_t> heard;
  // The callback refers to the local vector, so no screen may be opened on this object after the
  // test body returns.
  alarm_object->on_screen_request = [&](int32_t screen) { heard.push_back(screen); };
  ASSERT_TRUE(alarm_service.OpenScreen(1101).ok());
  ASSERT_TRUE(alarm_service.OpenScreen(1102).ok());
  EXPECT_EQ(alarm_object->screen_requests(), (std::vector<int32_t>{1101, 1102}));
  // The callback and the object's own list receive the same screens in the same order.
  EXPECT_EQ(heard, alarm_object->screen_requests());
}

TEST_F(ServicesTest, resolve_file_path_stays_inside_the_project_folder) {
  // Backslashes become forward slashes and the result is placed under the folder the service was
  // given.
  EXPECT_EQ(alarm_service.ResolveFilePath("412_Corvane\\412_Corvane.ini").value(),
            "/projects/unit/412_Corvane/412_Corvane.ini");
  EXPECT_EQ(alarm_service.ResolveFilePath("").value(), "/projects/unit");
  // Four ways out of the folder: a step to the parent, a rooted path, a drive letter, and a path
  // that goes down one level and up two, ending above the start.
  for (const char* outside : {"..\\x.ini", "\\x.ini", "C:\\x.ini", "a\\..\\..\\x.ini"}) {
    SCOPED_TRACE(outside);
    auto path = alarm_service.ResolveFilePath(outside);
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.failure().number, runtime::kBadFileName);
  }
}

TEST_F(ServicesTest, a_planned_fault_makes_a_member_fail_and_is_journaled) {
  // The final 1 limits the fault to a single call, so the second query below runs normally.
  instruments.faults.add(
      {"AlarmService", "QueryAlarms", {-2147418113, "Catastrophic failure", "VisiWin"}, 1});
  host::AlarmCounts counts{3, 4};
  auto failed = alarm_service.QueryAlarms(0, 0, counts);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure().description, "Catastrophic failure");
  EXPECT_EQ(counts.red, 3) << "a failed call leaves the counts as they were";
  EXPECT_TRUE(alarm_service.QueryAlarms(0, 0, counts).ok()) << "the fault was for one call";

  const auto& entries = instruments.journal.entries();
  // The journal holds the failed call as well as the successful one, in call order.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].target, "AlarmService");
  EXPECT_EQ(entries[0].member, "QueryAlarms");
  ASSERT_TRUE(entries[0].failure);
  EXPECT_EQ(entries[0].failure->number, -2147418113);
  // The outgoing arguments are journaled after the call has filled them: index 2 is the red count,
  // 2 for the unrestricted query.
  ASSERT_EQ(entries[1].args_out.size(), 4u);
  EXPECT_EQ(entries[1].args_out[2], host::Variant(int32_t{2}));
}

TEST_F(ServicesTest, a_faulted_write_does_not_reach_the_store) {
  instruments.faults.add(
      {"VariableService", "WriteVariable", {5, "Invalid procedure call or argument", ""}});
  EXPECT_FALSE(variable_service.WriteVariable("Ch-1.intern<.bildname>", "412_Corvane").ok());
  // The store is read directly, past the service, to show that the fault struck before anything
  // was written.
  EXPECT_EQ(variables->read("Ch-1.intern<.bildname>").value(), host::Variant(""));
}

}  // namespace
