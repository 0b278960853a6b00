/*
 * Holds one number format per loaded copy of this code, created with defaults on first use.
 */
#include "host/number_format.h"

#include <utility>

namespace host {

namespace {

NumberFormat& current() {
  static NumberFormat format;
  return format;
}

}  // namespace

const NumberFormat& number_format() {
  return current();
}

void set_number_format(NumberFormat format) {
  current() = std::move(format);
}

}  // namespace host
