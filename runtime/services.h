#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/member_table_object.h"
#include "host/alarm_service.h"
#include "host/variable_service.h"
#include "runtime/alarm_store.h"
#include "runtime/variable_store.h"

namespace runtime {

// One WriteVariable call the page made, with its outcome.
struct VariableWrite {
  std::string name;
  host::Variant value;  // as the page passed it
  std::optional<host::Failure> failure;
};

// The runtime's variable service: WriteVariable(name, value) and ReadVariable(name) on the
// variable store; the store's failures pass through.
class VariableServiceObject : public framework::MemberTableObject {
 public:
  static constexpr const char* kProgId = "VisiWinRuntime.VariableService";
  static constexpr const char* kInstanceName = "VariableService";

  VariableServiceObject(framework::Instruments& instruments, std::shared_ptr<VariableStore> store);

  // Every WriteVariable call that reached the service, in order; a call that the fault
  // plan fails stops before it and shows in the journal only.
  const std::vector<VariableWrite>& writes() const { return writes_; }
  // Called after each WriteVariable that reached the service; for the line's broker.
  std::function<void(const VariableWrite&)> on_write;

 private:
  std::shared_ptr<VariableStore> store_;
  std::vector<VariableWrite> writes_;
};

// The runtime's alarm and project service:
// - OpenScreen(number Long): records the screen request;
// - QueryAlarms(group, class, red byref, yellow byref): AlarmStore::query, the counts
//   written into the third and fourth arguments as Long, the match as the Boolean result;
// - ResolveFilePath(name): resolve_project_file in the project folder.
// Notes: the real service has three more operations between QueryAlarms and
// ResolveFilePath (identifiers 3 to 5); the page calls none of them, so they are left out.
class AlarmServiceObject : public framework::MemberTableObject {
 public:
  static constexpr const char* kProgId = "VisiWinRuntime.AlarmService";
  static constexpr const char* kInstanceName = "AlarmService";

  AlarmServiceObject(framework::Instruments& instruments, std::shared_ptr<AlarmStore> alarms,
                     std::filesystem::path project_folder);

  // The screen numbers the page asked for, in order.
  const std::vector<int32_t>& screen_requests() const { return screen_requests_; }
  // Called after each screen request; for the panel.
  std::function<void(int32_t screen)> on_screen_request;

 private:
  std::shared_ptr<AlarmStore> alarms_;
  std::filesystem::path project_folder_;
  std::vector<int32_t> screen_requests_;
};

}  // namespace runtime
