// The page show: the background picture, the footer keys of the machine shown, the fixed key
// pictures, the direct update and the timer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture_object.h"
#include "tests/page/page_fixture.h"

namespace {

using framework::JournalEntry;
using page_testing::call_text;
using page_testing::PageTest;
using page_testing::variables_with;

// Turns a table row into the test's name suffix, so each row type needs a `name` member.
// GoogleTest accepts just letters, digits and underscores here, and the names within one suite
// must differ.
template <class Row>
std::string case_name(const ::testing::TestParamInfo<Row>& row) {
  return row.param.name;
}

// A valid 2 x 1 pixel, 24-bit BMP file.
std::string two_pixel_bmp() {
  // Little-endian, low byte first, as BMP headers need it: 62 becomes 3E 00 00 00.
  auto u32 = [](uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  };
  auto u16 = [](uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  };
  const uint32_t pixels = 8;  // two pixels of three bytes, padded to four-byte rows
  // The file header is 14 bytes and the info header 40, so the pixels start at offset 54 and the
  // file size is 54 + 8 = 62.
  std::string bmp = "BM" + u32(54 + pixels) + u32(0) + u32(54);
  // The info header: its own size of 40, width 2, height 1, one plane, 24 bits per pixel, no
  // compression, then the padded pixel size. The width of 2 is what a test checks to know that
  // this file was loaded.
  bmp += u32(40) + u32(2) + u32(1) + u16(1) + u16(24) + u32(0) + u32(pixels) + u32(2835) +
         u32(2835) + u32(0) + u32(0);
  // The explicit length keeps the two padding zeros; built from the bare literal, the string would
  // end at the first zero byte.
  bmp += std::string("\x10\x20\x30\x40\x50\x60\x00\x00", pixels);
  return bmp;
}

// The cam curve setting keeps start-up free of its not-found message.
constexpr const char* kNoCamCurve = "[Project]\nCam1=0\n";

// Pictures of the keys as a settings file names them.
constexpr const char* kFooterPictures = R"([Footer]
F1=Footer\F1.gif
F2=Footer\F2.gif
F4=Footer\F4.gif
F5=Footer\F5.gif
F6=Footer\F6.gif
F7=Footer\F7.gif
F8=Footer\F8.gif
F9=Footer\F9.gif
F10=Footer\F10.gif
)";

// Fixture for the show tests. A test first writes runtime.yaml and the settings, because creating
// the page starts the host, which loads the project and writes a standard runtime.yaml if there is
// none. It then calls create_and_show() and checks the control states for the outcome and the
// journal for which calls were made and in what order.
class Show : public PageTest {
 protected:
  // Creates the page, gives it its first size as the framework does before the first show,
  // forgets what start-up and the resize did, and shows it.
  void create_and_show() {
    // A failing ASSERT in this helper, or in create_page(), ends just that function and not the
    // test that called it.
    create_page();
    ASSERT_TRUE(container().resize(19200, 15360));
    // Both are cleared after the resize and before the show, so that counts, step lists and
    // message boxes in the tests belong to this one show.
    forget_journal();
    forget_message_boxes();
    ASSERT_TRUE(container().show());
  }
  // With this file in place the show has no picture message to give, so a test can expect an empty
  // list of message boxes.
  void write_background_picture() { write_file("412_Corvane/412_Corvane.bmp", two_pixel_bmp()); }
  std::string resolved(const std::string& relative) { return (folder() / relative).string(); }

