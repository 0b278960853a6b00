/*
 * Finds a coclass's default event interface by walking its implemented types until one carries
 * both flags and yields its type info.
 */
#include "win/source_interface.h"

namespace win {

ITypeInfo* default_source_interface(ITypeInfo* coclass) {
  ITypeInfo* source = nullptr;
  TYPEATTR* attr = nullptr;
  if (!coclass || FAILED(coclass->GetTypeAttr(&attr))) return nullptr;
  for (UINT i = 0; i < attr->cImplTypes && !source; ++i) {
    INT flags = 0;
    HREFTYPE ref = 0;
    // Testing for both matters: a default interface without the source flag is one the object
    // implements, not one it calls.
    const INT wanted = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
    if (FAILED(coclass->GetImplTypeFlags(i, &flags)) || (flags & wanted) != wanted) continue;
    if (SUCCEEDED(coclass->GetRefTypeOfImplType(i, &ref))) coclass->GetRefTypeInfo(ref, &source);
  }
  coclass->ReleaseTypeAttr(attr);
  return source;
}

}  // namespace win
