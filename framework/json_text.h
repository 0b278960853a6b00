#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace framework {

// Takes a JSON document and an indent (-1: one line); returns its text. Every writer of the
// panel (journal, state, snapshots, class registry, error log) goes through here, for the
// texts it writes come from settings files in the panel's code page, project files, command
// lines and paths, and any of them may hold bytes that are not UTF-8: each such byte is
// written as U+FFFD, so that writing never fails.
template <class Json>
std::string json_text(const Json& document, int indent = -1) {
  return document.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace framework
