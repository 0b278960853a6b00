#pragma once

#include "platform/fault_plan.h"
#include "platform/journal.h"

namespace platform {

// The journal and the fault plan shared by every stand-in object and the platform of one
// host program.
struct Instruments {
  Journal journal;
  FaultPlan faults;
};

}  // namespace platform
