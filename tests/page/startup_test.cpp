// Start-up of the page: its parameters from the runtime, its size and the layout of its
// children at each panel resolution, the machine designations and the background colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "runtime/language_text_control.h"
#include "tests/page/page_fixture.h"

namespace {

using page_testing::call_text;
using page_testing::PageTest;
using page_testing::variables_with;
using framework::JournalEntry;

// All three channel bytes are equal, so the value reads the same whichever end red is stored at,
// and it differs from black in each byte.
constexpr int32_t kGrey = 0xAAAAAA;
constexpr int32_t kBlack = 0x000000;

// Names a row of a table by its `name`.
template <class Row>
std::string case_name(const ::testing::TestParamInfo<Row>& row) {
  // GoogleTest accepts letters, digits and underscores here and needs the names to be unique
  // within a suite, so a new row's `name` must keep to both.
  return row.param.name;
}

// Start-up runs inside create_page(), so a test prepares everything first: the runtime variables,
// the host with its display or number format if the defaults won't do, and planned failures. After
// create_page() it compares three kinds of evidence: the page's fields, the state its children
// ended up in, and the journal of calls with the error reports.
class Startup : public PageTest {
 protected:
  runtime::LanguageTextControl& heading() {
    return *container().child_as<runtime::LanguageTextControl>("Überschrift");
  }
  // The names of the variables the page read, in order.
  std::vector<std::string> variables_read() {
    // The list comes from the journal, so it holds attempted reads too, including those that
    // failed, and a name read twice appears twice.
    std::vector<std::string> names;
    for (const auto& e : calls("VariableService", "ReadVariable")) {
      names.push_back(e.args.at(0).to_string().value());
    }
    return names;
  }
  bool was_read(const std::string& name) {
    // The local copy matters: both iterators and the end check must belong to the same vector, and
    // variables_read() builds a new one at each call.
    auto names = variables_read();
    return std::find(names.begin(), names.end(), name) != names.end();
  }
};

TEST_F(Startup, a_page_starts_without_a_failure_on_the_standard_project) {
  create_page();
  // The streamed text is evaluated when the check fails, so front() isn't called on an empty list.
  EXPECT_TRUE(reports().empty()) << reports().front().procedure << ": "
                                 << reports().front().description;
  EXPECT_EQ(fields().OcxName, "412_Corvane");
  EXPECT_EQ(fields().AktuelleMaschine, 1);
  EXPECT_EQ(fields().MaschinenAnzahl, 2);
  // The array counts from 0 and the variable names from 1: maschinenbez_1 lands in element 0. With
  // a count of 2, element 2 keeps its empty start value.
  EXPECT_EQ(fields().MaschinenBez[0], "FS1");
  EXPECT_EQ(fields().MaschinenBez[1], "X");
  EXPECT_EQ(fields().MaschinenBez[2], "");
  EXPECT_EQ(label().caption(), "000");
  // Reads the value back from the runtime, which shows that the write arrived there and not just
  // that the page's own field was set.
  EXPECT_EQ(runtime().variables().read("Ch-1.intern<.ocxname>").value(),
            host::Variant("412_Corvane"));
}

TEST_F(Startup, calls_the_runtime_and_its_children_in_the_order_of_its_steps) {
  create_page();
  std::vector<std::string> seen;
  for (const auto& e : instruments().journal.entries()) {
    // The journal also holds entries in other directions, which would break the comparison with
    // the list of calls below.
    if (e.direction != JournalEntry::Direction::Call) continue;
    const bool placement =
        e.member == "Height" || e.member == "Top" || e.member == "Left" || e.member == "Width";
    // Calls to the variable service and the control count in full. Footer and header count for
    // their placement, the footer also for its key parameters, and the heading just for its
    // colour. Calls outside this filter, such as the placement of the heading, can change without
    // touching the expected list.
    if (e.target == "VariableService" || e.target == "UserControl" ||
        (e.target == "Fußzeile" && (e.member == "TasteParameter" || placement)) ||
        (e.target == "Header" && placement) ||
        (e.target == "Überschrift" && e.member == "BackgroundColor")) {
      seen.push_back(call_text(e));
    }
  }
  const std::vector<std::string> expected = {
      R"(VariableService.WriteVariable("Ch-1.intern<.ocxname>", "412_Corvane"))",
      R"(VariableService.ReadVariable("parameter<.liniendisplay>"))",
      "Fußzeile.TasteParameter(1, 10000)",
      "Fußzeile.TasteParameter(2, 10000)",
      R"(VariableService.ReadVariable("Ch-1.intern<.aktuelle_maschine>"))",
      R"(VariableService.ReadVariable("parameter<.bde_manueller_stillstand>"))",
      R"(VariableService.ReadVariable("parameter<.maschinenanzahl>"))",
      R"(VariableService.ReadVariable("parameter<.maschinenbez_1>"))",
      R"(VariableService.ReadVariable("parameter<.maschinenbez_2>"))",
      R"(VariableService.ReadVariable("parameter<.aufloesung>"))",
      R"(VariableService.ReadVariable("Ch-1.param_client<.arabisch>"))",
      "UserControl.Height(15360.0)",
      "UserControl.Width(19200.0)",
      R"(VariableService.ReadVariable("Ch-1.param_client<.hinter_detail>"))",
      "Fußzeile.Height(1620.0)",
      "Fußzeile.Top(13740.0)",
      "Fußzeile.Width(19200.0)",
      "Header.Height(1560.0)",
      "Header.Width(19200.0)",
      "UserControl.BackColor(0)",
      "Überschrift.BackgroundColor(0)",
  };
  // Comparing the whole list catches a missing, extra or swapped call alike. The order carries
  // dependencies: the machine count is read before the designations it limits, and the resolution
  // before the sizes. The footer's top is 15360 - 1620 = 13740, so it needs the page height and
  // its own height.
  EXPECT_EQ(seen, expected);

  // Only the module name and the creation of the variable service come before the write.
  const auto& entries = instruments().journal.entries();
  auto first_object_call = std::find_if(entries.begin(), entries.end(),
                                        [](const auto& e) { return e.target != "Platform"; });
  // Stops the test if there is no such entry, because the next line dereferences the iterator.
  ASSERT_NE(first_object_call, entries.end());
  EXPECT_EQ(first_object_call->member, "WriteVariable");
  EXPECT_EQ(entries.front().member, "ModuleName");
  // Colouring the heading is the last thing journalled, so a step added after it in start-up has
  // to change this line.
  EXPECT_EQ(call_text(entries.back()), "Überschrift.BackgroundColor(0)");
}

TEST_F(Startup, gives_the_keys_1_and_2_their_parameter_as_a_byte_and_a_16_bit_integer) {
  create_page();
  auto puts = calls("Fußzeile", "TasteParameter");
  // Both calls must exist before the loop and the checks on them mean anything, so a wrong count
  // ends the test here.
  ASSERT_EQ(puts.size(), 2u);
  for (size_t i = 0; i < puts.size(); ++i) {
    SCOPED_TRACE(i);
    // Calls are indexed from 0 and keys from 1, so the first call must carry byte 1 and the second
    // byte 2. The explicit types matter: i + 1 alone would be a size_t and 10000 alone an int.
    EXPECT_EQ(puts[i].args, (std::vector<host::Variant>{uint8_t(i + 1), int16_t{10000}}));
  }
  EXPECT_EQ(key(1).parameter, 10000);
  EXPECT_EQ(key(2).parameter, 10000);
  EXPECT_EQ(key(3).parameter, 0) << "key 3 waits for the page show";
}

TEST_F(Startup, leaves_the_timer_off_and_the_keys_inactive_until_the_page_is_shown) {
  create_page();
  EXPECT_FALSE(timer().enabled());
  // The interval is already set while the timer is off, so enabling it later is enough to make it
  // tick at this rate.
  EXPECT_EQ(timer().interval(), 1000);
  for (int k = 1; k <= 11; ++k) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(key(k).active);
    EXPECT_EQ(key(k).picture, "");
  }
  EXPECT_FALSE(alarm_info().activated());
  EXPECT_EQ(surface().picture(), nullptr);
}

