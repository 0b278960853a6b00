#pragma once

#include "framework/instruments.h"

namespace win {

// The journal of the library's own calls (the platform's functions and the framework's
// objects: user control, timer, label). It reaches the host program's journal when the
// program offers one, as an export "CorvaneTrace" of its own module that takes one JSON
// line per entry (our test container does); in any other host it records nothing.
// Faults cannot be planned here: the fault plan stays empty.
framework::Instruments& instruments();

// While a FrameworkCalls lives, the calls made are the framework's own (the children's
// design settings), not the page's: neither this library's journal nor the host's records
// them (the host hears of it through its export "CorvaneTracePause", if it has one).
class FrameworkCalls {
 public:
  FrameworkCalls();
  ~FrameworkCalls();
  FrameworkCalls(const FrameworkCalls&) = delete;
  FrameworkCalls& operator=(const FrameworkCalls&) = delete;

 private:
  framework::Journal::Pause pause_;
};

}  // namespace win