  // The calls on the footer of `member` for key `k`, as their last argument; only those
  // journaled before `before` (a sequence number) when it is given.
  std::vector<host::Variant> footer_values(const std::string& member, int k,
                                           uint64_t before = UINT64_MAX) {
    // The key number is the first argument and the value the last: after TasteParameter(1, 1101)
    // and TasteParameter(1, 10000), key 1 yields {1101, 10000}. An empty result means the member
    // was not called for that key.
    std::vector<host::Variant> values;
    for (const auto& e : calls("Fußzeile", member)) {
      if (e.sequence < before && e.args.at(0) == host::Variant(static_cast<uint8_t>(k))) {
        values.push_back(e.args.back());
      }
    }
    return values;
  }
  // The journal's sequence number of the first call of `member` on `target`.
  uint64_t first_sequence(const std::string& target, const std::string& member) {
    // calls() keeps the journal's order, so the front entry is the earliest. Without a call the
    // test is marked as failed and 0 is returned, which lets the caller finish its comparison.
    auto found = calls(target, member);
    EXPECT_FALSE(found.empty()) << target << "." << member << " was not called";
    return found.empty() ? 0 : found.front().sequence;
  }
  // The page's calls on the footer, the surface, the alarm information component and the
  // timer, up to and including Activate: what the show does before the direct update.
  std::vector<std::string> show_steps() {
    // Keeps the journal's order across the four targets, so a test can compare the interleaving of
    // steps and not just their number.
    std::vector<std::string> steps;
    for (const auto& e : instruments().journal.entries()) {
      if (e.direction != JournalEntry::Direction::Call) continue;
      if (e.target == "Fußzeile" || e.target == "UserControl" || e.target == "VWAlarmInfo" ||
          e.target == "Timer") {
        if (e.target == "UserControl" && e.member == "hWnd") continue;  // GetParentInfo's
        steps.push_back(call_text(e));
      }
      // Stops after Activate has been added, because the direct update that follows makes footer
      // calls of its own. If Activate is not journaled, the list runs to the journal's end.
      if (e.target == "VWAlarmInfo" && e.member == "Activate") break;
    }
    return steps;
  }
  // One run of the cyclic update asks QueryAlarms(0, 0) once.
  size_t cyclic_updates() {
    // Other QueryAlarms calls, with different arguments, are not counted, so the result is the
    // number of runs and not of queries.
    size_t runs = 0;
    for (const auto& e : calls("AlarmService", "QueryAlarms")) {
      if (e.args.at(0) == host::Variant(int32_t{0}) && e.args.at(1) == host::Variant(int32_t{0}))
        ++runs;
    }
    return runs;
  }
};

// Just F4 is in use, so key 4 shows the full sequence of state, picture and parameter, while the
// other keys of the loop show their parameter alone.
TEST_F(Show, runs_its_steps_in_order_and_switches_the_timer_on_last) {
  write_settings(std::string(kNoCamCurve) + "[Machine1]\nF4=TRUE\n" + kFooterPictures);
  create_and_show();
  // The picture is null because no bitmap was written. Keys 1 and 2 appear twice: the loop gives
  // them 1101 and 1102, and a later step replaces both with 10000. Key 3 is missing from the loop
  // and gets its parameter in that later step. The timer is not in this list, since it is switched
  // on after Activate, where show_steps() has stopped.
  const std::vector<std::string> expected = {
      "UserControl.Picture(null)",
      "Fußzeile.TasteParameter(1, 1101)",
      "Fußzeile.TasteParameter(2, 1102)",
      "Fußzeile.TasteAktiv(4, true)",
      R"(Fußzeile.TasteBild(4, "Footer\\F4.gif"))",
      "Fußzeile.TasteParameter(4, 1104)",
      "Fußzeile.TasteParameter(5, 1105)",
      "Fußzeile.TasteParameter(6, 1106)",
      "Fußzeile.TasteParameter(7, 1107)",
      "Fußzeile.TasteParameter(8, 1108)",
      "Fußzeile.TasteParameter(9, 1109)",
      "Fußzeile.TasteParameter(10, 1110)",
      "Fußzeile.TasteParameter(1, 10000)",
      "Fußzeile.TasteParameter(2, 10000)",
      "Fußzeile.TasteParameter(3, 10000)",
      R"(Fußzeile.TasteBild(3, "Standard\\F_FollowUpMalFunction_1280.gif"))",
      R"(Fußzeile.TasteBild(11, "Standard\\F_Exit_1280.gif"))",
      "Fußzeile.TasteAktiv(6, false)",
      "Fußzeile.TasteAktiv(11, true)",
      "VWAlarmInfo.Activate()",
  };
  EXPECT_EQ(show_steps(), expected);
  EXPECT_EQ(cyclic_updates(), 1u);
  EXPECT_GT(first_sequence("AlarmService", "QueryAlarms"),
            first_sequence("VWAlarmInfo", "Activate"))
      << "the direct update runs after Activate";
  const auto& entries = instruments().journal.entries();
  ASSERT_FALSE(entries.empty());
  // Looks at the very last journal entry, which proves that the direct update had finished before
  // the timer was switched on.
  EXPECT_EQ(call_text(entries.back()), "Timer.Enabled(true)");
  EXPECT_TRUE(timer().enabled());
  EXPECT_EQ(timer().interval(), 1000);
  EXPECT_TRUE(alarm_info().activated());
  EXPECT_TRUE(reports().empty());
}

