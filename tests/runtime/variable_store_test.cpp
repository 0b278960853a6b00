/*
 * Tests the store that holds named, typed variables: lookup by name, conversion on writing, and
 * notification of subscribers. A write looks up the name, converts the value to the declared type,
 * and notifies only if the stored value then differs. Subscribers stay registered as long as the
 * subscription object they were given, so several tests depend on when that object is cancelled or
 * destroyed.
 */
#include "runtime/variable_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using runtime::VariableChange;
using runtime::VariableStore;
using runtime::VariableType;
using ::testing::HasSubstr;

// Has one variable of each type used in these tests, so every conversion below has a target. A new
// list is returned on each call, and no test sees values left by another.
std::vector<runtime::VariableDefinition> definitions() {
  return {
      {"parameter<.liniendisplay>", VariableType::Boolean, host::Variant(false)},
      {"Ch-1.intern<.aktuelle_maschine>", VariableType::Byte, host::Variant(uint8_t{1})},
      {"Ch-1.intern<.hilfe_fehler>", VariableType::Integer, host::Variant(int16_t{0})},
      {"Ch-1.int_linie<.li_a_bits>", VariableType::Long, host::Variant(int32_t{0})},
      {"Ch1.X_T_kurven<.mX_kurv_stell_3>", VariableType::Single, host::Variant(0.0f)},
      {"parameter<.faktor>", VariableType::Double, host::Variant(0.0)},
      {"Ch-1.intern<.bildname>", VariableType::String, host::Variant("")},
  };
}

class VariableStoreTest : public ::testing::Test {
 protected:
  VariableStore store{definitions()};
};

TEST_F(VariableStoreTest, reading_an_unknown_variable_fails_naming_it) {
  auto value = store.read("parameter<.gibt_es_nicht>");
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.failure().number, runtime::kUnknownVariable);
  EXPECT_THAT(value.failure().description, HasSubstr("parameter<.gibt_es_nicht>"));
}

TEST_F(VariableStoreTest, names_are_matched_exactly) {
  EXPECT_FALSE(store.read("PARAMETER<.liniendisplay>").ok());
  // The trailing space alone makes this a different name; names are not trimmed, and the line
  // above shows that case counts too.
  EXPECT_FALSE(store.write("parameter<.liniendisplay> ", true).ok());
}

// The value in `written` goes into the store, and `stored` is what a read must give afterwards, in
// the variable's declared type.
struct Conversion {
  const char* name;
  host::Variant written;
  host::Variant stored;
};

TEST_F(VariableStoreTest, a_write_stores_the_value_converted_to_the_declared_type) {
  // Some rows fix less obvious rules: any nonzero number such as -1 becomes true, while true
  // becomes -1 as a number; 2.5 becomes 2 and not 3; spaces around a number in a text are ignored.
  const Conversion cases[] = {
      {"parameter<.liniendisplay>", host::Variant(int16_t{-1}), host::Variant(true)},
      {"parameter<.liniendisplay>", host::Variant("False"), host::Variant(false)},
      {"Ch-1.intern<.aktuelle_maschine>", host::Variant(int16_t{3}), host::Variant(uint8_t{3})},
      {"Ch-1.intern<.aktuelle_maschine>", host::Variant(2.5), host::Variant(uint8_t{2})},
      {"Ch-1.intern<.hilfe_fehler>", host::Variant(" 4711 "), host::Variant(int16_t{4711})},
      {"Ch-1.int_linie<.li_a_bits>", host::Variant(true), host::Variant(int32_t{-1})},
      {"Ch1.X_T_kurven<.mX_kurv_stell_3>", host::Variant(int32_t{12}), host::Variant(12.0f)},
      {"parameter<.faktor>", host::Variant("0.75"), host::Variant(0.75)},
      {"Ch-1.intern<.bildname>", host::Variant(int16_t{412}), host::Variant("412")},
      {"Ch-1.intern<.bildname>", host::Variant(), host::Variant("")},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " <- " + host::describe(c.written));
    ASSERT_TRUE(store.write(c.name, c.written).ok());
    // Read directly after its own write, because several rows use the same variable and would
    // overwrite each other's result.
    EXPECT_EQ(store.read(c.name).value(), c.stored);
  }
}

struct Refusal {
  const char* name;
  host::Variant written;
  int32_t number;
};

