// One red alarm from the runtime to the operator: the key colour at the next tick, the
// alarm total, the walk-through of key 3 and the alarm's symbol.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/page/page_fixture.h"

namespace {

using page_testing::alarm_yaml;
using page_testing::call_text;
using page_testing::PageTest;

constexpr int32_t kGrey = 0xC0C0C0;
constexpr int32_t kRed = 0x0000FF;

class AlarmRoad : public PageTest {
 protected:
  std::vector<framework::JournalEntry> page_calls() {
    std::vector<framework::JournalEntry> found;
    for (const auto& e : instruments().journal.entries()) {
      if (e.direction == framework::JournalEntry::Direction::Call) found.push_back(e);
    }
    return found;
  }
  // The position of the first call whose text is `text`, or -1.
  int position_of(const std::string& text) {
    auto all = page_calls();
    for (size_t i = 0; i < all.size(); ++i) {
      if (call_text(all[i]).starts_with(text)) return static_cast<int>(i);
    }
    return -1;
  }
  const framework::JournalEntry* query(int32_t group, int32_t alarm_class) {
    for (const auto& e : instruments().journal.entries()) {
      if (e.member == "QueryAlarms" && e.args[0].to_long().value() == group &&
          e.args[1].to_long().value() == alarm_class)
        return &e;
    }
    return nullptr;
  }
};

TEST_F(AlarmRoad, a_red_alarm_of_group_1104_goes_from_key_4_to_the_walk_through_and_its_symbol) {
  write_file("412_Corvane/412_Corvane.bmp", page_testing::tiny_bmp());
  write_file("Symbols/Motor.bmp", page_testing::tiny_bmp());
  write_runtime(page_testing::standard_variables(),
                alarm_yaml(1, 1104, 1, "red", false, "Symbols\\Motor.bmp"), "[4, 5, 7, 8, 9]");
  write_settings("[Project]\nCam1=10\n");
  create_page();
  ASSERT_TRUE(container().show().ok());
  ASSERT_EQ(key(4).colour, kGrey);
  ASSERT_FALSE(key(3).active);
  ASSERT_EQ(fields().AlarmAnzahl, 0);

  // The runtime reports the alarm; the next tick shows it.
  ASSERT_TRUE(runtime().alarms().raise(1).ok());
  forget_journal();
  ASSERT_TRUE(container().tick().value());

  const framework::JournalEntry* key_query = query(1104, 0);
  ASSERT_NE(key_query, nullptr);
  EXPECT_EQ(key_query->result, host::Variant(true));
  ASSERT_EQ(key_query->args_out.size(), 4u);
  EXPECT_EQ(key_query->args_out[2], host::Variant(int32_t{1}));  // one red
  EXPECT_EQ(key_query->args_out[3], host::Variant(int32_t{0}));
  auto colour_read = calls("Fußzeile", "HoleTasteFarbe");
  ASSERT_FALSE(colour_read.empty());
  EXPECT_EQ(colour_read[0].args[0].to_long().value(), 4);
  EXPECT_EQ(colour_read[0].result, host::Variant(kGrey));
  // Asked whether the key is in use, queried, read back, written red: in this order.
  const int in_use = position_of("Fußzeile.HoleTasteBelegt(4)");
  const int asked = position_of("AlarmService.QueryAlarms(1104, 0");
  const int read = position_of("Fußzeile.HoleTasteFarbe(4)");
  const int written = position_of("Fußzeile.TasteFarbe(4, 255)");
  EXPECT_GE(in_use, 0);
  EXPECT_LT(in_use, asked);
  EXPECT_LT(asked, read);
  EXPECT_LT(read, written);
  EXPECT_EQ(key(4).colour, kRed);
  // Counted in the sums, so key 10 has nothing of its own to show.
  EXPECT_EQ(key(10).colour, kGrey);
  EXPECT_EQ(position_of("Fußzeile.TasteFarbe(10"), -1);
  // The total makes key 3 active and is kept for the walk-through.
  const framework::JournalEntry* total = query(0, 0);
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->result, host::Variant(true));
  EXPECT_TRUE(key(3).active);
  EXPECT_EQ(fields().AlarmAnzahl, 1);

  // The operator presses key 3: the walk-through starts at the alarm and its symbol loads.
  forget_journal();
  ASSERT_TRUE(footer().click(3));
  EXPECT_TRUE(header().alarm_anzeige());
  EXPECT_TRUE(alarm_info().walking());
  EXPECT_EQ(alarm_info().current_alarm(), 1);
  EXPECT_EQ(fields().AlarmIndex, 1);
  ASSERT_TRUE(alarm_info().last_symbol().has_value());
  EXPECT_EQ(alarm_info().last_symbol()->name, "Symbols\\Motor.bmp");
  EXPECT_NE(alarm_info().last_symbol()->picture, nullptr);
  auto loads = calls("Platform", "LoadPicture");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_TRUE(loads[0].args[0].to_string().value().ends_with("/Symbols/Motor.bmp"));
  EXPECT_EQ(fields().HSymbolAbzug, 0);

  // The press after the last alarm ends it.
  ASSERT_TRUE(footer().click(3));
  EXPECT_FALSE(header().alarm_anzeige());
  EXPECT_FALSE(alarm_info().walking());
  EXPECT_FALSE(fields().AlarmDurchlauf);

  // The alarm stays; the next tick finds nothing to change.
  forget_journal();
  ASSERT_TRUE(container().tick().value());
  EXPECT_TRUE(calls("Fußzeile", "TasteFarbe").empty());
  EXPECT_EQ(key(4).colour, kRed);

  EXPECT_TRUE(message_boxes().empty());
  EXPECT_TRUE(reports().empty());
}

}  // namespace
