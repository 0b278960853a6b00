#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/fault_plan.h"
#include "host/variant.h"
#include "runtime/project.h"

namespace panel {

// Writes down the live panel's session as a scenario file (the format of `corvane-panel
// run`, README "Headless runs"): every input of the page since it was created, in order,
// ticks counted together, and at the end an `expect` step for each footer key's colour and
// active state as they were when the panel last published what the page shows. `run`
// replays the file to the same keys.
//
// The page thread records; any thread may ask for the text.
class ScenarioRecorder {
 public:
  // Starts anew for a page about to be created on this project and display, after the host
  // set these variables.
  void start(const std::filesystem::path& project, float twips_per_pixel,
             const std::vector<std::pair<std::string, host::Variant>>& presets);

  // An input that is about to run: it goes into the file once it has run (finish(true)),
  // or at once when a message box opens while it runs, since the box's confirm follows it.
  void begin(std::string step);
  void finish(bool ran);
  // Steps that run always (an input of the workbench's own).
  void add(std::string step);
  void tick() { ++pending_ticks_; }
  void confirm();

  // What a published snapshot shows: the steps so far count, with these key states
  // (colour 0x00BBGGRR, active) as the file's last expectations.
  void seal(const std::vector<std::pair<int32_t, bool>>& keys);

  // The scenario file up to the last seal.
  std::string text() const;

  // The steps, each a YAML flow mapping or keyword, for one input.
  static std::string set(std::string_view variable, const host::Variant& value);
  static std::string raise_alarm(int32_t id);
  static std::string raise_alarm(int32_t id, const runtime::AlarmDefinition& alarm);
  static std::string clear_alarm(int32_t id);
  static std::string fail(const framework::FaultPlan::Fault& fault);
  static std::string clear_faults(std::string_view target, std::string_view member);
  static std::string click(int key);
  static std::string resize(float width, float height);
  static std::string highalarm(int16_t alarm, int16_t machine);

 private:
  void flush_ticks();  // mutex_ held

  mutable std::mutex mutex_;
  std::string head_;
  std::vector<std::string> steps_;
  std::optional<std::string> pending_;
  int pending_ticks_ = 0;  // page thread only
  size_t sealed_steps_ = 0;
  int sealed_ticks_ = 0;
  std::vector<std::pair<int32_t, bool>> sealed_keys_;
};

}  // namespace panel