// --- Layout at each resolution ----------------------------------------------------------

struct Box {
  // The rows below fill this by position. All four members are floats, so swapped values would
  // compile without a warning.
  float left, top, width, height;
};

// Inputs are the panel resolution from the runtime and the display's dpi, which vary
// independently; the remaining members are the expected results. Positions and sizes are in twips,
// 1440 to the inch, so a pixel is 15 twips at 96 dpi.
struct LayoutCase {
  const char* name;
  int aufloesung;  // "parameter<.aufloesung>"
  int dpi;         // of the display
  float control_width, control_height;
  Box footer, header;
  Box heading;
  const char* heading_font_class;
  Box label;
  double label_font_size;
};

// Footer and header get sizes computed from the factors and set unchanged; the heading and
// the label are scaled onto the display's pixel grid (12 twips per pixel at 120 dpi: 9.6
// twips a step in single precision).
const LayoutCase kLayouts[] = {
    {"at_1280",
     1280,
     96,
     19200,
     15360,
     {0, 13740, 19200, 1620},
     {0, 0, 19200, 1560},
     {0, 1560, 16500, 680},
     "LSU26",
     {17820, 1650, 1005, 680},
     24},
    {"at_1024",
     1024,
     96,
     15360,
     11520,
     {0, 10305, 15360, 1215},
     {0, 0, 15360, 1170},
     {0, 1170, 13200, 510},
     "LSU19",
     {14250, 1230, 795, 510},
     18},
    {"at_800",
     800,
     96,
     12000,
     9000,
     {0, 8050.78125f, 12000, 949.21875f},
     {0, 0, 12000, 914.0625f},
     {0, 900, 10305, 390},
     "LSU15",
     {11130, 960, 615, 390},
     14},
    {"at_1024_on_a_120_dpi_display",
     1024,
     120,
     15360,
     11520,
     {0, 10305, 15360, 1215},
     {0, 0, 15360, 1170},
     {0, 1452, 16500, 636},
     "LSU19",
     {17820, 1536, 996, 636},
     18},
    {"at_1280_on_a_120_dpi_display",
     1280,
     120,
     19200,
     15360,
     {0, 13740, 19200, 1620},
     {0, 0, 19200, 1560},
     {0, 1560, 16500, 680},
     "LSU26",
     {17820, 1650, 1005, 680},
     24},
};

