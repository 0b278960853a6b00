#pragma once

#include <string>
#include <string_view>

namespace host {

// Whether `a` and `b` are the same text without regard to the case of the letters A to Z,
// as the platform matches member names, class identifiers, ProgIDs and settings names.
// Bytes outside A-Z and a-z (UTF-8 sequences among them) must be equal.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// `text` with A to Z turned into a to z; every other byte as it stands.
std::string ascii_lowercase(std::string_view text);

}  // namespace host
