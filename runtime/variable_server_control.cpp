/*
 * Follows one variable at a time by its name. The constructor subscribes to every change in the
 * store and on_variable_change() filters by name, so following another variable needs no new
 * subscription. The value is not cached here but read from the store on each request.
 */
#include "runtime/variable_server_control.h"

#include <utility>

namespace runtime {

double ole_date(std::chrono::system_clock::time_point time) {
  // 1899-12-30 lies 25569 days before 1970-01-01.
  constexpr double kDaysBeforeUnixEpoch = 25569.0;
  double seconds = std::chrono::duration<double>(time.time_since_epoch()).count();
  // For 1970-01-02 12:00 UTC the count is 129600 seconds, or 1.5 days, which gives 25570.5.
  return kDaysBeforeUnixEpoch + seconds / 86400.0;
}

VariableServerControl::VariableServerControl(framework::Instruments& instruments,
                                             std::shared_ptr<VariableStore> store)
    : MemberTableObject(kTypeName, kTypeName, instruments), store_(std::move(store)) {
  add_value_property("VariableName", host::VariableServer::kVariableName, variable_name_);
  add_property("Value", host::VariableServer::kValue, [this] { return value(); });
  subscription_ = store_->subscribe([this](const VariableChange& c) { on_variable_change(c); });
}

host::Variant VariableServerControl::value() const {
  if (variable_name_.empty()) return {};
  return store_->read(variable_name_).value_or(host::Variant());
}

void VariableServerControl::on_variable_change(const VariableChange& change) {
  if (variable_name_.empty() || change.name != variable_name_) return;
  ++change_count_;
  host::Variant args[] = {change.value, kQualityGood, ole_date(change.time), change.name,
                          int32_t{0}};
  raise("Change", args);
}

}  // namespace runtime
