/*
 * Drives StandInPlatform and checks three things about its calls: the answer, the entry left in
 * the journal, and the way a planned fault takes the place of the work. The fixture's Instruments
 * object is handed to the platform; tests add faults to it before a call and read its journal
 * afterwards. Two tests run through the whole table from calls(), one for success and one for
 * failure. The others take single functions, from creating objects to profile reads that convert
 * between an ANSI code page and UTF-8.
 */
#include "platform/standin_platform.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/member_table_object.h"
#include "platform/picture_object.h"
#include "tests/platform/platform_test_support.h"

namespace {

namespace fs = std::filesystem;
using host::Variant;
using framework::JournalEntry;
using platform::StandInPlatform;

class StandInPlatformTest : public ::testing::Test {
 protected:
  // The body runs once all members are built, so the registry and the directory can be used here.
  // The factory only runs when an object is created; it captures this, so it must not be called
  // after the fixture is gone. Its counter shows whether a call really did its work.
  StandInPlatformTest() {
    registry_.add_local_class("{AAAA0000-0000-0000-0000-00000000000A}", "Test.Thing",
                              [this]() -> host::Result<host::DispatchPtr> {
                                ++things_made_;
                                return host::DispatchPtr(std::make_shared<framework::MemberTableObject>(
                                    "Thing", "Thing", instruments_));
                              });
    // F4 stands in both sections with different values, so a lookup in the wrong section would
    // show.
    ini_ =
        directory_.write("412_Corvane.ini", "[Machine1]\nF4=1\nF5=-7\n[Footer]\nF4=Keys\\F4.gif\n");
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 2);
    // gdk_pixbuf_new leaves the pixels uninitialised, so they are filled before the picture is
    // saved.
    gdk_pixbuf_fill(pixbuf, 0);
    picture_ = directory_ / "a.bmp";
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, picture_.c_str(), "bmp", nullptr, nullptr));
    // gdk_pixbuf_new handed over a reference that is released here; from now on the picture exists
    // only as the file.
    g_object_unref(pixbuf);
  }

  // One call of each platform function, by its journal name, with its outcome's status.
  std::vector<std::pair<const char*, std::function<host::Status()>>> calls() {
    // The names do double duty: they are compared with the journal's member and used to plan
    // faults, so they must match what the platform records. The order matters too, since the
    // journal test reads entries 0 to 7 by position. status_of reduces the differing results to
    // one type; message_box already returns a Status.
    return {
        {"CreateObject", [this] { return host::status_of(platform_.create_object("Test.Thing")); }},
        {"ModuleName", [this] { return host::status_of(platform_.module_name()); }},
        {"TwipsPerPixelX", [this] { return host::status_of(platform_.twips_per_pixel_x()); }},
        {"TwipsPerPixelY", [this] { return host::status_of(platform_.twips_per_pixel_y()); }},
        {"LoadPicture",
         [this] { return host::status_of(platform_.load_picture(picture_.string())); }},
        {"MessageBox", [this] { return platform_.message_box("Picture 'x' can not be loaded !"); }},
        {"GetPrivateProfileIntA",
         [this] {
           return host::status_of(
               platform_.get_private_profile_int("Machine1", "F4", 0, ini_.string()));
         }},
        {"GetPrivateProfileStringA",
         [this] {
           return host::status_of(
               platform_.get_private_profile_string("Footer", "F4", "", 255, ini_.string()));
         }},
    };
  }

  // Looks at the newest entry only, so it has to be read before the next platform call adds its
  // own.
  const JournalEntry& last_entry() {
    EXPECT_FALSE(instruments_.journal.entries().empty());
    return instruments_.journal.entries().back();
  }

  // Members are built in the order they are declared, and the registry needs the directory, just
  // as the platform needs the registry and the instruments. Moving platform_ or registry_ up would
  // use members that do not exist yet.
  platform_test::TempDirectory directory_;
  framework::Instruments instruments_;
  platform::ClassRegistry registry_{directory_ / "class-registry.json"};
  // The two resolutions differ so that mixing up X and Y is noticed: 1440 / 120 gives 12 twips and
  // 1440 / 96 gives 15.
  StandInPlatform platform_{registry_, instruments_, platform::Display::at_dpi(120, 96)};
  int things_made_ = 0;
  std::vector<std::string> boxes_;
  fs::path ini_;
  fs::path picture_;
};

