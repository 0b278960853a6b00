/*
 * Checks the values that a RunningGenerator computes from a ValueGenerator's settings and a start
 * time. Ramp, sine and steps are compared at chosen times in a table, while the random walk is
 * followed second by second against its range and pace. The shape names are turned into text and
 * back.
 */
#include "panel/session/value_generators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using panel::RunningGenerator;
using panel::ValueGenerator;
using Shape = ValueGenerator::Shape;

ValueGenerator generator(Shape shape, double period, double low, double high) {
  ValueGenerator g;
  g.variable = "v";
  g.shape = shape;
  g.period_s = period;
  g.low = low;
  g.high = high;
  return g;
}

TEST(ValueGenerators, each_shape_gives_its_value_at_a_time_since_it_started) {
  // The period of a step list is the time for one step: three steps of 2 s make the list start
  // again at 6 s.
  ValueGenerator steps = generator(Shape::Steps, 2, 0, 0);
  steps.steps = {7, 8, 9};
  struct Case {
    const char* name;
    ValueGenerator g;
    double time_s;  // since the start at 10 s
    double value;
  } cases[] = {
      {"ramp at its start", generator(Shape::Ramp, 4, 0, 100), 0, 0},
      {"ramp a quarter in", generator(Shape::Ramp, 4, 0, 100), 1, 25},
      {"ramp just before its end", generator(Shape::Ramp, 4, 0, 100), 3.9, 97.5},
      {"ramp starts again", generator(Shape::Ramp, 4, 0, 100), 4, 0},
      {"a falling ramp", generator(Shape::Ramp, 4, 100, 0), 1, 75},
      {"sine in the middle at its start", generator(Shape::Sine, 8, -10, 10), 0, 0},
      {"sine at its top", generator(Shape::Sine, 8, -10, 10), 2, 10},
      {"sine at its bottom", generator(Shape::Sine, 8, -10, 10), 6, -10},
      {"the first step", steps, 0, 7},
      {"the first step to its end", steps, 1.99, 7},
      {"the second step", steps, 2, 8},
      {"the list again", steps, 6, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting at 10 shows that the elapsed time counts, not the clock: a sine of period 8 asked
    // at 12 is a quarter through and at its top.
    RunningGenerator running(c.g, 10);
    EXPECT_NEAR(running.value_at(10 + c.time_s), c.value, 1e-9);
  }
}

TEST(ValueGenerators, a_random_walk_starts_in_the_middle_keeps_to_its_range_and_its_pace) {
  ValueGenerator g = generator(Shape::RandomWalk, 10, 0, 100);
  RunningGenerator walk(g, 0);
  double previous = walk.value_at(0);
  EXPECT_EQ(previous, 50);
  // Without this flag a walk that stayed at 50 would pass the range and pace checks.
  bool moved = false;
  for (int second = 1; second <= 500; ++second) {
    double value = walk.value_at(second);
    SCOPED_TRACE("second " + std::to_string(second));
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 100);
    // Here the pace is (100 - 0) / 10, so at most 10 between two seconds; the small addition
    // absorbs rounding.
    ASSERT_LE(std::fabs(value - previous), 10 + 1e-9) << "(high - low) / period a second";
    moved = moved || value != previous;
    previous = value;
  }
  EXPECT_TRUE(moved);
  // The same seed walks the same way: a saved scenario holds the values, not the seed.
  RunningGenerator again(g, 0);
  // Both walks get the same calls in the same order before their values at 1 s are compared.
  again.value_at(0);
  RunningGenerator first(g, 0);
  first.value_at(0);
  EXPECT_EQ(again.value_at(1), first.value_at(1));
}

TEST(ValueGenerators, shapes_have_the_names_of_the_api) {
  for (Shape shape : {Shape::Ramp, Shape::Sine, Shape::RandomWalk, Shape::Steps}) {
    SCOPED_TRACE(panel::shape_name(shape));
    EXPECT_EQ(panel::shape_of_name(panel::shape_name(shape)), shape);
  }
  EXPECT_FALSE(panel::shape_of_name("square"));
}

}  // namespace