class StartupLayout : public Startup, public ::testing::WithParamInterface<LayoutCase> {};

void expect_box(const char* what, float left, float top, float width, float height,
                const Box& expected) {
  // A failing check points into this shared helper, so the trace is what tells which child was
  // wrong.
  SCOPED_TRACE(what);
  // Exact: the values are whole twips or exact binary fractions.
  EXPECT_EQ(left, expected.left);
  EXPECT_EQ(top, expected.top);
  EXPECT_EQ(width, expected.width);
  EXPECT_EQ(height, expected.height);
}

TEST_P(StartupLayout, sizes_the_page_and_places_its_children_for_the_panel) {
  const LayoutCase& c = GetParam();
  // The given declarations replace those of the standard project and the rest stays, so a row
  // changes just the resolution.
  write_runtime(variables_with(
      {{"parameter<.aufloesung>", "type: Integer, value: " + std::to_string(c.aufloesung)}}));
  // The display has to be in place before the page is created, because start-up already scales the
  // heading and the label to its pixels.
  start_host(platform::Display::at_dpi(c.dpi, c.dpi));
  create_page();
  EXPECT_TRUE(reports().empty()) << reports().front().procedure << ": "
                                 << reports().front().description;

  EXPECT_EQ(surface().width(), c.control_width);
  EXPECT_EQ(surface().height(), c.control_height);
  const auto& f = footer().geometry();
  // Follows the vertical factor. At 1024 it is 11520 / 15360 = 0.75, so the footer is 1620 * 0.75
  // = 1215 high and its top is 11520 - 1215 = 10305, flush with the lower edge.
  expect_box("footer", f.left, f.top, f.width, f.height, c.footer);
  const auto& h = header().geometry();
  expect_box("header", h.left, h.top, h.width, h.height, c.header);
  const auto& t = heading().geometry();
  // Unlike the header, the heading ends on whole pixels. In the 800 row the header is 914.0625
  // high, which is 60.9375 pixels of 15 twips, while the heading's top is 60 pixels, or 900. The
  // two therefore overlap slightly there.
  expect_box("heading", t.left, t.top, t.width, t.height, c.heading);
  expect_box("label", label().left(), label().top(), label().width(), label().height(), c.label);

  EXPECT_EQ(heading().font_class(), c.heading_font_class);
  EXPECT_EQ(heading().font().size, 26.25) << "a language text keeps its font size";
  // The label's font does scale: 24 * 0.75 = 18 at 1024, and 24 * 0.5859375 = 14.0625, expected as
  // 14, at 800.
  EXPECT_EQ(label().font().size, c.label_font_size);
  EXPECT_EQ(module_state().scale.AufloesungText, std::to_string(c.aufloesung));
}