TEST_F(StandInPlatformTest, every_call_is_journaled_under_its_name_with_its_arguments_and_result) {
  // Without a handler message_box fails, and the loop below would stop at that call.
  platform_.set_message_box_handler([this](std::string_view text) -> host::Status {
    boxes_.emplace_back(text);
    return {};
  });
  platform_.set_module_file("/opt/panel/412_Corvane.so");
  for (auto& [name, call] : calls()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(call());
    const JournalEntry& entry = last_entry();
    EXPECT_EQ(entry.direction, JournalEntry::Direction::Call);
    EXPECT_EQ(entry.target, "Platform");
    EXPECT_EQ(entry.member, name);
    EXPECT_FALSE(entry.failure);
  }
  const auto& entries = instruments_.journal.entries();
  // Proves that each call left exactly one entry, and has to be fatal because the lines below
  // index up to 7.
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[0].args, std::vector<Variant>{Variant("Test.Thing")});
  EXPECT_EQ(entries[0].result->type(), host::VarType::Object);
  EXPECT_EQ(entries[1].result, Variant("412_Corvane"));
  EXPECT_EQ(entries[2].result, Variant(12.f));
  EXPECT_EQ(entries[3].result, Variant(15.f));
  EXPECT_EQ(entries[4].args, std::vector<Variant>{Variant(picture_.string())});
  EXPECT_EQ(entries[5].args, std::vector<Variant>{Variant("Picture 'x' can not be loaded !")});
  EXPECT_FALSE(entries[5].result) << "a message box has no result";
  // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // commas inside would split the macro's arguments.
  EXPECT_EQ(entries[6].args, (std::vector<Variant>{Variant("Machine1"), Variant("F4"),
                                                   Variant(int32_t{0}), Variant(ini_.string())}));
  EXPECT_EQ(entries[6].result, Variant(int32_t{1}));
  EXPECT_EQ(entries[7].args, (std::vector<Variant>{Variant("Footer"), Variant("F4"), Variant(""),
                                                   Variant(int32_t{255}), Variant(ini_.string())}));
  EXPECT_EQ(entries[7].result, Variant("Keys\\F4.gif"));
  EXPECT_EQ(boxes_, std::vector<std::string>{"Picture 'x' can not be loaded !"});
}

TEST_F(StandInPlatformTest, every_call_fails_on_request_under_its_name_without_doing_its_work) {
  platform_.set_message_box_handler([this](std::string_view text) -> host::Status {
    boxes_.emplace_back(text);
    return {};
  });
  const host::Failure planned{70, "Permission denied", "Platform"};
  for (auto& [name, call] : calls()) {
    SCOPED_TRACE(name);
    // The fault is found by target and member name, and the 1 limits it to a single call. So of
    // the two calls in each round the first fails and the second does the real work.
    instruments_.faults.add({"Platform", name, planned, 1});
    auto outcome = call();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.failure(), planned);
    EXPECT_EQ(last_entry().member, name);
    EXPECT_EQ(last_entry().failure, planned);
    EXPECT_FALSE(last_entry().result);
    EXPECT_TRUE(call()) << "the fault was planned for one call";
  }
  // Each function was called twice, yet one object was made and one box shown: the failing call
  // reached neither the factory nor the handler.
  EXPECT_EQ(things_made_, 1);
  EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(StandInPlatformTest, objects_come_from_the_class_registry) {
  // The class is registered with capital letters and asked for in small ones, so the identifier
  // must match without regard to case.
  auto made = platform_.create_object("{aaaa0000-0000-0000-0000-00000000000a}");
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made.value()->type_name(), "Thing");
  auto unknown = platform_.create_object("Test.Nothing");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.failure().number, 429);
  // A failure that comes from the registry is journaled just as a planned one is.
  EXPECT_EQ(last_entry().failure->number, 429);
}

