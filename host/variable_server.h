#pragma once

#include <string>

#include "host/dispatch.h"

namespace host {

// The runtime's variable server, ProgID "VisiWinStudioLib.VWSVarServer": follows one
// variable and raises Change(Value, four more arguments) when it changes.
class VariableServer {
 public:
  static constexpr DispId kVariableName = 7;
  static constexpr DispId kValue = 8;

  VariableServer() = default;
  explicit VariableServer(DispatchPtr object) : object_(std::move(object)) {}
  const DispatchPtr& object() const { return object_; }

  Status VariableName(std::string name) {
    return put_property(object_, kVariableName, {Variant(std::move(name))});
  }
  Result<Variant> Value() { return get_property(object_, kValue); }

 private:
  DispatchPtr object_;
};

}  // namespace host