INSTANTIATE_TEST_SUITE_P(Resolutions, StartupLayout, ::testing::ValuesIn(kLayouts),
                         case_name<LayoutCase>);

TEST_F(Startup, at_800_the_page_height_is_the_exact_single_precision_product) {
  write_runtime(variables_with({{"parameter<.aufloesung>", "type: Integer, value: 800"}}));
  create_page();
  // 9000 / 15360 is 75/128, which a float holds exactly, so 15360 times the factor gives 9000 with
  // no rounding and equality is a fair test.
  EXPECT_EQ(module_state().scale.FaktorY, 0.5859375f);
  EXPECT_EQ(calls("UserControl", "Height").at(0).args.at(0), host::Variant(9000.0f));
  EXPECT_EQ(calls("UserControl", "Width").at(0).args.at(0), host::Variant(12000.0f));
}

class StartupResolutionOutOfRange : public Startup, public ::testing::WithParamInterface<int> {};

// A resolution without a layout of its own is replaced by 1280 in both the number and the text,
// and this isn't treated as an error: no report is made.
TEST_P(StartupResolutionOutOfRange, lays_the_page_out_at_the_design_resolution) {
  write_runtime(variables_with(
      {{"parameter<.aufloesung>", "type: Integer, value: " + std::to_string(GetParam())}}));
  create_page();
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(module_state().scale.Aufloesung, 1280);
  EXPECT_EQ(module_state().scale.AufloesungText, "1280");
  EXPECT_EQ(surface().width(), 19200);
  EXPECT_EQ(surface().height(), 15360);
  EXPECT_EQ(heading().geometry().top, 1560);
  EXPECT_EQ(heading().font_class(), "LSU26");
  EXPECT_EQ(label().font().size, 24);
}

// One value below the supported range, one above it, and zero. No name function is given, so the
// cases are named by their index.
INSTANTIATE_TEST_SUITE_P(Values, StartupResolutionOutOfRange, ::testing::Values(640, 1600, 0));

// --- Machines and their designations ----------------------------------------------------

TEST_F(Startup, with_no_machines_reads_no_designation) {
  write_runtime(variables_with({{"parameter<.maschinenanzahl>", "type: Integer, value: 0"}}));
  create_page();
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(fields().MaschinenAnzahl, 0);
  for (const auto& name : variables_read()) {
    // Searching for the common part of the name covers a designation with any number, not just the
    // two of the standard project.
    EXPECT_EQ(name.find("maschinenbez"), std::string::npos) << name;
  }
  for (const auto& designation : fields().MaschinenBez) EXPECT_EQ(designation, "");
}