// The parameter does not depend on the setting: key 5 is not in use and still gets 1105.
TEST_F(Show, a_key_in_use_is_activated_with_its_picture_and_one_not_in_use_is_left_alone) {
  write_settings(std::string(kNoCamCurve) + "[Machine1]\nF4=TRUE\nF5=FALSE\n" + kFooterPictures);
  create_and_show();
  EXPECT_TRUE(key(4).active);
  EXPECT_EQ(key(4).picture, "Footer\\F4.gif");
  EXPECT_EQ(key(4).parameter, 1104);

  EXPECT_FALSE(key(5).active);
  EXPECT_EQ(key(5).picture, "");
  EXPECT_EQ(key(5).parameter, 1105);
  // The key's state alone could not tell a key that was left alone from one that was switched off,
  // so the journal is checked too.
  EXPECT_TRUE(footer_values("TasteAktiv", 5).empty());
  EXPECT_TRUE(footer_values("TasteBild", 5).empty());
}

// The settings file is an ANSI file in the panel's code page, Windows-1252 by default.
TEST_F(Show, key_pictures_in_the_panels_code_page_reach_the_page_as_its_text) {
  // In Windows-1252 the byte E4 is one umlaut; 300 of them make the entry longer than the 254
  // bytes that are kept.
  const std::string ansi_umlauts(300, '\xE4');
  std::string umlauts;
  // "Footer\" takes 7 of the 254 bytes, which leaves 247 one-byte umlauts, each two bytes long in
  // the UTF-8 text expected. A cut made after the conversion would leave about half as many. The
  // ending ".gif" falls behind the cut.
  for (int i = 0; i < 254 - 7; ++i) umlauts += "\xC3\xA4";
  // The literal is split after \xDC because the b and e that follow are hexadecimal digits and
  // would be taken into the escape. The expected text below is split for the same reason.
  write_settings(std::string(kNoCamCurve) + "[Machine1]\nF4=TRUE\nF5=TRUE\n[Footer]\nF4=\xDC" +
                 "berdruck.gif\nF5=Footer\\" + ansi_umlauts + ".gif\n");
  create_and_show();
  EXPECT_EQ(key(4).picture,
            "\xC3\x9C"
            "berdruck.gif");
  // The cut at 254 falls on the code page's bytes: "Footer\" and 247 umlauts.
  EXPECT_EQ(key(5).picture, "Footer\\" + umlauts);
  EXPECT_TRUE(reports().empty());
}

// "true" and "True" count as in use, "1" and "yes" do not. The background picture is written first
// so that a message box could come from the key reads and not from the picture loader.
TEST_F(Show, the_settings_words_are_read_without_regard_to_case_and_anything_else_is_false) {
  write_background_picture();
  write_settings(std::string(kNoCamCurve) + "[Machine1]\nF4=true\nF5=True\nF7=1\nF8=yes\n" +
                 kFooterPictures);
  create_and_show();
  EXPECT_TRUE(key(4).active);
  EXPECT_TRUE(key(5).active);
  EXPECT_FALSE(key(7).active);
  EXPECT_FALSE(key(8).active);
  EXPECT_EQ(key(8).picture, "");
  EXPECT_TRUE(message_boxes().empty()) << "the key reads are silent";
}

// The settings have no Footer section, yet exactly one TasteBild call must be made for key 7.
TEST_F(Show, a_key_in_use_without_a_picture_entry_is_handed_the_empty_picture) {
  write_settings(std::string(kNoCamCurve) + "[Machine1]\nF7=TRUE\n");
  create_and_show();
  EXPECT_TRUE(key(7).active);
  EXPECT_EQ(footer_values("TasteBild", 7), std::vector<host::Variant>{host::Variant("")});
}

// One row per value of the manual standstill variable. An empty `pictures` means that TasteBild
// must not be called for key 6 at all.
struct ManualStandstillCase {
  const char* name;
  bool manual_standstill;
  std::vector<host::Variant> pictures;  // handed to key 6
};

