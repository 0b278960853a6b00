/*
 * Builds a replayable YAML scenario from the steps the page thread reports. An input waits in
 * pending_ until it has run or a message box opens, while ticks gather in a counter that becomes
 * one step when the next input arrives. Sealing marks how much of this belongs to the published
 * state, and text() writes only that much, followed by the sealed key states. The mutex lets other
 * threads ask for the text during recording. The static builders return the step texts that the
 * caller passes to begin() or add().
 */
#include "panel/session/scenario_recorder.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "framework/json_text.h"

namespace panel {

namespace {

// A text as a double-quoted YAML scalar: JSON's escapes are YAML's.
std::string yaml_text(std::string_view text) {
  // Bytes that are not valid UTF-8 become the replacement character; with the default handler
  // dump() would throw.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string number(double value) {
  // Whole numbers lose their fraction, so 1280.0 gives "1280". The 1e15 bound keeps the cast well
  // within int64_t, where an out-of-range value would be undefined behaviour.
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<int64_t>(value));
  }
  return nlohmann::json(value).dump();  // the shortest text that reads back the same
}

std::string hex32(int32_t value) {
  char text[16];
  // The cast makes a negative value print as its 32-bit pattern: -1 gives 0xFFFFFFFF, and 255
  // gives 0x000000FF.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(value));
  return text;
}

// A value as the scenario reader turns it back into the same Variant: Boolean, Long,
// Double, or quoted text. Integer, Byte and Single values widen, as the runtime converts
// every written value to the variable's type anyway.
std::string scalar(const host::Variant& value) {
  using host::VarType;
  switch (value.type()) {
    case VarType::Boolean:
      return value.to_bool().value_or(false) ? "true" : "false";
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
      return std::to_string(value.to_long().value_or(0));
    case VarType::Single:
    case VarType::Double:
      return number(value.to_double().value_or(0));
    case VarType::Empty:
    case VarType::Null:
      return "~";
    default:
      return yaml_text(value.to_string().value_or(""));
  }
}

}  // namespace

void ScenarioRecorder::start(const std::filesystem::path& project, float twips_per_pixel,
                             const std::vector<std::pair<std::string, host::Variant>>& presets) {
  std::lock_guard lock(mutex_);
  head_ =
      "# The live panel's session, saved by corvane-panel serve; corvane-panel run replays it.\n";
  head_ += "project: " + yaml_text(project.generic_string()) + "\n";
  head_ += "twips_per_pixel: " + number(twips_per_pixel) + "\n";
  head_ += "steps:\n";
  steps_.clear();
  pending_.reset();
  pending_ticks_ = 0;
  // With nothing sealed, text() returns just the head, even though the presets below are already
  // in steps_; they show from the first seal on.
  sealed_steps_ = 0;
  sealed_ticks_ = 0;
  sealed_keys_.clear();
  for (const auto& [name, value] : presets) steps_.push_back(set(name, value));
}

void ScenarioRecorder::flush_ticks() {
  if (pending_ticks_ == 0) return;
  // Consecutive ticks share one step: five ticks before a click give "tick: 5", then the click.
  steps_.push_back(pending_ticks_ == 1 ? "tick" : "tick: " + std::to_string(pending_ticks_));
  pending_ticks_ = 0;
}

void ScenarioRecorder::begin(std::string step) {
  std::lock_guard lock(mutex_);
  // Ticks counted so far came before this input, so they must enter the list first.
  flush_ticks();
  pending_ = std::move(step);
}

void ScenarioRecorder::finish(bool ran) {
  std::lock_guard lock(mutex_);
  // If a box opened meanwhile, confirm() has already moved the step out and pending_ is empty, so
  // it is not written twice. An input that did not run leaves no step unless a box had opened.
  if (pending_ && ran) steps_.push_back(std::move(*pending_));
  pending_.reset();
}

void ScenarioRecorder::add(std::string step) {
  std::lock_guard lock(mutex_);
  flush_ticks();
  steps_.push_back(std::move(step));
}