TEST_F(StandInPlatformTest, the_module_name_is_the_library_files_base_name) {
  struct Case {
    const char* file;
    const char* name;
  };
  // Only the directory and the last extension are dropped: line.unit.so gives line.unit, and a
  // name without an extension stays as it is.
  for (const Case& c : {Case{"/opt/panel/412_Corvane.so", "412_Corvane"},
                        Case{"relative/412_Corvane.so", "412_Corvane"},
                        Case{"/opt/panel/412_Corvane", "412_Corvane"},
                        Case{"/opt/panel/line.unit.so", "line.unit"}}) {
    SCOPED_TRACE(c.file);
    platform_.set_module_file(c.file);
    EXPECT_EQ(platform_.module_name().value(), c.name);
  }
}

TEST_F(StandInPlatformTest, without_a_library_the_module_is_the_running_program) {
  framework::Instruments instruments;
  StandInPlatform platform(registry_, instruments);
  // This is the name of the test executable, so renaming that program means changing the text
  // here.
  EXPECT_EQ(platform.module_name().value(), "platform_tests");
}

TEST_F(StandInPlatformTest, twips_per_pixel_follow_the_display) {
  struct Case {
    int dpi;
    float twips;
  };
  // An inch has 1440 twips, so the expected values are 1440 divided by the dpi. All three divide
  // evenly, which is why the floats can be compared exactly.
  for (const Case& c : {Case{96, 15}, Case{120, 12}, Case{144, 10}}) {
    SCOPED_TRACE(c.dpi);
    platform_.set_display(platform::Display::at_dpi(c.dpi, c.dpi));
    EXPECT_EQ(platform_.twips_per_pixel_x().value(), c.twips);
    EXPECT_EQ(platform_.twips_per_pixel_y().value(), c.twips);
  }
  // A platform built without a display answers as one at 96 dpi does.
  EXPECT_EQ(StandInPlatform(registry_, instruments_).twips_per_pixel_x().value(), 15.f);
}

TEST_F(StandInPlatformTest, a_message_box_with_no_one_to_confirm_it_fails_at_once) {
  // Every test gets a new fixture and none of its setup installs a handler, so this call has
  // nobody to ask. It comes back with a failure and does not wait.
  auto shown = platform_.message_box("Entry F4 not found");
  ASSERT_FALSE(shown.ok());
  EXPECT_EQ(shown.failure().description, "no one to confirm the message box");
}

TEST_F(StandInPlatformTest, the_message_box_handlers_answer_is_the_calls_outcome) {
  platform_.set_message_box_handler([](std::string_view) -> host::Status {
    // The failure must reach the caller as the handler gave it, with its own number.
    return host::Failure{18, "User interrupt occurred", "Panel"};
  });
  EXPECT_EQ(platform_.message_box("text").failure().number, 18);
}

TEST_F(StandInPlatformTest, pictures_come_from_the_picture_loader) {
  auto loaded = platform_.load_picture(picture_.string());
  ASSERT_TRUE(loaded.ok());
  // The cast gives null if the loader returned some other kind of object, hence the fatal check
  // before the pointer is used.
  auto picture = std::dynamic_pointer_cast<platform::PictureObject>(loaded.value());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->format(), "bmp");
  EXPECT_EQ(platform_.load_picture((directory_ / "missing.bmp").string()).failure().number, 53);
}

TEST_F(StandInPlatformTest, the_profile_functions_read_the_file_they_are_given) {
  EXPECT_EQ(platform_.get_private_profile_int("machine1", "f5", 3, ini_.string()).value(), -7);
  // F6 is in neither section, so the default of 3 comes back as a successful result and not as a
  // failure.
  EXPECT_EQ(platform_.get_private_profile_int("Machine1", "F6", 3, ini_.string()).value(), 3);
  // A buffer of 5 holds four characters and the terminator, which cuts Keys\F4.gif down to Keys.
  EXPECT_EQ(platform_.get_private_profile_string("Footer", "F4", "", 5, ini_.string()).value(),
            "Keys");
  EXPECT_EQ(platform_
                .get_private_profile_string("Footer", "F9", "none", 255,
                                            (directory_ / "missing.ini").string())
                .value(),
            "none");
}

