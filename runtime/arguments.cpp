/*
 * Compares a call's argument count with the declared one, taking the failure for a missing
 * argument from the framework's own argument().
 */
#include "runtime/arguments.h"

#include "framework/member_table_object.h"

namespace runtime {

host::Status expect_arguments(std::span<host::Variant> args, size_t count) {
  if (args.size() < count) return status_of(framework::argument(args, args.size()));
  if (args.size() > count) {
    return host::Failure{450, "Wrong number of arguments or invalid property assignment", ""};
  }
  return {};
}

}  // namespace runtime
