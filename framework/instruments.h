#pragma once

#include "framework/fault_plan.h"
#include "framework/journal.h"

namespace framework {

// The journal and the fault plan shared by every stand-in object and the platform of one
// host program.
struct Instruments {
  Journal journal;
  FaultPlan faults;
};

}  // namespace framework
