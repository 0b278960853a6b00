#pragma once

#include <concepts>
#include <type_traits>

#include "host/result.h"
#include "services/module.h"

namespace services {

// The failure rule of every procedure of the library, in one place. A procedure creates a
// Procedure on entry (arming its handler under its fixed name) and runs its steps through
// it: a failing step is reported through ErrMessage under that name and the procedure goes
// on with the next step; a failing condition counts as true; a value that a failing step
// would have stored keeps its old value. Nothing is passed to the caller.
class Procedure {
 public:
  Procedure(Module& module, const char* name) : module_(module), name_(name) {}
  Procedure(const Procedure&) = delete;
  Procedure& operator=(const Procedure&) = delete;

  Module& module() { return module_; }

  // One step. Returns whether it succeeded.
  bool step(const host::Status& status);
  template <class T>
  bool step(const host::Result<T>& result) {
    return step(host::status_of(result));
  }
  // A step of several operations: the lambda returns at its first failure.
  template <class F>
    requires std::invocable<F&>
  bool step(F&& f) {
    return step(f());
  }

  // A value step: `target` takes the value only when the step succeeded.
  template <class T, class U>
  bool store(T& target, const host::Result<U>& result) {
    if (!result.ok()) return step(result.failure());
    target = static_cast<T>(result.value());
    return true;
  }

  // A decision. A failing condition is reported and counts as true, so that the steps of
  // the branch a true condition takes run.
  bool condition(const host::Result<bool>& result);

  // Reports a failure under the procedure's name.
  void report(const host::Failure& failure);

 private:
  Module& module_;
  const char* name_;
};

}  // namespace services
