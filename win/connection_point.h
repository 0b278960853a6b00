#pragma once

#include <windows.h>

#include <ocidl.h>

#include <memory>
#include <vector>

namespace win {

// The sinks advised on one event interface, by cookie: cookie n is the n-th sink added, and
// an unadvised cookie is never given again. Holds a reference on each sink it keeps.
class SinkList {
 public:
  SinkList() = default;
  ~SinkList();
  SinkList(const SinkList&) = delete;
  SinkList& operator=(const SinkList&) = delete;

  // Takes a sink (AddRef's it); returns its cookie, never 0.
  DWORD add(IUnknown* sink);
  // Takes a cookie; releases its sink; false when the cookie names no connected sink.
  bool remove(DWORD cookie);
  // The connected sinks, in the order they were added, each AddRef'ed for the caller.
  std::vector<IUnknown*> connected() const;

 private:
  std::vector<IUnknown*> sinks_;  // by cookie - 1; null once unadvised
};

// The connection point of the event interface `events` on `container`: Advise and Unadvise
// go to `sinks`, shared with the container when it raises events, or the point's own list
// when it never does. With a `sink_interface` other than IUnknown, a sink is kept as that
// interface (so `sinks` holds only such pointers) and one without it cannot connect.
// Enumerating the connections is not offered.
//
// A container gives out one point per event interface, the same on every
// FindConnectionPoint (so that a sink advised through one lookup can be unadvised through
// another): it makes the point with embedded() and ends it with discard() as it goes. Such a
// point lives as long as its container: its AddRef and Release are the container's.
class ConnectionPoint : public IConnectionPoint {
 public:
  // AddRef's `container`; the new point's own count is 1.
  ConnectionPoint(IConnectionPointContainer* container, const IID& events,
                  std::shared_ptr<SinkList> sinks, const IID& sink_interface = IID_IUnknown);
  // A point that belongs to `container` (not AddRef'ed): see above.
  static ConnectionPoint* embedded(IConnectionPointContainer* container, const IID& events,
                                   std::shared_ptr<SinkList> sinks,
                                   const IID& sink_interface = IID_IUnknown);
  // Ends an embedded point; its container calls it once, as it goes.
  void discard();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

 private:
  virtual ~ConnectionPoint();

  IConnectionPointContainer* container_;
  IID events_;
  std::shared_ptr<SinkList> sinks_;
  IID sink_interface_;
  bool embedded_ = false;
  LONG references_ = 1;
};

}  // namespace win
