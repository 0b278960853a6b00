#pragma once

#include <windows.h>

#include "host/dispatch.h"
#include "host/variant.h"

namespace win {

// Our values and COM's, one to one: Empty, Null, Integer (VT_I2), Long (VT_I4), Single,
// Double, String (BSTR, UTF-16 there, UTF-8 here), Object (VT_DISPATCH, Nothing a null
// pointer), Boolean (VARIANT_BOOL), Byte (VT_UI1).

// Takes a value; returns it as a VARIANT that the caller clears. An object that is one of
// our clients gives its IDispatch back; any other object goes out wrapped in a server.
VARIANT to_variant(const host::Variant& value);

// Takes a VARIANT (a by-reference one is followed); returns our value. Other integer kinds
// become Long (or Double when they do not fit), currency and dates Double, IUnknown an
// object when it has IDispatch, a missing argument Empty; anything else fails with 13.
host::Result<host::Variant> from_variant(const VARIANT& value);

// Takes a value and a by-reference argument of a COM call; writes the value into what the
// argument refers to, converted to its type (a value that does not convert is left out).
void write_back(const host::Variant& value, VARIANT& ref);

// Takes an object; returns its IDispatch, AddRef'ed (null for no object).
IDispatch* dispatch_of(const host::DispatchPtr& object);
// Takes an IDispatch (may be null); returns the object: our own when the pointer is one of
// this module's servers, else a client of it.
host::DispatchPtr object_of(IDispatch* dispatch);

// COM objects of this module that are alive, for DllCanUnloadNow.
LONG live_com_objects();
void count_com_object(bool created);

}  // namespace win