class ShowKey6 : public Show, public ::testing::WithParamInterface<ManualStandstillCase> {};

// F6 is in use in both rows, so the variable alone decides whether the picture is handed over; the
// state and the parameter are the same either way.
TEST_P(ShowKey6, is_active_only_until_step_five_and_gets_its_picture_with_manual_standstill) {
  const auto& c = GetParam();
  // Replaces the variable's standard declaration. This must come before create_and_show(), which
  // loads runtime.yaml.
  write_runtime(variables_with(
      {{"parameter<.bde_manueller_stillstand>",
        std::string("type: Boolean, value: ") + (c.manual_standstill ? "true" : "false")}}));
  write_settings(std::string(kNoCamCurve) + "[Machine1]\nF6=TRUE\n" + kFooterPictures);
  create_and_show();

  EXPECT_EQ(footer_values("TasteBild", 6), c.pictures);
  // Active in the key loop, inactive again in step 5, both before the direct update.
  EXPECT_EQ(footer_values("TasteAktiv", 6, first_sequence("VWAlarmInfo", "Activate")),
            (std::vector<host::Variant>{true, false}));
  EXPECT_FALSE(key(6).active) << "no alarm makes it active in the update";
  EXPECT_EQ(key(6).parameter, 1106);
}

INSTANTIATE_TEST_SUITE_P(ManualStandstill, ShowKey6,
                         ::testing::Values(ManualStandstillCase{"not_in_use", false, {}},
                                           ManualStandstillCase{
                                               "in_use", true, {host::Variant("Footer\\F6.gif")}}),
                         case_name<ManualStandstillCase>);

// These keys are the exception to the rule that a key in use is activated: they get their picture,
// but TasteAktiv is not called for them.
TEST_F(Show, keys_1_and_2_in_use_get_their_picture_and_parameter_but_keep_their_state) {
  write_settings(std::string(kNoCamCurve) + "[Machine1]\nF1=TRUE\nF2=TRUE\n" + kFooterPictures);
  create_and_show();
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(footer_values("TasteBild", k),
              std::vector<host::Variant>{host::Variant("Footer\\F" + std::to_string(k) + ".gif")});
    // Two calls per key, in this order: for key 1 first 1101 from the key loop, then 10000, which
    // is the value that stays.
    EXPECT_EQ(footer_values("TasteParameter", k),
              (std::vector<host::Variant>{int16_t(1100 + k), int16_t{10000}}));
    EXPECT_TRUE(footer_values("TasteAktiv", k).empty());
    EXPECT_FALSE(key(k).active);
    EXPECT_EQ(key(k).parameter, 10000);
  }
}

TEST_F(Show, without_a_settings_file_sets_only_the_fixed_pictures_and_the_parameters) {
  write_background_picture();
  create_and_show();
  for (int k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    if (k == 3) continue;
    // Accepts any number of calls as long as each one switches the key off, since key 6 is made
    // inactive even when it is not in use.
    for (const auto& state : footer_values("TasteAktiv", k)) {
      EXPECT_EQ(state, host::Variant(false));
    }
    EXPECT_TRUE(footer_values("TasteBild", k).empty());
    // The first value is checked because keys 1 and 2 get a second one, 10000, later in the show.
    EXPECT_EQ(footer_values("TasteParameter", k).at(0), host::Variant(int16_t(1100 + k)));
  }
  EXPECT_EQ(footer_values("TasteParameter", 3), std::vector<host::Variant>{int16_t{10000}});
  EXPECT_EQ(key(3).picture, "Standard\\F_FollowUpMalFunction_1280.gif");
  EXPECT_EQ(key(11).picture, "Standard\\F_Exit_1280.gif");
  EXPECT_TRUE(key(11).active);
  EXPECT_FALSE(key(4).active);
  // front() is evaluated just when the expectation fails, and then the list is not empty.
  EXPECT_TRUE(message_boxes().empty()) << message_boxes().front();
  EXPECT_TRUE(reports().empty());
}

