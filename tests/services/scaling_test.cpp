/*
 * Checks two scaling services that work in sequence. HoleAufloesung reads the resolution, the text
 * direction and the twips per pixel into the shared ScaleState, and PosObjekt uses that state to
 * move, resize and re-font one child object. The order matters: a child placed before
 * HoleAufloesung keeps its geometry and causes reports. Inputs come from the fake variable table,
 * the platform and the child's fields; results are read from the child, the ScaleState, the
 * journal of calls and the collected reports. Table tests that count reports per case build a
 * FakeModule of their own, because reports add up within one module.
 */
#include "services/scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fake_platform.h"

namespace {

using host::Variant;
using testing_support::FakeChild;

constexpr const char* kResolution = "parameter<.aufloesung>";
constexpr const char* kRightToLeft = "Ch-1.param_client<.arabisch>";
// Stored in a factor before the call; finding it there afterwards proves that the factor was not
// written.
constexpr float kUnset = 0.123f;  // a FaktorY that no resolution gives

// Compared member by member with exact float equality, so an expected value has to be exactly
// representable or produced by the same float arithmetic as the result.
struct Geometry {
  float left, top, width, height;
  bool operator==(const Geometry&) const = default;
};
// GoogleTest finds this by argument-dependent lookup when it prints a mismatch, so it has to stay
// in the namespace of Geometry.
std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << "left " << g.left << ", top " << g.top << ", width " << g.width << ", height "
             << g.height;
}
Geometry geometry_of(const FakeChild& child) {
  return {child.left, child.top, child.width, child.height};
}

// The arguments of one PosObjekt call besides the object, as the page passes them.
struct Placement {
  // A 0 asks PosObjekt to scale that dimension from the object's present value; the other values
  // used in these tests are written as they are.
  float Hoehe = 0, Links = 0, Oben = 0, Breite = 0;
  bool FontAnpassen = true;
  int16_t FontMin = 8;
  int16_t DesignAufloesung = 1280;
  int16_t DesignTwipsX = 15, DesignTwipsY = 15;
  bool NichtSpiegeln = false;
};

// The common services on a fake platform with the runtime's two variables.
class ScalingTest : public ::testing::Test {
 protected:
  testing_support::FakeModule fake;
  services::ScaleState& scale = fake.state.scale;

  // Runs HoleAufloesung with "parameter<.aufloesung>" and "Ch-1.param_client<.arabisch>".
  void start(Variant aufloesung, Variant arabisch = false, int16_t design = 1280) {
    // Both variables are set on each call. A test of a variable that does not exist therefore
    // fills the table itself and calls HoleAufloesung directly.
    fake.variables->values[kResolution] = std::move(aufloesung);
    fake.variables->values[kRightToLeft] = std::move(arabisch);
    services::HoleAufloesung(fake.module, design);
  }

  // The type name doubles as the name under which the journal and the fault list know the child,
  // hence "Label" and "Label.Font" in the tests. `missing` names the members whose use fails.
  // Geometry and font size are set on the fields directly, past the recorded interface.
  std::shared_ptr<FakeChild> child(const char* type, Geometry at, double font_size,
                                   const std::set<std::string>& missing = {}) {
    auto c = std::make_shared<FakeChild>(type, type, fake.platform.instruments, missing);
    c->left = at.left;
    c->top = at.top;
    c->width = at.width;
    c->height = at.height;
    c->font->size = font_size;
    return c;
  }
  std::shared_ptr<FakeChild> heading(const std::set<std::string>& missing = {}) {
    return child("VWSIndex", {0, 1560, 16500, 680}, 26.25, missing);
  }
  std::shared_ptr<FakeChild> label(const std::set<std::string>& missing = {}) {
    return child("Label", {17820, 1650, 1005, 680}, 24, missing);
  }

  void place(const std::shared_ptr<FakeChild>& c, Placement p = {}) {
    // PosObjekt clears the reference it is given. It gets this copy, so the test's own pointer
    // stays usable for checks.
    host::DispatchPtr Objekt = c;
    services::PosObjekt(fake.module, Objekt, p.Hoehe, p.Links, p.Oben, p.Breite, p.FontAnpassen,
                        p.FontMin, p.DesignAufloesung, p.DesignTwipsX, p.DesignTwipsY,
                        p.NichtSpiegeln);
  }

