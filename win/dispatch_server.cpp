/*
 * Answers COM's IDispatch calls by converting names, ids and VARIANTs to host values, passing them
 * to the wrapped object and converting the outcome back. Invoke keeps a fixed order: check the
 * named arguments, convert, call, write arguments back, then report the failure or the result. A
 * server lives by its reference count, which starts at 1 for its creator, and deletes itself when
 * the count reaches 0.
 */
#include "win/dispatch_server.h"

#include <vector>

#include "win/com_failure.h"
#include "win/com_text.h"
#include "win/com_variant.h"

namespace win {

namespace {

// Which module made a server: only this module's servers are unwrapped to their objects.
const char g_module_tag = 0;

// {6A1C9E20-4F3B-4C2D-8E41-412C0A7E0F01}: asks a server for itself.
const IID kServerSelf = {
    0x6a1c9e20, 0x4f3b, 0x4c2d, {0x8e, 0x41, 0x41, 0x2c, 0x0a, 0x7e, 0x0f, 0x01}};

// A put wins over a method and a method over a get, so a caller that sends DISPATCH_METHOD |
// DISPATCH_PROPERTYGET (1 | 2 = 3) gets Method. DISPATCH_PROPERTYPUTREF counts as an ordinary put.
host::InvokeKind kind_of(WORD flags) {
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
    return host::InvokeKind::PropertyPut;
  if (flags & DISPATCH_METHOD) return host::InvokeKind::Method;
  return host::InvokeKind::PropertyGet;
}

}  // namespace

DispatchServer::DispatchServer(host::DispatchPtr object)
    : object_(std::move(object)), module_tag_(&g_module_tag) {
  count_com_object(true);
}

DispatchServer::~DispatchServer() {
  count_com_object(false);
}

DispatchServer* DispatchServer::of(IDispatch* dispatch) {
  void* self = nullptr;
  if (!dispatch || FAILED(dispatch->QueryInterface(kServerSelf, &self)) || !self) return nullptr;
  // QueryInterface hands out an IDispatch pointer for kServerSelf, so this cast relies on
  // IDispatch being the first base.
  auto* server = static_cast<DispatchServer*>(self);
  bool ours = server->module_tag_ == &g_module_tag;
  // The pointer returned carries no reference of its own; the caller's reference on dispatch has
  // to keep the server alive.
  server->Release();
  return ours ? server : nullptr;
}

HRESULT STDMETHODCALLTYPE DispatchServer::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kServerSelf) {
    *out = static_cast<IDispatch*>(this);
  } else if (riid == IID_ISupportErrorInfo) {
    *out = static_cast<ISupportErrorInfo*>(this);
  } else {
    *out = query_interface(riid);
  }
  if (!*out) return E_NOINTERFACE;
  // query_interface returns its pointers without a reference, so this one AddRef serves whichever
  // interface was found.
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE DispatchServer::AddRef() {
  return InterlockedIncrement(&references_);
}

ULONG STDMETHODCALLTYPE DispatchServer::Release() {
  ULONG left = InterlockedDecrement(&references_);
  // The count to return is kept in a local, since the members are gone after the delete.
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE DispatchServer::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  ITypeInfo* info = type_info();
  *count = info ? 1 : 0;
  if (info) info->Release();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DispatchServer::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  *info = type_info();
  return *info ? S_OK : TYPE_E_ELEMENTNOTFOUND;
}

HRESULT STDMETHODCALLTYPE DispatchServer::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count,
                                                        LCID, DISPID* ids) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!names || !ids) return E_POINTER;
  HRESULT hr = S_OK;
  for (UINT i = 0; i < count; ++i) {
    // Only the member's own name is looked up; names of its arguments are unknown.
    auto id = i == 0 ? object_->id_of_name(utf8(std::wstring_view(names[i])))
                     : host::Result<host::DispId>(host::member_not_supported());
    // With two names, ids[0] can hold the member's id while ids[1] gets DISPID_UNKNOWN; the call
    // then returns DISP_E_UNKNOWNNAME although ids[0] is filled in.
    ids[i] = id ? static_cast<DISPID>(id.value()) : DISPID_UNKNOWN;
    if (!id) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT STDMETHODCALLTYPE DispatchServer::Invoke(DISPID id, REFIID riid, LCID, WORD flags,
                                                 DISPPARAMS* params, VARIANT* result,
                                                 EXCEPINFO* exception, UINT* bad_argument) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!params) return E_POINTER;
  const host::InvokeKind kind = kind_of(flags);
  for (UINT i = 0; i < params->cNamedArgs; ++i) {
    if (params->rgdispidNamedArgs[i] != DISPID_PROPERTYPUT) return DISP_E_NONAMEDARGS;
  }
  const size_t n = params->cArgs;
  std::vector<host::Variant> args(n);
  for (size_t i = 0; i < n; ++i) {
    auto value = from_variant(params->rgvarg[n - 1 - i]);
    if (!value) {
      // The index counts in rgvarg's reversed order: with three arguments, a bad first one is
      // reported as 2.
      if (bad_argument) *bad_argument = static_cast<UINT>(n - 1 - i);
      return DISP_E_TYPEMISMATCH;
    }
    args[i] = std::move(value).value();
  }
  // Copied before the call because the object may write into args, and write_back_changed takes
  // both states.
  const std::vector<host::Variant> arrived = args;
  auto outcome = object_->invoke(static_cast<host::DispId>(id), kind, args);
  // Comes before the failure check, so that arguments go back from a failed call as well.
  write_back_changed(arrived, args, *params);
  if (!outcome) return raise(outcome.failure(), exception);
  if (result) {
    VariantInit(result);
    if (kind != host::InvokeKind::PropertyPut) *result = to_variant(outcome.value());
  }
  return S_OK;
}

}  // namespace win
