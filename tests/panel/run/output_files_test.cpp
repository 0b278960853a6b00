/*
 * Checks that output files are first written under a temporary name beside their target and reach
 * it only on commit. The tests go through `stage` for complete contents and `stream` for contents
 * written bit by bit, then count the files in a fresh folder to see whether temporary ones remain.
 * The last test covers the check of output paths that comes before any writing.
 */
#include "panel/run/output_files.h"

#include <gtest/gtest.h>

#include "tests/panel/panel_fixture.h"

namespace {

// Counts folders as well as files, at the top level only, so a stray temporary file shows up as
// one too many.
size_t files_in(const std::filesystem::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(OutputFiles, staged_files_appear_only_on_commit) {
  panel_testing::TempFolder folder;
  // An older file at the target shows that staging leaves its contents alone until the commit
  // replaces them.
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
  // Two targets and nothing else: the temporary files have become the targets.
  EXPECT_EQ(files_in(folder.path()), 2u);
}

TEST(OutputFiles, what_is_not_committed_leaves_nothing_behind) {
  panel_testing::TempFolder folder;
  {
    panel::OutputFiles outputs;
    ASSERT_TRUE(outputs.stage(folder / "journal.jsonl", "line\n").ok());
  }
  // Leaving the block destroys `outputs` without a commit, and that has to remove the staged file.
  EXPECT_EQ(files_in(folder.path()), 0u);
}

TEST(OutputFiles, a_target_that_cannot_be_written_fails_with_75_naming_it) {
  panel_testing::TempFolder folder;
  panel::OutputFiles outputs;
  // The folder `missing` does not exist, so staging fails at once instead of at the commit, and
  // the folder is not created on the way.
  auto staged = outputs.stage(folder / "missing" / "state.json", "x");
  ASSERT_FALSE(staged.ok());
  EXPECT_EQ(staged.failure().number, 75);
  EXPECT_NE(staged.failure().description.find("missing/state.json"), std::string::npos);
  EXPECT_EQ(files_in(folder.path()), 0u);
}

TEST(OutputFiles, a_stream_is_written_while_the_run_goes_and_appears_on_commit) {
  panel_testing::TempFolder folder;
  panel::OutputFiles outputs;
  auto out = outputs.stream(folder / "journal.jsonl");
  ASSERT_TRUE(out.ok());
  *out.value() << "first\n";
  // Without the flush the line could still sit in the stream's buffer. The target must be absent
  // even when data has reached the disk.
  out.value()->flush();
  EXPECT_FALSE(std::filesystem::exists(folder / "journal.jsonl"));
  EXPECT_EQ(files_in(folder.path()), 1u) << "the temporary file beside the target";
  *out.value() << "second\n";
  ASSERT_TRUE(outputs.commit().ok());
  EXPECT_EQ(panel_testing::read_file(folder / "journal.jsonl"), "first\nsecond\n");
  EXPECT_EQ(files_in(folder.path()), 1u);
}

TEST(OutputFiles, outputs_are_checked_without_writing_anything) {
  panel_testing::TempFolder folder;
  panel_testing::write_file(folder / "scenario.yaml", "steps: []\n");
  const std::vector<panel::RunFile> inputs = {{"the scenario", folder / "scenario.yaml"}};
  struct Row {
    const char* name;
    std::vector<panel::RunFile> outputs;
    std::string message;  // empty: accepted
  };
  // Paths are compared by the file they lead to, not by spelling: `x/../j` equals `j` although
  // there is no folder `x`. A device is refused even without any input to clash with.
  const Row rows[] = {
      {"new files", {{"the journal", folder / "j"}, {"the state", folder / "s"}}, ""},
      {"a device", {{"the journal", "/dev/null"}}, "/dev/null: the journal is a device"},
      {"the input",
       {{"the state", folder / "scenario.yaml"}},
       "the state is the same file as the scenario"},
      {"the same twice",
       {{"the journal", folder / "j"}, {"the state", folder / "x/../j"}},
       "the state is the same file as the journal"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto checked = panel::check_outputs(row.outputs, inputs);
    if (row.message.empty()) {
      ASSERT_TRUE(checked.ok()) << checked.failure().description;
      EXPECT_EQ(checked.value().size(), row.outputs.size());
    } else {
      ASSERT_FALSE(checked.ok());
      EXPECT_EQ(checked.failure().number, 75);
      EXPECT_NE(checked.failure().description.find(row.message), std::string::npos)
          << checked.failure().description;
    }
  }
  // The scenario is still the only file, so neither the accepted nor the refused rows created one.
  EXPECT_EQ(files_in(folder.path()), 1u);
}

}  // namespace