// The number in the picture names follows the resolution variable, which the standard variables
// set to 1280.
TEST_F(Show, at_1024_the_fixed_pictures_are_those_of_1024) {
  write_runtime(variables_with({{"parameter<.aufloesung>", "type: Integer, value: 1024"}}));
  create_and_show();
  EXPECT_EQ(key(3).picture, "Standard\\F_FollowUpMalFunction_1024.gif");
  EXPECT_EQ(key(11).picture, "Standard\\F_Exit_1024.gif");
}

// A row gives the machine number, the settings section that must be read for it and the base that
// the key number is added to: machine 2 has base 1200, so its key 4 gets 1204.
struct MachineCase {
  const char* name;
  int machine;
  const char* section;
  int parameter_base;  // machine x 100 + 1000
};

class ShowMachine : public Show, public ::testing::WithParamInterface<MachineCase> {};

TEST_P(ShowMachine, reads_the_section_of_its_machine_and_numbers_the_keys_after_it) {
  const auto& c = GetParam();
  write_runtime(variables_with(
      {{"Ch-1.intern<.aktuelle_maschine>", "type: Integer, value: " + std::to_string(c.machine)}}));
  // Key 4 is in use on the machine shown only, key 5 on another machine only.
  const int other = c.machine == 1 ? 2 : 1;
  write_settings(std::string(kNoCamCurve) + "[" + c.section + "]\nF4=TRUE\n[Machine" +
                 std::to_string(other) + "]\nF5=TRUE\n");
  create_and_show();

  // The Footer section is exempt because the machines share its pictures. Reads made during
  // start-up are already out of the journal.
  for (const auto& e : calls("Platform", "GetPrivateProfileStringA")) {
    const std::string section = e.args.at(0).to_string().value();
    if (section != "Footer") {
      EXPECT_EQ(section, c.section);
    }
  }
  EXPECT_TRUE(key(4).active);
  EXPECT_FALSE(key(5).active);
  // Starts at 4 because keys 1 to 3 end with 10000 whatever the machine is.
  for (int k = 4; k <= 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(key(k).parameter, c.parameter_base + k);
  }
}

// The highest row gives 255 x 100 + 1000 = 26500, so key 10 gets 26510, which still fits a signed
// 16-bit number.
INSTANTIATE_TEST_SUITE_P(Machines, ShowMachine,
                         ::testing::Values(MachineCase{"machine_0", 0, "Machine0", 1000},
                                           MachineCase{"machine_1", 1, "Machine1", 1100},
                                           MachineCase{"machine_2", 2, "Machine2", 1200},
                                           MachineCase{"machine_255", 255, "Machine255", 26500}),
                         case_name<MachineCase>);

// The variable is not declared at all, so reading it fails. The show then uses section Machine0
// and the parameter 0 x 100 + 1000 + 9 = 1009.
TEST_F(Show, an_unreadable_machine_shows_the_keys_of_machine_0) {
  write_runtime(variables_with({}, {"Ch-1.intern<.aktuelle_maschine>"}));
  write_settings(std::string(kNoCamCurve) + "[Machine0]\nF9=TRUE\n");
  create_and_show();
  EXPECT_TRUE(key(9).active);
  EXPECT_EQ(key(9).parameter, 1009);
}

// --- Background picture -----------------------------------------------------------------

TEST_F(Show, makes_a_loadable_background_picture_the_pages_picture) {
  write_background_picture();
  create_and_show();
  // The cast gives null for a picture of another type as well as for no picture, and the ASSERT
  // below ends the test before the pointer is used.
  auto picture = std::dynamic_pointer_cast<platform::PictureObject>(surface().picture());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->path(), resolved("412_Corvane/412_Corvane.bmp"));
  EXPECT_EQ(picture->pixel_width(), 2);
  EXPECT_EQ(calls("Platform", "LoadPicture").size(), 1u);
  EXPECT_TRUE(message_boxes().empty());
  ASSERT_TRUE(container().paint());
  ASSERT_TRUE(container().last_painting().has_value());
  EXPECT_EQ(container().last_painting()->picture, surface().picture())
      << "the framework draws it before the page paints";
}

// A null `content` and an empty one differ: null leaves the file missing, "" creates a file of
// zero bytes.
struct UnloadableCase {
  const char* name;
  const char* content;  // of the picture file; null: no file
};

class ShowUnloadablePicture : public Show, public ::testing::WithParamInterface<UnloadableCase> {};

