#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

// A value generator of the workbench: it writes a numeric runtime variable at every tick of
// the panel's timer, as the line would, from the panel's simulated time (one timer interval
// a tick, so that a paused timer holds the values and a faster one hurries them).
struct ValueGenerator {
  enum class Shape { Ramp, Sine, RandomWalk, Steps };
  std::string variable;
  Shape shape = Shape::Ramp;
  // Ramp and sine: one cycle. Random walk: the time a walk in one direction takes to cross
  // the range. Steps: how long each value of the list holds.
  double period_s = 10;
  double low = 0;  // the range; steps ignore it
  double high = 100;
  std::vector<double> steps;  // Steps only: the values, in turn
  uint32_t seed = 1;          // RandomWalk only
};

const char* shape_name(ValueGenerator::Shape shape);  // "ramp", "sine", "random_walk", "steps"
std::optional<ValueGenerator::Shape> shape_of_name(std::string_view name);

// A generator as it runs, from the simulated time it was started at.
class RunningGenerator {
 public:
  RunningGenerator(ValueGenerator definition, double start_s);

  // Takes the simulated time in seconds (not before the last call); returns the value then.
  // A ramp climbs from low to high in each period and starts again at low; a sine swings
  // around the middle of the range, starting there; a random walk starts in the middle
  // and moves by at most (high - low) / period per second, kept inside the range; steps
  // take each value of the list in turn for one period each.
  double value_at(double time_s);

  const ValueGenerator& definition() const { return definition_; }
  std::optional<double> last() const { return last_; }

 private:
  ValueGenerator definition_;
  double start_s_ = 0;
  double walked_s_ = 0;  // the time the random walk has reached
  std::mt19937 random_;
  std::optional<double> last_;
};

// An alarm script of the workbench: raises a configured alarm, clears it `every_s` later,
// raises it again, and so on, in the panel's simulated time.
struct AlarmScript {
  int32_t alarm = 0;
  double every_s = 5;
  double next_s = 0;  // when it next changes the alarm; set when it starts
  bool raise_next = true;
};

}  // namespace panel
