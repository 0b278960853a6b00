/*
 * Checks how get_private_profile_string and get_private_profile_int look up entries in INI-style
 * files, down to single bytes. Most tests are tables: each row's content goes to a temporary file,
 * one entry is asked for, and SCOPED_TRACE names the row when the answer differs. String lookups
 * mostly go through the fixture's read, which fixes the default and the buffer size; tests about
 * the buffer, the default or the code page call the function directly. The last tests turn to
 * files that are unreadable, changing, binary or very large.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tests/platform/platform_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::profile::get_private_profile_int;
using platform::profile::get_private_profile_string;

using namespace std::string_literals;

class ProfileTest : public ::testing::Test {
 protected:
  // The default name makes repeated calls in one test replace the same settings.ini, so a table
  // leaves only its current row on disk. A test that needs two files at once must pass a name, as
  // the one with ansi.ini does.
  fs::path write(std::string_view content, const std::string& name = "settings.ini") {
    return directory_.write(name, content);
  }
  const fs::path& directory() const { return directory_.path(); }

  // No file in the lookup tables stores this text as a value, so getting it back means the entry
  // counted as missing, while an empty answer means the entry was found and is empty.
  static constexpr std::string_view kDefault = "DEFAULT";

  // The value as the string form reads it with a buffer of 255.
  std::string read(const fs::path& path, std::string_view section, std::string_view entry) {
    // The terminator takes one place of the 255, so at most 254 bytes of a value come back. The
    // rows of the lookup tables are far shorter and are not touched by the cut.
    return get_private_profile_string(section, entry, kDefault, 255, path);
  }

 private:
  // Private, so the test bodies, which are classes derived from this fixture, reach the directory
  // only through write and directory().
  platform_test::TempDirectory directory_;
};

struct LookupCase {
  const char* name;
  // A std::string because some contents hold NUL bytes: together with the s suffix on the literal,
  // the bytes after \0 are kept, where a plain C string would end at the first one.
  std::string file;
  const char* section;
  const char* entry;
  std::string expected;  // kDefault when the entry counts as missing
};

TEST_F(ProfileTest, entries_are_found_by_the_rules_that_windows_engineers_expect) {
  // kDefault is a string_view, which does not convert implicitly to the std::string that
  // LookupCase expects, so the copy is made once here.
  const std::string missing(kDefault);
  // Duplicates are settled by the first match at both levels: with [S] K=1 followed by [s] L=3,
  // asking S for L gives the default, since the search does not go on into the second section.
  // Literals such as "\x9F" "e" are split because a hex escape takes in every hex digit after it
  // and would swallow the e.
  const LookupCase cases[] = {
      {"plain entry", "[Footer]\nF1=Help\n", "Footer", "F1", "Help"},
      {"last line without a line end", "[Footer]\nF1=Help", "Footer", "F1", "Help"},
      {"names match without regard to case", "[FOOTER]\nf1=Help\n", "Footer", "F1", "Help"},
      {"the value keeps its case", "[S]\nK=HeLp\n", "s", "k", "HeLp"},
      {"only ASCII letters fold", "[\xC3\x84]\nK=1\n", "\xC3\xA4", "K", missing},
      {"the first section of the name is the one searched", "[S]\nK=1\n[s]\nK=2\nL=3\n", "S", "K",
       "1"},
      {"a later section of the same name is never searched", "[S]\nK=1\n[s]\nL=3\n", "S", "L",
       missing},
      {"the first entry of the name wins", "[S]\nK=1\nk=2\n", "S", "K", "1"},
      {"the next section ends the search", "[S]\n[T]\nK=1\n", "S", "K", missing},
      {"blanks around names and value are dropped", "  [ S\t]  \n \tK \t=  v  w \t\n", "S", "K",
       "v  w"},
      {"text after the closing bracket is ignored", "[S] ; note\nK=1\n", "S", "K", "1"},
      {"the name ends at the last closing bracket", "[S] ; was [T]\nK=1\n", "S] ; was [T", "K",
       "1"},
      {"the key ends at the first equals sign", "[S]\nK=a=b\n", "S", "K", "a=b"},
      {"double quotes around the value are removed", "[S]\nK = \"  x  \" \n", "S", "K", "  x  "},
      {"single quotes around the value are removed", "[S]\nK='y'\n", "S", "K", "y"},
      {"only one pair of quotes is removed", "[S]\nK=\"\"z\"\"\n", "S", "K", "\"z\""},
      {"quotes inside the value stay", "[S]\nK=\"a\"b\"\n", "S", "K", "a\"b"},
      {"quotes that do not match stay", "[S]\nK=\"z'\n", "S", "K", "\"z'"},
      {"a lone quote stays", "[S]\nK=\"\n", "S", "K", "\""},
      {"a pair of quotes alone is an empty value", "[S]\nK=\"\"\n", "S", "K", ""},
      {"an empty value is present", "[S]\nK=\n", "S", "K", ""},
      {"a value of blanks is present and empty", "[S]\nK=  \t\n", "S", "K", ""},
      {"comment lines are ignored", "[S]\n;K=1\n \t;K=2\nK=3\n", "S", "K", "3"},
      {"a comment line is no entry, whatever is asked", "[S]\n;K=1\n", "S", ";K", missing},
      {"a semicolon inside a value is no comment", "[S]\nK=23 ; note\n", "S", "K", "23 ; note"},
      {"lines without an equals sign are ignored", "[S]\nK\nK=4\n", "S", "K", "4"},
      {"CRLF line ends", "[S]\r\nK=v  \r\nL=w\r\n", "S", "K", "v"},
      {"a byte order mark at the start is skipped", "\xEF\xBB\xBF[S]\nK=v\n", "S", "K", "v"},
      {"a byte order mark elsewhere is part of the line", "[S]\n\xEF\xBB\xBFK=v\n", "S", "K",
       missing},
      {"values are bytes passed on unchanged",
       "[S]\nK=Gr\xC3\xBC\xC3\x9F"
       "e\x01\x7F\n",
       "S", "K",
       "Gr\xC3\xBC\xC3\x9F"
       "e\x01\x7F"},
      {"a NUL byte ends a value", "[S]\nK=a\0b\n"s, "S", "K", "a"},
      {"a NUL byte ends an entry name", "[S]\nK\0X=1\n"s, "S", "K", "1"},
      {"entries before any section never match", "K=early\n[S]\nL=x\n", "", "K", missing},
      {"entries before any section are not the first section's", "K=early\n[S]\nL=x\n", "S", "K",
       missing},
      {"a header without a closing bracket is ignored", "[S]\nK=1\n[T\nL=2\n", "S", "L", "2"},
      {"a header without a closing bracket starts no section", "[S]\nK=1\n[T\nL=2\n", "T", "L",
       missing},
      {"a missing section", "[S]\nK=1\n", "T", "K", missing},
      {"a missing entry", "[S]\nK=1\n", "S", "L", missing},
      {"an empty file", "", "S", "K", missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = write(c.file);
    EXPECT_EQ(read(path, c.section, c.entry), c.expected);
  }
}

// The rules of the Windows profile functions, one line a case, with Windows' answers.
TEST_F(ProfileTest, a_lone_cr_ends_a_line_as_lf_and_cr_lf_do) {
  const std::string missing(kDefault);
  // CR CR LF makes an additional empty line, which has no equals sign and so changes nothing. In
  // the last row the CR cuts "F6\r=a" into the lines "F6" and "=a"; neither of them defines F6, so
  // the default comes back.
  const LookupCase cases[] = {
      {"CR alone", "[Footer]\rF6=Bild6.gif\rF7=Bild7.gif\r", "Footer", "F6", "Bild6.gif"},
      {"CR alone, the next entry", "[Footer]\rF6=Bild6.gif\rF7=Bild7.gif\r", "Footer", "F7",
       "Bild7.gif"},
      {"CR CR LF", "[Footer]\r\r\nF6=Bild6.gif\r\r\nF7=x\r\r\n", "Footer", "F6", "Bild6.gif"},
      {"CR CR LF, the next entry", "[Footer]\r\r\nF6=Bild6.gif\r\r\nF7=x\r\r\n", "Footer", "F7",
       "x"},
      {"LF CR", "[Footer]\n\rF6=Bild6.gif\n\rF7=x", "Footer", "F6", "Bild6.gif"},
      {"a section header ended by CR", "[Other]\rF6=no\r[Footer]\rF6=yes", "Footer", "F6", "yes"},
      {"CR splits what LF would not", "[Footer]\nF6=a\rF7=b\n", "Footer", "F6", "a"},
      {"a CR line end is no part of a key", "[Footer]\nF6\r=a\n", "Footer", "F6", missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(write(c.file), c.section, c.entry), c.expected);
  }
}

TEST_F(ProfileTest, a_nul_byte_ends_a_section_name_an_entry_name_or_a_value) {
  const std::string missing(kDefault);
  // Rows come in pairs to show that the rest after the NUL is dropped and not joined on: [S\0T]
  // answers to S but not to ST. The cut also comes before the quotes are looked at: "ab\0cd" in
  // quotes shrinks to an opening quote and ab, which is no pair any more, so the quote stays in
  // the value.
  const LookupCase cases[] = {
      {"in a section name", "[S\0T]\nK=1\n"s, "S", "K", "1"},
      {"in a section name, the rest is not the name", "[S\0T]\nK=1\n"s, "ST", "K", missing},
      {"in an entry name", "[S]\nK\0X=1\n"s, "S", "K", "1"},
      {"in an entry name, the rest is not the name", "[S]\nK\0X=1\n"s, "S", "KX", missing},
      {"in a value", "[S]\nK=ab\0cd\n"s, "S", "K", "ab"},
      {"at the start of a value", "[S]\nK=\0cd\n"s, "S", "K", ""},
      {"in a quoted value, the closing quote is cut off", "[S]\nK=\"ab\0cd\"\n"s, "S", "K", "\"ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(write(c.file), c.section, c.entry), c.expected);
  }
  // The literal is split after \0 because \034 would be read as a single octal escape. The file
  // holds 12, a NUL byte and 34, and the integer form must stop at the NUL as the string form
  // does, giving 12 and not 1234.
  fs::path integer = write(
      "[S]\nK=12\0"
      "34\n"s);
  EXPECT_EQ(get_private_profile_int("S", "K", -1, integer), 12);
}

TEST_F(ProfileTest, blanks_are_space_tab_vt_ff_cr_and_ctrl_z_but_no_high_byte) {
  const std::string missing(kDefault);
  // Blanks go in four places: around the header, inside its brackets, around the key and around
  // the value. A locale-aware test for blanks could also take the byte 0xA0, which would damage
  // values in code pages that use high bytes for text; the NBSP rows guard against that.
  const LookupCase cases[] = {
      {"space and tab", "[S]\n \tK \t= \tv \t\n", "S", "K", "v"},
      {"VT", "[S]\n\vK\v=\vv\v\n", "S", "K", "v"},
      {"FF", "[S]\n\fK\f=\fv\f\n", "S", "K", "v"},
      {"Ctrl-Z", "[S]\n\x1AK\x1A=\x1Av\x1A\n", "S", "K", "v"},
      {"Ctrl-Z as the old end of a file", "[S]\nK=v\n\x1A", "S", "K", "v"},
      {"around a section header", "\v\x1A[S]\f\x1A\nK=v\n", "S", "K", "v"},
      {"inside the brackets", "[\vS\x1A]\nK=v\n", "S", "K", "v"},
      {"NBSP around a value stays", "[S]\nK=\xA0v\xA0\n", "S", "K", "\xA0v\xA0"},
      {"NBSP after a key is part of it", "[S]\nK\xA0=v\n", "S", "K", missing},
      {"other control characters stay", "[S]\nK=\x01v\x1B\n", "S", "K", "\x01v\x1B"},
      {"a high byte stays", "[S]\nK=v\xFF\n", "S", "K", "v\xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(write(c.file), c.section, c.entry), c.expected);
  }
}

TEST_F(ProfileTest, a_section_name_ends_at_the_last_closing_bracket) {
  const std::string missing(kDefault);
  // The name runs from the opening bracket to the last closing one on the line, so "[Footer] ;
  // keys]" is the section "Footer] ; keys". An empty name is a real section when the header [] is
  // there, unlike entries that stand before any header, which an empty name does not reach.
  const LookupCase cases[] = {
      {"a doubled bracket belongs to the name", "[Footer]]\nF1=a\n", "Footer]", "F1", "a"},
      {"so the plain name is not found", "[Footer]]\nF1=a\n", "Footer", "F1", missing},
      {"a note in the header belongs to the name", "[Footer] ; keys]\nF1=a\n", "Footer] ; keys",
       "F1", "a"},
      {"text after the last bracket is ignored", "[Footer] ; keys\nF1=a\n", "Footer", "F1", "a"},
      {"brackets inside the name", "[a[b]c]\nF1=a\n", "a[b]c", "F1", "a"},
      {"an empty name", "[]\nF1=a\n", "", "F1", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(write(c.file), c.section, c.entry), c.expected);
  }
}

TEST_F(ProfileTest, a_quoted_integer_with_blanks_inside_the_quotes_is_read) {
  struct Case {
    std::string value;
    int32_t expected;
  };
  // Once the quotes are gone, blanks before the number are skipped, but a blank between sign and
  // digits ends it, so " - 5" gives 0. A quoted blank also gives 0 and not the default of -1: the
  // value is not empty after the quotes are removed, whereas a pair of quotes with nothing inside
  // counts as empty and gives the default.
  const Case cases[] = {
      {"\" 23 \"", 23}, {"' 23 '", 23},   {"\"\t-7\"", -7}, {"\" 0x1F\"", 31},
      {"\" - 5\"", 0},  {"\" 23\" ", 23}, {"\" \"", 0},     {"\"23 x\"", 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    fs::path path = write("[Project]\nCam1=" + c.value + "\n");
    EXPECT_EQ(get_private_profile_int("Project", "Cam1", -1, path), c.expected);
  }
}

TEST_F(ProfileTest, a_file_with_a_utf8_byte_order_mark_gives_its_values_in_the_code_page) {
  auto latin = platform::CodePage::open(1252).value();
  auto central = platform::CodePage::open(1250).value();
  // With the mark, the content is taken as UTF-8 and converted to the code page passed as the last
  // argument. F5 holds a word whose first and last letters exist in 1250 but not in 1252, so the
  // same entry has two different answers below.
  fs::path path = write(
      "\xEF\xBB\xBF[Footer]\nF4=\xC3\x9C"
      "berdruck.gif\nF5=\xC5\x81\xC3\xB3"
      "d\xC5\xBA\n"
      "F6=\xC3\xA4\xE2\x82\xAC\n[\xC3\x84nderung]\nK=1\n");
  EXPECT_EQ(get_private_profile_string("Footer", "F4", "", 255, path, latin),
            "\xDC"
            "berdruck.gif");
  EXPECT_EQ(get_private_profile_string("Footer", "F5", "", 255, path, central),
            "\xA3\xF3"
            "d\x9F");
  // The bytes C5 81 and C5 BA have no character in 1252 and each pair becomes one question mark,
  // while C3 B3 becomes the single byte F3.
  EXPECT_EQ(get_private_profile_string("Footer", "F5", "", 255, path, latin),
            "?\xF3"
            "d?");
  // The cut counts bytes of the code page, not of the file: a buffer of 2 leaves room for one
  // byte, and the letter stored as C3 A4 is the single byte E4 in 1252, so it comes back whole.
  EXPECT_EQ(get_private_profile_string("Footer", "F6", "", 2, path, latin), "\xE4");
  // The section name is asked for in code page bytes: C4 here has to match C3 84 in the file.
  EXPECT_EQ(get_private_profile_string("\xC4nderung", "K", "", 255, path, latin), "1");
  // Without the mark the same bytes are the code page's own.
  fs::path ansi = write("[Footer]\nF4=\xC3\x9C\n", "ansi.ini");
  EXPECT_EQ(get_private_profile_string("Footer", "F4", "", 255, ansi, latin), "\xC3\x9C");
}

TEST_F(ProfileTest, a_found_value_is_cut_to_what_fits_in_the_buffer_after_its_quotes_are_gone) {
  const std::string x300(300, 'x');
  struct Case {
    const char* name;
    std::string value;
    uint32_t buffer_size;
    std::string expected;
  };
  // The quoted row shows the order of steps: the quotes go first, leaving 300 characters, and then
  // 254 are kept. Cutting first would leave an opening quote without its partner. With a buffer of
  // 1 or 0 the result is empty although the entry exists; the default does not step in.
  const Case cases[] = {
      {"300 characters in 255", x300, 255, x300.substr(0, 254)},
      {"254 characters in 255", x300.substr(0, 254), 255, x300.substr(0, 254)},
      {"255 characters in 255", x300.substr(0, 255), 255, x300.substr(0, 254)},
      {"quoted 300 characters in 255", "\"" + x300 + "\"", 255, x300.substr(0, 254)},
      {"a buffer of 1 holds only the terminator", "abc", 1, ""},
      {"a buffer of 0 holds nothing", "abc", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = write("[S]\nK=" + c.value + "\n");
    EXPECT_EQ(get_private_profile_string("S", "K", "DEFAULT", c.buffer_size, path), c.expected);
  }
}

TEST_F(ProfileTest, the_default_loses_its_trailing_blanks_and_is_cut_like_a_value) {
  struct Case {
    const char* name;
    std::string default_value;
    uint32_t buffer_size;
    std::string expected;
  };
  // Unlike a value from the file, the default keeps its leading blanks and loses only those at its
  // end. The size limit works the same way: "abcdef" in a buffer of 4 leaves "abc" and the
  // terminator.
  const Case cases[] = {
      {"255 blanks give nothing", std::string(255, ' '), 255, ""},
      {"trailing blanks and tabs go", "abc  \t ", 255, "abc"},
      {"leading blanks stay", "  abc", 255, "  abc"},
      {"blanks inside stay", "a b", 255, "a b"},
      {"a long default is cut", "abcdef", 4, "abc"},
      {"a buffer of 0 holds nothing", "abc", 0, ""},
  };
  fs::path path = write("[S]\nK=1\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(get_private_profile_string("S", "missing", c.default_value, c.buffer_size, path),
              c.expected);
  }
}

TEST_F(ProfileTest, an_integer_is_the_sign_and_leading_digits_gathered_in_32_bits) {
  struct Case {
    std::string value;
    int32_t expected;
  };
  // Digits are gathered modulo 2^32 and the result is then taken as signed. So 99999999999, which
  // is 23 * 4294967296 + 1215752191, gives 1215752191, and -4294967297 first wraps to 1 and is
  // then negated to -1. A leading zero does not mean octal, as 08 gives 8, and 0x without a digit
  // after it gives 0.
  const Case cases[] = {
      {"23", 23},
      {"+7", 7},
      {"-1", -1},
      {"-0", 0},
      {"08", 8},
      {"0x1F", 31},
      {"0X1f", 31},
      {"-0x10", -16},
      {"0x7FFFFFFF", INT32_MAX},
      {"0xFFFFFFFF", -1},
      {"0x", 0},
      {"0xg", 0},
      {"12abc", 12},
      {"23 ; note", 23},
      {"1.9", 1},
      {"abc", 0},
      {"- 5", 0},
      {"--5", 0},
      {"\"23\"", 23},
      {"  42  ", 42},
      {"70000", 70000},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MIN},
      {"4294967295", -1},
      {"4294967296", 0},
      {"4294967297", 1},
      {"99999999999", 1215752191},
      {"-4294967297", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    fs::path path = write("[Project]\nCam1=" + c.value + "\n");
    // No row expects 555, so a result of 0 is known to come from the text and not from the
    // default. The names differ in case from those in the file on purpose.
    EXPECT_EQ(get_private_profile_int("project", "CAM1", 555, path), c.expected);
  }
}

TEST_F(ProfileTest, an_integer_that_is_missing_or_empty_gives_the_default) {
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"missing entry", "[Project]\nCam2=1\n"}, {"missing section", "[Footer]\nCam1=1\n"},
      {"empty value", "[Project]\nCam1=\n"},    {"value of blanks", "[Project]\nCam1=   \n"},
      {"empty quotes", "[Project]\nCam1=''\n"}, {"entry before any section", "Cam1=1\n[Project]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = write(c.file);
    // Asking with two different defaults shows that the caller's own value comes back and not some
    // fixed number for a missing entry.
    EXPECT_EQ(get_private_profile_int("Project", "Cam1", -1, path), -1);
    EXPECT_EQ(get_private_profile_int("Project", "Cam1", 555, path), 555);
  }
}

TEST_F(ProfileTest, a_file_that_cannot_be_read_gives_the_default) {
  EXPECT_EQ(get_private_profile_int("S", "K", -1, directory() / "none.ini"), -1);
  EXPECT_EQ(read(directory() / "none.ini", "S", "K"), kDefault);
  // On Linux a directory can be opened for reading and only the read itself fails, so this reaches
  // a later failure than the file that does not exist.
  EXPECT_EQ(get_private_profile_int("S", "K", -1, directory()), -1);
  EXPECT_EQ(read(directory(), "S", "K"), kDefault);
  EXPECT_EQ(read("", "S", "K"), kDefault);
}

TEST_F(ProfileTest, a_file_without_read_permission_gives_the_default) {
  fs::path path = write("[S]\nK=1\n");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // Root, for example, opens files whatever their mode is. The attempt has to follow the chmod,
  // since before it the file opens for its owner anyway.
  if (std::ifstream(path)) GTEST_SKIP() << "this user reads files without read permission";
  EXPECT_EQ(get_private_profile_int("S", "K", -1, path), -1);
  EXPECT_EQ(read(path, "S", "K"), kDefault);
}

TEST_F(ProfileTest, every_call_reads_the_file_anew) {
  fs::path path = write("[S]\nK=1\n");
  EXPECT_EQ(get_private_profile_int("S", "K", -1, path), 1);
  EXPECT_EQ(read(path, "S", "K"), "1");
  // Goes to the same settings.ini, so path stays valid and only the content changes. An answer
  // kept from the first reading would still be 1.
  write("[S]\nK=2\n");
  EXPECT_EQ(get_private_profile_int("S", "K", -1, path), 2);
  EXPECT_EQ(read(path, "S", "K"), "2");
  fs::remove(path);
  EXPECT_EQ(get_private_profile_int("S", "K", -1, path), -1);
}

// Bytes of every value, the same on every run.
std::string binary_noise(size_t size) {
  std::string bytes(size, '\0');
  // A fixed start value keeps a failure repeatable.
  uint32_t state = 12345;
  for (char& b : bytes) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, which the generator relies on; with a
    // signed type the overflow would be undefined.
    state = state * 1103515245u + 12345u;
    // Takes the top byte because the low bits of such a generator repeat after short periods. The
    // first state is 3554416254, which gives the byte 0xD3.
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}

TEST_F(ProfileTest, a_binary_file_reads_as_lines_of_bytes) {
  fs::path noise_only = write(binary_noise(64 * 1024), "noise.ini");
  EXPECT_EQ(read(noise_only, "S", "K"), kDefault);
  EXPECT_EQ(get_private_profile_int("S", "K", -1, noise_only), -1);

  // The line end before [S] closes the last line of noise; without it the header would not stand
  // at the start of a line. The lookups above found nothing in the same noise, so the answers here
  // come from the appended lines.
  fs::path noise_then_section = write(binary_noise(64 * 1024) + "\n[S]\nK=v\nN=12\n");
  EXPECT_EQ(read(noise_then_section, "S", "K"), "v");
  EXPECT_EQ(get_private_profile_int("S", "N", -1, noise_then_section), 12);
}

TEST_F(ProfileTest, lines_of_nul_bytes_are_ordinary_lines) {
  // The inner line of ten NUL bytes lies between the header and K, so it must neither end the
  // section nor stop the reading of the file.
  fs::path path = write(std::string(1000, '\0') + "\n[S]\n" + std::string(10, '\0') + "\nK=v\n");
  EXPECT_EQ(read(path, "S", "K"), "v");
}

TEST_F(ProfileTest, a_line_of_a_megabyte_is_read_whole_and_cut_only_in_the_result) {
  const std::string megabyte(1 << 20, 'x');
  // The long text takes each role in turn: a line before any section, a comment, a line without an
  // equals sign, a value, and the tail of a number. A fixed line buffer would break one of these
  // lines into pieces and could read a piece as a line of its own.
  fs::path path = write(megabyte + "\n;" + megabyte + "\n[S]\n" + megabyte + "\nK=" + megabyte +
                        "\nN=7" + megabyte + "\nL=after\n");
  EXPECT_EQ(read(path, "S", "K"), megabyte.substr(0, 254));
  // With the largest size nothing is cut, and all 1048576 characters come back.
  EXPECT_EQ(get_private_profile_string("S", "K", "", UINT32_MAX, path), megabyte);
  EXPECT_EQ(get_private_profile_int("S", "N", -1, path), 7);
  // Found only if reading resumes correctly after the long lines before it.
  EXPECT_EQ(read(path, "S", "L"), "after");
}

TEST_F(ProfileTest, a_file_of_ten_megabytes_is_searched_to_its_end) {
  std::string content;
  // The shift binds tighter than the comparison, so the limit is 10485760 bytes. A section takes
  // up to 127 bytes here, which makes more than 80000 of them, so Machine5000 below is sure to
  // exist.
  for (int n = 0; content.size() < 10u << 20; ++n) {
    content += "[Machine" + std::to_string(n) + "]\nF1=TRUE\nF2=" + std::string(100, 'y') + "\n";
  }
  content += "[Last]\nF1=end\n";
  fs::path path = write(content);
  EXPECT_EQ(read(path, "Last", "F1"), "end");
  EXPECT_EQ(read(path, "Machine5000", "F1"), "TRUE");
  // A name that is not there forces the search through the whole file before the default is given.
  EXPECT_EQ(read(path, "Nowhere", "F1"), kDefault);
}

}  // namespace
