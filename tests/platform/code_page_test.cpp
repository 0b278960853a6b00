/*
 * Checks the conversion between the bytes of a code page and UTF-8 in both directions, each with
 * its own table, and the opening of a code page by number. What cannot be converted becomes U+FFFD
 * on the way to UTF-8 and a question mark on the way back. A number that is not known fails at
 * open, before any text is converted.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::CodePage;

// Serves both tables: going to UTF-8, ansi is the input and utf8 the expected result, and going
// back they swap roles.
struct Case {
  const char* name;
  uint32_t code_page;
  std::string ansi;
  std::string utf8;
};

TEST(CodePage, converts_the_ansi_bytes_of_a_code_page_to_utf8) {
  // An incomplete character at the end is dropped, while bad bytes elsewhere are replaced one by
  // one: ED A0 80 gives three U+FFFD. Literals are split where the next letter, such as b, would
  // be read as part of the hex escape.
  const Case cases[] = {
      {"ASCII is ASCII", 1252, "Keys\\F4.gif", "Keys\\F4.gif"},
      {"Windows-1252 umlaut", 1252,
       "\xDC"
       "berdruck",
       "\xC3\x9C"
       "berdruck"},
      {"Windows-1252 euro sign", 1252, "\x80", "\xE2\x82\xAC"},
      {"Windows-1252 undefined byte", 1252,
       "a\x81"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"Windows-1250", 1250,
       "\xA3\xF3"
       "d\x9F",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA"},
      {"UTF-8 as it stands", 65001, "\xC3\xA4", "\xC3\xA4"},
      {"UTF-8 cut inside a character drops it", 65001, "a\xC3", "a"},
      {"UTF-8 cut inside a three-byte character", 65001, "a\xE2\x82", "a"},
      {"a byte that is no UTF-8", 65001,
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"UTF-8 beyond U+10FFFF", 65001, "a\xF5\xBC\x9E\x92",
       "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a surrogate written as UTF-8", 65001, "a\xED\xA0\x80",
       "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a character beyond the basic plane", 65001, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"NUL bytes stay", 1252, std::string("a\0b", 3), std::string("a\0b", 3)},
      {"nothing", 1252, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CodePage::open(c.code_page).value().to_utf8(c.ansi), c.utf8);
  }
}

TEST(CodePage, converts_utf8_to_the_code_page_with_a_question_mark_for_what_it_lacks) {
  // The question mark stands for a whole character, not a byte: the four bytes F0 9F 98 80 give a
  // single one.
  const Case cases[] = {
      {"Windows-1252 umlaut", 1252, "\xDC", "\xC3\x9C"},
      {"a letter Windows-1252 lacks", 1252, "?b",
       "\xC4\x80"
       "b"},
      {"a character beyond the basic plane", 1252, "a?", "a\xF0\x9F\x98\x80"},
      {"a byte that is no UTF-8", 1252, "a?b",
       "a\xFF"
       "b"},
      {"a lone continuation byte", 1252, "a?b",
       "a\x80"
       "b"},
      {"Windows-1250 holds what Windows-1252 lacks", 1250, "\xA3", "\xC5\x81"},
      {"UTF-8 to UTF-8", 65001, "\xC4\x80", "\xC4\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CodePage::open(c.code_page).value().from_utf8(c.utf8), c.ansi);
  }
}

TEST(CodePage, is_windows_1252_by_default_and_refuses_a_number_the_c_library_does_not_know) {
  EXPECT_EQ(CodePage().number(), 1252u);
  EXPECT_EQ(CodePage().to_utf8("\xE4"), "\xC3\xA4");
  for (uint32_t known : {874u, 932u, 936u, 949u, 950u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u,
                         1256u, 1257u, 1258u, 65001u}) {
    SCOPED_TRACE(known);
    EXPECT_TRUE(CodePage::open(known).ok());
  }
  auto unknown = CodePage::open(4711);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.failure().number, 5);
  // The message has to contain the refused number.
  EXPECT_NE(unknown.failure().description.find("4711"), std::string::npos);
}

}  // namespace
