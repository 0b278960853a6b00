#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "host/failure.h"

namespace host {

// A value or the failure that kept it from being made. Dropping a failure is explicit:
// call ignore_failure().
template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  const Failure& failure() const {
    assert(!ok());
    return std::get<1>(state_);
  }
  T value_or(T fallback) const { return ok() ? std::get<0>(state_) : std::move(fallback); }

  // f: T -> Result<U>. Chains a step that may fail on the value.
  template <class F>
  auto and_then(F&& f) const& -> std::invoke_result_t<F, const T&> {
    if (!ok()) return failure();
    return std::forward<F>(f)(std::get<0>(state_));
  }
  // f: T -> U. Maps the value; a failure passes through.
  template <class F>
  auto transform(F&& f) const& -> Result<std::invoke_result_t<F, const T&>> {
    if (!ok()) return failure();
    return std::forward<F>(f)(std::get<0>(state_));
  }

  void ignore_failure() const {}

 private:
  std::variant<T, Failure> state_;
};

// Success or a failure, with nothing to carry.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Failure& failure() const {
    assert(!ok_);
    return failure_;
  }
  template <class F>
  auto and_then(F&& f) const -> std::invoke_result_t<F> {
    if (!ok_) return failure_;
    return std::forward<F>(f)();
  }
  void ignore_failure() const {}

 private:
  Failure failure_;
  bool ok_ = true;
};

using Status = Result<void>;

// Turns any Result into a Status, dropping its value.
template <class T>
Status status_of(const Result<T>& r) {
  if (!r.ok()) return r.failure();
  return {};
}

}  // namespace host

// Returns the failure of a Status or Result expression from the enclosing function.
#define HOST_TRY(expr)                                            \
  do {                                                            \
    auto&& host_try_result_ = (expr);                             \
    if (!host_try_result_.ok()) return host_try_result_.failure(); \
  } while (0)
