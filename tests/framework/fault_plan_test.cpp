/*
 * Asks a plan of injected failures, call after call, whether that call is to fail. The tests build
 * faults with query_fault, add them to a FaultPlan and read its answers straight from take or,
 * through outcomes, as one character per call. A call can advance the plan's counts even when it
 * passes, so the number and order of calls within a test decide the expected text.
 */
#include "framework/fault_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using framework::FaultPlan;

// Which of `calls` calls of QueryAlarms fail ("x") and which pass ("."), page by page.
std::string outcomes(FaultPlan& plan, int calls, const std::string& page = {}) {
  std::string out;
  // A second run on the same plan goes on from the counts the first one left; it does not start
  // afresh.
  for (int i = 0; i < calls; ++i) out += plan.take("AlarmService", "QueryAlarms", page) ? "x" : ".";
  return out;
}

FaultPlan::Fault query_fault(int times, int after, std::string page = {}) {
  FaultPlan::Fault fault{"AlarmService", "QueryAlarms", host::Failure{5, "x", "AlarmService"},
                         times};
  fault.after = after;
  fault.page = std::move(page);
  return fault;
}

TEST(FaultPlan, a_fault_after_n_lets_the_first_n_matching_calls_pass_then_fails_its_times) {
  struct Case {
    const char* name;
    int times, after;
    const char* expected;  // six calls
  };
  // With times 2 and after 5, calls one to five pass and the sixth fails; the second failure would
  // fall on a seventh call, which is not made.
  const Case cases[] = {
      {"at once, every call", -1, 0, "xxxxxx"},         {"after two, every call", -1, 2, "..xxxx"},
      {"after two, one call", 1, 2, "..x..."},          {"after five, two calls", 2, 5, ".....x"},
      {"after six: never within six", -1, 6, "......"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultPlan plan;
    plan.add(query_fault(c.times, c.after));
    EXPECT_EQ(outcomes(plan, 6), c.expected);
  }
}

TEST(FaultPlan, calls_of_other_members_do_not_count_towards_after) {
  FaultPlan plan;
  plan.add(query_fault(-1, 1));
  // One call differs in the member, the other in the object. Had either counted, the single free
  // pass would be used up and the text below would be "xxx".
  EXPECT_FALSE(plan.take("AlarmService", "OpenScreen"));
  EXPECT_FALSE(plan.take("Fußzeile", "QueryAlarms"));
  EXPECT_EQ(outcomes(plan, 3), ".xx");
}

TEST(FaultPlan, a_waiting_fault_leaves_the_call_to_the_faults_after_it) {
  FaultPlan plan;
  plan.add(query_fault(-1, 2));
  FaultPlan::Fault second = query_fault(1, 0);
  second.failure.number = 7;
  plan.add(second);
  // The first fault counts this call as one of its two passes although the second fault answers
  // it. One pass is left, hence ".xx" below; if answered calls went uncounted it would be "..x".
  auto first_call = plan.take("AlarmService", "QueryAlarms");
  ASSERT_TRUE(first_call);
  EXPECT_EQ(first_call->number, 7);
  EXPECT_EQ(outcomes(plan, 3), ".xx");
}

TEST(FaultPlan, a_fault_of_one_page_fails_only_that_pages_calls) {
  FaultPlan plan;
  plan.add(query_fault(-1, 1, "B"));
  EXPECT_EQ(outcomes(plan, 2, "A"), "..");
  EXPECT_EQ(outcomes(plan, 2, ""), "..");
  EXPECT_EQ(outcomes(plan, 3, "B"), ".xx") << "only B's calls count towards after";

  FaultPlan any_page;
  // An empty page in the fault matches calls from any page, also those made without one.
  any_page.add(query_fault(-1, 0));
  EXPECT_EQ(outcomes(any_page, 1, "A") + outcomes(any_page, 1, "B") + outcomes(any_page, 1), "xxx");
}

}  // namespace
