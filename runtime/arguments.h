#pragma once

#include <cstddef>
#include <span>

#include "host/result.h"
#include "host/variant.h"

namespace runtime {

// Takes a member's arguments and the number it declares; fails with 449 (Argument not
// optional) when one is missing and with 450 (Wrong number of arguments) when there are
// more, as the platform does for late-bound calls.
host::Status expect_arguments(std::span<host::Variant> args, size_t count);

}  // namespace runtime
