/*
 * Gives the library its runtime operations on two service objects kept in module.state.services.
 * Each operation fetches its service through created_on_first_use and chains the call with
 * and_then, so a failed creation comes back as the operation's own result. Nothing is reported
 * here; callers decide, for example through Procedure::store or by suppressing the failure as
 * HoleBild does.
 */
#include "services/module.h"

#include <utility>

namespace services {

namespace {

template <class Service>
host::Result<Service> created_on_first_use(Module& module, Service& slot) {
  if (!slot) {
    auto object = module.platform.create_object(Service::kClassId);
    if (!object) return object.failure();
    // Without this check the caller would receive an empty service as a success. The slot is
    // assigned only after both checks, so it stays empty on failure.
    if (!object.value()) return host::object_not_set();
    slot = Service(object.value());
  }
  return slot;
}

}  // namespace

host::Result<host::VariableService> variable_service(Module& module) {
  return created_on_first_use(module, module.state.services.variables);
}

host::Result<host::AlarmService> alarm_service(Module& module) {
  return created_on_first_use(module, module.state.services.alarms);
}

host::Result<host::Variant> read_variable(Module& module, std::string_view name) {
  return variable_service(module).and_then(
      [&](host::VariableService service) { return service.ReadVariable(name); });
}

host::Status write_variable(Module& module, std::string_view name, host::Variant value) {
  return variable_service(module).and_then([&](host::VariableService service) {
    // The value is this function's own parameter, captured by reference, so it can be moved on
    // without another copy.
    return service.WriteVariable(name, std::move(value));
  });
}

host::Result<bool> query_alarms(Module& module, int32_t group, int32_t alarm_class,
                                host::AlarmCounts& counts) {
  return alarm_service(module).and_then([&](host::AlarmService service) {
    // If the service cannot be created this call is skipped, and counts keeps what the caller put
    // in it.
    return service.QueryAlarms(group, alarm_class, counts);
  });
}

host::Status open_screen(Module& module, int32_t screen) {
  return alarm_service(module).and_then(
      [&](host::AlarmService service) { return service.OpenScreen(screen); });
}

host::Result<std::string> resolve_file_path(Module& module, std::string_view name) {
  return alarm_service(module).and_then(
      [&](host::AlarmService service) { return service.ResolveFilePath(name); });
}

}  // namespace services