void ScenarioRecorder::confirm() {
  std::lock_guard lock(mutex_);
  // The input or the tick that opened the box comes first, then its confirm.
  if (pending_) {
    steps_.push_back(std::move(*pending_));
    pending_.reset();
  }
  flush_ticks();
  steps_.push_back("confirm");
}

void ScenarioRecorder::seal(const std::vector<std::pair<int32_t, bool>>& keys) {
  std::lock_guard lock(mutex_);
  sealed_steps_ = steps_.size();
  // The ticks are noted without being flushed, so a run may go on across seals. After three ticks,
  // a seal and two more ticks, text() still says "tick: 3", while the next flush writes "tick: 5".
  sealed_ticks_ = pending_ticks_;
  sealed_keys_ = keys;
}

std::string ScenarioRecorder::text() const {
  std::lock_guard lock(mutex_);
  std::string out = head_;
  // steps_ only grows between two starts, so the first sealed_steps_ entries are still those that
  // were sealed.
  for (size_t i = 0; i < sealed_steps_; ++i) out += "  - " + steps_[i] + "\n";
  if (sealed_ticks_ == 1) out += "  - tick\n";
  if (sealed_ticks_ > 1) out += "  - tick: " + std::to_string(sealed_ticks_) + "\n";
  for (size_t k = 0; k < sealed_keys_.size(); ++k) {
    // Keys are numbered from 1 in the file, so the order of the sealed vector decides which key
    // each expectation is for.
    out += "  - expect: {key: " + std::to_string(k + 1) +
           ", colour: " + hex32(sealed_keys_[k].first) +
           ", active: " + (sealed_keys_[k].second ? "true" : "false") + "}\n";
  }
  return out;
}

std::string ScenarioRecorder::set(std::string_view variable, const host::Variant& value) {
  return "set: {variable: " + yaml_text(variable) + ", value: " + scalar(value) + "}";
}

std::string ScenarioRecorder::raise_alarm(int32_t id) {
  return "raise_alarm: " + std::to_string(id);
}

std::string ScenarioRecorder::raise_alarm(int32_t id, const runtime::AlarmDefinition& alarm) {
  std::string step = "raise_alarm: {id: " + std::to_string(id) +
                     ", group: " + std::to_string(alarm.group) +
                     ", class: " + std::to_string(alarm.alarm_class) +
                     ", colour: " + (alarm.colour == runtime::AlarmColour::Red ? "red" : "yellow") +
                     ", text: " + yaml_text(alarm.text);
  if (!alarm.symbol.empty()) step += ", symbol: " + yaml_text(alarm.symbol);
  return step + "}";
}

std::string ScenarioRecorder::clear_alarm(int32_t id) {
  return "clear_alarm: " + std::to_string(id);
}

std::string ScenarioRecorder::fail(const framework::FaultPlan::Fault& fault) {
  std::string step = "fail: {target: " + yaml_text(fault.target) +
                     ", member: " + yaml_text(fault.member) +
                     ", number: " + std::to_string(fault.failure.number) +
                     ", description: " + yaml_text(fault.failure.description) +
                     ", source: " + yaml_text(fault.failure.source);
  // A count of zero or less is left out of the step.
  if (fault.times > 0) step += ", times: " + std::to_string(fault.times);
  return step + "}";
}

std::string ScenarioRecorder::clear_faults(std::string_view target, std::string_view member) {
  // Only when both are wildcards does the bare keyword do; one specific name makes both fields
  // appear.
  if (target == "*" && member == "*") return "clear_faults";
  return "clear_faults: {target: " + yaml_text(target) + ", member: " + yaml_text(member) + "}";
}

std::string ScenarioRecorder::click(int key) {
  return "click: " + std::to_string(key);
}

std::string ScenarioRecorder::resize(float width, float height) {
  return "resize: {width: " + number(width) + ", height: " + number(height) + "}";
}

std::string ScenarioRecorder::highalarm(int16_t alarm, int16_t machine) {
  return "header: {Highalarm: {alarm: " + std::to_string(alarm) +
         ", machine: " + std::to_string(machine) + "}}";
}

}  // namespace panel
