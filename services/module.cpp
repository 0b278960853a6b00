#include "services/module.h"

namespace services {

namespace {

template <class Service>
host::Result<Service> created_on_first_use(Module& module, Service& slot) {
  if (!slot) {
    auto object = module.platform.create_object(Service::kClassId);
    if (!object) return object.failure();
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

}  // namespace services
