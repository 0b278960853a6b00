/*
 * Computes and applies the difference between two JSON values. patch_between() descends through
 * objects and describes a moved-on array by its dropped head and new tail; apply_patch() follows
 * the same markers to rebuild the later value.
 */
#include "panel/session/snapshot_patch.h"

#include <algorithm>

namespace panel {

namespace {

using nlohmann::json;

bool is_tail(const json& patch) {
  return patch.is_object() && patch.size() == 1 && patch.contains("$tail");
}

// The fewest leading elements of `before` to drop so that the rest begins `after`; none
// when no such number exists.
std::optional<size_t> dropped_head(const json& before, const json& after) {
  // Tries the smallest drop first, which keeps the most elements. From [1,2,3] to [2,3,4], drop 0
  // fails on the first element and drop 1 matches 2 and 3, so the result is 1.
  for (size_t drop = 0; drop <= before.size(); ++drop) {
    size_t kept = before.size() - drop;
    // This also keeps std::equal from reading past the end of the shorter array.
    if (kept > after.size()) continue;
    if (std::equal(before.begin() + static_cast<std::ptrdiff_t>(drop), before.end(),
                   after.begin())) {
      return drop;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<json> patch_between(const json& before, const json& after) {
  // In the recursion this leaves unchanged members out of the patch.
  if (before == after) return std::nullopt;
  if (before.is_object() && after.is_object()) {
    json patch = json::object();
    for (const auto& [key, value] : after.items()) {
      auto earlier = before.find(key);
      if (earlier == before.end()) {
        patch[key] = value;
      } else if (auto changed = patch_between(*earlier, value)) {
        patch[key] = std::move(*changed);
      }
    }
    json removed = json::array();
    for (const auto& [key, value] : before.items()) {
      if (!after.contains(key)) removed.push_back(key);
    }
    if (!removed.empty()) patch["$remove"] = std::move(removed);
    return patch;
  }
  if (before.is_array() && after.is_array() && !before.empty()) {
    // Dropping every element would keep nothing, so the new array is sent whole instead.
    if (auto drop = dropped_head(before, after); drop && *drop < before.size()) {
      // For [1,2,3] to [2,3,4], kept is 2 and only [4] is appended.
      size_t kept = before.size() - *drop;
      json append(after.begin() + static_cast<std::ptrdiff_t>(kept), after.end());
      return json{{"$tail", {{"drop", *drop}, {"append", std::move(append)}}}};
    }
  }
  return after;
}

json apply_patch(json value, const json& patch) {
  if (is_tail(patch) && value.is_array()) {
    const json& tail = patch["$tail"];
    // The limit keeps the erase inside the array when it is shorter than the patch expects.
    size_t drop = std::min(tail.value("drop", size_t{0}), value.size());
    value.erase(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(drop));
    for (const json& element : tail["append"]) value.push_back(element);
    return value;
  }
  if (!patch.is_object() || !value.is_object() || is_tail(patch)) return patch;
  for (const auto& [key, change] : patch.items()) {
    if (key == "$remove") continue;
    value[key] = value.contains(key) ? apply_patch(std::move(value[key]), change) : change;
  }
  if (patch.contains("$remove")) {
    for (const json& key : patch["$remove"]) value.erase(key.get<std::string>());
  }
  return value;
}

}  // namespace panel
