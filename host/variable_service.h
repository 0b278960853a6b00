#pragma once

#include <string>
#include <string_view>

#include "host/dispatch.h"

namespace host {

// The runtime's variable service. Variables are addressed by full name, such as
// "parameter<.aufloesung>".
class VariableService {
 public:
  static constexpr const char* kClassId = "{C0E34ADF-B951-4163-9F45-3C5ABB2B5B42}";
  // Dispatch identifiers in interface order.
  static constexpr DispId kWriteVariable = 1;
  static constexpr DispId kReadVariable = 2;

  VariableService() = default;
  explicit VariableService(DispatchPtr object) : object_(std::move(object)) {}
  const DispatchPtr& object() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  Status WriteVariable(std::string_view name, Variant value) {
    Variant args[] = {Variant(name), std::move(value)};
    return status_of(call_method(object_, kWriteVariable, args));
  }
  Result<Variant> ReadVariable(std::string_view name) {
    Variant args[] = {Variant(name)};
    return call_method(object_, kReadVariable, args);
  }

 private:
  DispatchPtr object_;
};

}  // namespace host
