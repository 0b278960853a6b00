#pragma once

#include <windows.h>

#include <ocidl.h>
#include <ole2.h>

#include <memory>
#include <vector>

#include "framework/member_table_object.h"
#include "win/connection_point.h"
#include "win/dispatch_server.h"

namespace win {

// One of our stand-in objects as a COM object: its members through IDispatch, its class
// through IProvideClassInfo (the coclass `class_info` of our type library), its events
// through a connection point of the coclass's default source interface, and a client site
// through IOleObject, whose ambient DisplayName becomes the object's instance name (the
// journal's target), as the container's design name of the child. Its misc status says
// whether it is visible at run time; the container's other calls (DoVerb, SetExtent,
// Close) it takes and ignores: it has no window.
class StandInServer : public DispatchServer,
                      public IProvideClassInfo,
                      public IConnectionPointContainer,
                      public IOleObject {
 public:
  // `class_info` may be null (then no class info and no events); AddRef's it.
  StandInServer(std::shared_ptr<framework::MemberTableObject> object, ITypeInfo* class_info,
                DWORD misc_status);
  ~StandInServer() override;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    return DispatchServer::QueryInterface(riid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return DispatchServer::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return DispatchServer::Release(); }

  // IProvideClassInfo
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;
  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;
  // IOleObject: only the client site matters.
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return OLEOBJ_E_NOVERBS; }
  HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override { return OLE_S_USEREG; }
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override {
    if (!status) return E_POINTER;
    *status = misc_status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

 protected:
  void* query_interface(REFIID riid) override;
  ITypeInfo* type_info() override;

 private:
  void raise_to_sinks(std::string_view event, std::span<host::Variant> args);

  std::shared_ptr<framework::MemberTableObject> standin_;
  ITypeInfo* class_info_;
  ITypeInfo* events_ = nullptr;
  IID events_id_{};
  IOleClientSite* site_ = nullptr;
  DWORD misc_status_;
  std::shared_ptr<SinkList> sinks_ = std::make_shared<SinkList>();  // of events_id_, as IDispatch
  ConnectionPoint* point_ = nullptr;  // embedded: the same for every FindConnectionPoint
};

}  // namespace win