// Whatever the reason for the failure, the operator gets the same single message with the full
// path, and the later steps still run, as the timer and the picture of key 11 show.
TEST_P(ShowUnloadablePicture, tells_the_operator_once_and_leaves_the_page_without_a_picture) {
  if (GetParam().content) write_file("412_Corvane/412_Corvane.bmp", GetParam().content);
  create_and_show();
  EXPECT_EQ(surface().picture(), nullptr);
  EXPECT_EQ(message_boxes(),
            std::vector<std::string>{"Picture '" + resolved("412_Corvane/412_Corvane.bmp") +
                                     "' can not be loaded !"});
  EXPECT_TRUE(reports().empty()) << "the picture loader reports nothing";
  EXPECT_TRUE(timer().enabled()) << "the show went on";
  EXPECT_EQ(key(11).picture, "Standard\\F_Exit_1280.gif");
}

INSTANTIATE_TEST_SUITE_P(Files, ShowUnloadablePicture,
                         ::testing::Values(UnloadableCase{"missing", nullptr},
                                           UnloadableCase{"not_a_picture", "BM but no bitmap"},
                                           UnloadableCase{"empty", ""}),
                         case_name<UnloadableCase>);

// --- Repeated shows ---------------------------------------------------------------------

TEST_F(Show, a_second_show_repeats_every_step) {
  write_background_picture();
  write_settings(std::string(kNoCamCurve) + "[Machine1]\nF4=TRUE\nF6=TRUE\n" + kFooterPictures);
  create_and_show();
  std::vector<std::string> first;
  // Takes in the whole journal, direct update included. call_text() leaves out the sequence
  // number, which lets the entries of two shows be compared as equal text.
  for (const auto& e : instruments().journal.entries()) first.push_back(call_text(e));

  forget_journal();
  ASSERT_TRUE(container().show());
  std::vector<std::string> second;
  for (const auto& e : instruments().journal.entries()) second.push_back(call_text(e));

  EXPECT_EQ(second, first);
  // The journal was cleared between the shows, so this one load belongs to the second.
  EXPECT_EQ(calls("Platform", "LoadPicture").size(), 1u) << "loaded anew, not kept";
  EXPECT_EQ(cyclic_updates(), 1u);
  // The control keeps this count itself, and clearing the journal does not reset it, so it covers
  // both shows.
  EXPECT_EQ(alarm_info().activations(), 2);
  EXPECT_TRUE(timer().enabled());
}

// Clears the journal once, before the first of the two shows, so the counts below are totals for
// both.
TEST_F(Show, each_show_loads_the_picture_anew_runs_the_update_and_switches_the_timer_on) {
  write_background_picture();
  create_page();
  forget_journal();
  ASSERT_TRUE(container().show());
  // Holding on to the first picture keeps that object alive, so the second cannot reuse its
  // address and make the comparison below meaningless.
  auto first_picture = surface().picture();
  ASSERT_TRUE(container().show());

  EXPECT_EQ(calls("Platform", "LoadPicture").size(), 2u);
  EXPECT_NE(surface().picture(), nullptr);
  EXPECT_NE(surface().picture(), first_picture) << "a new picture object, no cache";
  EXPECT_EQ(cyclic_updates(), 2u);
  EXPECT_EQ(footer_values("TasteAktiv", 11).size(), 2u);
  const auto switched = calls("Timer", "Enabled");
  ASSERT_EQ(switched.size(), 2u);
  for (const auto& e : switched) EXPECT_EQ(e.args, std::vector<host::Variant>{true});
}

// The settings are read again at each show, but a key found not in use is skipped and not switched
// off. Key 4 therefore keeps the state and picture of the first show.
TEST_F(Show, keys_that_a_later_show_finds_not_in_use_stay_as_the_first_show_left_them) {
  write_settings(std::string(kNoCamCurve) + "[Machine1]\nF4=TRUE\n" + kFooterPictures);
  create_and_show();
  write_settings(std::string(kNoCamCurve) + "[Machine1]\nF4=FALSE\n" + kFooterPictures);
  forget_journal();
  ASSERT_TRUE(container().show());
  EXPECT_TRUE(key(4).active);
  EXPECT_EQ(key(4).picture, "Footer\\F4.gif");
  EXPECT_TRUE(footer_values("TasteAktiv", 4).empty());
}

