#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/member_table_object.h"
#include "host/variable_server.h"
#include "runtime/variable_store.h"

namespace runtime {

// The runtime's variable server: follows the variable named by VariableName (7, put/get
// String) and gives its current value as Value (8, get; Empty while it follows none or a
// variable the project does not know). Whenever the followed variable's value changes it
// raises Change(Value, Quality Long, TimeStamp Double, Name String, Flags Long).
// Notes: we assume the real server raises no Change when it is pointed at a variable; the
// page reads Value itself then.
class VariableServerControl : public framework::MemberTableObject {
 public:
  static constexpr const char* kProgId = "VisiWinStudioLib.VWSVarServer";
  static constexpr const char* kClassId = "{6C3D1F47-3089-4809-942B-31343EEC041E}";
  static constexpr const char* kTypeName = "VWSVarServer";
  // The quality the runtime gives a value it holds: OPC "good".
  static constexpr int32_t kQualityGood = 0xC0;

  VariableServerControl(framework::Instruments& instruments, std::shared_ptr<VariableStore> store);

  const std::string& variable_name() const { return variable_name_; }
  // The followed variable's value; Empty while it follows none or an unknown one.
  host::Variant value() const;
  // How many Change events it has raised.
  int change_count() const { return change_count_; }

 private:
  void on_variable_change(const VariableChange& change);

  std::shared_ptr<VariableStore> store_;
  std::string variable_name_;
  int change_count_ = 0;
  Subscription subscription_;  // last: ends before the members it uses
};

// Takes a point in time; returns it as the platform's date value: days since 1899-12-30
// 00:00 UTC, the time of day as the fraction.
double ole_date(std::chrono::system_clock::time_point time);

}  // namespace runtime
