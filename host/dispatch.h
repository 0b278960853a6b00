#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"
#include "host/variant.h"

namespace host {

using DispId = int32_t;

// How a member is invoked; the values are COM's DISPATCH_* flags.
enum class InvokeKind : uint16_t {
  Method = 1,
  PropertyGet = 2,
  PropertyPut = 4,
};

// A late-bound object: members are found by name, then invoked by dispatch identifier,
// as COM's IDispatch does (GetIDsOfNames, then Invoke).
//
// Arguments come in the order in which the member declares them; a property put takes the
// new value last. Every argument is passed by reference: a member that yields values
// through its arguments (counts, window handles) writes them into `args`.
// Notes: COM passes DISPPARAMS in reverse order; a Windows build reverses at the boundary.
class Dispatch {
 public:
  virtual ~Dispatch() = default;

  // The dispatch identifier of a member, matched without regard to case; an unknown name
  // fails with 438 (Object doesn't support this property or method).
  virtual Result<DispId> id_of_name(std::string_view name) = 0;

  virtual Result<Variant> invoke(DispId id, InvokeKind kind, std::span<Variant> args) = 0;

  // The name of the object's class as the object reports it (the platform's TypeName).
  virtual std::string type_name() const = 0;
};

// Readable late-bound calls on top of Dispatch. Each fails with 91 (Object variable not
// set) when `object` is null.
Result<Variant> invoke(const DispatchPtr& object, DispId id, InvokeKind kind,
                       std::span<Variant> args = {});
Result<Variant> get_property(const DispatchPtr& object, DispId id, std::span<Variant> args = {});
Status put_property(const DispatchPtr& object, DispId id, std::vector<Variant> args_then_value);
Result<Variant> call_method(const DispatchPtr& object, DispId id, std::span<Variant> args = {});

// The same by member name: name to identifier, then invoke.
Result<Variant> invoke_by_name(const DispatchPtr& object, std::string_view name, InvokeKind kind,
                               std::span<Variant> args = {});
Result<Variant> get_by_name(const DispatchPtr& object, std::string_view name);
Status put_by_name(const DispatchPtr& object, std::string_view name, Variant value);

}  // namespace host
