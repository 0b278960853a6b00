/*
 * Checks the types that carry either a value or a failure: Result, its valueless form Status, the
 * Failure they hold, and the HOST_TRY macro. A chain of steps goes on while each gives a value and
 * otherwise hands the first failure to its end. The tests count calls or set a flag inside the
 * steps, because a skipped step cannot be seen from the result alone.
 */
#include "host/result.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::Failure;
using host::Result;
using host::Status;

// Its source differs from the standard failures' default, so comparing with it shows that the
// source survives as well.
const Failure kMismatch{13, "Type mismatch", "Test"};

TEST(Result, holds_either_a_value_or_the_failure_that_kept_it_from_being_made) {
  Result<int> made = 5;
  Result<int> not_made = kMismatch;
  EXPECT_TRUE(made.ok());
  EXPECT_TRUE(static_cast<bool>(made));
  EXPECT_EQ(made.value(), 5);
  EXPECT_FALSE(not_made.ok());
  EXPECT_FALSE(static_cast<bool>(not_made));
  EXPECT_EQ(not_made.failure(), kMismatch);
  // The fallback is used only for a failure; two lines on, the made value 5 wins over 7.
  EXPECT_EQ(not_made.value_or(7), 7);
  EXPECT_EQ(made.value_or(7), 5);
}

TEST(Result, and_then_runs_the_next_step_only_on_a_value) {
  int calls = 0;
  // Fails on an odd number and counts each run, so a test can tell a step that failed from one
  // that never ran.
  auto halve = [&](int v) -> Result<int> {
    ++calls;
    if (v % 2 != 0) return Failure{5, "odd", ""};
    return v / 2;
  };
  // 8 gives 4, then 4 gives 2: two runs.
  EXPECT_EQ(Result<int>(8).and_then(halve).and_then(halve).value(), 2);
  EXPECT_EQ(calls, 2);

  calls = 0;
  EXPECT_EQ(Result<int>(kMismatch).and_then(halve).failure(), kMismatch);
  EXPECT_EQ(calls, 0);

  // The first failing step's failure comes through; later steps do not run.
  calls = 0;
  // 6 gives 3, the second step fails on the odd 3 with number 5, and the third is skipped, so the
  // count is 2, not 3.
  EXPECT_EQ(Result<int>(6).and_then(halve).and_then(halve).and_then(halve).failure().number, 5);
  EXPECT_EQ(calls, 2);
}

TEST(Result, transform_maps_a_value_and_passes_a_failure_through) {
  // Returns a plain string, not a Result: transform wraps it, whereas and_then expects the step to
  // return a Result itself.
  auto text = [](int v) { return std::to_string(v); };
  EXPECT_EQ(Result<int>(42).transform(text).value(), "42");
  EXPECT_EQ(Result<int>(kMismatch).transform(text).failure(), kMismatch);
}

TEST(Status, is_success_by_default_and_chains_like_a_result) {
  Status fine;
  EXPECT_TRUE(fine.ok());
  Status failed = kMismatch;
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure(), kMismatch);

  bool ran = false;
  // Takes no argument, since a successful Status has no value to pass on.
  auto next = [&]() -> Status {
    ran = true;
    return {};
  };
  EXPECT_FALSE(failed.and_then(next).ok());
  EXPECT_FALSE(ran);
  EXPECT_TRUE(fine.and_then(next).ok());
  EXPECT_TRUE(ran);
}

TEST(Status, status_of_keeps_the_failure_and_drops_the_value) {
  EXPECT_TRUE(host::status_of(Result<std::string>("x")).ok());
  EXPECT_EQ(host::status_of(Result<std::string>(kMismatch)).failure(), kMismatch);
}

// Two steps; the second runs only when the first succeeded.
Status two_steps(Result<int> first, bool& second_ran) {
  // On a failure this returns from two_steps at once, turning the failure of a Result<int> into a
  // Status; the flag below then stays false.
  HOST_TRY(first);
  second_ran = true;
  return {};
}

TEST(HostTry, returns_the_failure_from_the_enclosing_function_and_goes_on_after_a_success) {
  bool second_ran = false;
  Status failed = two_steps(kMismatch, second_ran);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure(), kMismatch);
  EXPECT_FALSE(second_ran);

  // The flag is still false from the failed run, so this run alone can have set it.
  EXPECT_TRUE(two_steps(1, second_ran).ok());
  EXPECT_TRUE(second_ran);
}

TEST(Failure, standard_failures_carry_their_numbers_descriptions_and_source) {
  struct Case {
    Failure failure;
    int32_t number;
    const char* description;
  };
  // The given source "S" must come through in each of them; the numbers and texts are the ones
  // scripts compare against or show.
  const Case cases[] = {
      {host::overflow("S"), 6, "Overflow"},
      {host::subscript_out_of_range("S"), 9, "Subscript out of range"},
      {host::division_by_zero("S"), 11, "Division by zero"},
      {host::type_mismatch("S"), 13, "Type mismatch"},
      {host::object_not_set("S"), 91, "Object variable or With block variable not set"},
      {host::invalid_use_of_null("S"), 94, "Invalid use of Null"},
      {host::member_not_supported("S"), 438, "Object doesn't support this property or method"},
      {host::invalid_argument("S"), 5, "Invalid procedure call or argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(c.failure.number, c.number);
    EXPECT_EQ(c.failure.description, c.description);
    EXPECT_EQ(c.failure.source, "S");
  }
}

}  // namespace
