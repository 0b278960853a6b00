#pragma once

#include <string>

namespace host {

// How the panel's locale writes numbers in text: the separators that the platform's
// conversions between text and numbers use (on Windows the locale's LOCALE_SDECIMAL and
// LOCALE_STHOUSAND). The default is en-US's.
struct NumberFormat {
  std::string decimal_separator = ".";
  std::string thousands_separator = ",";

  bool operator==(const NumberFormat&) const = default;
};

// The number format that Variant's conversions use unless they are given another.
// Like the Windows thread locale, it is a setting of the platform, not of the page: the
// platform layer sets it from the panel's locale before the page runs, in every loaded copy
// of this code (the program's and the control library's). It is not synchronised: set it
// while no conversion runs.
const NumberFormat& number_format();
void set_number_format(NumberFormat format);

}  // namespace host
