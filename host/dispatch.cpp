/*
 * Routes late-bound calls to an object, either by identifier or by a name that is looked up first.
 * The identifier helpers all go through invoke(), which turns a null object into failure 91; the
 * name helpers go through invoke_by_name().
 */
#include "host/dispatch.h"

#include <utility>

namespace host {

Result<Variant> invoke(const DispatchPtr& object, DispId id, InvokeKind kind,
                       std::span<Variant> args) {
  if (!object) return object_not_set();
  return object->invoke(id, kind, args);
}

Result<Variant> get_property(const DispatchPtr& object, DispId id, std::span<Variant> args) {
  return invoke(object, id, InvokeKind::PropertyGet, args);
}

// Taking the vector by value gives the callee writable storage, but whatever it writes there is
// lost to the caller.
Status put_property(const DispatchPtr& object, DispId id, std::vector<Variant> args_then_value) {
  return status_of(invoke(object, id, InvokeKind::PropertyPut, args_then_value));
}

Result<Variant> call_method(const DispatchPtr& object, DispId id, std::span<Variant> args) {
  return invoke(object, id, InvokeKind::Method, args);
}

Result<Variant> invoke_by_name(const DispatchPtr& object, std::string_view name, InvokeKind kind,
                               std::span<Variant> args) {
  // The check must come before the name lookup, which already uses the object.
  if (!object) return object_not_set();
  auto id = object->id_of_name(name);
  // A failed lookup is returned unchanged and nothing is invoked.
  if (!id) return id.failure();
  return object->invoke(id.value(), kind, args);
}

Result<Variant> get_by_name(const DispatchPtr& object, std::string_view name) {
  return invoke_by_name(object, name, InvokeKind::PropertyGet);
}

Status put_by_name(const DispatchPtr& object, std::string_view name, Variant value) {
  Variant args[] = {std::move(value)};
  return status_of(invoke_by_name(object, name, InvokeKind::PropertyPut, args));
}

}  // namespace host
