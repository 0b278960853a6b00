#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/failure.h"

namespace framework {

// Which host members are to fail, and how. Any member of any stand-in object, and any
// platform function, can be told to fail with a given number and description.
class FaultPlan {
 public:
  struct Fault {
    std::string target;  // instance name, or "*" for any
    std::string member;  // member name, matched without regard to case, or "*" for any
    host::Failure failure;
    int times = -1;  // how many calls fail; -1: every call until cleared
  };

  void add(Fault fault) { faults_.push_back(std::move(fault)); }
  // Removes the faults of `target` and `member` ("*" matches every entry).
  void clear(std::string_view target = "*", std::string_view member = "*");

  // The failure for this call, if one is planned; counts it down.
  std::optional<host::Failure> take(std::string_view target, std::string_view member);

  bool empty() const { return faults_.empty(); }
  // The faults still planned, in the order they were added; `times` counts the calls left.
  const std::vector<Fault>& faults() const { return faults_; }

 private:
  std::vector<Fault> faults_;
};

}  // namespace framework
