/*
 * Checks the footer control with its eleven function keys, numbered from 1. Puts and reads go
 * through the host::Footer wrapper or by identifier and name, while the stored state of a key is
 * read directly from the control. Which keys are in use is fixed on construction, whereas colour,
 * activity, parameter and picture start at defaults and are put one key at a time. Clicks raise
 * TasteClick to a recorder, and only for keys that are active or forced.
 */
#include "runtime/footer_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/instruments.h"
#include "host/footer.h"
#include "tests/runtime/runtime_test_support.h"

namespace {

using runtime::FooterControl;

class FooterTest : public ::testing::Test {
 protected:
  framework::Instruments instruments;
  // The list holds the keys in use. Key 6 is left out between 5 and 7, so an answer based on a
  // range from 4 to 9 would be noticed.
  std::shared_ptr<FooterControl> object =
      std::make_shared<FooterControl>(instruments, std::vector<int>{4, 5, 7, 8, 9});
  host::Footer footer{object};
  runtime_testing::EventRecorder events;

  void SetUp() override { events.attach(*object); }
};

TEST_F(FooterTest, keys_start_grey_inactive_and_without_parameter_or_picture) {
  for (int k = 1; k <= 11; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(footer.HoleTasteFarbe(static_cast<int16_t>(k)).value(), 0xC0C0C0);
    EXPECT_FALSE(object->key(k).active);
    EXPECT_EQ(object->key(k).parameter, 0);
    EXPECT_EQ(object->key(k).picture, "");
  }
  EXPECT_EQ(object->type_name(), "Fußzeile");
  // Until a design name is set, the instance name is the same as the type name.
  EXPECT_EQ(object->instance_name(), "Fußzeile");
}

TEST_F(FooterTest, only_the_project_keys_answer_in_use) {
  for (int k = 1; k <= 11; ++k) {
    SCOPED_TRACE(k);
    bool expected = k == 4 || k == 5 || k == 7 || k == 8 || k == 9;
    EXPECT_EQ(footer.HoleTasteBelegt(static_cast<int16_t>(k)).value(), expected);
  }
}

TEST_F(FooterTest, the_reads_answer_long_and_boolean_and_leave_the_key_unchanged) {
  // The key travels in an argument array that the control could write to; the last check makes
  // sure it comes back as it went in.
  host::Variant key[] = {int16_t{4}};
  auto colour = host::get_property(object, host::Footer::kHoleTasteFarbe, key);
  EXPECT_EQ(colour.value(), host::Variant(int32_t{0xC0C0C0}));
  auto in_use = host::get_property(object, host::Footer::kHoleTasteBelegt, key);
  EXPECT_EQ(in_use.value(), host::Variant(true));
  EXPECT_EQ(key[0], host::Variant(int16_t{4}));
}

TEST_F(FooterTest, each_put_sets_its_own_key_only) {
  ASSERT_TRUE(footer.TasteFarbe(10, 0x0000FF).ok());
  ASSERT_TRUE(footer.TasteAktiv(3, true).ok());
  ASSERT_TRUE(footer.TasteParameter(1, 10000).ok());
  ASSERT_TRUE(footer.TasteBild(11, "Standard\\F_Exit_1280.gif").ok());
  EXPECT_EQ(footer.HoleTasteFarbe(10).value(), 0x0000FF);
  // The neighbouring keys are read as well, to catch a put that lands one place off or changes
  // every key.
  EXPECT_EQ(footer.HoleTasteFarbe(9).value(), 0xC0C0C0);
  EXPECT_TRUE(object->key(3).active);
  EXPECT_FALSE(object->key(4).active);
  EXPECT_EQ(object->key(1).parameter, 10000);
  EXPECT_EQ(object->key(2).parameter, 0);
  EXPECT_EQ(object->key(11).picture, "Standard\\F_Exit_1280.gif");
}

struct KeyBound {
  int16_t key;
  bool valid;
};

TEST_F(FooterTest, a_key_outside_1_to_11_fails_with_subscript_out_of_range_for_every_member) {
  // Both ends of the range with the values just outside them, and a negative key.
  const KeyBound bounds[] = {{0, false}, {1, true}, {11, true}, {12, false}, {-1, false}};
  for (const KeyBound& b : bounds) {
    SCOPED_TRACE(b.key);
    // The puts take the key as a byte, so -1 reaches them as 255, while the reads get -1 itself.
    // Both must be refused.
    uint8_t byte_key = static_cast<uint8_t>(b.key);
    const host::Status statuses[] = {
        footer.TasteAktiv(byte_key, true),       footer.TasteParameter(byte_key, 1),
        footer.TasteFarbe(byte_key, 0x00FFFF),   footer.TasteBild(byte_key, "x.gif"),
        status_of(footer.HoleTasteFarbe(b.key)), status_of(footer.HoleTasteBelegt(b.key)),
    };
    for (const host::Status& s : statuses) {
      if (b.valid) {
        EXPECT_TRUE(s.ok());
      } else {
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.failure().number, host::errors::kSubscriptOutOfRange);
      }
    }
  }
}

