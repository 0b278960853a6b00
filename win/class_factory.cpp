/*
 * Implements a COM class object that starts with one reference, owned by its creator, and deletes
 * itself when the last one is released.
 */
#include "win/class_factory.h"

#include "win/com_variant.h"

namespace win {

HRESULT STDMETHODCALLTYPE ClassFactory::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = (riid == IID_IUnknown || riid == IID_IClassFactory) ? this : nullptr;
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE ClassFactory::AddRef() {
  return InterlockedIncrement(&references_);
}

ULONG STDMETHODCALLTYPE ClassFactory::Release() {
  // The count is kept in a local because the members are gone once the object has deleted itself.
  ULONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return create_(riid, out);
}

HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL lock) {
  count_com_object(lock != FALSE);
  return S_OK;
}

}  // namespace win
