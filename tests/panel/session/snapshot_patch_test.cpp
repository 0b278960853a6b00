/*
 * Runs patch_between and apply_patch over a table of JSON pairs: the patch must equal the expected
 * one, and applying it to the earlier value must give the later one. Changed members are carried
 * by name, nested objects by their changed part, and departed members are listed under $remove. A
 * list that moved on becomes a $tail.
 */
#include "panel/session/snapshot_patch.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

TEST(SnapshotPatch,
     a_patch_turns_the_earlier_value_into_the_later_one_and_carries_only_the_change) {
  // From {1, 2, 3} to {2, 3, 4, 5}, dropping 1 leaves {2, 3} and appending {4, 5} completes it. A
  // change inside a list, as in {1, 9, 3}, carries the whole list.
  struct Case {
    const char* name;
    json before;
    json after;
    json patch;  // null: no patch, the values are equal
  } cases[] = {
      {"equal", {{"a", 1}}, {{"a", 1}}, nullptr},
      {"a member changes", {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 3}}, {{"b", 3}}},
      {"a member becomes null", {{"box", {{"id", 1}}}}, {{"box", nullptr}}, {{"box", nullptr}}},
      {"null becomes an object",
       {{"box", nullptr}},
       {{"box", {{"id", 2}}}},
       {{"box", {{"id", 2}}}}},
      {"a nested member",
       {{"p", {{"t", 1}, {"x", 5}}}},
       {{"p", {{"t", 2}, {"x", 5}}}},
       {{"p", {{"t", 2}}}}},
      {"a member goes", {{"a", 1}, {"b", 2}}, {{"a", 1}}, {{"$remove", {"b"}}}},
      {"a list moves on",
       {{"l", {1, 2, 3}}},
       {{"l", {2, 3, 4, 5}}},
       {{"l", {{"$tail", {{"drop", 1}, {"append", {4, 5}}}}}}}},
      {"a list grows",
       {{"l", {1}}},
       {{"l", {1, 2}}},
       {{"l", {{"$tail", {{"drop", 0}, {"append", {2}}}}}}}},
      {"a list changes inside", {{"l", {1, 2, 3}}}, {{"l", {1, 9, 3}}}, {{"l", {1, 9, 3}}}},
      {"a list from empty", {{"l", json::array()}}, {{"l", {1}}}, {{"l", {1}}}},
      {"a list emptied", {{"l", {1, 2}}}, {{"l", json::array()}}, {{"l", json::array()}}},
      {"an object in place of a number", {{"a", 1}}, {{"a", {{"b", 1}}}}, {{"a", {{"b", 1}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto patch = panel::patch_between(c.before, c.after);
    if (c.patch.is_null()) {
      EXPECT_FALSE(patch);
      // Equal values give an empty optional, so there is nothing to dereference or apply.
      continue;
    }
    ASSERT_TRUE(patch);
    EXPECT_EQ(*patch, c.patch);
    EXPECT_EQ(panel::apply_patch(c.before, *patch), c.after);
  }
}

}  // namespace
