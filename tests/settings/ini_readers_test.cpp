/*
 * Checks how the three ini readers turn a profile entry into an integer, a string or a boolean,
 * and what they do when the entry is missing or a step fails. A test writes a settings file into
 * the fixture's temporary directory, calls a reader with section, entry, file name and the two
 * flags for resolving and for telling the user, then compares the result. Side effects are checked
 * in three places: the boxes kept by the fake platform, the paths in profile_paths and the reports
 * gathered in error_reports. Faults have to be armed before the call that is to meet them.
 */
#include "settings/ini_readers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/error_log.h"
#include "platform/profile.h"
#include "runtime/alarm_store.h"
#include "runtime/error_log_component.h"
#include "runtime/services.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/fake_platform.h"

namespace {

namespace fs = std::filesystem;
using settings::LoadIniBoolean;
using settings::LoadIniInteger;
using settings::LoadIniString;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A report as the tests compare it.
struct Report {
  // The failure numbers used here are whole 32-bit values, which a double holds exactly, so the
  // defaulted comparison needs no tolerance.
  double number;
  std::string description;
  std::string procedure;
  bool operator==(const Report&) const = default;
};

// The two failures differ in number and in text, so a report shows which step it came from even
// when one test arms both.
const host::Failure kResolveFailure{-2147467259, "Project not loaded", "AlarmService"};
const host::Failure kPlatformFailure{5, "Invalid procedure call or argument", "Platform"};

// A module on a fake platform whose profile functions are ours, reading files of a project
// directory of the test's own through the runtime's AlarmService and reporting to the
// runtime's error-log component.
class IniReadersTest : public ::testing::Test {
 protected:
  // Relative and written with a backslash, while write_settings reaches the same file under
  // project_ with a slash. Resolving has to supply the directory and settle the separator before
  // the profile functions can find the file.
  static constexpr const char* kIniFile = "412_Corvane\\412_Corvane.ini";

  // The body runs after the member initialisers, so project_ and error_reports are ready here
  // although they are declared further down. The lambdas capture this and read the members when
  // they are called, not when they are registered.
  IniReadersTest() {
    fs::create_directories(project_ / "412_Corvane");

    alarm_service = std::make_shared<runtime::AlarmServiceObject>(
        fake.instruments,
        std::make_shared<runtime::AlarmStore>(std::vector<runtime::AlarmDefinition>{}),
        project_.path());
    fake.classes[host::AlarmService::kClassId] = [this] { return alarm_service; };
    // A new component is built for each creation, but they share one error_reports, so a test sees
    // the reports whichever component received them.
    fake.classes[host::ErrorLog::kClassId] = [this] {
      return std::make_shared<runtime::ErrorLogComponent>(fake.instruments, "", error_reports);
    };
    // Notes the path, then lets the profile code read the real file. FakePlatform looks for an
    // armed fault before it calls this function, so a call that fails that way leaves no path
    // behind.
    fake.profile_int = [this](std::string_view section, std::string_view entry, int32_t def,
                              std::string_view path) {
      profile_paths.emplace_back(path);
      return platform::profile::get_private_profile_int(section, entry, def, path);
    };
    fake.profile_string = [this](std::string_view section, std::string_view entry,
                                 std::string_view def, uint32_t size, std::string_view path) {
      profile_paths.emplace_back(path);
      return platform::profile::get_private_profile_string(section, entry, def, size, path);
    };
  }
  void write_settings(std::string_view content) {
    project_.write("412_Corvane/412_Corvane.ini", content);
  }
  fs::path settings_file() const { return project_ / "412_Corvane/412_Corvane.ini"; }

  // Arms a failure for one call of the named member. The tests add one per failing call they
  // expect, and the target and member must match the names the called object checks for, such as
  // "Platform" and "MessageBox".
  void fail(const char* target, const char* member, host::Failure failure) {
    fake.instruments.faults.add({target, member, std::move(failure), 1});
  }

  // Reduces the collected reports to the fields the tests compare, in their stored order. The
  // procedure is the name of the reader that reported.
  std::vector<Report> reports() const {
    std::vector<Report> all;
    for (const auto& r : error_reports->all())
      all.push_back({r.number, r.description, r.procedure});
    return all;
  }