  // The members of `target` that were written, in order.
  std::vector<std::string> writes_to(const std::string& target) const {
    std::vector<std::string> members;
    for (const auto& e : fake.platform.instruments.journal.entries()) {
      if (e.target == target && e.kind == host::InvokeKind::PropertyPut) {
        members.push_back(e.member);
      }
    }
    return members;
  }
  // The members of `target` that were called at all, in order.
  std::vector<std::string> calls_to(const std::string& target) const {
    // Reads and writes both appear under the property's name, so a property that is read and then
    // written shows up twice in a row.
    std::vector<std::string> members;
    for (const auto& e : fake.platform.instruments.journal.entries()) {
      if (e.target == target) members.push_back(e.member);
    }
    return members;
  }
  // Compares the complete list, order included, with all reports since the fixture was built, not
  // just those of the latest call.
  void expect_reports_under(const char* procedure, std::vector<int32_t> numbers) {
    EXPECT_EQ(fake.reported_numbers(), numbers);
    for (const auto& r : fake.reports()) EXPECT_EQ(r.procedure, procedure);
  }
};

// --- HoleAufloesung -----------------------------------------------------------------------

TEST_F(ScalingTest, the_resolution_variable_gives_the_resolution_its_text_and_the_factors) {
  // The value is converted to 16 bits first, with halves going to the even number, and then
  // checked against the range from 800 to the design width; outside it the design width applies.
  // So 799.5 becomes 800 and is accepted, while 799 becomes 1280. FaktorX is resolution / design
  // width, 1024 / 1280 = 0.8. FaktorY is a quotient of heights that exist only for some widths:
  // 600 / 1024 = 0.5859375 for 800, and no new value for 1152 or 900.
  struct Case {
    const char* what;
    Variant aufloesung;
    int16_t Aufloesung;
    const char* text;
    float FaktorX, FaktorY;
  };
  const Case cases[] = {
      {"1280", Variant(int32_t{1280}), 1280, "1280", 1.0f, 1.0f},
      {"1024", Variant(int32_t{1024}), 1024, "1024", 0.8f, 0.75f},
      {"800", Variant(int32_t{800}), 800, "800", 0.625f, 0.5859375f},
      {"above the design width", Variant(int32_t{1600}), 1280, "1280", 1.0f, 1.0f},
      {"below 800 gives the design width, not 800", Variant(int32_t{640}), 1280, "1280", 1.0f,
       1.0f},
      {"0", Variant(int32_t{0}), 1280, "1280", 1.0f, 1.0f},
      {"799 is below 800", Variant(int32_t{799}), 1280, "1280", 1.0f, 1.0f},
      {"the top of 16 bits", Variant(int16_t{32767}), 1280, "1280", 1.0f, 1.0f},
      {"1152 is not in the table", Variant(int32_t{1152}), 1152, "1152", 0.9f, kUnset},
      {"900 is not in the table", Variant(int32_t{900}), 900, "900", 0.703125f, kUnset},
      {"799.5 rounds to the even 800", 799.5, 800, "800", 0.625f, 0.5859375f},
      {"1024.5 rounds to the even 1024", 1024.5, 1024, "1024", 0.8f, 0.75f},
      {"1280.5 rounds to the even 1280", 1280.5, 1280, "1280", 1.0f, 1.0f},
      {"1280.51 rounds to 1281, above the design width", 1280.51, 1280, "1280", 1.0f, 1.0f},
      {"numeric text with blanks", " 1024 ", 1024, "1024", 0.8f, 0.75f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::FakeModule module;
    // Preset in a fresh module for each case; a FaktorY left over from an earlier case would hide
    // that 1152 and 900 do not write it.
    module.state.scale.FaktorY = kUnset;
    module.variables->values[kResolution] = c.aufloesung;
    module.variables->values[kRightToLeft] = false;
    services::HoleAufloesung(module.module, 1280);
    const auto& s = module.state.scale;
    EXPECT_EQ(s.Aufloesung, c.Aufloesung);
    EXPECT_EQ(s.AufloesungText, c.text);
    EXPECT_EQ(s.FaktorX, c.FaktorX);
    EXPECT_EQ(s.FaktorY, c.FaktorY);
    EXPECT_TRUE(module.reports().empty());
  }
}

TEST_F(ScalingTest, the_factor_is_divided_in_double_precision_and_stored_in_single) {
  start(int32_t{1024});
  // The float nearest to 0.8 lies about 1.2e-8 above it; widened to double, the stored factor
  // shows exactly that value.
  EXPECT_EQ(static_cast<double>(scale.FaktorX), 0.800000011920928955078125);
}

TEST_F(ScalingTest, the_display_twips_and_the_right_to_left_flag_are_read_each_time) {
  // Numbers other than 0 give true, without rounding to an integer first: 0.25 is true. Numeric
  // text is taken by its value, and Empty is false.
  struct Case {
    const char* what;
    Variant arabisch;
    bool Arabisch;
  };
  const Case cases[] = {
      {"1", Variant(int16_t{1}), true},  {"-1", Variant(int16_t{-1}), true},
      {"0", Variant(int16_t{0}), false}, {"True", true, true},
      {"a fraction", 0.25, true},        {"numeric text", "0", false},
      {"Empty", Variant(), false},
  };
  fake.platform.twips_x = 12;
  fake.platform.twips_y = 13.5f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the opposite value, so a flag that was not written cannot pass by chance.
    scale.Arabisch = !c.Arabisch;
    start(int32_t{1024}, c.arabisch);
    EXPECT_EQ(scale.Arabisch, c.Arabisch);
    EXPECT_EQ(scale.TwipsProPixelX, 12.0f);
    EXPECT_EQ(scale.TwipsProPixelY, 13.5f);
  }
  EXPECT_TRUE(fake.reports().empty());
}

