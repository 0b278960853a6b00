#pragma once

#include <windows.h>

#include <oaidl.h>

#include "host/dispatch.h"

namespace win {

// One of our objects as COM sees it: an IDispatch whose GetIDsOfNames and Invoke go to the
// object. DISPPARAMS come in reverse order; a put's value (DISPID_PROPERTYPUT) is taken
// last; by-reference arguments get back what the object wrote into them, in their own
// type. A failure goes out as DISP_E_EXCEPTION with its number (n as 0x800A0000 + n),
// description and source, and as the thread's error info (ISupportErrorInfo says so).
// Subclasses add interfaces through query_interface() and a type info through type_info().
class DispatchServer : public IDispatch, public ISupportErrorInfo {
 public:
  explicit DispatchServer(host::DispatchPtr object);
  virtual ~DispatchServer();
  DispatchServer(const DispatchServer&) = delete;
  DispatchServer& operator=(const DispatchServer&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // ISupportErrorInfo: every failure of Invoke sets the thread's error info.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IID_IDispatch ? S_OK : S_FALSE;
  }
  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception,
                                   UINT* bad_argument) override;

  const host::DispatchPtr& object() const { return object_; }
  // The server behind `dispatch` when it is one of this module's, else null.
  static DispatchServer* of(IDispatch* dispatch);

 protected:
  // Further interfaces; returns null for one the server does not have.
  virtual void* query_interface(REFIID) { return nullptr; }
  // The type info of the object, AddRef'ed; null when it has none.
  virtual ITypeInfo* type_info() { return nullptr; }

 private:
  host::DispatchPtr object_;
  LONG references_ = 1;
  const void* module_tag_;
};

}  // namespace win
