/*
 * Keeps a table of members and sends every invocation through one path: find the member, ask the
 * fault plan, run the handler, journal the outcome. The add functions wrap getters, setters and
 * calls into the one handler shape that invoke() runs, so these need no journaling of their own.
 * Events go the other way, through raise() to the connected sink, and share the journal with the
 * calls.
 */
#include "framework/member_table_object.h"

#include <optional>
#include <utility>

#include "host/text.h"

namespace framework {

MemberTableObject::MemberTableObject(std::string type_name, std::string instance_name,
                                     Instruments& instruments)
    : type_name_(std::move(type_name)),
      instance_name_(std::move(instance_name)),
      instruments_(instruments) {}

host::Result<host::DispId> MemberTableObject::id_of_name(std::string_view name) {
  for (const auto& m : members_) {
    if (host::equal_ignoring_case(m.name, name)) return m.id;
  }
  return host::member_not_supported(type_name_);
}

const MemberTableObject::Member* MemberTableObject::find(host::DispId id) const {
  for (const auto& m : members_) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

host::Result<host::Variant> MemberTableObject::invoke(host::DispId id, host::InvokeKind kind,
                                                      std::span<host::Variant> args) {
  const Member* member = find(id);
  JournalEntry entry;
  entry.target = instance_name_;
  entry.member = member ? member->name : "#" + std::to_string(id);
  entry.dispid = id;
  entry.kind = kind;
  // Copied before the handler runs, which may write through the span; the comparison below needs
  // the old values.
  entry.args.assign(args.begin(), args.end());

  // A planned fault replaces the handler, which then does not run. An unknown identifier fails
  // before the plan is asked.
  auto outcome = [&]() -> host::Result<host::Variant> {
    if (!member) return host::member_not_supported(type_name_);
    if (auto fault =
            instruments_.faults.take(instance_name_, member->name, instruments_.journal.page()))
      return *fault;
    return member->handler(kind, args);
  }();

  // One changed argument puts the whole list in args_out, so positions match those in args.
  if (!std::equal(args.begin(), args.end(), entry.args.begin(), entry.args.end())) {
    entry.args_out.assign(args.begin(), args.end());
  }
  if (outcome.ok()) {
    if (kind != host::InvokeKind::PropertyPut) entry.result = outcome.value();
  } else {
    entry.failure = outcome.failure();
  }
  // Recorded after the handler returns, so calls it makes into objects on the same journal get
  // lower numbers than this one.
  instruments_.journal.record(std::move(entry));
  return outcome;
}

void MemberTableObject::raise(std::string_view event, std::span<host::Variant> args) {
  if (!sink_) return;
  std::optional<Journal::OnPage> on_page;
  // Lives until raise() returns, so calls the sink makes are filed under this page too.
  if (!page_.empty()) on_page.emplace(instruments_.journal, page_);
  JournalEntry entry;
  entry.direction = JournalEntry::Direction::Event;
  entry.target = instance_name_;
  entry.member = std::string(event);
  entry.args.assign(args.begin(), args.end());
  // Recorded before the sink runs, so the event precedes the calls its handler makes; argument
  // changes by the sink do not show.
  instruments_.journal.record(std::move(entry));
  sink_(event, args);
}

// Duplicates are not refused: both lookups stop at the first match, so invoke() never reaches a
// later member with the same identifier.
void MemberTableObject::add_member(std::string name, host::DispId id, Handler handler) {
  members_.push_back({std::move(name), id, std::move(handler)});
}

void MemberTableObject::add_property(std::string name, host::DispId id,
                                     std::function<host::Variant()> get,
                                     std::function<host::Status(const host::Variant&)> put) {
  std::string type = type_name_;
  add_member(
      std::move(name), id,
      [get = std::move(get), put = std::move(put), type](
          host::InvokeKind kind, std::span<host::Variant> args) -> host::Result<host::Variant> {
        if (kind == host::InvokeKind::PropertyPut) {
          if (!put || args.empty()) return host::member_not_supported(type);
          auto status = put(args.back());
          if (!status) return status.failure();
          return host::Variant();
        }
        // Every kind but a put ends here, so invoking a property as a method reads it.
        if (!get) return host::member_not_supported(type);
        return get();
      });
}

void MemberTableObject::add_method(
    std::string name, host::DispId id,
    std::function<host::Result<host::Variant>(std::span<host::Variant>)> call) {
  std::string type = type_name_;
  add_member(
      std::move(name), id,
      [call = std::move(call), type](host::InvokeKind kind,
                                     std::span<host::Variant> args) -> host::Result<host::Variant> {
        if (kind == host::InvokeKind::PropertyPut) return host::member_not_supported(type);
        return call(args);
      });
}

void MemberTableObject::add_read_only_property(std::string name, host::DispId id,
                                               std::function<host::Variant()> get) {
  // Without a setter a put would fail with member_not_supported(); one that always refuses gives
  // 383 instead.
  add_property(std::move(name), id, std::move(get),
               [type = type_name_](const host::Variant&) -> host::Status {
                 return read_only_property(type);
               });
}

// A put of -1 to Width fails the check and leaves geometry.width as it was; 0 passes.
void MemberTableObject::add_placement_properties(Geometry& geometry, const PlacementIds& ids) {
  add_value_property("Left", ids.left, geometry.left);
  add_value_property("Top", ids.top, geometry.top);
  add_value_property("Width", ids.width, geometry.width, not_negative());
  add_value_property("Height", ids.height, geometry.height, not_negative());
}

ValueCheck<float> MemberTableObject::not_negative() const {
  return [type = type_name_](const float& value) -> host::Status {
    if (value < 0) return invalid_property_value(type);
    return {};
  };
}

host::Failure invalid_property_value(std::string source) {
  return {380, "Invalid property value", std::move(source)};
}

host::Failure read_only_property(std::string source) {
  return {383, "Property is read-only", std::move(source)};
}

host::Result<host::Variant> argument(std::span<host::Variant> args, size_t index) {
  // The index counts from 0, the message from 1: index 1 with one argument given reports argument
  // 2.
  if (index >= args.size()) {
    return host::Failure{449, "Argument not optional (argument " + std::to_string(index + 1) + ")",
                         ""};
  }
  return args[index];
}

}  // namespace framework
