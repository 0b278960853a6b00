/*
 * Reads a locale's number separators from the C library through a temporary locale object, leaving
 * the process's own locale untouched.
 */
#include "platform/locale_data.h"

#include <langinfo.h>
#include <locale.h>

#include <string>

namespace platform {

host::Result<host::NumberFormat> number_format_of_locale(std::string_view windows_name) {
  std::string name(windows_name);
  // Only the first hyphen is replaced: "de-DE" becomes "de_DE" and then "de_DE.UTF-8".
  if (size_t hyphen = name.find('-'); hyphen != std::string::npos) name[hyphen] = '_';
  name += ".UTF-8";
  locale_t locale = newlocale(LC_NUMERIC_MASK, name.c_str(), static_cast<locale_t>(0));
  // en-US's separators are the built-in default: the default locale needs no locale data.
  if (locale == static_cast<locale_t>(0) && windows_name == "en-US") return host::NumberFormat{};
  if (locale == static_cast<locale_t>(0)) {
    return host::Failure{host::errors::kInvalidArgument,
                         "locale " + std::string(windows_name) + " is not installed (no " + name +
                             " in the C library's locales)",
                         "Platform"};
  }
  // Read before freelocale(), because the texts nl_langinfo_l() returns belong to the locale.
  host::NumberFormat format{nl_langinfo_l(RADIXCHAR, locale), nl_langinfo_l(THOUSEP, locale)};
  freelocale(locale);
  return format;
}

}  // namespace platform
