/*
 * Keeps the event sinks that clients connect to an object and implements the COM connection point
 * that adds and removes them. A point lives in one of two ways: on its own, with its own count and
 * a reference on the container, or embedded, where AddRef and Release go to the container and
 * discard() ends it.
 */
#include "win/connection_point.h"

#include <olectl.h>

#include <utility>

namespace win {

SinkList::~SinkList() {
  for (IUnknown* sink : sinks_)
    if (sink) sink->Release();
}

DWORD SinkList::add(IUnknown* sink) {
  sink->AddRef();
  sinks_.push_back(sink);
  // The cookie is the slot's index plus one, which leaves 0 free as an invalid cookie. remove()
  // empties a slot but keeps it, so after adding 1, 2, 3 and removing 2 the next cookie is 4 and 3
  // stays valid.
  return static_cast<DWORD>(sinks_.size());
}

bool SinkList::remove(DWORD cookie) {
  if (cookie == 0 || cookie > sinks_.size() || !sinks_[cookie - 1]) return false;
  sinks_[cookie - 1]->Release();
  sinks_[cookie - 1] = nullptr;
  return true;
}

std::vector<IUnknown*> SinkList::connected() const {
  std::vector<IUnknown*> sinks;
  for (IUnknown* sink : sinks_) {
    if (!sink) continue;
    // The caller must release these references; they keep a sink alive even if it disconnects
    // while the caller is still working through the list.
    sink->AddRef();
    sinks.push_back(sink);
  }
  return sinks;
}

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* container, const IID& events,
                                 std::shared_ptr<SinkList> sinks, const IID& sink_interface)
    : container_(container),
      events_(events),
      sinks_(std::move(sinks)),
      sink_interface_(sink_interface) {
  container_->AddRef();
}

ConnectionPoint* ConnectionPoint::embedded(IConnectionPointContainer* container, const IID& events,
                                           std::shared_ptr<SinkList> sinks,
                                           const IID& sink_interface) {
  auto* point = new ConnectionPoint(container, events, std::move(sinks), sink_interface);
  point->embedded_ = true;
  // This undoes the constructor's AddRef, so the container must already have a count of at least
  // one, or it would fall to zero here.
  container->Release();  // the container holds the point, not the other way round
  return point;
}

void ConnectionPoint::discard() {
  if (embedded_) delete this;
}

ConnectionPoint::~ConnectionPoint() {
  // Members are destroyed only after the destructor's body, so without the reset the sinks would
  // be released after the container.
  sinks_.reset();  // a list of the point's own goes before the container
  if (!embedded_) container_->Release();
}

ULONG STDMETHODCALLTYPE ConnectionPoint::AddRef() {
  if (embedded_) return container_->AddRef();
  return InterlockedIncrement(&references_);
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = (riid == IID_IUnknown || riid == IID_IConnectionPoint) ? this : nullptr;
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE ConnectionPoint::Release() {
  if (embedded_) return container_->Release();
  ULONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = events_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE
ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  container_->AddRef();
  *out = container_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  if (sink_interface_ == IID_IUnknown) {
    *cookie = sinks_->add(sink);
    return S_OK;
  }
  IUnknown* kept = nullptr;
  if (FAILED(sink->QueryInterface(sink_interface_, reinterpret_cast<void**>(&kept))))
    return CONNECT_E_CANNOTCONNECT;
  *cookie = sinks_->add(kept);
  // The list holds its own reference, so the one from QueryInterface is given back.
  kept->Release();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::Unadvise(DWORD cookie) {
  return sinks_->remove(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
}

}  // namespace win
