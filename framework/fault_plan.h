#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/failure.h"

namespace framework {

// Which host members are to fail, and how. Any member of any stand-in object, and any
// platform function, can be told to fail with a given number and description.
class FaultPlan {
 public:
  struct Fault {
    Fault() = default;
    Fault(std::string target_name, std::string member_name, host::Failure planned, int count = -1)
        : target(std::move(target_name)),
          member(std::move(member_name)),
          failure(std::move(planned)),
          times(count) {}

    std::string target;  // instance name, or "*" for any
    std::string member;  // member name, matched without regard to case, or "*" for any
    host::Failure failure;
    int times = -1;    // how many calls fail; -1: every call until cleared
    int after = 0;     // how many matching calls succeed before the first that fails
    std::string page;  // only calls made for this page; empty: any page
  };

  void add(Fault fault) { faults_.push_back(std::move(fault)); }
  // Removes the faults of `target` and `member` ("*" matches every entry).
  void clear(std::string_view target = "*", std::string_view member = "*");

  // Takes the call's target and member and the page it is made for; returns the failure for
  // this call, if one is planned, and counts it down. A fault still waiting for its `after`
  // calls lets this one pass (counting it) and leaves the call to the faults after it.
  std::optional<host::Failure> take(std::string_view target, std::string_view member,
                                    std::string_view page = {});

  bool empty() const { return faults_.empty(); }
  // The faults still planned, in the order they were added; `times` counts the calls left.
  const std::vector<Fault>& faults() const { return faults_; }

 private:
  std::vector<Fault> faults_;
};

}  // namespace framework
