/*
 * Puts a COM face with events, class info and a client site on a member table object. Events run
 * from the object through the connected callback to raise_to_sinks, which calls each sink held by
 * the connection point. That path exists only when the class info names a default source
 * interface; without one, events_ and point_ stay unset and no connection point is offered.
 * SetClientSite gives the object its instance name from the container.
 */
#include "win/standins/standin_server.h"

#include <olectl.h>

#include "win/com_text.h"
#include "win/dispatch_client.h"
#include "win/source_interface.h"

namespace win {

namespace {

constexpr DISPID kAmbientDisplayName = -702;

}  // namespace

// The base is initialised first and gets a copy of the pointer; only then is object moved into
// standin_.
StandInServer::StandInServer(std::shared_ptr<framework::MemberTableObject> object,
                             ITypeInfo* class_info, DWORD misc_status)
    : DispatchServer(object),
      standin_(std::move(object)),
      class_info_(class_info),
      misc_status_(misc_status) {
  // The class info may be null, and default_source_interface accepts that.
  if (class_info_) class_info_->AddRef();
  events_ = default_source_interface(class_info_);
  if (events_) {
    TYPEATTR* attr = nullptr;
    if (SUCCEEDED(events_->GetTypeAttr(&attr))) {
      events_id_ = attr->guid;
      events_->ReleaseTypeAttr(attr);
    }
    standin_->connect([this](std::string_view event, std::span<host::Variant> args) {
      raise_to_sinks(event, args);
    });
    point_ = ConnectionPoint::embedded(this, events_id_, sinks_, IID_IDispatch);
  }
}

StandInServer::~StandInServer() {
  // Comes first because the callback captures this, and the object may outlive the server through
  // other holders.
  standin_->connect(nullptr);
  if (point_) point_->discard();
  sinks_.reset();
  if (site_) site_->Release();
  if (events_) events_->Release();
  if (class_info_) class_info_->Release();
}

// Each cast picks the base whose address the caller needs, since void* drops the type. The
// reference is added by DispatchServer::QueryInterface.
void* StandInServer::query_interface(REFIID riid) {
  if (riid == IID_IProvideClassInfo && class_info_) return static_cast<IProvideClassInfo*>(this);
  if (riid == IID_IConnectionPointContainer && events_)
    return static_cast<IConnectionPointContainer*>(this);
  if (riid == IID_IOleObject) return static_cast<IOleObject*>(this);
  return nullptr;
}

ITypeInfo* StandInServer::type_info() {
  if (class_info_) class_info_->AddRef();
  return class_info_;
}

HRESULT STDMETHODCALLTYPE StandInServer::GetClassInfo(ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = type_info();
  return *info ? S_OK : E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE StandInServer::FindConnectionPoint(REFIID riid,
                                                             IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (!events_ || riid != events_id_) return CONNECT_E_NOCONNECTION;
  point_->AddRef();
  *point = point_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE StandInServer::SetClientSite(IOleClientSite* site) {
  // The new site is referenced before the old one is released, so setting the same site again
  // cannot drop its last reference in between.
  if (site) site->AddRef();
  if (site_) site_->Release();
  site_ = site;
  IDispatch* ambient = nullptr;
  // With a null site, or one that gives no display name as a BSTR, the object keeps the instance
  // name it had.
  if (site_ &&
      SUCCEEDED(site_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient)))) {
    VARIANT name;
    VariantInit(&name);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (SUCCEEDED(ambient->Invoke(kAmbientDisplayName, IID_NULL, LOCALE_USER_DEFAULT,
                                  DISPATCH_PROPERTYGET, &none, &name, nullptr, nullptr)) &&
        name.vt == VT_BSTR) {
      standin_->set_instance_name(utf8(name.bstrVal));
    }
    VariantClear(&name);
    ambient->Release();
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE StandInServer::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = site_;
  if (site_) site_->AddRef();
  return S_OK;
}

// Each connected sink hears the event by its identifier in our events interface; the
// arguments go by reference, and what a sink writes into them comes back.
void StandInServer::raise_to_sinks(std::string_view event, std::span<host::Variant> args) {
  std::wstring name = wide(event);
  LPOLESTR names[] = {name.data()};
  MEMBERID id = MEMBERID_NIL;
  // An event whose name the events interface does not know is dropped without an error.
  if (!events_ || FAILED(events_->GetIDsOfNames(names, 1, &id))) return;
  // The connection point keeps each sink as its IDispatch.
  for (IUnknown* sink : sinks_->connected()) {
    DispatchClient client(static_cast<IDispatch*>(sink));
    // A failing sink does not keep the later ones from hearing the event. All share args, so each
    // sees what the earlier ones wrote.
    client.invoke(static_cast<host::DispId>(id), host::InvokeKind::Method, args).ignore_failure();
    // Gives back the reference that connected() took for this sink.
    sink->Release();
  }
}

}  // namespace win