TEST_F(Startup, with_seven_machines_keeps_five_designations_and_reports_the_other_two) {
  std::map<std::string, std::string> declared = {
      {"parameter<.maschinenanzahl>", "type: Integer, value: 7"}};
  // Declares all seven designations, so that the two reports expected below can't come from a
  // missing variable.
  for (int n = 1; n <= 7; ++n) {
    declared["parameter<.maschinenbez_" + std::to_string(n) + ">"] =
        "type: String, value: \"M" + std::to_string(n) + "\"";
  }
  write_runtime(variables_with(declared));
  create_page();

  EXPECT_EQ(fields().MaschinenAnzahl, 7);
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(fields().MaschinenBez[n - 1], "M" + std::to_string(n));
  }
  // Designations 6 and 7 are read although the array has no room for them; it is storing them that
  // fails. The loop thus runs to the machine count and not to the size of the array.
  EXPECT_TRUE(was_read("parameter<.maschinenbez_6>"));
  EXPECT_TRUE(was_read("parameter<.maschinenbez_7>"));
  EXPECT_FALSE(was_read("parameter<.maschinenbez_8>"));
  // One report for each designation that didn't fit. The count itself stays 7, so code that uses
  // it as an index must mind the five elements.
  ASSERT_EQ(reports().size(), 2u);
  for (const auto& r : reports()) {
    EXPECT_EQ(r.procedure, "UserControl_Initialize");
    EXPECT_EQ(r.number, 9.0);
  }
  // Start-up went on after the loop.
  EXPECT_EQ(surface().width(), 19200);
  EXPECT_EQ(calls("Überschrift", "BackgroundColor").size(), 1u);
}

TEST_F(Startup, a_failing_designation_read_is_reported_and_the_next_is_still_read) {
  std::map<std::string, std::string> declared = {
      {"parameter<.maschinenanzahl>", "type: Integer, value: 3"},
      {"parameter<.maschinenbez_3>", "type: String, value: \"M3\""}};
  // The second argument names variables to leave undeclared, which makes reading designation 2
  // fail. Designation 1 still comes from the standard project.
  write_runtime(variables_with(declared, {"parameter<.maschinenbez_2>"}));
  create_page();
  EXPECT_EQ(reported_procedures(), std::vector<std::string>{"UserControl_Initialize"});
  EXPECT_EQ(fields().MaschinenBez[0], "FS1");
  // The failed element stays empty and the later one isn't moved up: "M3" stands at index 2,
  // matching its number.
  EXPECT_EQ(fields().MaschinenBez[1], "");
  EXPECT_EQ(fields().MaschinenBez[2], "M3");
}

TEST_F(Startup, an_unreadable_machine_count_is_reported_once_and_no_designation_is_read) {
  write_runtime(variables_with({}, {"parameter<.maschinenanzahl>"}));
  create_page();
  // Exactly one report: the count keeps its start value 0, so the loop over the designations has
  // nothing to do and can't add errors of its own.
  EXPECT_EQ(reported_procedures(), std::vector<std::string>{"UserControl_Initialize"});
  EXPECT_EQ(fields().MaschinenAnzahl, 0);
  for (const auto& name : variables_read()) {
    EXPECT_EQ(name.find("maschinenbez"), std::string::npos) << name;
  }
  // The steps after it ran.
  EXPECT_TRUE(was_read("parameter<.aufloesung>"));
  EXPECT_TRUE(was_read("Ch-1.param_client<.hinter_detail>"));
  EXPECT_EQ(surface().height(), 15360);
  EXPECT_EQ(calls("Überschrift", "BackgroundColor").size(), 1u);
}

// --- Fields read from the runtime -------------------------------------------------------

struct FieldCase {
  const char* name;
  const char* variable;
  const char* declaration;  // empty: the variable is not declared
  int expected;             // the field's value after start-up
  bool reported;
};

class StartupField : public Startup, public ::testing::WithParamInterface<FieldCase> {
 protected:
  // Widens the fields to int so that one table can serve them all. An unknown variable fails the
  // test and returns -1, which no row expects.
  int field_of(const std::string& variable) {
    if (variable == "Ch-1.intern<.aktuelle_maschine>") return fields().AktuelleMaschine;
    if (variable == "parameter<.liniendisplay>") return fields().LinienDisplay;
    if (variable == "parameter<.bde_manueller_stillstand>") return fields().BdeManuellerStillstand;
    if (variable == "parameter<.maschinenanzahl>") return fields().MaschinenAnzahl;
    ADD_FAILURE() << "no field for " << variable;
    return -1;
  }
};

