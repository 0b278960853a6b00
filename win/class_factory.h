#pragma once

#include <windows.h>

namespace win {

// A class object whose CreateInstance calls `create` (no aggregation); LockServer counts as
// a live object for DllCanUnloadNow.
class ClassFactory : public IClassFactory {
 public:
  using Create = HRESULT (*)(REFIID riid, void** out);
  explicit ClassFactory(Create create) : create_(create) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  virtual ~ClassFactory() = default;
  Create create_;
  LONG references_ = 1;
};

}  // namespace win