// --- Failing steps ----------------------------------------------------------------------

struct FailingStepCase {
  const char* name;
  const char* target;
  const char* member;
};

class ShowFailingStep : public Show, public ::testing::WithParamInterface<FailingStepCase> {};

// The first call of each member in the show is key 4's (or the show's single call).
TEST_P(ShowFailingStep, is_reported_and_the_show_goes_on_with_the_next_step) {
  const auto& c = GetParam();
  write_background_picture();
  write_settings(std::string(kNoCamCurve) + "[Machine1]\nF4=TRUE\n" + kFooterPictures);
  create_page();
  // Set after create_page(), so that start-up cannot use up the fault, and limited to one call, so
  // that the same member works again for the keys that follow.
  fail(c.target, c.member, 1001, 1);
  ASSERT_TRUE(container().show());

  EXPECT_EQ(reported_procedures(), std::vector<std::string>{"UserControl_Show"});
  // The joined name picks the one expectation that changes in each row; the others must hold
  // whichever step failed. With a failed TasteBild, for example, key 4 is active and has 1104 but
  // no picture.
  const std::string failed = std::string(c.target) + "." + c.member;
  EXPECT_EQ(key(4).active, failed != "Fußzeile.TasteAktiv");
  EXPECT_EQ(key(4).picture, failed == "Fußzeile.TasteBild" ? "" : "Footer\\F4.gif");
  EXPECT_EQ(key(4).parameter, 1104);
  EXPECT_EQ(key(5).parameter, 1105);
  EXPECT_EQ(key(3).picture, "Standard\\F_FollowUpMalFunction_1280.gif");
  EXPECT_TRUE(key(11).active);
  // The direct update runs even when Activate, the step before it, has failed.
  EXPECT_EQ(cyclic_updates(), 1u);
  EXPECT_EQ(timer().enabled(), failed != "Timer.Enabled");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ShowFailingStep,
    ::testing::Values(FailingStepCase{"picture", "UserControl", "Picture"},
                      FailingStepCase{"key_4_active", "Fußzeile", "TasteAktiv"},
                      FailingStepCase{"key_4_picture", "Fußzeile", "TasteBild"},
                      FailingStepCase{"activate", "VWAlarmInfo", "Activate"},
                      FailingStepCase{"timer", "Timer", "Enabled"}),
    case_name<FailingStepCase>);

// One reader reports once per key: keys 1, 2 and 4 to 10 make nine, as key 3 has no setting. The
// keys then count as not in use but still get their parameters.
TEST_F(Show, settings_that_cannot_be_resolved_are_reported_by_the_readers_and_read_as_unused) {
  write_settings(std::string(kNoCamCurve) + "[Machine1]\nF4=TRUE\n" + kFooterPictures);
  create_page();
  // Set without a limit, so it fails for every read of the show, and after create_page(), so that
  // start-up still finds its settings.
  fail("AlarmService", "ResolveFilePath", 1005);
  ASSERT_TRUE(container().show());

  // Nine keys are asked for; the picture loader stays silent without a path.
  EXPECT_EQ(reported_procedures(), std::vector<std::string>(9, "LoadIniBoolean"));
  EXPECT_TRUE(message_boxes().empty());
  EXPECT_FALSE(key(4).active);
  EXPECT_EQ(key(4).parameter, 1104);
  EXPECT_TRUE(key(11).active);
  EXPECT_TRUE(timer().enabled());
}

// The first TasteParameter call of the show is TasteParameter(1, 1101). Its failure costs one
// report, and key 2 and key 5 end up as they would without it.
TEST_F(Show, a_failing_parameter_is_reported_and_the_next_key_is_still_handled) {
  write_settings(std::string(kNoCamCurve) + "[Machine1]\nF5=TRUE\n" + kFooterPictures);
  create_page();
  fail("Fußzeile", "TasteParameter", 1001, 1);  // key 1's
  ASSERT_TRUE(container().show());
  EXPECT_EQ(reported_procedures(), std::vector<std::string>{"UserControl_Show"});
  EXPECT_EQ(key(2).parameter, 10000);
  EXPECT_TRUE(key(5).active);
  EXPECT_EQ(key(5).parameter, 1105);
}

}  // namespace
