/*
 * Turns a generator's definition and a simulated time into one number. Ramp, sine and steps depend
 * on the time alone. The random walk builds on its last value, the time it has reached and its
 * seeded random state, so its calls must come in time order.
 */
#include "panel/session/value_generators.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace panel {

const char* shape_name(ValueGenerator::Shape shape) {
  switch (shape) {
    case ValueGenerator::Shape::Ramp:
      return "ramp";
    case ValueGenerator::Shape::Sine:
      return "sine";
    case ValueGenerator::Shape::RandomWalk:
      return "random_walk";
    case ValueGenerator::Shape::Steps:
      return "steps";
  }
  return "ramp";
}

std::optional<ValueGenerator::Shape> shape_of_name(std::string_view name) {
  for (auto shape : {ValueGenerator::Shape::Ramp, ValueGenerator::Shape::Sine,
                     ValueGenerator::Shape::RandomWalk, ValueGenerator::Shape::Steps}) {
    if (name == shape_name(shape)) return shape;
  }
  return std::nullopt;
}

RunningGenerator::RunningGenerator(ValueGenerator definition, double start_s)
    : definition_(std::move(definition)), start_s_(start_s), random_(definition_.seed) {}

double RunningGenerator::value_at(double time_s) {
  const ValueGenerator& g = definition_;
  const double t = std::max(0.0, time_s - start_s_);
  // A period of zero or less counts as one second, which keeps the divisions below defined.
  const double period = g.period_s > 0 ? g.period_s : 1;
  const double middle = (g.low + g.high) / 2;
  double value = g.low;
  switch (g.shape) {
    case ValueGenerator::Shape::Ramp: {
      double phase = std::fmod(t, period) / period;
      value = g.low + (g.high - g.low) * phase;
      break;
    }
    case ValueGenerator::Shape::Sine:
      value = middle + (g.high - g.low) / 2 * std::sin(2 * std::numbers::pi * t / period);
      break;
    case ValueGenerator::Shape::RandomWalk: {
      // With a range of 0 to 100 and a period of 10, a call one second after the last moves the
      // value by at most 10. A repeated time leaves it where it was.
      double now = last_.value_or(middle);
      const double elapsed = std::max(0.0, t - walked_s_);
      walked_s_ = t;
      std::uniform_real_distribution<double> step(-1.0, 1.0);
      now += step(random_) * (g.high - g.low) * elapsed / period;
      // low may lie above high, and std::clamp needs its bounds in order.
      value = std::clamp(now, std::min(g.low, g.high), std::max(g.low, g.high));
      break;
    }
    case ValueGenerator::Shape::Steps: {
      if (g.steps.empty()) break;
      // With a period of 10 and three values, t = 25 gives index 2 and t = 30 wraps to 0.
      auto index = static_cast<size_t>(std::floor(t / period)) % g.steps.size();
      value = g.steps[index];
      break;
    }
  }
  last_ = value;
  return value;
}

}  // namespace panel
