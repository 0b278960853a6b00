#pragma once

#include <nlohmann/json.hpp>
#include <optional>

namespace panel {

// What changed from one snapshot to the next, so that the event stream carries only that
// (docs/serve.md, "The event stream"). A patch is an object whose members say, for the
// members of the same name:
//   - an object, where the earlier value is an object too: a patch of that object, in turn;
//   - {"$tail": {"drop": k, "append": [...]}}, where the earlier value is an array: its first
//     k elements go and these come after the rest (the growing lists move on this way);
//   - anything else (null, a number, a text, an array, an object in place of a non-object):
//     the new value;
// and "$remove": [names] lists members that are gone.

// Takes two values; returns the patch from `before` to `after`, or nothing when they are
// equal.
std::optional<nlohmann::json> patch_between(const nlohmann::json& before,
                                            const nlohmann::json& after);

// Takes a value and a patch of it; returns the value the patch makes.
nlohmann::json apply_patch(nlohmann::json value, const nlohmann::json& patch);

}  // namespace panel
