/*
 * Checks how a project is read from runtime.yaml: typed start values, defaults, refused input and
 * the limits on file names. parse_project works on text with a folder given by name, while
 * load_project first finds and checks the file on disk. The first mistake ends the load with a
 * message that begins with the file, and with the line where the text is at fault. Names inside a
 * project use Windows separators and must lead to places inside its folder, with symbols also
 * followed through their links.
 */
#include "runtime/project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/runtime/runtime_test_support.h"

namespace {

using runtime::AlarmColour;
using runtime::VariableType;
using runtime_testing::project_from;
using runtime_testing::TemporaryFolder;
using ::testing::HasSubstr;

TEST(ProjectLoading, a_complete_file_gives_every_declaration_with_typed_values) {
  // The raw string passes the doubled backslash in the symbol on to YAML, whose double quotes turn
  // it into one, as expected below.
  runtime::Project p = project_from(R"(
project: Line unit 4
language: en
variables:
  - {name: "parameter<.maschinenanzahl>", type: Byte, value: "7"}
  - {name: "parameter<.liniendisplay>", type: Boolean, value: true}
  - {name: "Ch1.X_T_kurven<.mX_kurv_stell_3>", type: Single, value: 1.5}
  - {name: "parameter<.maschinenbez_1>", type: String, value: 007}
  - {name: "Ch-1.intern<.bildname>", type: String}
  - {name: "Ch-1.intern<.hilfe_fehler>", type: Integer}
alarms:
  - {id: 7, group: 1104, class: 2, colour: yellow, text: "Motor 1 warm", symbol: "Symbols\\MotorH.bmp", active: true}
  - {id: 8, group: 1120, class: 1, colour: red, text: "Air lost"}
footer:
  in_use: [4, 5, 9]
texts:
  en: {"@412_Corvane.0": "Line unit"}
  de: {"@412_Corvane.0": "Linieneinheit"}
)");
  EXPECT_EQ(p.name, "Line unit 4");
  EXPECT_EQ(p.language, "en");
  // The folder is the one project_from uses for its texts; nothing is read from it.
  EXPECT_EQ(p.folder, "/projects/unit");
  ASSERT_EQ(p.variables.size(), 6u);
  // The quoted "7" still becomes a number, because the declared type decides and not the YAML
  // spelling.
  EXPECT_EQ(p.variables[0].value, host::Variant(uint8_t{7}));
  EXPECT_EQ(p.variables[1].value, host::Variant(true));
  EXPECT_EQ(p.variables[2].value, host::Variant(1.5f));
  // Unquoted, 007 could be read as the number 7; the String type must keep the zeros.
  EXPECT_EQ(p.variables[3].value, host::Variant("007")) << "a String keeps its text as written";
  // A variable without a value starts at its type's empty value: no text for String, 0 for
  // Integer.
  EXPECT_EQ(p.variables[4].value, host::Variant(""));
  EXPECT_EQ(p.variables[5].value, host::Variant(int16_t{0}));
  ASSERT_EQ(p.alarms.size(), 2u);
  EXPECT_EQ(p.alarms[0].id, 7);
  EXPECT_EQ(p.alarms[0].group, 1104);
  EXPECT_EQ(p.alarms[0].alarm_class, 2);
  EXPECT_EQ(p.alarms[0].colour, AlarmColour::Yellow);
  EXPECT_EQ(p.alarms[0].symbol, "Symbols\\MotorH.bmp");
  EXPECT_TRUE(p.alarms[0].active);
  // An alarm without the active key starts inactive, and one without a symbol gets an empty name.
  EXPECT_FALSE(p.alarms[1].active);
  EXPECT_EQ(p.alarms[1].symbol, "");
  EXPECT_EQ(p.footer_in_use, (std::vector<int>{4, 5, 9}));
  EXPECT_EQ(p.text("@412_Corvane.0"), "Line unit");
}

TEST(ProjectLoading, a_text_missing_in_the_current_language_reads_as_its_key) {
  runtime::Project p = project_from(R"(
project: p
language: de
texts:
  de: {"@a": "A"}
  en: {"@b": "B"}
)");
  EXPECT_EQ(p.text("@a"), "A");
  // The key exists in English, but another language is not searched: the key itself is returned.
  EXPECT_EQ(p.text("@b"), "@b");
}

TEST(ProjectLoading, sections_may_be_left_out) {
  // The name and the language are all that a project has to give.
  runtime::Project p = project_from("project: p\nlanguage: de\n");
  EXPECT_TRUE(p.variables.empty());
  EXPECT_TRUE(p.alarms.empty());
  EXPECT_TRUE(p.footer_in_use.empty());
  EXPECT_EQ(p.text("@412_Corvane.0"), "@412_Corvane.0");
}

TEST(ProjectLoading, the_code_page_and_the_locale_default_to_windows_1252_and_en_us) {
  runtime::Project p = project_from("project: p\nlanguage: de\n");
  EXPECT_EQ(p.code_page, 1252u);
  EXPECT_EQ(p.locale, "en-US");
  runtime::Project german =
      project_from("project: p\nlanguage: de\ncode_page: 1250\nlocale: de-DE\n");
  EXPECT_EQ(german.code_page, 1250u);
  EXPECT_EQ(german.locale, "de-DE");
}

TEST(ProjectLoading, start_values_are_read_with_en_us_separators_whatever_the_locale) {
  runtime::Project p = project_from(R"(
project: p
language: de
locale: de-DE
variables:
  - {name: a, type: Double, value: "1,000.5"}
  - {name: b, type: Single, value: 0.5}
)");
  ASSERT_EQ(p.variables.size(), 2u);
  // With German separators the comma would be the decimal sign. Here it groups thousands, giving
  // 1000.5, so a project file means the same under every locale.
  EXPECT_EQ(p.variables[0].value, host::Variant(1000.5));
  EXPECT_EQ(p.variables[1].value, host::Variant(0.5f));
}

// One faulty project text with the line to be blamed and the words to be found in the message.
struct BadInput {
  const char* what;
  const char* yaml;
  int line;  // 1-based
  // A part of the message is enough; the file and line in front of it are checked separately.
  const char* message;
};

const BadInput kBadInputs[] = {
    {"a file that does not parse", "project: p\nlanguage: de\nvariables: [\n  {name: a\n", 5,
     "end of map flow not found"},
    {"an empty file", "", 1, "the file is empty"},
    {"a list for the whole file", "- a\n- b\n", 1, "the file must be a mapping"},
    {"a project without language", "project: p\n", 1, "a project without language"},
    {"an unknown top-level key", "project: p\nlanguage: de\nalarm: []\n", 3,
     "unknown key \"alarm\" in the file"},
    {"a key given twice", "project: p\nlanguage: de\nproject: q\n", 3,
     "key \"project\" given twice"},
    {"variables that are not a list", "project: p\nlanguage: de\nvariables: {a: 1}\n", 3,
     "variables must be a list"},
    {"an unknown variable type",
     "project: p\nlanguage: de\nvariables:\n  - name: a\n    type: Word\n", 5,
     "unknown variable type \"Word\""},
    {"a variable without type", "project: p\nlanguage: de\nvariables:\n  - name: a\n", 4,
     "variable \"a\" without type"},
    {"a misspelt variable key",
     "project: p\nlanguage: de\nvariables:\n  - name: a\n    type: Long\n    vaule: 3\n", 6,
     "unknown key \"vaule\" in a variable"},
    {"a value that is not a number",
     "project: p\nlanguage: de\nvariables:\n  - name: a\n    type: Integer\n    value: abc\n", 6,
     "value \"abc\" of variable \"a\" does not convert to Integer (Type mismatch)"},
    {"a value outside its type",
     "project: p\nlanguage: de\nvariables:\n  - {name: a, type: Byte, value: 300}\n", 4,
     "does not convert to Byte (Overflow)"},
    {"a Boolean that is neither true nor false",
     "project: p\nlanguage: de\nvariables:\n  - {name: a, type: Boolean, value: maybe}\n", 4,
     "does not convert to Boolean (Type mismatch)"},
    {"a duplicate variable",
     "project: p\nlanguage: de\nvariables:\n  - {name: a, type: Long}\n"
     "  - {name: b, type: Long}\n  - {name: a, type: String}\n",
     6, "duplicate variable \"a\" (first declared at line 4)"},
    {"an alarm without group",
     "project: p\nlanguage: de\nalarms:\n  - {id: 3, class: 1, colour: red, text: t}\n", 4,
     "alarm 3 without group"},
    {"an alarm without colour",
     "project: p\nlanguage: de\nalarms:\n  - {id: 3, group: 1104, class: 1, text: t}\n", 4,
     "alarm 3 without colour"},
    {"an alarm of an unknown colour",
     "project: p\nlanguage: de\nalarms:\n  - id: 3\n    group: 1104\n    class: 1\n"
     "    colour: blue\n    text: t\n",
     7, "unknown alarm colour \"blue\""},
    {"an alarm in group 0",
     "project: p\nlanguage: de\nalarms:\n  - {id: 3, group: 0, class: 1, colour: red, text: t}\n",
     4, "group must be 1 or more"},
    {"an alarm id that is not a whole number",
     "project: p\nlanguage: de\nalarms:\n  - {id: 3.5, group: 1, class: 1, colour: red, text: t}\n",
     4, "an alarm's id must be a whole number, not \"3.5\""},
    {"a duplicate alarm id",
     "project: p\nlanguage: de\nalarms:\n  - {id: 3, group: 1, class: 1, colour: red, text: t}\n"
     "  - {id: 3, group: 2, class: 1, colour: red, text: u}\n",
     5, "duplicate alarm id 3 (first declared at line 4)"},
    {"a symbol outside the project",
     "project: p\nlanguage: de\nalarms:\n  - {id: 3, group: 1, class: 1, colour: red, text: t,\n"
     "     symbol: \"..\\\\x.bmp\"}\n",
     5, "symbol \"..\\x.bmp\" does not lie inside the project folder"},
    {"an alarm active flag that is not a Boolean",
     "project: p\nlanguage: de\nalarms:\n  - {id: 3, group: 1, class: 1, colour: red, text: t, "
     "active: 1}\n",
     4, "alarm 3's active must be true or false"},
    {"a footer key outside 1 to 11", "project: p\nlanguage: de\nfooter:\n  in_use: [4, 12]\n", 4,
     "footer key 12 is not one of 1 to 11"},
    {"a footer key listed twice", "project: p\nlanguage: de\nfooter:\n  in_use: [4, 4]\n", 4,
     "footer key 4 listed twice"},
    {"a language without texts", "project: p\nlanguage: fr\ntexts:\n  de: {\"@a\": A}\n", 2,
     "language \"fr\" has no texts"},
    {"a code page that is no number", "project: p\nlanguage: de\ncode_page: latin1\n", 3,
     "the code page must be a whole number, not \"latin1\""},
    {"a code page out of range", "project: p\nlanguage: de\ncode_page: 70000\n", 3,
     "the code page must be a Windows code page number from 1 to 65535, not 70000"},
    {"a locale without a region", "project: p\nlanguage: de\nlocale: de\n", 3,
     "the locale must be a language and a region such as \"de-DE\", not \"de\""},
    {"a locale in the C library's spelling", "project: p\nlanguage: de\nlocale: de_DE.UTF-8\n", 3,
     "the locale must be a language and a region"},
    {"texts that are not a mapping", "project: p\nlanguage: de\ntexts:\n  de: [a]\n", 4,
     "the texts of \"de\" must be a mapping"},
};

TEST(ProjectLoading, bad_input_is_refused_with_the_file_and_line_named) {
  for (const BadInput& c : kBadInputs) {
    SCOPED_TRACE(c.what);
    // Parses from memory: the folder serves to name the file in messages and to judge symbols.
    auto project = runtime::parse_project(c.yaml, "/projects/unit");
    // Stops the test here if bad input was accepted, since there would be no failure to look at.
    ASSERT_FALSE(project.ok());
    EXPECT_EQ(project.failure().number, runtime::kInvalidProject);
    const std::string& message = project.failure().description;
    std::string place = "/projects/unit/runtime.yaml:" + std::to_string(c.line) + ":";
    EXPECT_THAT(message, ::testing::StartsWith(place));
    EXPECT_THAT(message, HasSubstr(c.message));
  }
}

// The folder exists but is empty, so the message has to name the missing file itself and not just
// the folder.
TEST(ProjectLoading, a_folder_without_runtime_yaml_is_refused_naming_the_file) {
  TemporaryFolder folder;
  auto project = runtime::load_project(folder.path());
  ASSERT_FALSE(project.ok());
  EXPECT_EQ(project.failure().number, host::errors::kFileNotFound);
  EXPECT_THAT(project.failure().description,
              HasSubstr((folder.path() / "runtime.yaml").generic_string()));
}

TEST(ProjectLoading, a_project_folder_is_made_absolute_and_loses_its_trailing_slash) {
  TemporaryFolder folder;
  folder.write("runtime.yaml", "project: p\nlanguage: de\n");
  // A path ending in a slash does not compare equal to the same path without it, so the folder
  // must be normalised for the comparison below to hold.
  auto project = runtime::load_project(folder.path().string() + "/");
  ASSERT_TRUE(project.ok()) << project.failure().description;
  EXPECT_EQ(project.value().folder, folder.path());
}

TEST(ProjectLoading, an_error_in_the_file_on_disk_names_it_and_its_line) {
  TemporaryFolder folder;
  folder.write("runtime.yaml", "project: p\nlanguage: de\nvariables:\n  - {name: a, type: Word}\n");
  auto project = runtime::load_project(folder.path());
  ASSERT_FALSE(project.ok());
  EXPECT_THAT(project.failure().description,
              ::testing::StartsWith((folder.path() / "runtime.yaml").generic_string() + ":4:"));
}

TEST(ProjectLoading, a_symbol_is_followed_through_its_links_and_must_stay_inside) {
  TemporaryFolder folder;
  std::filesystem::create_directories(folder / "Symbols");
  folder.write("Symbols/Real.bmp", "BM");
  // The link's target is relative to the folder of the link, so it leads to Symbols/Real.bmp and
  // stays inside.
  std::filesystem::create_symlink("Real.bmp", folder / "Symbols" / "Inside.bmp");
  std::filesystem::create_symlink("/etc/passwd", folder / "Symbols" / "Escape.bmp");
  // Here a folder on the way is the link and passwd itself is a plain file, so the whole path has
  // to be followed, not just its last part.
  std::filesystem::create_directory_symlink("/etc", folder / "Etc");
  struct Row {
    const char* symbol;
    bool taken;
  };
  // Missing.bmp is taken because a symbol need not exist when the project loads. The last two rows
  // are refused by their spelling alone, one climbing out with dots and one being absolute.
  const Row rows[] = {{"Symbols\\Real.bmp", true},
                      {"Symbols\\Inside.bmp", true},
                      {"Symbols\\Missing.bmp", true},
                      {"Symbols\\Escape.bmp", false},
                      {"Etc\\passwd", false},
                      {"..\\..\\etc\\passwd", false},
                      {"/dev/zero", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.symbol);
    // The file is written anew for each row. Single quotes in YAML leave backslashes as they are,
    // so the symbol arrives exactly as in the table.
    folder.write("runtime.yaml",
                 std::string("project: p\nlanguage: de\nalarms:\n  - {id: 1, group: 1, class: 1, "
                             "colour: red, text: t, symbol: '") +
                     row.symbol + "'}\n");
    auto project = runtime::load_project(folder.path());
    EXPECT_EQ(project.ok(), row.taken) << (project.ok() ? "" : project.failure().description);
    if (!row.taken) {
      EXPECT_THAT(project.failure().description,
                  HasSubstr("does not lie inside the project folder"));
    }
    // The check called directly must agree with the loader for each symbol.
    EXPECT_EQ(runtime::check_symbol(folder.path(), row.symbol).ok(), row.taken);
  }
}

TEST(ProjectLoading, a_runtime_yaml_that_is_no_regular_file_or_too_large_is_refused_naming_it) {
  TemporaryFolder pipe_folder, folder_folder, large_folder;
  // Opening a pipe for reading normally waits for a writer, which never comes here. The kind of
  // file therefore has to be checked before it is opened, or the test would hang.
  ASSERT_EQ(::mkfifo((pipe_folder / "runtime.yaml").c_str(), 0600), 0);
  std::filesystem::create_directory(folder_folder / "runtime.yaml");
  // The run of # signs is a YAML comment, so the content is valid and size is the only reason to
  // refuse it. The two lines before it take 24 bytes, which together with 4194304 makes 4194328.
  large_folder.write("runtime.yaml", "project: p\nlanguage: de\n" + std::string(4 << 20, '#'));
  struct Row {
    // A reference, so that the row does not copy a folder that exists on disk.
    const TemporaryFolder& folder;
    const char* why;
  };
  const Row rows[] = {{pipe_folder, "is a pipe (FIFO)"},
                      {folder_folder, "is a folder"},
                      {large_folder, "holds 4194328 bytes, more than an input file may (4194304)"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    auto project = runtime::load_project(row.folder.path());
    ASSERT_FALSE(project.ok());
    EXPECT_EQ(project.failure().number, 75);
    // The message holds the full path followed directly by the reason, so the two are joined by
    // one space.
    EXPECT_THAT(project.failure().description,
                HasSubstr((row.folder.path() / "runtime.yaml").generic_string() + " " + row.why));
  }
}

TEST(ProjectLoading, the_example_project_loads) {
  // The macro must be a string literal, because it is joined to the path when compiled. The checks
  // below depend on the example's content and have to change with it.
  auto project = runtime::load_project(CORVANE_SOURCE_DIR "/examples/line-unit");
  ASSERT_TRUE(project.ok()) << project.failure().description;
  EXPECT_EQ(project.value().footer_in_use, (std::vector<int>{4, 5, 7, 8, 9}));
  EXPECT_EQ(project.value().text("@412_Corvane.0"), "Linieneinheit 4 - Falzen");
}

// A name as a project writes it and where it should lead.
struct Resolution {
  const char* name;
  // An empty text, unlike null, means that the name is taken and stands for the folder itself.
  const char* path;  // relative to the folder; null: refused
};

// Both kinds of slash separate parts; doubled separators, single dots and a trailing separator
// drop out, so .\a\\b.bmp becomes /a/b.bmp. A part that is exactly two dots is refused even where
// the result would stay inside, as in a\..\b, while "..." and "..x" are ordinary names. Absolute
// paths, network shares and drive letters are refused too, including c:win.ini, which has no slash
// after the drive.
const Resolution kResolutions[] = {
    {"412_Corvane\\412_Corvane.ini", "/412_Corvane/412_Corvane.ini"},
    {"Symbols\\MotorH.bmp", "/Symbols/MotorH.bmp"},
    {"Standard/F_Exit_1280.gif", "/Standard/F_Exit_1280.gif"},
    {".\\a\\\\b.bmp", "/a/b.bmp"},
    {"Symbols\\", "/Symbols"},
    {"...\\x", "/.../x"},
    {"..x\\y..", "/..x/y.."},
    {"", ""},
    {".", ""},
    {"..", nullptr},
    {"..\\secret.ini", nullptr},
    {"a\\..\\b", nullptr},
    {"a\\b\\..", nullptr},
    {"\\etc\\passwd", nullptr},
    {"/etc/passwd", nullptr},
    {"\\\\server\\share\\x", nullptr},
    {"C:\\Windows\\win.ini", nullptr},
    {"c:win.ini", nullptr},
};

TEST(ProjectFiles, names_resolve_inside_the_folder_and_never_outside_it) {
  for (const Resolution& r : kResolutions) {
    SCOPED_TRACE(r.name);
    // The test creates neither the folder nor the files; these results come from the spelling of
    // the name.
    auto path = runtime::resolve_project_file("/projects/unit", r.name);
    if (r.path) {
      ASSERT_TRUE(path.ok()) << path.failure().description;
      // Joined as plain text, so the expected path has to match character for character, with
      // forward slashes.
      EXPECT_EQ(path.value(), std::string("/projects/unit") + r.path);
    } else {
      ASSERT_FALSE(path.ok()) << path.value();
      EXPECT_EQ(path.failure().number, runtime::kBadFileName);
      // The message repeats the name as it was given, before any separators are changed, so it can
      // be found in the project.
      EXPECT_THAT(path.failure().description, HasSubstr(r.name));
    }
  }
}

}  // namespace
