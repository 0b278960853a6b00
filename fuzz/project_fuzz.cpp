// Feeds arbitrary bytes to the project reader as a runtime.yaml.
//
// Besides crashes and sanitizer findings, it stops on a broken contract: a failure whose
// description does not begin with the file's name, an alarm symbol outside the project
// folder, a value not of its variable's type, or a text that the writers would not turn
// into UTF-8 JSON.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/json_text.h"
#include "runtime/project.h"

namespace {

constexpr std::string_view kFolder = "/fuzz/project";

void check(bool holds) {
  if (!holds) __builtin_trap();
}

void check_written(const std::string& text) {
  check(framework::is_utf8(framework::json_text(nlohmann::json(text))));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto project = runtime::parse_project(text, std::string(kFolder));
  if (!project) {
    check(project.failure().description.rfind(std::string(kFolder) + "/runtime.yaml", 0) == 0);
    check_written(project.failure().description);
    return 0;
  }
  const runtime::Project& p = project.value();
  check_written(p.name);
  check_written(p.language);
  for (const auto& v : p.variables) {
    check_written(v.name);
    check(runtime::convert_to(v.type, v.value).ok());
  }
  for (const auto& a : p.alarms) {
    check_written(a.text);
    check(a.group >= 1 && a.alarm_class >= 1);
    if (!a.symbol.empty()) check(runtime::resolve_project_file(p.folder, a.symbol).ok());
  }
  for (const auto& [language, table] : p.texts) {
    for (const auto& [key, value] : table) check_written(key + value);
  }
  return 0;
}
