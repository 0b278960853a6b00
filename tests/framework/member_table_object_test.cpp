/*
 * Drives objects built from a table of members through the same by-name and by-identifier calls a
 * script would use, then looks at the C++ fields behind them. Gauge supplies one property of each
 * kind, and its fixture holds it both as its own type and as a plain dispatch pointer. The font
 * tests work on a FontObject, which copies its values from another font and enters changes in the
 * journal of the shared instruments.
 */
#include "framework/member_table_object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "framework/font_object.h"
#include "framework/instruments.h"
#include "tests/platform/platform_test_support.h"

namespace {

using host::Variant;

// An object with one property of each kind that the typed helpers make.
class Gauge : public framework::MemberTableObject {
 public:
  // The first text is the type name, which range and read-only failures carry as their source. The
  // table refers to the fields below, so a put writes straight into them.
  explicit Gauge(framework::Instruments& instruments) : MemberTableObject("Gauge", "Dial", instruments) {
    // The range includes both ends: 5 is accepted below, while 6 and -1 are refused with 380.
    add_value_property("Mode", 1, mode, within<int32_t>(0, 5));
    add_value_property("Label", 2, label);
    add_value_property("Shown", 3, shown);
    add_value_property("Scale", 4, scale, not_negative());
    add_read_only_property("Serial", 5, [] { return Variant(int32_t{4711}); });
    // The identifiers stand for left, top, width and height in that order. Width and height refuse
    // negative values; left and top take them.
    add_placement_properties(geometry, {11, 12, 13, 14});
  }

