#pragma once

#include <cstdint>
#include <string>

namespace host {

// A failure of a host call, a conversion or an arithmetic step: number, description and
// source, as the page's original platform carries them in its error object.
// Notes: on a COM host the number maps to the HRESULT's runtime-error range
// (0x800A0000 + number), description and source to the error info.
struct Failure {
  int32_t number = 0;
  std::string description;
  std::string source;

  bool operator==(const Failure&) const = default;
};

// The platform's standard runtime errors, with their standard descriptions.
namespace errors {
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kSubscriptOutOfRange = 9;
inline constexpr int32_t kDivisionByZero = 11;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kObjectNotSet = 91;
inline constexpr int32_t kInvalidUseOfNull = 94;
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kInvalidPicture = 481;
inline constexpr int32_t kCannotCreateObject = 429;
inline constexpr int32_t kMemberNotSupported = 438;
inline constexpr int32_t kInvalidArgument = 5;
}  // namespace errors

Failure overflow(std::string source = {});
Failure subscript_out_of_range(std::string source = {});
Failure division_by_zero(std::string source = {});
Failure type_mismatch(std::string source = {});
Failure object_not_set(std::string source = {});
Failure invalid_use_of_null(std::string source = {});
Failure member_not_supported(std::string source = {});
Failure invalid_argument(std::string source = {});

}  // namespace host
