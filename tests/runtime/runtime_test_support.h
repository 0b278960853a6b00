#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/member_table_object.h"
#include "runtime/project.h"
#include "tests/support/temp_directory.h"

namespace runtime_testing {

// A project from the text of a runtime.yaml; the test fails when it does not load.
inline runtime::Project project_from(const std::string& yaml,
                                     const std::filesystem::path& folder = "/projects/unit") {
  auto project = runtime::parse_project(yaml, folder);
  EXPECT_TRUE(project.ok()) << (project.ok() ? "" : project.failure().description);
  return project.ok() ? project.value() : runtime::Project{};
}

using TemporaryFolder = test_support::TempDirectory;

inline std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Records the events an object raises to the page; `answer` plays the page's handler and
// may write the by-reference arguments.
struct EventRecorder {
  struct Event {
    std::string name;
    std::vector<host::Variant> args;  // as raised
  };
  std::vector<Event> events;
  std::function<void(std::string_view, std::span<host::Variant>)> answer;

  void attach(framework::MemberTableObject& object) {
    object.connect([this](std::string_view name, std::span<host::Variant> args) {
      events.push_back({std::string(name), {args.begin(), args.end()}});
      if (answer) answer(name, args);
    });
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
  }
};

}  // namespace runtime_testing
