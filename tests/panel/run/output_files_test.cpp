#include "panel/run/output_files.h"

#include <gtest/gtest.h>

#include "tests/panel/panel_fixture.h"

namespace {

size_t files_in(const std::filesystem::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(OutputFiles, staged_files_appear_only_on_commit) {
  panel_testing::TempFolder folder;
  panel_testing::write_file(folder / "state.json", "old");
  {
    panel::OutputFiles outputs;
    ASSERT_TRUE(outputs.stage(folder / "journal.jsonl", "line\n").ok());
    ASSERT_TRUE(outputs.stage(folder / "state.json", "new").ok());
    EXPECT_FALSE(std::filesystem::exists(folder / "journal.jsonl"));
    EXPECT_EQ(panel_testing::read_file(folder / "state.json"), "old");
    ASSERT_TRUE(outputs.commit().ok());
  }
  EXPECT_EQ(panel_testing::read_file(folder / "journal.jsonl"), "line\n");
  EXPECT_EQ(panel_testing::read_file(folder / "state.json"), "new");
  EXPECT_EQ(files_in(folder.path()), 2u);
}

TEST(OutputFiles, what_is_not_committed_leaves_nothing_behind) {
  panel_testing::TempFolder folder;
  {
    panel::OutputFiles outputs;
    ASSERT_TRUE(outputs.stage(folder / "journal.jsonl", "line\n").ok());
  }
  EXPECT_EQ(files_in(folder.path()), 0u);
}

TEST(OutputFiles, a_target_that_cannot_be_written_fails_with_75_naming_it) {
  panel_testing::TempFolder folder;
  panel::OutputFiles outputs;
  auto staged = outputs.stage(folder / "missing" / "state.json", "x");
  ASSERT_FALSE(staged.ok());
  EXPECT_EQ(staged.failure().number, 75);
  EXPECT_NE(staged.failure().description.find("missing/state.json"), std::string::npos);
  EXPECT_EQ(files_in(folder.path()), 0u);
}

}  // namespace
