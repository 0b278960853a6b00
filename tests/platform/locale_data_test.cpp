/*
 * Checks that number_format_of_locale turns a tag such as de-DE into the separators of an
 * installed locale, and refuses a tag that has none.
 */
#include "platform/locale_data.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LocaleData, gives_the_separators_of_the_c_librarys_locale) {
  struct Case {
    const char* locale;
    // The decimal separator, then the thousands separator: 1,234.5 against 1.234,5.
    host::NumberFormat format;
  };
  const Case cases[] = {
      {"en-US", {".", ","}},
      {"de-DE", {",", "."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    auto format = platform::number_format_of_locale(c.locale);
    ASSERT_TRUE(format.ok()) << format.failure().description
                             << " (scripts/install-deps.sh installs the locales)";
    EXPECT_EQ(format.value(), c.format);
  }
}

TEST(LocaleData, a_locale_that_is_not_installed_is_refused_by_name) {
  auto format = platform::number_format_of_locale("xx-YY");
  ASSERT_FALSE(format.ok());
  EXPECT_EQ(format.failure().number, host::errors::kInvalidArgument);
  EXPECT_NE(format.failure().description.find("xx-YY"), std::string::npos);
  // The message also carries the C library's spelling, with underscore and encoding.
  EXPECT_NE(format.failure().description.find("xx_YY.UTF-8"), std::string::npos);
}

}  // namespace