  // The refusal test compares against these starting values, so a change here must be repeated
  // there.
  int32_t mode = 2;
  std::string label = "rpm";
  bool shown = true;
  float scale = 1.5f;
  framework::Geometry geometry{10, 20, 300, 400};
};

class StandInObjectTest : public ::testing::Test {
 protected:
  // Declared before the gauge because members are initialised in order and the gauge's constructor
  // takes the instruments by reference.
  framework::Instruments instruments_;
  std::shared_ptr<Gauge> gauge_ = std::make_shared<Gauge>(instruments_);
  // Shares ownership of the same gauge, so a put through object_ is visible in gauge_'s fields.
  host::DispatchPtr object_ = gauge_;
};

TEST_F(StandInObjectTest, a_refused_put_fails_from_the_objects_type_and_leaves_every_field) {
  struct Put {
    const char* member;
    Variant value;
    host::Failure failure;
  };
  // Two sources of refusal are mixed here. A value that cannot be converted, such as "five" for a
  // number or Null for text, gives the plain conversion failure without "Gauge" as source; a value
  // that converts but breaks a rule gives 380 or 383 from "Gauge".
  const Put puts[] = {
      {"Mode", Variant(int32_t{6}), {380, "Invalid property value", "Gauge"}},
      {"Mode", Variant(int32_t{-1}), {380, "Invalid property value", "Gauge"}},
      {"Mode", Variant("five"), host::type_mismatch()},
      {"Label", Variant(host::Null), host::invalid_use_of_null()},
      {"Shown", Variant("maybe"), host::type_mismatch()},
      {"Scale", Variant(-0.5f), {380, "Invalid property value", "Gauge"}},
      {"Serial", Variant(int32_t{1}), {383, "Property is read-only", "Gauge"}},
      {"Width", Variant(-1.f), {380, "Invalid property value", "Gauge"}},
      {"Height", Variant(-1.f), {380, "Invalid property value", "Gauge"}},
  };
  for (const Put& p : puts) {
    SCOPED_TRACE(std::string(p.member) + " " + host::describe(p.value));
    auto put = host::put_by_name(object_, p.member, p.value);
    ASSERT_FALSE(put.ok());
    EXPECT_EQ(put.failure(), p.failure);
  }
  EXPECT_EQ(gauge_->mode, 2);
  EXPECT_EQ(gauge_->label, "rpm");
  EXPECT_TRUE(gauge_->shown);
  EXPECT_EQ(gauge_->scale, 1.5f);
  EXPECT_EQ(gauge_->geometry.width, 300.f);
  EXPECT_EQ(gauge_->geometry.height, 400.f);
}

TEST_F(StandInObjectTest, an_accepted_put_stores_the_value_converted_to_the_fields_type) {
  // The text is converted first and the range is checked on the number 5, the upper edge of 0 to
  // 5.
  ASSERT_TRUE(host::put_by_name(object_, "Mode", Variant(" 5 ")));
  ASSERT_TRUE(host::put_by_name(object_, "Label", Variant(int16_t{7})));
  ASSERT_TRUE(host::put_by_name(object_, "Shown", Variant(int32_t{0})));
  // Zero passes the not-negative rule, and the Double is stored as a float.
  ASSERT_TRUE(host::put_by_name(object_, "Scale", Variant(0.0)));
  EXPECT_EQ(gauge_->mode, 5);
  EXPECT_EQ(gauge_->label, "7");
  EXPECT_FALSE(gauge_->shown);
  EXPECT_EQ(gauge_->scale, 0.f);
  // Variants of different kinds are unequal, so this also proves that the text " 5 " went in and a
  // Long comes out.
  EXPECT_EQ(host::get_by_name(object_, "Mode").value(), Variant(int32_t{5}));
  EXPECT_EQ(host::get_by_name(object_, "Serial").value(), Variant(int32_t{4711}));
}

TEST_F(StandInObjectTest,
       the_placement_lies_behind_the_given_identifiers_and_may_start_off_the_page) {
  ASSERT_TRUE(host::put_property(object_, 11, {Variant(-15.f)}));
  ASSERT_TRUE(host::put_property(object_, 12, {Variant(int32_t{-30})}));
  ASSERT_TRUE(host::put_property(object_, 13, {Variant(0.f)}));
  ASSERT_TRUE(host::put_property(object_, 14, {Variant(12.5)}));
  const framework::Geometry& g = gauge_->geometry;
  EXPECT_EQ(g.left, -15.f);
  EXPECT_EQ(g.top, -30.f);
  EXPECT_EQ(g.width, 0.f);
  EXPECT_EQ(g.height, 12.5f);
  // The put gave a Double; the get returns the float field, hence a Single.
  EXPECT_EQ(host::get_property(object_, 14).value(), Variant(12.5f));
}

class FontObjectTest : public ::testing::Test {
 protected:
  framework::Instruments instruments_;
  std::shared_ptr<framework::FontObject> font_ =
      std::make_shared<framework::FontObject>("Label", instruments_);
};

TEST_F(FontObjectTest, taking_another_font_copies_its_name_size_and_boldness) {
  auto other = std::make_shared<framework::FontObject>("Other", instruments_);
  other->name = "Arial";
  other->size = 14.25;
  other->bold = true;
  // The second argument becomes the source of a failure, as the refusal test shows with
  // "VWSIndex".
  ASSERT_TRUE(font_->take_from(Variant(host::DispatchPtr(other)), "Label"));
  EXPECT_EQ(font_->name, "Arial");
  EXPECT_EQ(font_->size, 14.25);
  EXPECT_TRUE(font_->bold);
}

TEST_F(FontObjectTest, a_value_that_is_no_font_is_refused_and_the_font_keeps_its_values) {
  auto not_a_font = std::make_shared<framework::MemberTableObject>("Thing", "Thing", instruments_);
  // In turn: an object that is no font, an Object variant holding no object, Empty, and a number.
  // All four give a type mismatch, not an object-not-set failure.
  const Variant refused[] = {Variant(host::DispatchPtr(not_a_font)), Variant(host::DispatchPtr()),
                             Variant(), Variant(int32_t{3})};
  for (const Variant& value : refused) {
    SCOPED_TRACE(host::describe(value));
    auto taken = font_->take_from(value, "VWSIndex");
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.failure().number, host::errors::kTypeMismatch);
  }
  EXPECT_EQ(font_->take_from(Variant(), "VWSIndex").failure().source, "VWSIndex");
  // These are the values a new FontObject starts with; a refused take leaves them whole.
  EXPECT_EQ(font_->name, "MS Sans Serif");
  EXPECT_EQ(font_->size, 8.25);
  EXPECT_FALSE(font_->bold);
}

TEST_F(FontObjectTest, the_font_handed_out_is_journaled_under_the_owners_present_name) {
  // Hands out the font itself, not a copy, and replaces the owner's name given at construction.
  // The later change is therefore journaled as "Kurve.Font", not "Label.Font".
  auto handed = font_->as_property_of("Kurve");
  auto object = handed.to_object().value();
  EXPECT_EQ(object, font_);
  ASSERT_TRUE(host::put_by_name(object, "Bold", Variant(true)));
  EXPECT_EQ(instruments_.journal.entries().back().target, "Kurve.Font");
}

}  // namespace
