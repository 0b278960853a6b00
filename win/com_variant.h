#pragma once

#include <windows.h>

#include <span>

#include "host/dispatch.h"
#include "host/variant.h"

namespace win {

// Our values and COM's, one to one: Empty, Null, Integer (VT_I2), Long (VT_I4), Single,
// Double, String (BSTR, UTF-16 there, UTF-8 here), Object (VT_DISPATCH, Nothing a null
// pointer), Boolean (VARIANT_BOOL), Byte (VT_UI1). What the page has no type for arrives
// as the platform converts it: dates as text in the user's locale, currency, decimals and
// 64-bit integers as numbers, arrays as an ArrayValue.

// An array of COM (VT_ARRAY) as the page holds it: an object that every conversion and
// every member refuses with 13 (Type mismatch), as the platform refuses an array where a
// single value is expected. It goes back to COM as the array it came as.
class ArrayValue : public host::Dispatch {
 public:
  explicit ArrayValue(const VARIANT& array);  // copies it
  ~ArrayValue() override;
  ArrayValue(const ArrayValue&) = delete;
  ArrayValue& operator=(const ArrayValue&) = delete;

  host::Result<host::DispId> id_of_name(std::string_view name) override;
  host::Result<host::Variant> invoke(host::DispId id, host::InvokeKind kind,
                                     std::span<host::Variant> args) override;
  std::string type_name() const override { return "Variant()"; }
  // A copy of the array, for the caller to clear.
  VARIANT copy() const;

 private:
  VARIANT array_;
};

// Takes a value; returns it as a VARIANT that the caller clears. An object that is one of
// our clients gives its IDispatch back; any other object goes out wrapped in a server.
VARIANT to_variant(const host::Variant& value);

// Takes a VARIANT (a by-reference one is followed); returns our value. Other integer kinds,
// 64-bit ones included, become Long (or Double when they do not fit), currency and
// decimals Double, dates their text in the user's locale (VarBstrFromDate), arrays an
// ArrayValue, IUnknown an object when it has IDispatch, a missing argument Empty; anything
// else fails with 13.
host::Result<host::Variant> from_variant(const VARIANT& value);

// Takes a value and a by-reference argument of a COM call; writes the value into what the
// argument refers to, converted to its type (a value that does not convert is left out).
void write_back(const host::Variant& value, VARIANT& ref);

// Takes the arguments of an incoming call as they arrived (`before`, in declared order) and
// as the callee left them (`after`); writes back into the call's by-reference arguments
// only those the callee changed, so that an argument it left alone goes back to its caller
// untouched, in the caller's own type.
void write_back_changed(std::span<const host::Variant> before, std::span<const host::Variant> after,
                        DISPPARAMS& params);

// Takes an object; returns its IDispatch, AddRef'ed (null for no object).
IDispatch* dispatch_of(const host::DispatchPtr& object);
// Takes an IDispatch (may be null); returns the object: our own when the pointer is one of
// this module's servers, else a client of it.
host::DispatchPtr object_of(IDispatch* dispatch);

// COM objects of this module that are alive, for DllCanUnloadNow.
LONG live_com_objects();
void count_com_object(bool created);

}  // namespace win
