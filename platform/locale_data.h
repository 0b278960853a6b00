#pragma once

#include <string_view>

#include "host/number_format.h"
#include "host/result.h"

namespace platform {

// Takes a locale as Windows names it, language and region ("de-DE", "en-US"); returns the
// separators with which the C library's locale of that language and region
// ("de_DE.UTF-8") writes numbers: de-DE gives "," and ".", en-US "." and ",".
// Fails with 5 (Invalid procedure call or argument) when that locale is not installed, but
// for en-US, whose separators are the built-in default.
// Notes: Windows and the C library agree on the separators of the locales a panel uses;
// where they differ (fr-FR's thousands separator, say), the C library's counts.
host::Result<host::NumberFormat> number_format_of_locale(std::string_view windows_name);

}  // namespace platform
