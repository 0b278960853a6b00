#include "win/child_link.h"

#include <vector>

#include "win/ambient_properties.h"
#include "win/com_text.h"
#include "win/com_variant.h"
#include "win/source_interface.h"

namespace win {

namespace {

// The default source interface of `child`'s class, AddRef'ed, or null.
ITypeInfo* source_interface(IDispatch* child) {
  IProvideClassInfo* provider = nullptr;
  if (FAILED(child->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&provider))))
    return nullptr;
  ITypeInfo* coclass = nullptr;
  HRESULT hr = provider->GetClassInfo(&coclass);
  provider->Release();
  if (FAILED(hr) || !coclass) return nullptr;
  ITypeInfo* source = default_source_interface(coclass);
  coclass->Release();
  return source;
}

}  // namespace

// The child's client site; its IDispatch answers the ambient properties.
class ChildLink::Site : public IOleClientSite, public IDispatch {
 public:
  explicit Site(std::string name) : name_(std::move(name)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IDispatch)
      *out = static_cast<IDispatch*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE SaveObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    return ambient_property(id, name_, result);
  }

 private:
  virtual ~Site() = default;
  std::string name_;
  LONG references_ = 1;
};

// The event sink: an IDispatch of the child's source interface.
class ChildLink::Sink : public IDispatch {
 public:
  Sink(ITypeInfo* events, EventHandler on_event) : events_(events), on_event_(std::move(on_event)) {
    TYPEATTR* attr = nullptr;
    if (SUCCEEDED(events_->GetTypeAttr(&attr))) {
      iid_ = attr->guid;
      events_->ReleaseTypeAttr(attr);
    }
  }
  const IID& iid() const { return iid_; }
  void disconnect() { on_event_ = nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == iid_) *out = this;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    events_->AddRef();
    *info = events_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    return events_->GetIDsOfNames(names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    if (!params) return E_POINTER;
    BSTR name = nullptr;
    UINT found = 0;
    if (FAILED(events_->GetNames(id, &name, 1, &found)) || found == 0) return DISP_E_MEMBERNOTFOUND;
    std::string event = utf8(name);
    SysFreeString(name);
    if (!on_event_) return S_OK;
    const size_t n = params->cArgs;
    std::vector<host::Variant> args(n);
    for (size_t i = 0; i < n; ++i) {
      auto value = from_variant(params->rgvarg[n - 1 - i]);
      if (!value) return DISP_E_TYPEMISMATCH;
      args[i] = std::move(value).value();
    }
    EventHandler handler = on_event_;  // the handler may end the link
    AddRef();
    handler(event, args);
    for (size_t i = 0; i < n; ++i) {
      VARIANT& ref = params->rgvarg[n - 1 - i];
      if (ref.vt & VT_BYREF) write_back(args[i], ref);
    }
    Release();
    return S_OK;
  }

 private:
  virtual ~Sink() { events_->Release(); }
  ITypeInfo* events_;
  EventHandler on_event_;
  IID iid_{};
  LONG references_ = 1;
};

ChildLink::ChildLink(std::string name, IDispatch* child, EventHandler on_event)
    : name_(std::move(name)), child_(child) {
  child_->AddRef();
  if (SUCCEEDED(child_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole_object_)))) {
    site_ = new Site(name_);
    ole_object_->SetClientSite(site_);
  } else {
    ole_object_ = nullptr;
  }
  ITypeInfo* events = source_interface(child_);
  if (!events) return;
  sink_ = new Sink(events, std::move(on_event));
  IConnectionPointContainer* container = nullptr;
  if (SUCCEEDED(child_->QueryInterface(IID_IConnectionPointContainer,
                                       reinterpret_cast<void**>(&container)))) {
    if (SUCCEEDED(container->FindConnectionPoint(sink_->iid(), &point_)) && point_) {
      if (FAILED(point_->Advise(static_cast<IDispatch*>(sink_), &cookie_))) cookie_ = 0;
    }
    container->Release();
  }
}

ChildLink::~ChildLink() {
  if (sink_) sink_->disconnect();
  if (point_) {
    if (cookie_) point_->Unadvise(cookie_);
    point_->Release();
  }
  if (sink_) sink_->Release();
  if (ole_object_) {
    ole_object_->SetClientSite(nullptr);
    ole_object_->Release();
  }
  if (site_) site_->Release();
  child_->Release();
}

}  // namespace win
