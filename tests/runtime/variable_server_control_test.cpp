/*
 * Has a variable server control follow variables in a store and captures the events it raises. The
 * tests choose the followed variable through the host proxy, then write to the store directly, as
 * if the value had changed elsewhere. What the control reports is read back as its value or from
 * the event recorder. The date conversion used for the event's time stamp is tested on its own at
 * the end.
 */
#include "runtime/variable_server_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "framework/instruments.h"
#include "host/variable_server.h"
#include "tests/runtime/runtime_test_support.h"

namespace {

constexpr const char* kCam = "Ch1.FS2_T_kurven<.mFS2_kurv_stell_3>";
// Declared in the store like the first, to tell changes of the followed variable from changes of
// others.
constexpr const char* kOtherCam = "Ch1.FS1_T_kurven<.mFS1_kurv_stell_1>";

class VariableServerTest : public ::testing::Test {
 protected:
  framework::Instruments instruments;
  std::shared_ptr<runtime::VariableStore> store =
      std::make_shared<runtime::VariableStore>(std::vector<runtime::VariableDefinition>{
          {kCam, runtime::VariableType::Integer, host::Variant(int16_t{318})},
          {kOtherCam, runtime::VariableType::Integer, host::Variant(int16_t{112})},
      });
  std::shared_ptr<runtime::VariableServerControl> object =
      std::make_shared<runtime::VariableServerControl>(instruments, store);
  host::VariableServer server{object};
  runtime_testing::EventRecorder events;

  // The handler keeps the recorder's address, so the recorder must stay in place while the control
  // can raise events.
  void SetUp() override { events.attach(*object); }
};

TEST_F(VariableServerTest, its_value_is_empty_until_it_follows_a_known_variable) {
  EXPECT_TRUE(server.Value().value().is_empty());
  // Naming an undeclared variable succeeds; the value simply stays empty.
  ASSERT_TRUE(server.VariableName("Ch1._T_kurven<.m_kurv_stell_3>").ok());
  EXPECT_TRUE(server.Value().value().is_empty());
  ASSERT_TRUE(server.VariableName(kCam).ok());
  EXPECT_EQ(server.Value().value(), host::Variant(int16_t{318}));
  EXPECT_EQ(host::get_property(object, host::VariableServer::kVariableName).value(),
            host::Variant(kCam));
}

TEST_F(VariableServerTest, it_raises_change_when_the_followed_value_changes) {
  ASSERT_TRUE(server.VariableName(kCam).ok());
  EXPECT_TRUE(events.events.empty()) << "following a variable raises nothing by itself";

  // Taken before the write, so the event's stamp cannot precede it unless the clock is set back.
  auto before = std::chrono::system_clock::now();
  ASSERT_TRUE(store->write(kCam, int16_t{320}).ok());
  ASSERT_TRUE(store->write(kCam, int16_t{320}).ok());     // same value
  ASSERT_TRUE(store->write(kOtherCam, int16_t{1}).ok());  // not followed

  ASSERT_EQ(events.events.size(), 1u);
  const auto& change = events.events[0];
  EXPECT_EQ(change.name, "Change");
  ASSERT_EQ(change.args.size(), 5u);
  EXPECT_EQ(change.args[0], host::Variant(int16_t{320}));
  EXPECT_EQ(change.args[1], host::Variant(int32_t{0xC0}));
  EXPECT_EQ(change.args[3], host::Variant(kCam));
  EXPECT_EQ(change.args[4], host::Variant(int32_t{0}));
  double stamp = change.args[2].to_double().value();
  // The stamp counts in days, so 1/86400 allows a difference of one second.
  EXPECT_NEAR(stamp, runtime::ole_date(before), 1.0 / 86400.0);
}

TEST_F(VariableServerTest, following_another_variable_stops_the_changes_of_the_first) {
  ASSERT_TRUE(server.VariableName(kCam).ok());
  // The new name replaces the old one; the control does not collect variables.
  ASSERT_TRUE(server.VariableName(kOtherCam).ok());
  ASSERT_TRUE(store->write(kCam, int16_t{1}).ok());
  EXPECT_TRUE(events.events.empty());
  ASSERT_TRUE(store->write(kOtherCam, int16_t{2}).ok());
  EXPECT_EQ(events.events.size(), 1u);
}

TEST_F(VariableServerTest, a_released_server_hears_nothing) {
  ASSERT_TRUE(server.VariableName(kCam).ok());
  // The proxy and the fixture each hold the control, so both must let go before it is destroyed.
  // The write that follows then shows that the store does not call into the destroyed control.
  server = host::VariableServer();
  object.reset();
  EXPECT_TRUE(store->write(kCam, int16_t{5}).ok());
  EXPECT_TRUE(events.events.empty());
}

TEST(OleDate, the_platform_epoch_and_a_known_day) {
  using namespace std::chrono;
  // Day 0 of this date format is 30 December 1899, which puts 1 January 1970 at day 25569.
  EXPECT_DOUBLE_EQ(runtime::ole_date(system_clock::time_point{}), 25569.0);
  // 2000-01-01 12:00 UTC is day 36526.5.
  auto noon = sys_days{year{2000} / 1 / 1} + hours{12};
  // The 30 years from 1970 have 10957 days: 25569 + 10957 = 36526, and noon adds half a day.
  EXPECT_DOUBLE_EQ(runtime::ole_date(noon), 36526.5);
}

}  // namespace
