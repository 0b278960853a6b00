/*
 * Keeps the variables in declaration order, with an index from name to position, and tells
 * subscribers about changes. A write converts, compares, stores and only then notifies.
 * Subscriptions point weakly at a list the store owns, so cancelling one after the store is gone
 * does nothing.
 */
#include "runtime/variable_store.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace runtime {

struct Subscription::Subscribers {
  struct Entry {
    uint64_t id;
    // Shared, so that the copy of the list made in write() keeps a callback alive even while it
    // cancels its own subscription.
    std::shared_ptr<ChangeCallback> callback;
  };
  std::vector<Entry> entries;
  // Ids start at 1 because 0 marks a Subscription that holds nothing.
  uint64_t next_id = 1;

  bool contains(uint64_t id) const {
    return std::any_of(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
  }
};

Subscription::Subscription(Subscription&& other) noexcept
    : list_(std::move(other.list_)), id_(std::exchange(other.id_, 0)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // The old subscription must end first; otherwise its entry would stay in the list with nobody
    // left to remove it.
    cancel();
    list_ = std::move(other.list_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void Subscription::cancel() {
  if (auto list = list_.lock()) {
    std::erase_if(list->entries, [this](const Subscribers::Entry& e) { return e.id == id_; });
  }
  list_.reset();
  id_ = 0;
}

VariableStore::VariableStore(const std::vector<VariableDefinition>& definitions)
    : subscribers_(std::make_shared<Subscription::Subscribers>()) {
  auto start = std::chrono::system_clock::now();
  for (const auto& d : definitions) {
    assert(!index_.count(d.name) && "the project loader refuses duplicate variables");
    // The size before push_back is the new variable's position, 0 for the first.
    index_.emplace(d.name, variables_.size());
    variables_.push_back({d.name, d.type, d.value, start});
  }
}

VariableStore::~VariableStore() = default;

const VariableStore::Variable* VariableStore::find(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &variables_[it->second];
}

namespace {

host::Failure unknown_variable(std::string_view name) {
  return {kUnknownVariable, "Variable \"" + std::string(name) + "\" is not defined in the project",
          "VariableService"};
}

}  // namespace

host::Result<host::Variant> VariableStore::read(std::string_view name) const {
  const Variable* v = find(name);
  if (!v) return unknown_variable(name);
  return v->value;
}

host::Status VariableStore::write(std::string_view name, const host::Variant& value) {
  auto it = index_.find(name);
  if (it == index_.end()) return unknown_variable(name);
  Variable& v = variables_[it->second];
  auto converted = convert_to(v.type, value);
  if (!converted) {
    host::Failure failure = converted.failure();
    failure.source = "VariableService";
    return failure;
  }
  // The comparison uses the converted value: if the text "5" converts to the 5 already stored, the
  // write succeeds without a notification or a new time.
  if (converted.value() == v.value) return {};
  v.value = converted.value();
  v.changed = std::chrono::system_clock::now();

  // Callbacks may write variables or end subscriptions: work on a copy of the list and
  // skip those cancelled on the way.
  VariableChange change{v.name, v.value, v.changed};
  // A callback subscribed during this round is not in the copy and first hears of the next change.
  auto entries = subscribers_->entries;
  for (const auto& entry : entries) {
    if (subscribers_->contains(entry.id)) (*entry.callback)(change);
  }
  if (on_change) on_change(change);
  return {};
}

Subscription VariableStore::subscribe(ChangeCallback callback) {
  uint64_t id = subscribers_->next_id++;
  subscribers_->entries.push_back({id, std::make_shared<ChangeCallback>(std::move(callback))});
  return Subscription(subscribers_, id);
}

}  // namespace runtime