TEST_F(VariableStoreTest, a_value_that_does_not_convert_fails_and_leaves_the_variable_alone) {
  // The overflow rows lie just outside what the type can hold: 40000 is above the Integer limit of
  // 32767, and -1 is below the Byte minimum of 0.
  const Refusal cases[] = {
      {"Ch-1.intern<.hilfe_fehler>", host::Variant("zwölf"), host::errors::kTypeMismatch},
      {"Ch-1.intern<.hilfe_fehler>", host::Variant(int32_t{40000}), host::errors::kOverflow},
      {"Ch-1.intern<.aktuelle_maschine>", host::Variant(int16_t{-1}), host::errors::kOverflow},
      {"parameter<.liniendisplay>", host::Variant("yes"), host::errors::kTypeMismatch},
      {"Ch-1.intern<.bildname>", host::Variant(host::Null), host::errors::kInvalidUseOfNull},
      {"Ch-1.intern<.nicht_da>", host::Variant(int16_t{1}), runtime::kUnknownVariable},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " <- " + host::describe(c.written));
    auto before = store.read(c.name);
    auto written = store.write(c.name, c.written);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.failure().number, c.number);
    // The row with an undeclared name has no earlier value to compare, so only its error number is
    // checked.
    if (before.ok()) {
      EXPECT_EQ(store.read(c.name).value(), before.value());
    }
  }
}

TEST_F(VariableStoreTest, subscribers_hear_of_changes_of_value_only) {
  std::vector<VariableChange> heard;
  // The returned object must be kept in a variable; dropping it would end the subscription at
  // once.
  auto subscription = store.subscribe([&](const VariableChange& c) { heard.push_back(c); });
  int hook_calls = 0;
  // The hook is separate from the subscriptions and is expected to fire for the same changes.
  store.on_change = [&](const VariableChange&) { ++hook_calls; };

  ASSERT_TRUE(store.write("Ch-1.intern<.hilfe_fehler>", int16_t{5}).ok());
  // The text is converted to Integer 5 before the comparison, so it equals the stored value
  // although the types passed differ.
  ASSERT_TRUE(store.write("Ch-1.intern<.hilfe_fehler>", "5").ok());  // same value: no change
  ASSERT_FALSE(store.write("Ch-1.intern<.hilfe_fehler>", "x").ok());
  ASSERT_TRUE(store.write("Ch-1.intern<.hilfe_fehler>", int32_t{6}).ok());

  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].name, "Ch-1.intern<.hilfe_fehler>");
  EXPECT_EQ(heard[0].value, host::Variant(int16_t{5}));
  // The Long 6 arrives as Integer 6: subscribers receive the converted value, not the one passed
  // to the write.
  EXPECT_EQ(heard[1].value, host::Variant(int16_t{6}));
  EXPECT_EQ(hook_calls, 2);
}

TEST_F(VariableStoreTest, an_ended_subscription_hears_nothing_more) {
  int heard = 0;
  {
    // Lives only to the end of this block, and its destruction is what ends the subscription.
    auto subscription = store.subscribe([&](const VariableChange&) { ++heard; });
    ASSERT_TRUE(store.write("Ch-1.intern<.hilfe_fehler>", int16_t{1}).ok());
  }
  ASSERT_TRUE(store.write("Ch-1.intern<.hilfe_fehler>", int16_t{2}).ok());
  EXPECT_EQ(heard, 1);
}

TEST_F(VariableStoreTest, a_subscriber_may_write_and_end_another_subscription_on_the_way) {
  // Declared ahead of the first subscriber so that its lambda can refer to it; it is filled in
  // only after that subscriber is registered.
  runtime::Subscription second;
  int second_heard = 0;
  auto first = store.subscribe([&](const VariableChange& c) {
    if (c.name == "Ch-1.intern<.hilfe_fehler>") {
      second.cancel();
      // This write notifies again from within a notification. The inner call carries the other
      // name, so the condition above makes it do nothing and the nesting stops there.
      ASSERT_TRUE(store.write("Ch-1.intern<.bildname>", "echo").ok());
    }
  });
  // Registered second, so the first subscriber runs before it and cancels it while the same change
  // is still being delivered.
  second = store.subscribe([&](const VariableChange&) { ++second_heard; });

  ASSERT_TRUE(store.write("Ch-1.intern<.hilfe_fehler>", int16_t{9}).ok());
  // Zero covers both changes: the outer one, cancelled before its turn, and the nested one written
  // after the cancellation.
  EXPECT_EQ(second_heard, 0);
  EXPECT_EQ(store.read("Ch-1.intern<.bildname>").value(), host::Variant("echo"));
}

TEST(VariableStoreLifetime, a_subscription_may_outlive_its_store) {
  runtime::Subscription subscription;
  {
    VariableStore store(definitions());
    // Assigned to the outer variable, so the subscription survives the store, which is destroyed
    // at the end of this block.
    subscription = store.subscribe([](const VariableChange&) {});
  }
  subscription.cancel();  // must not touch the gone store
}

}  // namespace
