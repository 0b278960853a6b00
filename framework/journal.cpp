/*
 * Stamps each entry with its number and page, keeps it in memory and hands it to a live listener,
 * and turns entries into JSON. record() is the only way in, for calls and events alike. An entry's
 * JSON is built from that of its variants and its failure, with the two name functions supplying
 * the words.
 */
#include "framework/journal.h"

#include <cmath>
#include <utility>

namespace framework {

// A paused journal returns before the counter moves, so numbers have no gaps: after entries 1 and
// 2 and a paused call, the next gets 3. clear() leaves the counter alone, so numbers are not
// reused.
void Journal::record(JournalEntry entry) {
  if (paused()) return;
  entry.sequence = next_sequence_++;
  if (entry.page.empty()) entry.page = page_;
  entries_.push_back(std::move(entry));
  // The listener gets a reference into the vector, which a later record() or clear() can
  // invalidate; to keep the entry it must copy it.
  if (on_record) on_record(entries_.back());
}

const char* type_name(host::VarType type) {
  switch (type) {
    case host::VarType::Empty: return "Empty";
    case host::VarType::Null: return "Null";
    case host::VarType::Integer: return "Integer";
    case host::VarType::Long: return "Long";
    case host::VarType::Single: return "Single";
    case host::VarType::Double: return "Double";
    case host::VarType::String: return "String";
    case host::VarType::Object: return "Object";
    case host::VarType::Boolean: return "Boolean";
    case host::VarType::Byte: return "Byte";
  }
  return "Unknown";
}

const char* kind_name(host::InvokeKind kind) {
  switch (kind) {
    case host::InvokeKind::Method: return "method";
    case host::InvokeKind::PropertyGet: return "get";
    case host::InvokeKind::PropertyPut: return "put";
  }
  return "unknown";
}

nlohmann::json to_json(const host::Variant& value) {
  nlohmann::json out = {{"type", type_name(value.type())}};
  std::visit(
      [&out](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // Empty and Null get no value key, unlike a null object reference, whose value is a JSON
        // null.
        if constexpr (std::is_same_v<V, std::monostate> || std::is_same_v<V, host::NullValue>) {
        } else if constexpr (std::is_same_v<V, host::DispatchPtr>) {
          out["value"] = v ? nlohmann::json(v->type_name()) : nlohmann::json(nullptr);
        } else if constexpr (std::is_same_v<V, float> || std::is_same_v<V, double>) {
          // JSON has no NaN or infinity; those travel as text.
          if (std::isfinite(v)) out["value"] = v;
          else out["value"] = std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity");
        } else if constexpr (std::is_same_v<V, uint8_t> || std::is_same_v<V, int16_t>) {
          out["value"] = static_cast<int>(v);
        } else {
          out["value"] = v;
        }
      },
      value.storage());
  return out;
}

nlohmann::json to_json(const host::Failure& failure) {
  return {{"number", failure.number},
          {"description", failure.description},
          {"source", failure.source}};
}

nlohmann::json to_json(const JournalEntry& entry) {
  nlohmann::json out = {
      {"seq", entry.sequence},
      {"dir", entry.direction == JournalEntry::Direction::Call ? "call" : "event"},
      {"target", entry.target},
      {"member", entry.member},
  };
  if (!entry.page.empty()) out["page"] = entry.page;
  // An event is raised by name, so these two fields would only show their defaults.
  if (entry.direction == JournalEntry::Direction::Call) {
    out["dispid"] = entry.dispid;
    out["kind"] = kind_name(entry.kind);
  }
  nlohmann::json args = nlohmann::json::array();
  for (const auto& a : entry.args) args.push_back(to_json(a));
  out["args"] = std::move(args);
  // args is written even when empty; a missing args_out means the callee changed nothing.
  if (!entry.args_out.empty()) {
    nlohmann::json outs = nlohmann::json::array();
    for (const auto& a : entry.args_out) outs.push_back(to_json(a));
    out["args_out"] = std::move(outs);
  }
  if (entry.result) out["result"] = to_json(*entry.result);
  if (entry.failure) out["failure"] = to_json(*entry.failure);
  return out;
}

}  // namespace framework
