#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "host/result.h"
#include "panel/session/page_thread.h"

namespace panel {

// The live panel's POST endpoints below /api/ and the input each body makes:
//
//   click                           {"key": 1..11, "page": text (optional)}
//   variables                       {"name": text, "value": Boolean, number or text}
//   alarms/raise                    {"id": n}, or an ad-hoc alarm {"group": n >= 1,
//                                   "class": n >= 1, "colour": "red"|"yellow",
//                                   "text": text, "symbol": text (optional)}
//   alarms/clear                    {"id": n}
//   header/ereignis-vorhanden       {"page": text (optional)}
//   header/ereignis-nicht-vorhanden {"page": text (optional)}
//   header/highalarm                {"alarm": Integer, "machine": Integer, "page": text
//                                   (optional)}
//   alarm-info/end-of-test-mode     {"page": text (optional)}
//
// "page" names one of the pages the panel shows ("2", "3", ... with --pages); without it
// the input is for the first page.
//   confirm                         {"box": n >= 1}
//
// and those of the workbench (serve_workbench.h), which the list ends with.
const std::vector<std::string_view>& input_endpoints();

// Takes an endpoint of that list and the request's parsed JSON body; returns the input.
// Fails with 5 (Invalid procedure call or argument), the description saying what is
// wrong, for a body that is no object, lacks a member, has a member of the wrong kind or
// out of range, or has a member the endpoint does not know; with 438 for an endpoint
// that is not in the list.
host::Result<PageInput> parse_input(std::string_view endpoint, const nlohmann::json& body);

}  // namespace panel