TEST_F(ScalingTest, a_resolution_that_cannot_be_read_or_converted_keeps_the_previous_one) {
  struct Case {
    const char* what;
    std::optional<Variant> aufloesung;  // nullopt: the variable does not exist
    int32_t failure;
  };
  const Case cases[] = {
      {"an unknown variable", std::nullopt, -2147220991},
      {"text that is no number", Variant("abc"), host::errors::kTypeMismatch},
      {"empty text", Variant(""), host::errors::kTypeMismatch},
      {"beyond 16 bits", Variant(int32_t{40000}), host::errors::kOverflow},
      {"Null", Variant(host::Null), host::errors::kInvalidUseOfNull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::FakeModule module;
    auto& s = module.state.scale;
    s.Aufloesung = 1024;
    s.FaktorY = 0.75f;
    // Without a value the entry is left out of the table, which makes the read itself fail rather
    // than the conversion.
    if (c.aufloesung) module.variables->values[kResolution] = *c.aufloesung;
    module.variables->values[kRightToLeft] = true;
    services::HoleAufloesung(module.module, 1280);
    EXPECT_EQ(s.Aufloesung, 1024);
    EXPECT_EQ(s.AufloesungText, "1024");
    // FaktorX was not preset, so 0.8 shows that it was computed from the kept resolution: 1024 /
    // 1280. A failed read does not end the procedure.
    EXPECT_EQ(s.FaktorX, 0.8f);
    EXPECT_EQ(s.FaktorY, 0.75f);
    EXPECT_TRUE(s.Arabisch) << "the steps after the failing one still run";
    auto reports = module.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].number, c.failure);
    EXPECT_EQ(reports[0].procedure, "HoleAufloesung");
  }
}

TEST_F(ScalingTest, at_the_first_call_an_unreadable_resolution_gives_the_design_width) {
  // Only the flag is set, so the resolution is unknown and there is no earlier value to fall back
  // on. The design width gives factors of 1, which leave the design's proportions as they are.
  fake.variables->values[kRightToLeft] = false;
  services::HoleAufloesung(fake.module, 1280);
  EXPECT_EQ(scale.Aufloesung, 1280);
  EXPECT_EQ(scale.AufloesungText, "1280");
  EXPECT_EQ(scale.FaktorX, 1.0f);
  EXPECT_EQ(scale.FaktorY, 1.0f);
  expect_reports_under("HoleAufloesung", {-2147220991});
}

TEST_F(ScalingTest, a_right_to_left_flag_that_cannot_be_read_keeps_the_previous_one) {
  scale.Arabisch = true;
  // The resolution is valid here, so the one report comes from "yes", which has no Boolean value;
  // the flag keeps its true.
  start(int32_t{800}, "yes");
  EXPECT_TRUE(scale.Arabisch);
  expect_reports_under("HoleAufloesung", {host::errors::kTypeMismatch});
}

TEST_F(ScalingTest, without_a_variable_service_both_reads_are_reported_and_the_rest_is_set) {
  fake.platform.classes.erase(host::VariableService::kClassId);
  scale.Arabisch = true;
  services::HoleAufloesung(fake.module, 1280);
  EXPECT_EQ(scale.Aufloesung, 1280);
  EXPECT_EQ(scale.FaktorX, 1.0f);
  EXPECT_EQ(scale.FaktorY, 1.0f);
  EXPECT_EQ(scale.TwipsProPixelX, 15.0f);
  EXPECT_TRUE(scale.Arabisch);
  // One 429 for each of the two variable reads. The twips come from the platform and the factors
  // from the design width, so neither needs the service.
  expect_reports_under("HoleAufloesung", {429, 429});
}

