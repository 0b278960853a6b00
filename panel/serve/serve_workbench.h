#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "host/result.h"
#include "panel/session/page_thread.h"

namespace panel {

// The workbench's POST endpoints below /api/ and the input each body makes:
//
//   faults               {"target": text, "member": text, "number": n or "0x...",
//                        "description"?: text, "source"?: text, "times"?: n >= 1}: from now on
//                        calls of member of target fail ("*" matches any), as the scenario
//                        step `fail`
//   faults/clear         {"target"?: text, "member"?: text}: as `clear_faults` (also
//                        DELETE /api/faults)
//   timer                {"paused"?: Boolean, "speed"?: 1..10}
//   timer/step           {"ticks"?: 1..100}: that many ticks now (1 without)
//   generators           {"variable": text, "kind": "ramp"|"sine"|"random_walk"|"steps",
//                        "period": seconds > 0, "low"?: n, "high"?: n, "steps"?: [n, ...]}
//   generators/clear     {"variable"?: text}: that generator, or all
//   alarm-scripts        {"id": n, "every": seconds > 0}: raises and clears the alarm in turn
//   alarm-scripts/clear  {"id"?: n}: that script, or all
//   reload               {"resolution"?: 1280|1024|800, "rtl"?: Boolean}
const std::vector<std::string_view>& workbench_endpoints();

// Takes an endpoint of that list and the parsed body; returns the input. Fails as
// parse_input does.
host::Result<PageInput> parse_workbench_input(std::string_view endpoint,
                                              const nlohmann::json& body);

}  // namespace panel
