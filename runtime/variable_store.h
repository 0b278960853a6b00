#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"
#include "host/variant.h"
#include "runtime/project.h"

namespace runtime {

// The failure number of a read or write of a variable that the project does not declare.
inline constexpr int32_t kUnknownVariable = static_cast<int32_t>(0x80041001u);

// A new value of a variable, as subscribers and the on_change hook see it.
struct VariableChange {
  std::string name;
  host::Variant value;
  std::chrono::system_clock::time_point time;
};

using ChangeCallback = std::function<void(const VariableChange&)>;

// A subscriber's hold on its notifications: they stop when it is cancelled or destroyed.
// Safe to outlive the store.
class Subscription {
 public:
  Subscription() = default;
  ~Subscription() { cancel(); }
  Subscription(Subscription&& other) noexcept;
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  void cancel();

 private:
  friend class VariableStore;
  struct Subscribers;
  Subscription(std::weak_ptr<Subscribers> list, uint64_t id) : list_(std::move(list)), id_(id) {}

  std::weak_ptr<Subscribers> list_;
  uint64_t id_ = 0;
};

// The runtime's variables, each with its declared type; values are always of that type.
class VariableStore {
 public:
  struct Variable {
    std::string name;
    VariableType type;
    host::Variant value;
    std::chrono::system_clock::time_point changed;  // of the latest change; start-up at first
  };

  explicit VariableStore(const std::vector<VariableDefinition>& definitions);
  ~VariableStore();
  VariableStore(const VariableStore&) = delete;
  VariableStore& operator=(const VariableStore&) = delete;

  // Takes a full variable name (exact spelling); returns its current value, of the declared
  // type. Fails with kUnknownVariable, naming the variable, when the project does not
  // declare it.
  host::Result<host::Variant> read(std::string_view name) const;

  // Takes a name and a value of any kind; converts the value to the declared type and
  // stores it. Subscribers and on_change hear of it only when the stored value changed.
  // Fails with kUnknownVariable, or with the conversion's failure (13 Type mismatch,
  // 6 Overflow, 94 Invalid use of Null); the variable then keeps its value.
  host::Status write(std::string_view name, const host::Variant& value);

  // The variable of that name, or null.
  const Variable* find(std::string_view name) const;
  // All variables in the order the project declares them.
  const std::vector<Variable>& variables() const { return variables_; }

  // Calls `callback` after every change of any variable's value, until the subscription
  // ends. Callbacks may read and write variables.
  [[nodiscard]] Subscription subscribe(ChangeCallback callback);

  // Called after the subscribers on every change; for the panel.
  ChangeCallback on_change;

 private:
  std::vector<Variable> variables_;
  std::map<std::string, size_t, std::less<>> index_;
  std::shared_ptr<Subscription::Subscribers> subscribers_;
};

}  // namespace runtime