TEST_F(ScalingTest, a_failing_twips_read_keeps_the_previous_value_and_the_other_steps_run) {
  scale.TwipsProPixelX = 7;
  fake.platform.twips_y = 12;
  fake.platform.instruments.faults.add(
      {"Platform", "TwipsPerPixelX", host::Failure{1001, "no screen", "Screen"}, 1});
  start(int32_t{1024}, true);
  // The fault hits the horizontal read alone; 12 in the vertical field and the factor 0.8 show
  // that the steps on either side are independent of it.
  EXPECT_EQ(scale.TwipsProPixelX, 7.0f);
  EXPECT_EQ(scale.TwipsProPixelY, 12.0f);
  EXPECT_EQ(scale.FaktorX, 0.8f);
  EXPECT_TRUE(scale.Arabisch);
  expect_reports_under("HoleAufloesung", {1001});
}

TEST_F(ScalingTest, a_design_width_outside_the_table_reports_the_division_by_zero) {
  struct Case {
    const char* what;
    int16_t design;
    int32_t aufloesung;
    int16_t Aufloesung;
    float FaktorX, FaktorY;
    std::vector<int32_t> reports;
  };
  // A design width without a height makes FaktorY divide by zero, which is reported, whereas a
  // current resolution without a height just leaves FaktorY alone. With design 0, 1024 lies above
  // the design width and becomes 0; FaktorX is then 0 / 0, and FaktorY is not tried, hence a
  // single report.
  const Case cases[] = {
      {"design 1152 at 1024: no design height",
       1152,
       1024,
       1024,
       static_cast<float>(1024.0 / 1152.0),
       kUnset,
       {host::errors::kDivisionByZero}},
      {"design 1024 at 800: 600 over 768", 1024, 800, 800, 0.78125f, 0.78125f, {}},
      {"design 0: the resolution becomes 0 and 0 / 0 fails",
       0,
       1024,
       0,
       kUnset,
       kUnset,
       {host::errors::kDivisionByZero}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::FakeModule module;
    module.state.scale.FaktorX = kUnset;
    module.state.scale.FaktorY = kUnset;
    module.variables->values[kResolution] = c.aufloesung;
    module.variables->values[kRightToLeft] = false;
    services::HoleAufloesung(module.module, c.design);
    EXPECT_EQ(module.state.scale.Aufloesung, c.Aufloesung);
    EXPECT_EQ(module.state.scale.FaktorX, c.FaktorX);
    EXPECT_EQ(module.state.scale.FaktorY, c.FaktorY);
    EXPECT_EQ(module.reported_numbers(), c.reports);
  }
}

// --- PosObjekt: geometry and fonts -----------------------------------------------------------

TEST_F(ScalingTest, children_placed_with_four_zeros_end_on_the_grid_of_the_panel) {
  // Scaled values are rounded down to whole pixels of 15 twips. For the label at 1024, Left is
  // 17820 x 0.8 = 14256, or 950.4 pixels, giving 950 x 15 = 14250; Top is 1650 x 0.75 = 1237.5, or
  // 82.5 pixels, giving 1230. For the heading at 800, Width is 16500 x 0.625 = 10312.5, or 687.5
  // pixels, giving 10305.
  struct Case {
    int32_t aufloesung;
    Geometry heading;
    const char* font_class;
    Geometry label;
    double label_size;
  };
  const Case cases[] = {
      {1280, {0, 1560, 16500, 680}, "LSU26", {17820, 1650, 1005, 680}, 24},
      {1024, {0, 1170, 13200, 510}, "LSU19", {14250, 1230, 795, 510}, 18},
      {800, {0, 900, 10305, 390}, "LSU15", {11130, 960, 615, 390}, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aufloesung);
    start(c.aufloesung);
    // A copy taken before placing: PosObjekt reads the shared state and must not change it, or the
    // next child would be scaled differently.
    const services::ScaleState before = scale;
    auto text = heading();
    auto plain = label();
    place(text);
    place(plain);
    EXPECT_EQ(geometry_of(*text), c.heading);
    EXPECT_EQ(text->font_class, c.font_class);
    EXPECT_EQ(text->font->size, 26.25) << "a language text keeps its font size";
    EXPECT_EQ(geometry_of(*plain), c.label);
    EXPECT_EQ(plain->font->size, c.label_size);
    EXPECT_EQ(plain->font_class, "") << "only language texts get a font class";

    EXPECT_EQ(scale.Aufloesung, before.Aufloesung);
    EXPECT_EQ(scale.FaktorX, before.FaktorX);
    EXPECT_EQ(scale.FaktorY, before.FaktorY);
    EXPECT_EQ(scale.TwipsProPixelX, before.TwipsProPixelX);
    EXPECT_TRUE(fake.reports().empty());
  }
}

TEST_F(ScalingTest, at_the_design_resolution_zeros_leave_the_object_alone) {
  start(int32_t{1280});
  auto plain = label();
  fake.platform.instruments.journal.clear();
  // Font adjustment has to be off here, because a font size is rounded and written even at the
  // design resolution. An empty call list means that the dimensions are not even read.
  place(plain, {.FontAnpassen = false});
  EXPECT_TRUE(calls_to("Label").empty());
  EXPECT_EQ(geometry_of(*plain), (Geometry{17820, 1650, 1005, 680}));
}

TEST_F(ScalingTest, given_values_are_set_unchanged_and_not_snapped) {
  struct Case {
    int32_t aufloesung;
    Placement given;
    Geometry expected;
  };
  // The two structs order their members differently: Placement has height, left, top, width, and
  // Geometry left, top, width, height. So 12000 stands last in the input and third in the result.
  // 17.3 is no multiple of 15 twips, which shows that given values skip the pixel grid.
  const Case cases[] = {
      {800,
       {.Hoehe = 1620 * 0.5859375f, .Links = 17.3f, .Oben = 13740 * 0.5859375f, .Breite = 12000},
       {17.3f, 8050.78125f, 12000, 949.21875f}},
      {1280, {.Hoehe = 1, .Links = -7.5f, .Oben = 3, .Breite = 4}, {-7.5f, 3, 4, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aufloesung);
    start(c.aufloesung);
    auto plain = label();
    place(plain, c.given);
    EXPECT_EQ(geometry_of(*plain), c.expected);
  }
  EXPECT_EQ(1620 * 0.5859375f, 949.21875f);
}

TEST_F(ScalingTest, each_operation_of_the_scaling_is_done_in_single_precision) {
  // The result is Int(value x factor / step) x twips, with step = twips x twips / design twips. At
  // 12 twips per pixel the step is 12 x 12 / 15 = 9.6, so 1560 x 0.75 = 1170 gives 121.875, then
  // 121 steps and 1452 twips. The cases sit on whole quotients, where an intermediate result of
  // another precision would move the answer by a full pixel. For -100 the quotient is -80 / 15 =
  // -5.33, and Int gives -6, not -5.
  struct Case {
    const char* why;
    float twips;  // of the display, both directions
    int32_t aufloesung;
    const char* property;
    float value;
    float steps;  // the result in whole steps of the display's pixel
  };
  const Case cases[] = {
      {"150 x 0.9 is 135 in single precision; in double the quotient is below 9", 15, 1152, "Left",
       150, 9},
      {"132 x 0.8 is rounded to single precision before it is divided by 9.6", 12, 1024, "Left",
       132, 10},
      {"96 / 9.6 is 10 in single precision; in double it is below 10", 12, 1024, "Height", 128, 10},
      {"the step 9.6 at 12 twips per pixel", 12, 1024, "Top", 1560, 121},
      {"the step is rounded once from double precision", 1440.0f / 51, 1024, "Height", 20480, 289},
      {"Int rounds a negative quotient down", 15, 1024, "Left", -100, -6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    fake.platform.twips_x = fake.platform.twips_y = c.twips;
    start(c.aufloesung);
    auto plain = child("Label", {0, 0, 0, 0}, 8);
    std::string property = c.property;
    // Points at the one dimension under test; the others stay 0. A name other than "Left" and
    // "Top" ends up at the height, so a width case would need a branch of its own.
    float& field = property == "Left"  ? plain->left
                   : property == "Top" ? plain->top
                                       : plain->height;
    field = c.value;
    place(plain, {.FontAnpassen = false});
    EXPECT_EQ(field, c.steps * c.twips);
  }
  EXPECT_TRUE(fake.reports().empty());
}

TEST_F(ScalingTest, font_sizes_scale_in_fixed_point_with_four_decimals_and_round_down) {
  // Factor and product are both held to four decimals before rounding down: 128 x 0.5859 = 74.9952
  // gives 74, while the unrounded 0.5859375 would give exactly 75. FontMin applies only after
  // scaling; at the design resolution 8.5 becomes 8 even with a minimum of 10.
  struct Case {
    const char* why;
    int16_t design;
    int32_t aufloesung;
    double size;
    int16_t FontMin;
    double expected;
  };
  const Case cases[] = {
      {"26.25 x 0.75", 1280, 1024, 26.25, 8, 19},
      {"24 x 0.75", 1280, 1024, 24, 8, 18},
      {"1.3333 x 0.75 = 0.999975 rounds to 1.0000 before it is rounded down", 1280, 1024, 1.3333, 0,
       1},
      {"26.25 x 0.5859", 1280, 800, 26.25, 8, 15},
      {"9 x 0.5859 gives 5, raised to the smallest size", 1280, 800, 9, 8, 8},
      {"the factor 0.5859375 is 0.5859 in four decimals: 128 gives 74, not 75", 1280, 800, 128, 8,
       74},
      {"the factor 0.78125 rounds to the even 0.7812: 64 gives 49, not 50", 1024, 800, 64, 8, 49},
      {"at the design resolution 26.25 rounds to 26", 1280, 1280, 26.25, 8, 26},
      {"at the design resolution 27.5 rounds to the even 28", 1280, 1280, 27.5, 8, 28},
      {"at the design resolution 8.5 rounds to the even 8, whatever the smallest size", 1280, 1280,
       8.5, 10, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    start(c.aufloesung, false, c.design);
    auto plain = child("Label", {0, 0, 0, 0}, c.size);
    place(plain, {.FontMin = c.FontMin, .DesignAufloesung = c.design});
    EXPECT_EQ(plain->font->size, c.expected);
  }
  EXPECT_TRUE(fake.reports().empty());
}

TEST_F(ScalingTest, a_font_size_beyond_sixteen_bits_is_an_overflow_and_the_smallest_size_applies) {
  struct Case {
    int32_t aufloesung;
    double size;
    const char* font_class;
    std::vector<int32_t> reports;
  };
  // The limit is 32767. 50000 x 0.75 = 37500 is still too large, so the size stays 0 and the
  // minimum lifts it to 8; 40000 x 0.75 = 30000 fits and is used although the rounding before it
  // failed. At 1280 no minimum is applied, so the 0 remains.
  const Case cases[] = {
      // The rounded size overflows; at 1024 so does the scaled one, which the minimum raises.
      {1024, 50000, "LSU8", {host::errors::kOverflow, host::errors::kOverflow}},
      // The rounded size overflows; the scaled 30000 fits.
      {1024, 40000, "LSU30000", {host::errors::kOverflow}},
      // No scaling: the size stays 0.
      {1280, 40000, "LSU0", {host::errors::kOverflow}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    testing_support::FakeModule module;
    module.variables->values[kResolution] = c.aufloesung;
    module.variables->values[kRightToLeft] = false;
    services::HoleAufloesung(module.module, 1280);
    auto text = std::make_shared<FakeChild>("VWSIndex", "VWSIndex", module.platform.instruments);
    text->font->size = c.size;
    host::DispatchPtr Objekt = text;
    // The four zeros ask for scaling of all dimensions; then come FontAnpassen, FontMin, the
    // design width, the design twips in both directions and NichtSpiegeln.
    services::PosObjekt(module.module, Objekt, 0, 0, 0, 0, true, 8, 1280, 15, 15, false);
    EXPECT_EQ(text->font_class, c.font_class);
    EXPECT_EQ(module.reported_numbers(), c.reports);
  }
}

// --- PosObjekt: alignment -------------------------------------------------------------------

TEST_F(ScalingTest, mirroring_maps_0_1_2_to_3_4_5_only_on_language_texts_of_right_to_left_panels) {
  // Mirroring adds 3 to an alignment of 0, 1 or 2. It needs three things at once: a language text,
  // a right-to-left panel and NichtSpiegeln being false. Values outside 0 to 2 stay, so an
  // alignment that is already 3 to 5 does not move further.
  struct Case {
    const char* what;
    const char* type;
    bool Arabisch, NichtSpiegeln;
    Variant alignment, expected;
  };
  const Case cases[] = {
      {"0", "VWSIndex", true, false, int16_t{0}, int16_t{3}},
      {"1", "VWSIndex", true, false, int16_t{1}, int16_t{4}},
      {"2", "VWSIndex", true, false, int16_t{2}, int16_t{5}},
      {"3 is left alone", "VWSIndex", true, false, int16_t{3}, int16_t{3}},
      {"5 is left alone", "VWSIndex", true, false, int16_t{5}, int16_t{5}},
      {"-1 is left alone", "VWSIndex", true, false, int16_t{-1}, int16_t{-1}},
      {"a Long keeps its kind", "VWSIndex", true, false, int32_t{2}, int32_t{5}},
      {"the type name in any case", "vwsIndex", true, false, int16_t{1}, int16_t{4}},
      {"a label is never mirrored", "Label", true, false, int16_t{1}, int16_t{1}},
      {"NichtSpiegeln keeps it", "VWSIndex", true, true, int16_t{1}, int16_t{1}},
      {"a left-to-right panel keeps it", "VWSIndex", false, false, int16_t{1}, int16_t{1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start(int32_t{1024}, c.Arabisch);
    auto text = child(c.type, {0, 1560, 16500, 680}, 26.25);
    text->alignment = c.alignment;
    place(text, {.NichtSpiegeln = c.NichtSpiegeln});
    EXPECT_EQ(text->alignment, c.expected);
  }
  EXPECT_TRUE(fake.reports().empty());
}

TEST_F(ScalingTest, a_failing_alignment_read_takes_the_mirroring_branch) {
  start(int32_t{1024}, true);
  auto text = heading();
  text->alignment = int16_t{7};
  fake.platform.instruments.faults.add(
      {"VWSIndex", "Alignment", host::Failure{1002, "busy", "VWSIndex"}, 1});
  place(text);
  // A 7 that could be read would be left alone. Here the range check fails and counts as true, and
  // the second read, no longer faulted, returns 7, so 7 + 3 = 10 is written.
  EXPECT_EQ(text->alignment, Variant(int16_t{10}));
  expect_reports_under("PosObjekt", {1002});
}

TEST_F(ScalingTest, without_font_adjustment_neither_font_nor_alignment_is_touched) {
  start(int32_t{1024}, true);
  auto text = heading();
  text->alignment = int16_t{1};
  auto plain = label();
  fake.platform.instruments.journal.clear();
  place(text, {.FontAnpassen = false});
  place(plain, {.FontAnpassen = false});

  // Each dimension is read once and written once. Alignment and FontClass are absent although the
  // panel is right-to-left and the alignment of 1 would otherwise be mirrored.
  EXPECT_EQ(calls_to("VWSIndex"), (std::vector<std::string>{"Height", "Height", "Left", "Left",
                                                            "Top", "Top", "Width", "Width"}));
  EXPECT_TRUE(calls_to("VWSIndex.Font").empty());
  EXPECT_TRUE(calls_to("Label.Font").empty());
  EXPECT_EQ(text->alignment, Variant(int16_t{1}));
  EXPECT_EQ(text->font_class, "");
  EXPECT_EQ(geometry_of(*text), (Geometry{0, 1170, 13200, 510}));
  EXPECT_EQ(geometry_of(*plain), (Geometry{14250, 1230, 795, 510}));
}

TEST_F(ScalingTest, the_font_comes_first_then_height_left_top_and_width) {
  start(int32_t{1024});
  auto plain = label();
  fake.platform.instruments.journal.clear();
  place(plain);
  std::vector<std::string> order;
  for (const auto& e : fake.platform.instruments.journal.entries()) {
    // Reads are in the journal too, so they are filtered out to leave the order in which the
    // object changes.
    if (e.kind == host::InvokeKind::PropertyPut) order.push_back(e.target + "." + e.member);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Label.Font.Size", "Label.Height", "Label.Left",
                                             "Label.Top", "Label.Width"}));
}

// --- PosObjekt: failures --------------------------------------------------------------------

TEST_F(ScalingTest, an_object_lacking_a_property_reports_each_step_that_uses_it) {
  // A dimension without its property costs one report, because the failing read ends the step
  // before the write. Font and alignment are used in several separate steps, so the same gap is
  // reported more than once there.
  constexpr int32_t k438 = host::errors::kMemberNotSupported;
  struct Case {
    const char* type;
    std::set<std::string> missing;
    std::vector<int32_t> reports;
    const char* font_class;  // for language texts
    double font_size;        // for labels
  };
  const Case cases[] = {
      {"Label", {"Left"}, {k438}, "", 18},
      {"Label", {"Height", "Width"}, {k438, k438}, "", 18},
      // The size is read twice (rounded, then scaled) and written once.
      {"Label", {"Font"}, {k438, k438, k438}, "", 24},
      // Both reads fail: the size stays 0 and is raised to the smallest size.
      {"VWSIndex", {"Font"}, {k438, k438}, "LSU8", 26.25},
      {"VWSIndex", {"FontClass"}, {k438}, "", 26.25},
      // The failing condition takes the branch, whose step reads the alignment again.
      {"VWSIndex", {"Alignment"}, {k438, k438}, "LSU19", 26.25},
  };
  for (const auto& c : cases) {
    // Needs at least one missing member in each case; with several, the message shows the first in
    // alphabetical order.
    SCOPED_TRACE(std::string(c.type) + " without " + *c.missing.begin());
    testing_support::FakeModule module;
    module.variables->values[kResolution] = int32_t{1024};
    module.variables->values[kRightToLeft] = true;
    services::HoleAufloesung(module.module, 1280);

    bool is_text = std::string(c.type) == "VWSIndex";
    Geometry design = is_text ? Geometry{0, 1560, 16500, 680} : Geometry{17820, 1650, 1005, 680};
    Geometry scaled = is_text ? Geometry{0, 1170, 13200, 510} : Geometry{14250, 1230, 795, 510};
    // Built by hand because `child` ties its objects to the fixture's instruments, while the
    // reports are counted in this case's own module.
    auto object =
        std::make_shared<FakeChild>(c.type, c.type, module.platform.instruments, c.missing);
    object->left = design.left;
    object->top = design.top;
    object->width = design.width;
    object->height = design.height;
    object->font->size = is_text ? 26.25 : 24;
    host::DispatchPtr Objekt = object;
    services::PosObjekt(module.module, Objekt, 0, 0, 0, 0, true, 8, 1280, 15, 15, false);

    // A property that is missing keeps its design value and the other three must still be scaled,
    // so a failure in one dimension does not spill into the next.
    Geometry expected = scaled;
    if (c.missing.count("Left")) expected.left = design.left;
    if (c.missing.count("Top")) expected.top = design.top;
    if (c.missing.count("Width")) expected.width = design.width;
    if (c.missing.count("Height")) expected.height = design.height;
    EXPECT_EQ(geometry_of(*object), expected);
    EXPECT_EQ(module.reported_numbers(), c.reports);
    for (const auto& r : module.reports()) EXPECT_EQ(r.procedure, "PosObjekt");
    EXPECT_EQ(object->font_class, c.font_class);
    EXPECT_EQ(object->font->size, c.font_size);
  }
}

TEST_F(ScalingTest, a_failing_read_keeps_the_property_and_is_reported_once) {
  start(int32_t{1024});
  auto plain = label();
  fake.platform.instruments.faults.add({"Label", "Top", host::Failure{1003, "busy", "Label"}, 1});
  place(plain);
  // Top keeps 1650 instead of becoming 1230. The fault is used up by the read, so a write would
  // have succeeded; it is not attempted.
  EXPECT_EQ(geometry_of(*plain), (Geometry{14250, 1650, 795, 510}));
  expect_reports_under("PosObjekt", {1003});
}

TEST_F(ScalingTest, before_hole_aufloesung_every_scaled_dimension_is_a_reported_division_by_zero) {
  // No start() here: the twips per pixel are still 0, so the step is 0 and each of the four
  // divisions fails. The font does not depend on the step and is written all the same.
  auto plain = label();
  place(plain);
  EXPECT_EQ(geometry_of(*plain), (Geometry{17820, 1650, 1005, 680}));
  EXPECT_EQ(plain->font->size, 8) << "the factor 0 gives size 0, raised to the smallest size";
  constexpr int32_t k11 = host::errors::kDivisionByZero;
  expect_reports_under("PosObjekt", {k11, k11, k11, k11});
}

TEST_F(ScalingTest, a_design_of_zero_twips_per_pixel_leaves_that_direction_unscaled) {
  start(int32_t{1024});
  auto plain = label();
  place(plain, {.DesignTwipsX = 0});
  // Left and Width keep their design values while Top and Height scale as usual. Three divisions
  // by zero are reported, one more than the number of dimensions left unscaled.
  EXPECT_EQ(geometry_of(*plain), (Geometry{17820, 1230, 1005, 510}));
  constexpr int32_t k11 = host::errors::kDivisionByZero;
  expect_reports_under("PosObjekt", {k11, k11, k11});
}

TEST_F(ScalingTest, a_scaled_value_beyond_single_precision_is_an_overflow_and_not_stored) {
  // At one twip per pixel the step is 1/15 twip, so the quotient is fifteen times the product.
  fake.platform.twips_x = fake.platform.twips_y = 1;
  start(int32_t{1024});
  auto plain = label();
  // Fits into a float, as does the product 3e38 x 0.8 = 2.4e38. Dividing by 1/15 gives about
  // 3.6e39, beyond the float maximum of about 3.4e38, so the old width has to stay.
  plain->width = 3e38f;
  place(plain, {.FontAnpassen = false});
  EXPECT_EQ(plain->width, 3e38f);
  // The others are still placed; the step 1/15 is a little above 1/15 in single precision,
  // so 14256 / step falls just short of 213840.
  EXPECT_EQ(plain->left, 213839);
  expect_reports_under("PosObjekt", {host::errors::kOverflow});
}

TEST_F(ScalingTest, the_reference_is_cleared_and_no_object_reports_every_step) {
  start(int32_t{1024});
  host::DispatchPtr Objekt = label();
  // Called without `place`, whose local copy would hide that the caller's own reference is set to
  // null.
  services::PosObjekt(fake.module, Objekt, 0, 0, 0, 0, false, 8, 1280, 15, 15, false);
  EXPECT_EQ(Objekt, nullptr);

  host::DispatchPtr none;
  // A null reference is not turned away at the start. It takes the path of an object that is no
  // language text, and each operation on it fails and is reported by itself: three for the font
  // and four for the dimensions make the seven numbers below.
  services::PosObjekt(fake.module, none, 0, 0, 0, 0, true, 8, 1280, 15, 15, false);
  EXPECT_EQ(none, nullptr);
  // Font size read twice, written once, then the four dimensions.
  constexpr int32_t k91 = host::errors::kObjectNotSet;
  expect_reports_under("PosObjekt", {k91, k91, k91, k91, k91, k91, k91});
}

}  // namespace