// A value that does not convert counts as a failed step: the field keeps its start value.
const FieldCase kFields[] = {
    {"machine_3", "Ch-1.intern<.aktuelle_maschine>", "type: Integer, value: 3", 3, false},
    {"machine_255", "Ch-1.intern<.aktuelle_maschine>", "type: Integer, value: 255", 255, false},
    {"machine_256", "Ch-1.intern<.aktuelle_maschine>", "type: Integer, value: 256", 0, true},
    {"machine_minus_1", "Ch-1.intern<.aktuelle_maschine>", "type: Integer, value: -1", 0, true},
    {"machine_as_numeric_text", "Ch-1.intern<.aktuelle_maschine>", "type: String, value: \"4\"", 4,
     false},
    {"machine_as_other_text", "Ch-1.intern<.aktuelle_maschine>", "type: String, value: \"A\"", 0,
     true},
    {"machine_missing", "Ch-1.intern<.aktuelle_maschine>", "", 0, true},
    {"line_display_any_number", "parameter<.liniendisplay>", "type: Integer, value: 5", 1, false},
    {"line_display_missing", "parameter<.liniendisplay>", "", 0, true},
    {"manual_standstill_true", "parameter<.bde_manueller_stillstand>", "type: Boolean, value: true",
     1, false},
    {"machine_count_300", "parameter<.maschinenanzahl>", "type: Integer, value: 300", 0, true},
};

