#pragma once

#include <windows.h>

#include <oaidl.h>

namespace win {

// Takes a coclass's type info (may be null); returns the type info of its default source
// interface, the one its events go through, AddRef'ed, or null when it has none.
ITypeInfo* default_source_interface(ITypeInfo* coclass);

}  // namespace win
