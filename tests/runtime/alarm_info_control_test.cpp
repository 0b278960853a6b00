/*
 * Checks the alarm walk-through: which active alarm it stands on, the line it shows, and what it
 * asks of the page. Calls go in through the host::AlarmInfo wrapper, results are read straight
 * from the control, and the events it raises land in a recorder that plays the page and can answer
 * them. The control and the test share one alarm store, so a test can raise and clear alarms under
 * a running walk. AlarmWalk(true) has to come before StepAlarm, which otherwise moves nothing.
 */
#include "runtime/alarm_info_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/font_object.h"
#include "framework/instruments.h"
#include "host/alarm_info.h"
#include "tests/runtime/runtime_test_support.h"

namespace {

using runtime::AlarmColour;

// Raised in the order 1, 2, 3, so the walk-through meets 3, 2, 1. Alarm 2 has no symbol.
class AlarmInfoTest : public ::testing::Test {
 protected:
  // The order of these members matters: they are initialised from top to bottom, and the control's
  // initialiser uses instruments and alarms, while info uses the control.
  framework::Instruments instruments;
  // Alarm 4 is defined but inactive, so the walk counts 3 alarms until a test raises it.
  std::shared_ptr<runtime::AlarmStore> alarms =
      std::make_shared<runtime::AlarmStore>(std::vector<runtime::AlarmDefinition>{
          {1, 1104, 1, AlarmColour::Red, "Motor 1 overload", "Symbols\\MotorH.bmp", true},
          {2, 1105, 2, AlarmColour::Yellow, "Valve slow", "", true},
          {3, 1120, 1, AlarmColour::Red, "Air lost", "Symbols\\AirH.bmp", true},
          {4, 1107, 1, AlarmColour::Red, "Conveyor jam", "Symbols\\Valve.bmp", false},
      });
  std::shared_ptr<runtime::AlarmInfoControl> object =
      std::make_shared<runtime::AlarmInfoControl>(instruments, alarms);
  host::AlarmInfo info{object};
  runtime_testing::EventRecorder page;

  // The recorder is attached before each test body runs, so the events of the first AlarmWalk are
  // already caught.
  void SetUp() override { page.attach(*object); }

