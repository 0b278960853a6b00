#include "services/procedure.h"

#include <string>

#include "services/error_reporting.h"

namespace services {

bool Procedure::step(const host::Status& status) {
  if (status.ok()) return true;
  report(status.failure());
  return false;
}

bool Procedure::condition(const host::Result<bool>& result) {
  if (result.ok()) return result.value();
  report(result.failure());
  return true;
}

void Procedure::report(const host::Failure& failure) {
  // Number, description and source are read in this order, then handed on.
  ErrMessage(module_, static_cast<double>(failure.number), failure.description, failure.source,
             name_);
}

}  // namespace services
