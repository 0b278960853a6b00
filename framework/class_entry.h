#pragma once

#include <functional>
#include <string>

#include "host/dispatch.h"
#include "host/result.h"

namespace framework {

// A class that a host program offers by class identifier and ProgID, with what creates its
// objects: how our stand-in runtime hands its classes to a class registry.
struct ClassEntry {
  std::string class_id;  // "{...}"
  std::string prog_id;
  std::function<host::Result<host::DispatchPtr>()> create;
};

}  // namespace framework