  // Picks the symbol requests out of the recorded events, in the order they were raised; the first
  // argument of each is the symbol's name.
  std::vector<std::string> symbol_names() const {
    std::vector<std::string> names;
    for (const auto& e : page.events) {
      if (e.name == "GetAlarmSymbol") names.push_back(e.args[0].to_string().value());
    }
    return names;
  }
};

TEST_F(AlarmInfoTest, the_walk_through_starts_at_the_newest_alarm_and_steps_to_older_ones) {
  ASSERT_TRUE(info.AlarmWalk(true).ok());
  EXPECT_TRUE(object->walking());
  EXPECT_EQ(object->current_alarm(), 3);
  EXPECT_EQ(object->current_line(), "1/3 Air lost");
  ASSERT_TRUE(info.StepAlarm().ok());
  EXPECT_EQ(object->current_line(), "2/3 Valve slow");
  ASSERT_TRUE(info.StepAlarm().ok());
  EXPECT_EQ(object->current_line(), "3/3 Motor 1 overload");
}

TEST_F(AlarmInfoTest, past_the_last_alarm_it_stays_on_the_last) {
  ASSERT_TRUE(info.AlarmWalk(true).ok());
  // Two steps lead from alarm 3 to alarm 1; the other three find nothing older and must still
  // succeed.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(info.StepAlarm().ok());
  EXPECT_EQ(object->current_alarm(), 1);
  EXPECT_EQ(object->position(), 3);
  EXPECT_EQ(symbol_names(), (std::vector<std::string>{"Symbols\\AirH.bmp", "Symbols\\MotorH.bmp"}))
      << "staying on the last alarm asks for no symbol again";
}

TEST_F(AlarmInfoTest, each_alarm_with_a_symbol_asks_the_page_for_its_picture_and_keeps_it) {
  auto picture = std::make_shared<framework::FontObject>("picture", instruments);
  // The handler must be in place before AlarmWalk, because the first symbol is requested during
  // that call. The arguments come as a span, so what is written to args[1] goes back to the
  // control.
  page.answer = [&](std::string_view event, std::span<host::Variant> args) {
    if (event == "GetAlarmSymbol" && args[0] == host::Variant("Symbols\\AirH.bmp")) {
      args[1] = host::DispatchPtr(picture);
    }
  };
  ASSERT_TRUE(info.AlarmWalk(true).ok());
  ASSERT_TRUE(object->last_symbol());
  EXPECT_EQ(object->last_symbol()->name, "Symbols\\AirH.bmp");
  EXPECT_EQ(object->last_symbol()->picture, picture);
  // The recorded argument is still Nothing although the handler filled it, so the record shows
  // what the control passed in, not the answer.
  EXPECT_TRUE(page.events[0].args[1].to_object().value() == nullptr)
      << "the picture argument comes as Nothing";

  ASSERT_TRUE(info.StepAlarm().ok());  // Valve slow: no symbol, no request
  EXPECT_EQ(object->symbol_requests(), 1);
  ASSERT_TRUE(info.StepAlarm().ok());
  EXPECT_EQ(object->symbol_requests(), 2);
  // The new request replaces the kept symbol, picture included: the handler ignores MotorH, so the
  // AirH picture must not linger under the new name.
  EXPECT_EQ(object->last_symbol()->name, "Symbols\\MotorH.bmp");
  EXPECT_EQ(object->last_symbol()->picture, nullptr) << "the page handed back no picture";
}

TEST_F(AlarmInfoTest, a_step_goes_on_from_an_alarm_that_has_gone_meanwhile) {
  ASSERT_TRUE(info.AlarmWalk(true).ok());
  ASSERT_TRUE(info.StepAlarm().ok());  // on 2
  ASSERT_TRUE(alarms->clear(2).ok());
  ASSERT_TRUE(alarms->raise(4).ok());  // newer than all: not ahead of the walk
  // The active list is now 4, 3, 1. The step goes to the next alarm older than the vanished 2,
  // which is 1, and its position is counted in the present list, hence 3/3.
  ASSERT_TRUE(info.StepAlarm().ok());
  EXPECT_EQ(object->current_alarm(), 1);
  EXPECT_EQ(object->current_line(), "3/3 Motor 1 overload");
}

TEST_F(AlarmInfoTest, an_ad_hoc_alarm_cleared_and_removed_under_the_walk_keeps_its_line) {
  // The ad hoc alarm is raised after start-up and so is the newest of four, where the walk starts.
  auto id = alarms->raise_ad_hoc(1130, 1, AlarmColour::Red, "Host's own");
  ASSERT_TRUE(id.ok());
  ASSERT_TRUE(info.AlarmWalk(true).ok());
  EXPECT_EQ(object->current_line(), "1/4 Host's own");
  ASSERT_TRUE(alarms->clear(id.value()).ok());
  // Clearing removes an ad hoc alarm from the store altogether, so the text in the line below can
  // no longer come from a lookup there.
  ASSERT_EQ(alarms->find(id.value()), nullptr);
  EXPECT_EQ(object->current_alarm(), id.value());
  // The total drops to 3 at once, while the position stays 1, since no active alarm is newer. The
  // next step reaches alarm 3, which is also first of three.
  EXPECT_EQ(object->current_line(), "1/3 Host's own");
  ASSERT_TRUE(info.StepAlarm().ok());
  EXPECT_EQ(object->current_line(), "1/3 Air lost");
}

TEST_F(AlarmInfoTest, a_walk_through_without_active_alarms_stands_on_none) {
  alarms->clear_all();
  ASSERT_TRUE(info.AlarmWalk(true).ok());
  EXPECT_TRUE(object->walking());
  EXPECT_FALSE(object->current_alarm());
  // A walk on no alarm still shows its counts; without a walk the line is empty instead.
  EXPECT_EQ(object->current_line(), "0/0");
  ASSERT_TRUE(info.StepAlarm().ok());
  EXPECT_FALSE(object->current_alarm());
}

TEST_F(AlarmInfoTest, alarm_walk_false_ends_the_walk_through_and_step_then_does_nothing) {
  ASSERT_TRUE(info.AlarmWalk(true).ok());
  ASSERT_TRUE(info.AlarmWalk(false).ok());
  EXPECT_FALSE(object->walking());
  EXPECT_EQ(host::get_property(object, host::AlarmInfo::kAlarmWalk).value(), host::Variant(false));
  ASSERT_TRUE(info.StepAlarm().ok());
  EXPECT_FALSE(object->current_alarm());
  EXPECT_EQ(object->current_line(), "");
}

TEST_F(AlarmInfoTest, a_new_walk_through_starts_at_the_newest_alarm_again) {
  ASSERT_TRUE(info.AlarmWalk(true).ok());
  ASSERT_TRUE(info.StepAlarm().ok());
  // No AlarmWalk(false) comes between: a second true restarts the walk from alarm 2 back to alarm
  // 3 rather than being ignored as already on.
  ASSERT_TRUE(info.AlarmWalk(true).ok());
  EXPECT_EQ(object->current_alarm(), 3);
}

TEST_F(AlarmInfoTest, activate_asks_for_the_parent_once_per_call_and_keeps_the_answers) {
  // Both arguments are filled in by the page; the control has to read them back after the event
  // returns.
  page.answer = [](std::string_view event, std::span<host::Variant> args) {
    if (event == "GetParentInfo") {
      args[0] = int32_t{0x1234};
      args[1] = "412_Corvane";
    }
  };
  ASSERT_TRUE(info.Activate().ok());
  EXPECT_TRUE(object->activated());
  ASSERT_EQ(page.events.size(), 1u);
  EXPECT_EQ(page.events[0].name, "GetParentInfo");
  // The arguments go out as 0 and an empty text, and the recorder holds them as they were before
  // the answer.
  EXPECT_EQ(page.events[0].args, (std::vector<host::Variant>{int32_t{0}, ""}));
  ASSERT_TRUE(object->parent_info());
  EXPECT_EQ(object->parent_info()->hwnd, 0x1234);
  EXPECT_EQ(object->parent_info()->name, "412_Corvane");
  ASSERT_TRUE(info.Activate().ok());
  // The parent is asked for again although an answer is already kept.
  EXPECT_EQ(page.events.size(), 2u);
  EXPECT_EQ(object->activations(), 2);
}

TEST_F(AlarmInfoTest, draw_records_the_device_context_and_the_current_line) {
  ASSERT_TRUE(info.Draw(77).ok());
  ASSERT_TRUE(object->last_drawing());
  EXPECT_EQ(object->last_drawing()->hdc, 77);
  // Drawing without a walk succeeds and records an empty line.
  EXPECT_EQ(object->last_drawing()->line, "");
  ASSERT_TRUE(info.AlarmWalk(true).ok());
  ASSERT_TRUE(info.Draw(78).ok());
  EXPECT_EQ(object->last_drawing()->line, "1/3 Air lost");
  EXPECT_EQ(object->drawings(), 2);
  // Calls the method by its identifier, because the typed wrapper would not accept a text for the
  // device context.
  host::Variant text_hdc[] = {"kein"};
  EXPECT_EQ(host::call_method(object, host::AlarmInfo::kDraw, text_hdc).failure().number,
            host::errors::kTypeMismatch);
}

TEST_F(AlarmInfoTest, end_of_test_mode_is_raised_to_the_page) {
  object->end_test_mode();
  EXPECT_EQ(page.names(), (std::vector<std::string>{"EndOfTestMode"}));
}

}  // namespace
