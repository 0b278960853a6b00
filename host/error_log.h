#pragma once

#include <string>

#include "host/dispatch.h"

namespace host {

// The error-log component, reached by member name only: "ErrMessage" with five arguments
// (number, description, source, procedure name, first-report flag) and "CloseMe".
class ErrorLog {
 public:
  // The component's class identifier.
  static constexpr const char* kClassId = "{7D1F4E2A-3B6C-4A58-9E0D-412C0A7E5E01}";

  ErrorLog() = default;
  explicit ErrorLog(DispatchPtr object) : object_(std::move(object)) {}
  const DispatchPtr& object() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  Status ErrMessage(double number, const std::string& description, const std::string& source,
                    const std::string& procedure, bool first_report) {
    Variant args[] = {number, Variant(description), Variant(source), Variant(procedure),
                      first_report};
    return status_of(invoke_by_name(object_, "ErrMessage", InvokeKind::Method, args));
  }
  Status CloseMe() { return status_of(invoke_by_name(object_, "CloseMe", InvokeKind::Method)); }

 private:
  DispatchPtr object_;
};

}  // namespace host