  testing_support::FakePlatform fake;
  services::ModuleState state;
  // Built from state and fake, so both must be declared before it.
  services::Module module{state, fake};
  std::shared_ptr<runtime::AlarmServiceObject> alarm_service;
  std::shared_ptr<runtime::ErrorReports> error_reports = std::make_shared<runtime::ErrorReports>();
  // One entry per call that reached a profile function, in call order. An empty list therefore
  // proves that no read was attempted.
  std::vector<std::string> profile_paths;

  platform_test::TempDirectory project_;
};

// The expected text carries the file name exactly as it was passed to the reader, not the resolved
// path. It is one message for three causes, because a missing file, section or entry is not told
// apart.
std::string not_found(const std::string& file, const std::string& section,
                      const std::string& entry) {
  return "File '" + file + "' or Section [" + section + "] or Entry '" + entry + "' not found";
}

// The file holds Cam2 but not Cam1, so the read succeeds and yields the missing value. The message
// is written out in full here, which also pins the format that not_found builds for the other
// tests. The box shows the caller's relative name while the platform received the absolute path.
TEST_F(IniReadersTest, the_not_found_message_names_the_file_as_the_caller_gave_it) {
  write_settings("[Project]\nCam2=1\n");
  EXPECT_EQ(LoadIniInteger(module, "Project", "Cam1", kIniFile, true, true), -1);
  EXPECT_THAT(fake.message_boxes,
              ElementsAre("File '412_Corvane\\412_Corvane.ini' or Section [Project] or Entry "
                          "'Cam1' not found"));
  EXPECT_THAT(profile_paths, ElementsAre(settings_file().string()));
}

TEST_F(IniReadersTest, an_integer_is_the_low_16_bits_and_minus_one_counts_as_missing) {
  struct Case {
    const char* name;
    const char* file;
    bool show_message;
    int16_t expected;
    // Kept apart from expected, because -1 comes with a message or without one depending on
    // show_message.
    bool message;
  };
  // The value is cut to 16 bits and read as signed before it is compared with -1. So 70000 - 65536
  // gives 4464, 32768 becomes -32768, and -32769 + 65536 gives 32767. Both 65535 and -65537 end at
  // -1 and are treated as missing, although the file has an entry. Text without digits reads as 0,
  // which is a normal value and brings no message.
  const Case cases[] = {
      {"a plain number", "[Project]\nCam1=23\n", true, 23, false},
      {"missing entry, told", "[Project]\nCam2=23\n", true, -1, true},
      {"missing entry, silent", "[Project]\nCam2=23\n", false, -1, false},
      {"missing section, told", "[Footer]\nCam1=23\n", true, -1, true},
      {"an entry of -1 is as good as missing", "[Project]\nCam1=-1\n", true, -1, true},
      {"65535 reads as -1 and counts as missing", "[Project]\nCam1=65535\n", true, -1, true},
      {"70000 keeps its low 16 bits", "[Project]\nCam1=70000\n", true, 4464, false},
      {"32767 is the top", "[Project]\nCam1=32767\n", true, 32767, false},
      {"32768 wraps to the bottom", "[Project]\nCam1=32768\n", true, -32768, false},
      {"-32768 is the bottom", "[Project]\nCam1=-32768\n", true, -32768, false},
      {"-32769 wraps to the top", "[Project]\nCam1=-32769\n", true, 32767, false},
      {"-65537 wraps to -1", "[Project]\nCam1=-65537\n", true, -1, true},
      {"an empty entry is missing", "[Project]\nCam1=\n", true, -1, true},
      {"an entry without digits reads 0", "[Project]\nCam1=abc\n", true, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by the rows, so boxes from the previous row must go before the next
    // call.
    fake.message_boxes.clear();
    write_settings(c.file);
    EXPECT_EQ(LoadIniInteger(module, "Project", "Cam1", kIniFile, true, c.show_message),
              c.expected);
    if (c.message) {
      EXPECT_THAT(fake.message_boxes, ElementsAre(not_found(kIniFile, "Project", "Cam1")));
    } else {
      EXPECT_THAT(fake.message_boxes, IsEmpty());
    }
  }
  // A missing entry is an expected outcome, told to the user at most, and does not go to the error
  // log.
  EXPECT_THAT(reports(), IsEmpty());
}

TEST_F(IniReadersTest, a_string_is_handed_over_as_read_and_an_empty_one_counts_as_missing) {
  const std::string x300(300, 'x');
  struct Case {
    const char* name;
    std::string file;
    std::string expected;
    bool message;
  };
  // The readers pass a buffer size of 255, and one place of it goes to the terminator, so 300
  // characters arrive as 254. Enclosing quotes are removed but the blanks inside them stay. An
  // entry that is present but empty cannot be told from an absent one, since both give an empty
  // string and the same message.
  const Case cases[] = {
      {"a plain text", "[Footer]\nF4=Help\n", "Help", false},
      {"case and inner blanks stay", "[Footer]\nF4=HeLp  Me\n", "HeLp  Me", false},
      {"quoted blanks stay", "[Footer]\nF4=' a '\n", " a ", false},
      {"300 characters arrive as their first 254", "[Footer]\nF4=" + x300 + "\n",
       x300.substr(0, 254), false},
      {"present but empty", "[Footer]\nF4=\n", "", true},
      {"missing entry", "[Footer]\nF5=x\n", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.message_boxes.clear();
    write_settings(c.file);
    EXPECT_EQ(LoadIniString(module, "Footer", "F4", kIniFile, true, true), c.expected);
    if (c.message) {
      EXPECT_THAT(fake.message_boxes, ElementsAre(not_found(kIniFile, "Footer", "F4")));
    } else {
      EXPECT_THAT(fake.message_boxes, IsEmpty());
    }
  }
}

TEST_F(IniReadersTest, a_boolean_is_true_only_for_true_in_any_case) {
  struct Case {
    const char* value;
    bool expected;
    bool message;
  };
  // Three outcomes are covered: true, a recognised false without a message, and other text, which
  // gives false as well but counts as not found. Numbers such as 1 and -1 fall in the last group,
  // and TRUEX shows that the whole text must match, not just its start.
  const Case cases[] = {
      {"TRUE", true, false},   {"true", true, false},   {"True", true, false},
      {"tRuE", true, false},   {"FALSE", false, false}, {"false", false, false},
      {"False", false, false}, {"1", false, true},      {"yes", false, true},
      {"", false, true},       {"TRUEX", false, true},  {"-1", false, true},
  };
  for (const auto& c : cases) {
    // The result must not depend on show_message; just the box does. With messages off, a caller
    // cannot tell an unrecognised text from FALSE.
    for (bool show_message : {true, false}) {
      SCOPED_TRACE(std::string(c.value) + (show_message ? ", told" : ", silent"));
      fake.message_boxes.clear();
      write_settings(std::string("[Machine1]\nF3=") + c.value + "\n");
      EXPECT_EQ(LoadIniBoolean(module, "Machine1", "F3", kIniFile, true, show_message), c.expected);
      if (c.message && show_message) {
        EXPECT_THAT(fake.message_boxes, ElementsAre(not_found(kIniFile, "Machine1", "F3")));
      } else {
        EXPECT_THAT(fake.message_boxes, IsEmpty());
      }
    }
  }
}

// No settings are written, so the directory from the constructor exists but the file does not.
TEST_F(IniReadersTest, a_missing_file_read_silently_gives_the_missing_results_and_nothing_else) {
  EXPECT_EQ(LoadIniInteger(module, "Project", "Cam1", kIniFile, true, false), -1);
  EXPECT_EQ(LoadIniString(module, "Footer", "F1", kIniFile, true, false), "");
  EXPECT_FALSE(LoadIniBoolean(module, "Machine1", "F1", kIniFile, true, false));
  EXPECT_THAT(fake.message_boxes, IsEmpty());
  EXPECT_THAT(reports(), IsEmpty());
}

// The path is already absolute, and the fifth argument switches resolving off. The recorded paths
// must equal it unchanged, and the service slot in the state must stay empty, because the service
// is created on demand.
TEST_F(IniReadersTest, without_resolving_the_file_name_goes_to_the_platform_as_it_stands) {
  write_settings("[Project]\nCam1=23\n[Footer]\nF1=Help\n[Machine1]\nF1=true\n");
  const std::string path = settings_file().string();
  EXPECT_EQ(LoadIniInteger(module, "Project", "Cam1", path, false, true), 23);
  EXPECT_EQ(LoadIniString(module, "Footer", "F1", path, false, true), "Help");
  EXPECT_TRUE(LoadIniBoolean(module, "Machine1", "F1", path, false, true));
  EXPECT_THAT(profile_paths, ElementsAre(path, path, path));
  EXPECT_FALSE(state.services.alarms) << "the AlarmService was created without need";
}

// Replaces the fixture's profile functions with recorders, so no file is read and profile_paths
// stays empty. The two entries in string_defaults show that the boolean reader goes through the
// string function too, with the same default and size.
TEST_F(IniReadersTest, the_readers_ask_the_platform_with_the_fixed_defaults) {
  std::vector<int32_t> int_defaults;
  std::vector<std::pair<std::string, uint32_t>> string_defaults;
  fake.profile_int = [&](std::string_view, std::string_view, int32_t def, std::string_view) {
    int_defaults.push_back(def);
    return def;
  };
  fake.profile_string = [&](std::string_view, std::string_view, std::string_view def, uint32_t size,
                            std::string_view) {
    // Builds the pair in place, which allows the explicit conversion from string_view to string.
    string_defaults.emplace_back(def, size);
    return std::string();
  };
  LoadIniInteger(module, "Project", "Cam1", kIniFile, true, false);
  LoadIniString(module, "Footer", "F1", kIniFile, true, false);
  LoadIniBoolean(module, "Machine1", "F1", kIniFile, true, false);
  EXPECT_THAT(int_defaults, ElementsAre(-1));
  const std::pair<std::string, uint32_t> blanks_in_255{std::string(255, ' '), 255};
  EXPECT_THAT(string_defaults, ElementsAre(blanks_in_255, blanks_in_255));
}

// Rewriting the file between two calls on the same module would expose a value cached by the
// reader.
TEST_F(IniReadersTest, every_call_reads_the_file_anew) {
  write_settings("[Footer]\nF1=one\n");
  EXPECT_EQ(LoadIniString(module, "Footer", "F1", kIniFile, true, false), "one");
  write_settings("[Footer]\nF1=two\n");
  EXPECT_EQ(LoadIniString(module, "Footer", "F1", kIniFile, true, false), "two");
}

// The failure paths, one reader and one failing step a row.
TEST_F(IniReadersTest, a_failing_resolution_is_reported_and_nothing_is_read) {
  // The entries exist with usable values, so a reader that went on reading after the failure would
  // return 23, Help or true and be noticed.
  write_settings("[Project]\nCam1=23\n[Footer]\nF1=Help\n[Machine1]\nF1=TRUE\n");

  fail("AlarmService", "ResolveFilePath", kResolveFailure);
  // The integer keeps its start value 0, and since that is not -1 no box appears.
  EXPECT_EQ(LoadIniInteger(module, "Project", "Cam1", kIniFile, true, true), 0);
  EXPECT_THAT(fake.message_boxes, IsEmpty());

  fail("AlarmService", "ResolveFilePath", kResolveFailure);
  EXPECT_EQ(LoadIniString(module, "Footer", "F1", kIniFile, true, true), "");
  fail("AlarmService", "ResolveFilePath", kResolveFailure);
  EXPECT_FALSE(LoadIniBoolean(module, "Machine1", "F1", kIniFile, true, true));
  // The string and boolean readers are left with empty text after the failure, which is their
  // missing value, so they also show the box. One failure thus leads to a report and a message.
  EXPECT_THAT(fake.message_boxes, ElementsAre(not_found(kIniFile, "Footer", "F1"),
                                              not_found(kIniFile, "Machine1", "F1")));

  EXPECT_THAT(profile_paths, IsEmpty());
  // Converted ahead of the braces below, because list-initialisation rejects narrowing from an
  // integer that is not a constant.
  const double number = kResolveFailure.number;
  EXPECT_THAT(reports(),
              ElementsAre(Report{number, kResolveFailure.description, "LoadIniInteger"},
                          Report{number, kResolveFailure.description, "LoadIniString"},
                          Report{number, kResolveFailure.description, "LoadIniBoolean"}));
}

TEST_F(IniReadersTest, an_alarm_service_that_cannot_be_created_is_reported_and_tried_again) {
  write_settings("[Project]\nCam1=23\n");
  // Without a factory the platform answers with failure 429, and the readers must report it under
  // their own names. The error-log factory stays registered, otherwise there would be nothing to
  // receive the reports.
  fake.classes.erase(host::AlarmService::kClassId);
  EXPECT_EQ(LoadIniInteger(module, "Project", "Cam1", kIniFile, true, true), 0);
  EXPECT_EQ(LoadIniString(module, "Project", "Cam1", kIniFile, true, false), "");
  const std::string cannot_create = "ActiveX component can't create object";
  EXPECT_THAT(reports(), ElementsAre(Report{429, cannot_create, "LoadIniInteger"},
                                     Report{429, cannot_create, "LoadIniString"}));
  EXPECT_THAT(fake.message_boxes, IsEmpty());

  // With the factory back, the same module succeeds, so a failed creation must not be remembered
  // in its state.
  fake.classes[host::AlarmService::kClassId] = [this] { return alarm_service; };
  EXPECT_EQ(LoadIniInteger(module, "Project", "Cam1", kIniFile, true, true), 23);
}

TEST_F(IniReadersTest, a_failing_profile_call_is_reported_and_the_value_keeps_its_start) {
  write_settings("[Project]\nCam1=23\n[Footer]\nF1=Help\n[Machine1]\nF1=TRUE\n");

  // Resolving succeeds here and the fault strikes one step later, in the read itself.
  fail("Platform", "GetPrivateProfileIntA", kPlatformFailure);
  EXPECT_EQ(LoadIniInteger(module, "Project", "Cam1", kIniFile, true, true), 0);
  EXPECT_THAT(fake.message_boxes, IsEmpty()) << "0 is not the missing value";

  fail("Platform", "GetPrivateProfileStringA", kPlatformFailure);
  EXPECT_EQ(LoadIniString(module, "Footer", "F1", kIniFile, true, true), "");
  fail("Platform", "GetPrivateProfileStringA", kPlatformFailure);
  // Messages are off for this call, so the box list below holds the string reader's text alone.
  EXPECT_FALSE(LoadIniBoolean(module, "Machine1", "F1", kIniFile, true, false));
  EXPECT_THAT(fake.message_boxes, ElementsAre(not_found(kIniFile, "Footer", "F1")));

  const double number = kPlatformFailure.number;
  EXPECT_THAT(reports(),
              ElementsAre(Report{number, kPlatformFailure.description, "LoadIniInteger"},
                          Report{number, kPlatformFailure.description, "LoadIniString"},
                          Report{number, kPlatformFailure.description, "LoadIniBoolean"}));
}

TEST_F(IniReadersTest, a_failing_message_box_is_reported_and_the_result_still_returned) {
  // Each value leads to a box by a different way: 65535 wraps to -1, the string is empty, and yes
  // is not a recognised boolean.
  write_settings("[Project]\nCam1=65535\n[Footer]\nF1=\n[Machine1]\nF1=yes\n");
  const host::Failure no_box{-2147024888, "Not enough storage", "Platform"};
  for (int i = 0; i < 3; ++i) fail("Platform", "MessageBox", no_box);

  EXPECT_EQ(LoadIniInteger(module, "Project", "Cam1", kIniFile, true, true), -1);
  EXPECT_EQ(LoadIniString(module, "Footer", "F1", kIniFile, true, true), "");
  EXPECT_FALSE(LoadIniBoolean(module, "Machine1", "F1", kIniFile, true, true));

  // The fake returns the armed failure before it stores the text, so failed boxes are not in the
  // list.
  EXPECT_THAT(fake.message_boxes, IsEmpty());
  const double number = no_box.number;
  EXPECT_THAT(reports(), ElementsAre(Report{number, no_box.description, "LoadIniInteger"},
                                     Report{number, no_box.description, "LoadIniString"},
                                     Report{number, no_box.description, "LoadIniBoolean"}));
}

// One call meets both faults. The failed resolution leaves the text empty, that calls for a box,
// and the box fails in turn. Two reports in this order show that the reader carries on after the
// first failure.
TEST_F(IniReadersTest, a_failing_resolution_and_message_box_are_reported_in_their_order) {
  fail("AlarmService", "ResolveFilePath", kResolveFailure);
  fail("Platform", "MessageBox", kPlatformFailure);
  EXPECT_FALSE(LoadIniBoolean(module, "Machine1", "F1", kIniFile, true, true));
  EXPECT_THAT(
      reports(),
      ElementsAre(
          Report{double(kResolveFailure.number), kResolveFailure.description, "LoadIniBoolean"},
          Report{double(kPlatformFailure.number), kPlatformFailure.description, "LoadIniBoolean"}));
}

}  // namespace