// The settings file is in the panel's ANSI code page; the page's text is UTF-8.
TEST_F(StandInPlatformTest, the_profile_functions_convert_at_the_ansi_boundary) {
  const std::string umlauts(200, '\xE4');  // 200 x "ä" in Windows-1252
  // F5 takes 211 bytes in this file but 411 in UTF-8. If the limit of 254 were applied after the
  // conversion, the value would lose its end.
  fs::path ini = directory_.write("ansi.ini",
                                  "[Footer]\nF4=\xDC"
                                  "berdruck.gif\nF5=Footer\\" +
                                      umlauts + ".gif\nF6=\x80 \x81\n[M\xE4schine]\nF1=TRUE\n");
  std::string utf8_umlauts;
  for (int i = 0; i < 200; ++i) utf8_umlauts += "\xC3\xA4";
  auto read = [&](std::string_view section, std::string_view entry) {
    return platform_.get_private_profile_string(section, entry, "", 255, ini.string()).value();
  };
  EXPECT_EQ(read("Footer", "F4"),
            "\xC3\x9C"
            "berdruck.gif");
  // 7 + 200 + 4 bytes of the code page fit the buffer whole; the text is longer in UTF-8.
  EXPECT_EQ(read("Footer", "F5"), "Footer\\" + utf8_umlauts + ".gif");
  // The euro sign is 0x80 there; 0x81 is a byte that Windows-1252 leaves undefined.
  EXPECT_EQ(read("Footer", "F6"), "\xE2\x82\xAC \xEF\xBF\xBD");
  // The section name arrives as UTF-8 and has to be converted to the byte E4 before it can match
  // the header in the file.
  EXPECT_EQ(read("M\xC3\xA4schine", "F1"), "TRUE");
  // The default passes through the code page too; what it cannot hold becomes '?'.
  EXPECT_EQ(
      platform_.get_private_profile_string("Footer", "F9", "\xC3\xA4 \xC4\x80", 255, ini.string())
          .value(),
      "\xC3\xA4 ?");
  // The fixture sets no code page, so this is the one the platform starts with, and the
  // conversions above rest on it.
  EXPECT_EQ(platform_.code_page().number(), 1252u);
}

TEST_F(StandInPlatformTest, the_cut_at_the_buffer_never_leaves_a_broken_character) {
  // 65001 is UTF-8, so here the file's bytes and the page's text are the same and the cut counts
  // UTF-8 bytes.
  platform_.set_code_page(platform::CodePage::open(65001).value());
  std::string utf8_umlauts;
  for (int i = 0; i < 200; ++i) utf8_umlauts += "\xC3\xA4";
  fs::path ini = directory_.write("utf8.ini", "[Footer]\nF4=F\\" + utf8_umlauts + ".gif\n");
  // "F\" and 126 umlauts make 254 bytes; the 127th umlaut's first byte would be the 255th.
  std::string expected = "F\\" + utf8_umlauts.substr(0, 252);
  EXPECT_EQ(platform_.get_private_profile_string("Footer", "F4", "", 255, ini.string()).value(),
            expected);
  // Two more bytes of buffer make room for exactly one more umlaut: 2 + 127 * 2 = 256 bytes and
  // the terminator.
  EXPECT_EQ(platform_.get_private_profile_string("Footer", "F4", "", 257, ini.string()).value(),
            expected + "\xC3\xA4");

  // The code page can be changed between calls, and the next lookup already uses the new one: A3
  // and 9F are letters of 1250 that become two UTF-8 bytes each.
  platform_.set_code_page(platform::CodePage::open(1250).value());
  fs::path central = directory_.write("1250.ini",
                                      "[Footer]\nF4=\xA3\xF3"
                                      "d\x9F.gif\n");
  EXPECT_EQ(platform_.get_private_profile_string("Footer", "F4", "", 255, central.string()).value(),
            "\xC5\x81\xC3\xB3"
            "d\xC5\xBA.gif");
}

TEST_F(StandInPlatformTest, the_number_format_is_the_one_it_was_given) {
  EXPECT_EQ(platform_.number_format(), host::NumberFormat{});
  // Differs from the default checked above, so the second comparison cannot pass on a setter that
  // does nothing.
  platform_.set_number_format({",", "."});
  EXPECT_EQ(platform_.number_format(), (host::NumberFormat{",", "."}));
}

}  // namespace
