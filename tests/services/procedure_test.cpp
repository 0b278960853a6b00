/*
 * Checks how services::Procedure carries a sequence of steps past failures: a failed step is
 * reported under the procedure's name, and the code after it goes on. `step`, `condition` and
 * `store` take a finished Status or Result and differ in what a failure gives back: false, true,
 * or false with the target left as it was. The fixture's module collects the reports, which the
 * tests read back in order.
 */
#include "services/procedure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_platform.h"

namespace {

using host::Failure;
using host::Result;
using host::Status;

class ProcedureTest : public ::testing::Test {
 protected:
  testing_support::FakeModule fake;
  // Built from `fake.module`, so it has to follow `fake` in the class.
  services::Procedure proc{fake.module, "UserControl_Show"};
};

TEST_F(ProcedureTest, three_failing_steps_report_three_times_in_order_and_the_other_steps_run) {
  std::vector<int> ran;
  // Runs as an argument, before proc.step sees its result; `ran` thus shows that no failure kept a
  // later step from being evaluated.
  auto step = [&](int n, std::optional<Failure> failure) -> Status {
    ran.push_back(n);
    if (failure) return *failure;
    return {};
  };
  proc.step(step(1, Failure{53, "File not found", "A"}));
  proc.step(step(2, std::nullopt));
  proc.step(step(3, Failure{91, "Object variable or With block variable not set", "B"}));
  proc.step(step(4, Failure{-2147220991, "Unknown variable", "C"}));
  proc.step(step(5, std::nullopt));

  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5}));
  auto reports = fake.reports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(fake.reported_numbers(), (std::vector<int32_t>{53, 91, -2147220991}));
  EXPECT_EQ(reports[0].description, "File not found");
  EXPECT_EQ(reports[0].source, "A");
  EXPECT_EQ(reports[2].source, "C");
  for (const auto& r : reports) EXPECT_EQ(r.procedure, "UserControl_Show");
  EXPECT_TRUE(reports[0].first);
  EXPECT_FALSE(reports[1].first);
  EXPECT_FALSE(reports[2].first);
}

TEST_F(ProcedureTest, a_step_returns_whether_it_succeeded) {
  EXPECT_TRUE(proc.step(Status()));
  EXPECT_FALSE(proc.step(Status(host::overflow())));
  EXPECT_TRUE(proc.step(Result<int>(1)));
  EXPECT_FALSE(proc.step(Result<int>(host::type_mismatch())));
  EXPECT_EQ(fake.reported_numbers(), (std::vector<int32_t>{6, 13}));
}

TEST_F(ProcedureTest, a_failing_condition_is_reported_and_takes_the_true_branch) {
  std::string branch;
  // A failure counts as true, the same way Visual Basic enters the block of a failing If under On
  // Error Resume Next.
  if (proc.condition(Result<bool>(host::Failure{438, "no such member", "Footer"}))) {
    branch = "true";
  } else {
    branch = "false";
  }
  EXPECT_EQ(branch, "true");
  EXPECT_EQ(fake.reported_numbers(), (std::vector<int32_t>{438}));
}

TEST_F(ProcedureTest, a_condition_that_can_be_evaluated_gives_its_value_and_reports_nothing) {
  EXPECT_TRUE(proc.condition(Result<bool>(true)));
  EXPECT_FALSE(proc.condition(Result<bool>(false)));
  EXPECT_TRUE(fake.reports().empty());
}

TEST_F(ProcedureTest, a_failing_store_keeps_the_old_value_and_a_successful_one_converts) {
  int16_t count = 4;
  EXPECT_FALSE(proc.store(count, Result<int32_t>(host::overflow())));
  EXPECT_EQ(count, 4);
  // The 32-bit result is narrowed to the 16-bit target; the failure above must leave the 4 in
  // place.
  EXPECT_TRUE(proc.store(count, Result<int32_t>(12)));
  EXPECT_EQ(count, 12);

  std::string name = "old";
  EXPECT_FALSE(proc.store(name, Result<std::string>(host::invalid_use_of_null())));
  EXPECT_EQ(name, "old");
  EXPECT_EQ(fake.reported_numbers(), (std::vector<int32_t>{6, 94}));
}

TEST_F(ProcedureTest, a_step_of_several_operations_stops_at_its_first_failure_and_reports_once) {
  bool second_ran = false;
  // Given a callable, `step` runs it. HOST_TRY returns from the lambda at the division by zero, so
  // the overflow at its end is not reached and 11 is the one number reported.
  proc.step([&]() -> Status {
    HOST_TRY(Status(host::division_by_zero()));
    second_ran = true;
    return Status(host::overflow());
  });
  EXPECT_FALSE(second_ran);
  EXPECT_EQ(fake.reported_numbers(), (std::vector<int32_t>{11}));
}

}  // namespace
