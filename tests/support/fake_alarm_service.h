#pragma once

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <utility>

#include "host/alarm_service.h"
#include "platform/instruments.h"
#include "platform/standin_object.h"

namespace testing_support {

// The runtime's alarm and project service, as far as file names go: ResolveFilePath turns a
// project file name such as "412_Corvane\\412_Corvane.ini" into a path under
// `project_directory`, its backslashes made slashes. Its instance name is "AlarmService",
// the target for faults.
class FakeAlarmService : public platform::StandInObject {
 public:
  std::filesystem::path project_directory;

  FakeAlarmService(platform::Instruments& instruments, std::filesystem::path directory)
      : StandInObject("AlarmService", "AlarmService", instruments),
        project_directory(std::move(directory)) {
    add_method("ResolveFilePath", host::AlarmService::kResolveFilePath,
               [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
                 auto name = platform::argument(args, 0).and_then(
                     [](const host::Variant& v) { return v.to_string(); });
                 if (!name) return name.failure();
                 std::string relative = name.value();
                 std::replace(relative.begin(), relative.end(), '\\', '/');
                 return host::Variant((project_directory / relative).string());
               });
  }
};

}  // namespace testing_support
