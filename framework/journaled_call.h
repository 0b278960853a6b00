#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "framework/instruments.h"
#include "host/result.h"
#include "host/variant.h"

namespace framework {

// Runs `call` as the member `member` of `target` unless a fault is planned for it, and
// journals the call with its arguments and outcome. What our platforms do for every call
// the page makes into them.
template <class T, class Call>
host::Result<T> journaled_call(Instruments& instruments, const char* target, const char* member,
                               std::vector<host::Variant> args, Call call) {
  JournalEntry entry;
  entry.target = target;
  entry.member = member;
  entry.kind = host::InvokeKind::Method;
  entry.args = std::move(args);
  host::Result<T> outcome = [&]() -> host::Result<T> {
    if (auto fault = instruments.faults.take(target, member, instruments.journal.page()))
      return *fault;
    return call();
  }();
  if (!outcome.ok()) {
    entry.failure = outcome.failure();
  } else if constexpr (!std::is_void_v<T>) {
    entry.result = host::Variant(outcome.value());
  }
  instruments.journal.record(std::move(entry));
  return outcome;
}

}  // namespace framework
