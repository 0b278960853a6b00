#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/alarm_service.h"
#include "host/error_log.h"
#include "host/platform.h"
#include "host/variable_service.h"

namespace services {

// The error state: the error-log component and the number of reports delivered to it.
// ErrAnzahl is 0 exactly when no component exists.
struct ErrorState {
  host::ErrorLog ErrLog;
  int16_t ErrAnzahl = 0;
};

// The panel's effective resolution and the scale factors derived from it.
struct ScaleState {
  int16_t Aufloesung = 0;
  std::string AufloesungText;
  float FaktorX = 0;
  float FaktorY = 0;
  float TwipsProPixelX = 0;
  float TwipsProPixelY = 0;
  bool Arabisch = false;
};

// The runtime's two service objects, created on first use and kept while the library is
// loaded.
struct RuntimeServices {
  host::VariableService variables;
  host::AlarmService alarms;
};

// The module state: one copy per loaded library, shared by every page instance.
struct ModuleState {
  ErrorState errors;
  ScaleState scale;
  RuntimeServices services;
};

// The module state together with the platform that the library runs on: what every
// common service works with.
struct Module {
  ModuleState& state;
  host::Platform& platform;
};

// The runtime's services, created through the platform on first use. A failed creation is
// retried on the next use.
host::Result<host::VariableService> variable_service(Module& module);
host::Result<host::AlarmService> alarm_service(Module& module);

// The runtime's operations, each on its service created on first use: a failed creation
// is the operation's failure.
host::Result<host::Variant> read_variable(Module& module, std::string_view name);
host::Status write_variable(Module& module, std::string_view name, host::Variant value);
host::Result<bool> query_alarms(Module& module, int32_t group, int32_t alarm_class,
                                host::AlarmCounts& counts);
host::Status open_screen(Module& module, int32_t screen);
host::Result<std::string> resolve_file_path(Module& module, std::string_view name);

}  // namespace services
