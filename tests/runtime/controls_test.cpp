/*
 * Checks the header and language text controls as a page uses them: properties put and read
 * through the host wrappers or by name, and events raised to a recorder. The language text control
 * shares its project with the test and looks its text up in the project's current language.
 * Refused puts must report their error number and keep the earlier value. Both controls write to
 * the instruments' journal, which some tests read to see what was logged.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/instruments.h"
#include "host/header.h"
#include "host/language_text.h"
#include "host/user_control.h"
#include "runtime/header_control.h"
#include "runtime/language_text_control.h"
#include "tests/runtime/runtime_test_support.h"

namespace {

using runtime_testing::EventRecorder;

TEST(HeaderControl, alarm_anzeige_is_put_and_read_back) {
  framework::Instruments instruments;
  auto object = std::make_shared<runtime::HeaderControl>(instruments);
  host::Header header(object);
  EXPECT_FALSE(object->alarm_anzeige());
  ASSERT_TRUE(header.AlarmAnzeige(true).ok());
  EXPECT_TRUE(object->alarm_anzeige());
  // Reads the property back through its identifier as well, since the wrapper and the direct
  // getter could agree while the read by dispatch fails.
  EXPECT_EQ(host::get_property(object, host::Header::kAlarmAnzeige).value(), host::Variant(true));
}

TEST(HeaderControl, its_three_events_reach_the_page_with_their_arguments) {
  framework::Instruments instruments;
  runtime::HeaderControl header(instruments);
  EventRecorder events;
  events.attach(header);
  header.raise_ereignis_vorhanden();
  header.raise_ereignis_nicht_vorhanden();
  header.raise_highalarm(4711, 3);
  EXPECT_EQ(events.names(),
            (std::vector<std::string>{"EreignisVorhanden", "EreignisNichtVorhanden", "Highalarm"}));
  // The plain int arguments reach the page as 16-bit integers.
  EXPECT_EQ(events.events[2].args, (std::vector<host::Variant>{int16_t{4711}, int16_t{3}}));
  // Each event is journaled once, in the order raised, so the last entry is Highalarm.
  ASSERT_EQ(instruments.journal.entries().size(), 3u);
  EXPECT_EQ(instruments.journal.entries()[2].direction, framework::JournalEntry::Direction::Event);
}

class LanguageTextTest : public ::testing::Test {
 protected:
  framework::Instruments instruments;
  // The control holds the same project object, so a test can switch the language under it.
  std::shared_ptr<runtime::Project> project =
      std::make_shared<runtime::Project>(runtime_testing::project_from(R"(
project: p
language: de
texts:
  de: {"@412_Corvane.0": "Linieneinheit"}
  en: {"@412_Corvane.0": "Line unit"}
)"));
  std::shared_ptr<runtime::LanguageTextControl> object =
      std::make_shared<runtime::LanguageTextControl>(instruments, project);
};

TEST_F(LanguageTextTest, its_text_follows_the_current_language_and_falls_back_to_the_key) {
  ASSERT_TRUE(host::put_by_name(object, "TextKey", "@412_Corvane.0").ok());
  EXPECT_EQ(host::get_by_name(object, "Text").value(), host::Variant("Linieneinheit"));
  // The control is not told of the change; its next read must already give the English text, so
  // the text cannot be stored when the key is put.
  project->language = "en";
  EXPECT_EQ(object->text(), "Line unit");
  // No language has this key, and the key itself is shown rather than an empty text or the text of
  // the previous key.
  ASSERT_TRUE(host::put_by_name(object, "TextKey", "@412_Corvane.9").ok());
  EXPECT_EQ(object->text(), "@412_Corvane.9");
}

TEST_F(LanguageTextTest, its_text_cannot_be_set) {
  auto refused = host::put_by_name(object, "Text", "anders");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().number, 383);
}

TEST_F(LanguageTextTest, it_reports_the_type_name_the_placement_looks_for) {
  EXPECT_EQ(object->type_name(), "VWSIndex");
}

TEST_F(LanguageTextTest, the_background_colour_is_put_by_dispatch_identifier_17) {
  ASSERT_TRUE(host::LanguageText(object).BackgroundColor(0xAAAAAA).ok());
  EXPECT_EQ(object->background_color(), 0xAAAAAA);
}

TEST_F(LanguageTextTest, alignment_takes_0_to_5_only) {
  for (int32_t value : {0, 3, 5}) {
    SCOPED_TRACE(value);
    EXPECT_TRUE(host::put_by_name(object, "Alignment", value).ok());
    EXPECT_EQ(object->alignment(), value);
  }
  // One below and one above the range. The value stays 5 because that was the last one accepted
  // above, so the loops must keep this order.
  for (int32_t value : {-1, 6}) {
    SCOPED_TRACE(value);
    auto refused = host::put_by_name(object, "Alignment", value);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().number, 380);
    EXPECT_EQ(object->alignment(), 5);
  }
}

TEST_F(LanguageTextTest, its_font_is_an_object_whose_size_is_set_through_it) {
  // The name is set before the font is fetched, because the journal entry checked at the end
  // carries it.
  object->set_instance_name("Überschrift");
  auto font = host::get_by_name(object, "Font").value().to_object().value();
  ASSERT_TRUE(font);
  // The size is put on the font object, not on the control, and must show in the control's own
  // font. A detached copy would leave that unchanged.
  ASSERT_TRUE(host::put_by_name(font, "Size", 26.25).ok());
  EXPECT_EQ(object->font().size, 26.25);
  ASSERT_TRUE(host::put_by_name(object, "FontClass", "LSU26").ok());
  EXPECT_EQ(object->font_class(), "LSU26");
  EXPECT_EQ(instruments.journal.entries()[1].target, "Überschrift.Font")
      << "the font is journaled under the control's design name";
}

}  // namespace
