/*
 * Builds the standard runtime failures, pairing each number with its fixed description so that
 * callers supply at most a source. The dispatch helpers return object_not_set() for a null object,
 * and the arithmetic returns overflow().
 */
#include "host/failure.h"

#include <utility>

namespace host {

Failure overflow(std::string source) {
  // The braces fill Failure by position: number, description, source. Swapping the two string
  // fields there would still compile but mix up their contents.
  return {errors::kOverflow, "Overflow", std::move(source)};
}
Failure subscript_out_of_range(std::string source) {
  return {errors::kSubscriptOutOfRange, "Subscript out of range", std::move(source)};
}
Failure division_by_zero(std::string source) {
  return {errors::kDivisionByZero, "Division by zero", std::move(source)};
}
Failure type_mismatch(std::string source) {
  return {errors::kTypeMismatch, "Type mismatch", std::move(source)};
}
Failure object_not_set(std::string source) {
  return {errors::kObjectNotSet, "Object variable or With block variable not set",
          std::move(source)};
}
Failure invalid_use_of_null(std::string source) {
  return {errors::kInvalidUseOfNull, "Invalid use of Null", std::move(source)};
}
Failure member_not_supported(std::string source) {
  return {errors::kMemberNotSupported, "Object doesn't support this property or method",
          std::move(source)};
}
Failure invalid_argument(std::string source) {
  return {errors::kInvalidArgument, "Invalid procedure call or argument", std::move(source)};
}

}  // namespace host
