/*
 * Checks two helpers for JSON output: is_utf8, which judges a byte string, and json_text, which
 * writes a document even when its strings hold bytes that are not UTF-8. The second test feeds the
 * written text back to the first helper, so the two must agree on what is valid.
 */
#include "framework/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonText, utf8_is_told_from_every_other_byte_sequence) {
  struct Row {
    const char* name;
    std::string bytes;
    bool utf8;
  };
  // The NUL row gives its length, since a plain literal would end at the NUL. "\xDC" stands apart
  // from "berdruck" because b and e are hex digits and would be drawn into the escape.
  const Row rows[] = {
      {"ASCII with a NUL", std::string("a\0b", 3), true},
      {"two bytes (Ü)", "\xC3\x9C", true},
      {"three bytes (€)", "\xE2\x82\xAC", true},
      {"four bytes (U+1F600)", "\xF0\x9F\x98\x80", true},
      {"the highest code point", "\xF4\x8F\xBF\xBF", true},
      {"Latin-1 Ü",
       "\xDC"
       "berdruck",
       false},
      {"an overlong '.'", "\xC0\xAE", false},
      {"an overlong '/' in three bytes", "\xE0\x80\xAF", false},
      {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"a lone continuation byte", "\x80", false},
      {"a character cut short", "\xE2\x82", false},
      {"a lead byte that never leads", "\xFF", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(framework::is_utf8(row.bytes), row.utf8);
  }
}

TEST(JsonText, bytes_that_are_not_utf8_are_written_as_replacement_characters) {
  nlohmann::json document = {{"picture",
                              "\xDC"
                              "berdruck.gif"},
                             {"ok", "\xC3\x9C"}};
  std::string text;
  // By default the JSON library throws on invalid UTF-8 when dumping. Here the lone byte DC
  // becomes EF BF BD, the replacement character, while the valid C3 9C stays as it is; keys come
  // out sorted, so "ok" precedes "picture".
  ASSERT_NO_THROW(text = framework::json_text(document));
  EXPECT_EQ(text,
            "{\"ok\":\"\xC3\x9C\",\"picture\":\"\xEF\xBF\xBD"
            "berdruck.gif\"}");
  EXPECT_TRUE(framework::is_utf8(text));
  EXPECT_EQ(framework::json_text(nlohmann::json{{"a", 1}}, 2), "{\n  \"a\": 1\n}");
}

}  // namespace
