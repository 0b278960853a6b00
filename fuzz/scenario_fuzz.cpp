// Feeds arbitrary bytes to the scenario reader as a scenario file, and what it reads to the
// check against a small project, as `corvane-panel run` does before the first step.
//
// Besides crashes and sanitizer findings, it stops on a broken contract: a failure whose
// description does not begin with the file's name, or a message or value that the writers
// would not turn into UTF-8 JSON.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/json_text.h"
#include "panel/run/scenario.h"
#include "runtime/project.h"

namespace {

constexpr std::string_view kFile = "/fuzz/scenario.yaml";

void check(bool holds) {
  if (!holds) __builtin_trap();
}

const runtime::Project& project() {
  static const runtime::Project loaded = runtime::parse_project(R"(project: Fuzz unit
language: en
variables:
  - {name: "Ch-1.intern<.bildname>", type: String}
  - {name: "parameter<.aufloesung>", type: Integer, value: 1280}
  - {name: "parameter<.liniendisplay>", type: Boolean}
  - {name: "Ch1.M1_T_kurven<.mM1_kurv_stell_1>", type: Double, value: 4.5}
alarms:
  - {id: 1, group: 1104, class: 1, colour: red, text: "Motor", symbol: "Symbols\\MotorH.bmp"}
  - {id: 2, group: 1105, class: 2, colour: yellow, text: "Valve"}
)",
                                                                "/fuzz")
                                             .value();
  return loaded;
}

// The writers' form of a text must be UTF-8, whatever bytes it held.
void check_written(const std::string& text) {
  check(framework::is_utf8(framework::json_text(nlohmann::json(text))));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto scenario = panel::parse_scenario(text, std::string(kFile));
  if (!scenario) {
    check(scenario.failure().description.rfind(kFile, 0) == 0);
    check_written(scenario.failure().description);
    return 0;
  }
  for (const panel::Step& step : scenario.value().steps) check_written(step.where.text());
  auto checked = panel::check_against_project(scenario.value(), project());
  if (!checked) {
    check(checked.failure().description.rfind(kFile, 0) == 0);
    check_written(checked.failure().description);
  }
  return 0;
}
