#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "framework/geometry.h"
#include "framework/instruments.h"
#include "host/dispatch.h"

namespace framework {

// 380 Invalid property value, from the named object.
host::Failure invalid_property_value(std::string source);
// 383 Property is read-only, from the named object.
host::Failure read_only_property(std::string source);

// Takes a value; returns it converted by the platform's rules to T, one of bool, uint8_t
// (Byte), int16_t (Integer), int32_t (Long), float (Single), double and std::string. Fails
// with the conversion's failure.
template <class T>
host::Result<T> converted(const host::Variant& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value.to_bool();
  } else if constexpr (std::is_same_v<T, uint8_t>) {
    return value.to_byte();
  } else if constexpr (std::is_same_v<T, int16_t>) {
    return value.to_integer();
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return value.to_long();
  } else if constexpr (std::is_same_v<T, float>) {
    return value.to_single();
  } else if constexpr (std::is_same_v<T, double>) {
    return value.to_double();
  } else {
    static_assert(std::is_same_v<T, std::string>, "no conversion of a Variant to this type");
    return value.to_string();
  }
}

// A rule that a property's value must keep: success, or the failure that refuses the value.
template <class T>
using ValueCheck = std::function<host::Status(const T&)>;

// Takes the value of a put and the field it goes to; stores the value, converted to the
// field's type, when `check` accepts it (no check accepts every value). Fails with the
// conversion's or the check's failure, and the field keeps its value then.
template <class T>
host::Status put_converted(const host::Variant& value, T& field, const ValueCheck<T>& check = {}) {
  auto typed = converted<T>(value);
  if (!typed) return typed.failure();
  if (check) HOST_TRY(check(typed.value()));
  field = std::move(typed).value();
  return {};
}

// The base of every object our stand-ins hand to the page: a table of members reached by
// name or dispatch identifier, with every invocation journaled and every member able to
// fail on request (see FaultPlan). Events go to the sink that the container connects.
class MemberTableObject : public host::Dispatch,
                          public std::enable_shared_from_this<MemberTableObject> {
 public:
  using Handler =
      std::function<host::Result<host::Variant>(host::InvokeKind, std::span<host::Variant>)>;
  using EventSink = std::function<void(std::string_view event, std::span<host::Variant> args)>;

  MemberTableObject(std::string type_name, std::string instance_name, Instruments& instruments);

  host::Result<host::DispId> id_of_name(std::string_view name) override;
  host::Result<host::Variant> invoke(host::DispId id, host::InvokeKind kind,
                                     std::span<host::Variant> args) override;
  std::string type_name() const override { return type_name_; }

  const std::string& instance_name() const { return instance_name_; }
  void set_instance_name(std::string name) { instance_name_ = std::move(name); }

  // The container connects the page's handlers here, and names the page they belong to
  // (empty: the only page).
  void connect(EventSink sink) { sink_ = std::move(sink); }
  void set_page(std::string page) { page_ = std::move(page); }

  // Raises an event to the page (journaled as an event of the object's page, as is what
  // the page's handler calls), if a sink is connected.
  void raise(std::string_view event, std::span<host::Variant> args = {});

  Instruments& instruments() { return instruments_; }

 protected:
  // Adds a member. The handler sees every kind of invocation; unsupported kinds should fail
  // with member_not_supported().
  void add_member(std::string name, host::DispId id, Handler handler);
  // A property with a getter and an optional setter, which takes the value last.
  void add_property(std::string name, host::DispId id, std::function<host::Variant()> get,
                    std::function<host::Status(const host::Variant&)> put = {});
  // A method.
  void add_method(std::string name, host::DispId id,
                  std::function<host::Result<host::Variant>(std::span<host::Variant>)> call);

  // A property over `field`, which must outlive the object: a get gives the field, a put
  // stores the value as put_converted() does.
  template <class T>
  void add_value_property(std::string name, host::DispId id, T& field, ValueCheck<T> check = {}) {
    add_property(
        std::move(name), id, [&field] { return host::Variant(field); },
        [&field, check = std::move(check)](const host::Variant& value) {
          return put_converted(value, field, check);
        });
  }
  // A property that only reads: a put fails with 383 (Property is read-only) from this
  // object's type.
  void add_read_only_property(std::string name, host::DispId id,
                              std::function<host::Variant()> get);

  // The dispatch identifiers of an object's Left, Top, Width and Height.
  struct PlacementIds {
    host::DispId left;
    host::DispId top;
    host::DispId width;
    host::DispId height;
  };
  // Left, Top, Width and Height (Single, twips) over `geometry`, which must outlive the
  // object. A negative width or height fails with 380 (Invalid property value); left and top
  // may lie anywhere.
  void add_placement_properties(Geometry& geometry, const PlacementIds& ids);

  // Checks for add_value_property() that fail with 380 (Invalid property value) from this
  // object's type: a value outside [low, high]; a value below 0.
  template <class T>
  ValueCheck<T> within(T low, T high) const {
    return [low, high, type = type_name_](const T& value) -> host::Status {
      if (value < low || value > high) return invalid_property_value(type);
      return {};
    };
  }
  ValueCheck<float> not_negative() const;

 private:
  struct Member {
    std::string name;
    host::DispId id;
    Handler handler;
  };
  const Member* find(host::DispId id) const;

  std::string type_name_;
  std::string instance_name_;
  Instruments& instruments_;
  std::vector<Member> members_;
  EventSink sink_;
  std::string page_;
};

// Argument checks for member handlers: the argument at `index` or a failure naming it.
host::Result<host::Variant> argument(std::span<host::Variant> args, size_t index);

}  // namespace framework