TEST_F(FooterTest, a_value_that_does_not_convert_fails_and_leaves_the_key_alone) {
  // Goes by identifier, since the typed wrapper would not take a text as a colour.
  auto bad_colour = host::put_property(object, host::Footer::kTasteFarbe, {int16_t{5}, "rot"});
  ASSERT_FALSE(bad_colour.ok());
  EXPECT_EQ(bad_colour.failure().number, host::errors::kTypeMismatch);
  auto bad_parameter =
      host::put_property(object, host::Footer::kTasteParameter, {int16_t{5}, int32_t{70000}});
  EXPECT_EQ(bad_parameter.failure().number, host::errors::kOverflow);
  // Still the defaults: a value is converted before anything is stored.
  EXPECT_EQ(object->key(5).colour, 0xC0C0C0);
  EXPECT_EQ(object->key(5).parameter, 0);
}

TEST_F(FooterTest, a_put_without_its_value_fails_as_a_missing_argument) {
  // The single argument is taken as the key, which leaves the value missing.
  auto missing = host::put_property(object, host::Footer::kTasteAktiv, {int16_t{5}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.failure().number, 449);
}

TEST_F(FooterTest, a_click_raises_taste_click_only_for_an_active_key) {
  EXPECT_FALSE(object->click(3));
  ASSERT_TRUE(footer.TasteAktiv(3, true).ok());
  EXPECT_TRUE(object->click(3));
  // Force skips the check for activity, as key 4 was never made active. It does not skip the range
  // check, so key 12 still raises nothing.
  EXPECT_TRUE(object->click(4, /*force=*/true));
  EXPECT_FALSE(object->click(12, /*force=*/true));
  // click returns true exactly when it raised the event: two of the four calls did.
  ASSERT_EQ(events.events.size(), 2u);
  EXPECT_EQ(events.events[0].name, "TasteClick");
  EXPECT_EQ(events.events[0].args, (std::vector<host::Variant>{int16_t{3}}));
  EXPECT_EQ(events.events[1].args, (std::vector<host::Variant>{int16_t{4}}));
}

TEST_F(FooterTest, the_geometry_is_set_and_read_by_name_in_twips) {
  ASSERT_TRUE(host::put_by_name(object, "Top", 13740.0f).ok());
  // The name is in lower case on purpose, because members are found without regard to case.
  // 949.21875 has an exact float value, so the comparison below can be exact.
  ASSERT_TRUE(host::put_by_name(object, "height", 949.21875f).ok());
  EXPECT_EQ(host::get_by_name(object, "Top").value(), host::Variant(13740.0f));
  EXPECT_EQ(object->geometry().height, 949.21875f);
  auto negative = host::put_by_name(object, "Width", -1.0f);
  ASSERT_FALSE(negative.ok());
  EXPECT_EQ(negative.failure().number, 380);
}

TEST_F(FooterTest, a_planned_fault_fails_the_member_under_the_design_name) {
  object->set_instance_name("Fußzeile");
  // The fault names its target, the member, the failure to return and how many calls it lasts.
  // With a count of 1 the first read fails and the second works normally again.
  instruments.faults.add({"Fußzeile",
                          "HoleTasteFarbe",
                          {438, "Object doesn't support this property or method", ""},
                          1});
  EXPECT_FALSE(footer.HoleTasteFarbe(4).ok());
  EXPECT_TRUE(footer.HoleTasteFarbe(4).ok());
}

}  // namespace
