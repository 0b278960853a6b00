/*
 * Decides whether a host call fails by scanning the planned faults in the order they were added;
 * the first match that is not still waiting supplies the failure.
 */
#include "framework/fault_plan.h"

#include <algorithm>

#include "host/text.h"

namespace framework {

namespace {

using host::equal_ignoring_case;

bool matches(std::string_view pattern, std::string_view name, bool ignore_case) {
  if (pattern == "*") return true;
  return ignore_case ? equal_ignoring_case(pattern, name) : pattern == name;
}

}  // namespace

void FaultPlan::clear(std::string_view target, std::string_view member) {
  std::erase_if(faults_, [&](const Fault& f) {
    // A fault planned for "*" goes only when "*" is passed; clearing one name leaves it.
    return (target == "*" || f.target == target) &&
           (member == "*" || equal_ignoring_case(f.member, member));
  });
}

std::optional<host::Failure> FaultPlan::take(std::string_view target, std::string_view member,
                                             std::string_view page) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!matches(it->target, target, false) || !matches(it->member, member, true)) continue;
    if (!it->page.empty() && it->page != page) continue;
    if (it->after > 0) {
      --it->after;
      continue;
    }
    host::Failure failure = it->failure;
    // With `times` 2, the first call leaves 1 and the second erases the fault; -1 is not counted
    // down.
    if (it->times > 0 && --it->times == 0) faults_.erase(it);
    return failure;
  }
  return std::nullopt;
}

}  // namespace framework