// The rows probe the edges of the conversion. A machine number fits from 0 to 255, so 256 and -1
// are reported and leave 0, while the text "4" converts. The line display is a truth value: 5 is
// stored as 1.
TEST_P(StartupField, stores_the_converted_value_or_reports_and_keeps_the_start_value) {
  const FieldCase& c = GetParam();
  // Tests the first character: an empty declaration means the variable must be absent, not
  // declared with empty content.
  if (*c.declaration) {
    write_runtime(variables_with({{c.variable, c.declaration}}));
  } else {
    write_runtime(variables_with({}, {c.variable}));
  }
  create_page();
  EXPECT_EQ(field_of(c.variable), c.expected);
  if (c.reported) {
    EXPECT_EQ(reported_procedures(), std::vector<std::string>{"UserControl_Initialize"});
  } else {
    EXPECT_TRUE(reports().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Variables, StartupField, ::testing::ValuesIn(kFields),
                         case_name<FieldCase>);

// --- Background colours -----------------------------------------------------------------

struct ColourCase {
  const char* name;
  const char* declaration;  // of "Ch-1.param_client<.hinter_detail>"; empty: not declared
  int32_t colour;
  bool reported;
};

// A failed read or conversion gives the same black as a plain false, so the `reported` column is
// what tells the two apart.
const ColourCase kColours[] = {
    {"detail_true", "type: Boolean, value: true", kGrey, false},
    {"detail_any_number", "type: Integer, value: 2", kGrey, false},
    {"detail_false", "type: Boolean, value: false", kBlack, false},
    {"detail_zero", "type: Integer, value: 0", kBlack, false},
    {"detail_not_a_number", "type: String, value: \"grey\"", kBlack, true},
    {"detail_unreadable", "", kBlack, true},
};

class StartupColour : public Startup, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(StartupColour, colours_the_page_and_the_heading_alike) {
  const ColourCase& c = GetParam();
  const std::string variable = "Ch-1.param_client<.hinter_detail>";
  if (*c.declaration) {
    write_runtime(variables_with({{variable, c.declaration}}));
  } else {
    write_runtime(variables_with({}, {variable}));
  }
  create_page();
  // The colour is checked in the field, on the control and on the heading, since each is set
  // separately and could drift from the others.
  EXPECT_EQ(fields().HintergrundFarbe, c.colour);
  EXPECT_EQ(surface().back_color(), c.colour);
  EXPECT_EQ(heading().background_color(), c.colour);
  ASSERT_EQ(calls("Überschrift", "BackgroundColor").size(), 1u);
  EXPECT_EQ(calls("Überschrift", "BackgroundColor")[0].args,
            std::vector<host::Variant>{host::Variant(c.colour)})
      << "passed as a 32-bit integer";
  EXPECT_EQ(reports().size(), c.reported ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Settings, StartupColour, ::testing::ValuesIn(kColours),
                         case_name<ColourCase>);

// --- Failing steps ----------------------------------------------------------------------

TEST_F(Startup, a_failing_footer_goes_on_to_the_next_step) {
  // Has to be set up before create_page(), where the calls happen. Of the two calls the one for
  // key 1 fails, so its parameter stays 0.
  fail("Fußzeile", "TasteParameter", 1001, 1);
  create_page();
  EXPECT_EQ(reported_procedures(), std::vector<std::string>{"UserControl_Initialize"});
  EXPECT_EQ(key(1).parameter, 0);
  EXPECT_EQ(key(2).parameter, 10000) << "the separate call for key 2 still ran";
  EXPECT_EQ(fields().AktuelleMaschine, 1);
}

TEST_F(Startup, a_failing_size_or_colour_is_reported_and_the_rest_is_still_set) {
  // The two failures get different numbers, so the reports below show which step failed and in
  // what order.
  fail("UserControl", "Height", 1001, 1);
  fail("UserControl", "BackColor", 1002, 1);
  // Grey is chosen so that the heading's colour at the end can't be mistaken for the black that a
  // failed read would leave.
  write_runtime(
      variables_with({{"Ch-1.param_client<.hinter_detail>", "type: Boolean, value: true"}}));
  create_page();
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(reports()[0].number, 1001.0);
  EXPECT_EQ(reports()[1].number, 1002.0);
  EXPECT_EQ(reported_procedures(),
            (std::vector<std::string>{"UserControl_Initialize", "UserControl_Initialize"}));
  EXPECT_EQ(surface().width(), 19200);
  // Still 15360 - 1620, although setting the height of the control failed, so the footer's place
  // doesn't depend on that call succeeding.
  EXPECT_EQ(footer().geometry().top, 13740);
  EXPECT_EQ(heading().background_color(), kGrey);
}

}  // namespace

// A machine number given as text is read with the separators of the panel's locale, which
// the page takes over from the platform when it is created.
struct LocaleCase {
  const char* name;
  // The decimal separator comes first, then the thousands separator.
  host::NumberFormat format;
  const char* text;
  uint8_t machine;
};

// The same text gives different machines: in "1,0" an English comma groups digits and drops out,
// giving 10, while a German one makes it 1.0, so 1. "2,5" becomes 2 because halves go to the even
// neighbour. In "0.3" the German dot drops out, leaving 03, so 3.
const LocaleCase kLocaleCases[] = {
    {"en_US_thousands_separator", {".", ","}, "1,0", 10},
    {"de_DE_decimal_separator", {",", "."}, "1,0", 1},
    {"de_DE_halves_to_even", {",", "."}, "2,5", 2},
    {"en_US_decimal_separator", {".", ","}, "2.5", 2},
    {"de_DE_thousands_separator", {",", "."}, "0.3", 3},
};

class StartupLocale : public Startup, public ::testing::WithParamInterface<LocaleCase> {
 protected:
  // The number format is shared by the whole process. Resetting it in the destructor also covers a
  // test that ends early, so later tests don't inherit a German separator.
  ~StartupLocale() override { host::set_number_format({}); }
};

TEST_P(StartupLocale, text_is_read_as_a_number_with_the_separators_of_the_panels_locale) {
  const LocaleCase& c = GetParam();
  write_runtime(variables_with({{"Ch-1.intern<.aktuelle_maschine>",
                                 std::string("type: String, value: \"") + c.text + "\""}}));
  start_host();
  // Must stand between the two calls around it: the platform exists once the host has started, and
  // the page takes the format over while it is created.
  host_platform().set_number_format(c.format);
  create_page();
  EXPECT_EQ(fields().AktuelleMaschine, c.machine);
  // Shows that the page passed the platform's format on to the conversions, as the test itself set
  // it just on the platform.
  EXPECT_EQ(host::number_format(), c.format);
}

INSTANTIATE_TEST_SUITE_P(Locales, StartupLocale, ::testing::ValuesIn(kLocaleCases),
                         case_name<LocaleCase>);
