/*
 * Connects one COM child to the page in both directions. Calls from the page and puts on the
 * extender become OLE calls on the child, with the extender's geometry in twips as the one record
 * of its place, converted to pixels or HIMETRIC when needed. Calls from the child arrive at the
 * site's interfaces and are answered from the page, while its events go through a separate sink
 * object to the handler. The flags placed_, active_, closing_ and closed_ decide what is allowed
 * at each stage. close() has to run while the page still exists, because the child may call back
 * during it.
 */
#include "win/child_site.h"

#include <olectl.h>

#include <cmath>
#include <vector>

#include "win/com_text.h"
#include "win/com_variant.h"
#include "win/source_interface.h"

namespace win {

namespace {

// An inch is 1440 twips or 2540 HIMETRIC units (0.01 mm), so 1440 twips become 2540 and 144 become
// 254.
constexpr float kHimetricPerTwip = 2540.0f / 1440.0f;

// The default source interface of `child`'s class, AddRef'ed, or null.
ITypeInfo* source_interface(IDispatch* child) {
  IProvideClassInfo* provider = nullptr;
  if (FAILED(child->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&provider))))
    return nullptr;
  ITypeInfo* coclass = nullptr;
  HRESULT hr = provider->GetClassInfo(&coclass);
  // The class information holds its own reference, so the provider can go before the result is
  // checked, on success and failure alike.
  provider->Release();
  if (FAILED(hr) || !coclass) return nullptr;
  ITypeInfo* source = default_source_interface(coclass);
  coclass->Release();
  return source;
}

// The page's window as the children's in-place frame: no menus, no toolbars, no status
// line, no accelerators.
class PageFrame : public IOleInPlaceFrame {
 public:
  explicit PageFrame(HWND window) : window_(window) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IOleWindow || riid == IID_IOleInPlaceUIWindow ||
        riid == IID_IOleInPlaceFrame)
      *out = static_cast<IOleInPlaceFrame*>(this);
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
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = window_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // Tells a child that asks for room for its toolbars that there is none; RequestBorderSpace
  // answers the same.
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override {
    return INPLACE_E_NOTOOLSPACE;
  }
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
  // S_FALSE says that the key was not used as an accelerator here.
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

 private:
  virtual ~PageFrame() = default;
  HWND window_;
  // The first reference is the creator's. GetWindowContext hands it to the child through its out
  // parameter, and the child's last Release deletes the frame.
  LONG references_ = 1;
};

}  // namespace

// The event sink: an IDispatch of the child's source interface.
class ChildSite::Sink : public IDispatch {
 public:
  // Takes over the caller's reference to `events`, without an AddRef; the destructor releases it.
  Sink(ITypeInfo* events, EventHandler on_event) : events_(events), on_event_(std::move(on_event)) {
    TYPEATTR* attr = nullptr;
    if (SUCCEEDED(events_->GetTypeAttr(&attr))) {
      iid_ = attr->guid;
      events_->ReleaseTypeAttr(attr);
    }
  }
  const IID& iid() const { return iid_; }
  // The child may hold the sink longer than the site does. Events that still arrive then are
  // accepted but reach no handler.
  void disconnect() { on_event_ = nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A connection point may ask for the source interface itself. As that is a dispatch interface,
    // the same IDispatch pointer answers for it.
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
    // The handler knows events by name, so the identifier is looked up in the source interface;
    // one that has no name there is refused.
    if (FAILED(events_->GetNames(id, &name, 1, &found)) || found == 0) return DISP_E_MEMBERNOTFOUND;
    std::string event = utf8(name);
    SysFreeString(name);
    if (!on_event_) return S_OK;
    const size_t n = params->cArgs;
    std::vector<host::Variant> args(n);
    for (size_t i = 0; i < n; ++i) {
      // DISPPARAMS holds the arguments last first: of three, args[0] comes from rgvarg[2] and
      // args[2] from rgvarg[0].
      auto value = from_variant(params->rgvarg[n - 1 - i]);
      // One argument that cannot be converted stops the whole event before the handler sees it.
      if (!value) return DISP_E_TYPEMISMATCH;
      args[i] = std::move(value).value();
    }
    // A copy from before the call, against which the write-back tells what the handler changed.
    const std::vector<host::Variant> arrived = args;
    EventHandler handler = on_event_;  // the handler may end the site
    // A handler that calls close() makes the site drop its reference to this sink, which still has
    // to write the arguments back. The extra reference keeps it alive until then.
    AddRef();
    handler(event, args);
    write_back_changed(arrived, args, *params);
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

// --- Life ----------------------------------------------------------------------------------

ChildSite::ChildSite(std::string name, IDispatch* child, ChildPage& page, EventHandler on_event,
                     framework::Instruments& instruments)
    : name_(std::move(name)), page_(page), child_(child) {
  child_->AddRef();
  // Balanced by the call with false in the destructor, so the site counts until it is deleted, not
  // just until close().
  count_com_object(true);
  if (FAILED(child_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole_object_))))
    ole_object_ = nullptr;
  if (ole_object_) {
    // If the child has no IOleObject or does not report its status, visible_at_run_time_ keeps its
    // default of true.
    DWORD status = 0;
    if (SUCCEEDED(ole_object_->GetMiscStatus(DVASPECT_CONTENT, &status)))
      visible_at_run_time_ = (status & OLEMISC_INVISIBLEATRUNTIME) == 0;
  }
  // Made before SetClientSite, because the child may call the site from inside that call, and the
  // window context and the extended control both need the extender.
  extender_ = std::make_shared<ChildExtender>(
      name_, object_of(child_), visible_at_run_time_, [this] { return page_.page_user_control(); },
      instruments);
  extender_->on_moved = [this](bool resized) {
    if (!placed_) return;  // the design is being applied: place() follows
    // A new size needs SetExtent as well as the rectangle, so it goes through place(). A mere move
    // of an active child needs only the rectangle, and an inactive one gets it when it is
    // activated.
    if (resized && ole_object_) {
      place();
    } else if (active_) {
      IOleInPlaceObject* in_place = nullptr;
      if (SUCCEEDED(ole_object_->QueryInterface(IID_IOleInPlaceObject,
                                                reinterpret_cast<void**>(&in_place)))) {
        RECT position = rectangle();
        in_place->SetObjectRects(&position, &position);
        in_place->Release();
      }
    }
  };
  extender_->on_visible_changed = [this] {
    // For an inactive child the put changes only the extender's flag, which draw() checks.
    if (!active_ || !ole_object_) return;
    RECT position = rectangle();
    ole_object_->DoVerb(extender_->visible() ? OLEIVERB_SHOW : OLEIVERB_HIDE, nullptr, this, 0,
                        page_.page_window(), &position);
  };
  if (ole_object_) {
    ole_object_->SetClientSite(this);
    // A cookie of 0 stands for no connection, here and for the events; close() then skips the
    // Unadvise.
    if (FAILED(ole_object_->Advise(this, &advise_cookie_))) advise_cookie_ = 0;
  }
  connect_events(std::move(on_event));
}

void ChildSite::connect_events(EventHandler on_event) {
  ITypeInfo* events = source_interface(child_);
  if (!events) return;
  // The sink takes over the reference to `events`. The site keeps its own reference to the sink
  // even if no connection is made below, and close() releases it.
  sink_ = new Sink(events, std::move(on_event));
  IConnectionPointContainer* container = nullptr;
  if (SUCCEEDED(child_->QueryInterface(IID_IConnectionPointContainer,
                                       reinterpret_cast<void**>(&container)))) {
    if (SUCCEEDED(container->FindConnectionPoint(sink_->iid(), &point_)) && point_) {
      // The connection point is kept in point_ after a failed Advise too; close() releases it
      // either way.
      if (FAILED(point_->Advise(static_cast<IDispatch*>(sink_), &event_cookie_))) event_cookie_ = 0;
    }
    container->Release();
  }
}

ChildSite::~ChildSite() {
  close();
  count_com_object(false);
}

ULONG STDMETHODCALLTYPE ChildSite::Release() {
  ULONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return left;
}

// Width and height are rounded on their own, not as the right and bottom edges, so the pixel size
// does not change as the child moves. At 15 twips per pixel, a left of 100 and a width of 1000
// give 7 and 67, so right is 74; rounding the edge at 1100 would give 73.
RECT ChildSite::rectangle() const {
  const framework::Geometry& g = extender_->geometry();
  const float x = page_.page_twips_per_pixel_x(), y = page_.page_twips_per_pixel_y();
  RECT r;
  r.left = std::lround(g.left / x);
  r.top = std::lround(g.top / y);
  r.right = r.left + std::lround(g.width / x);
  r.bottom = r.top + std::lround(g.height / y);
  return r;
}

void ChildSite::place() {
  // Set before the checks, so that from the first call on the extender's puts are passed to the
  // child, even if this call itself has nothing to do.
  placed_ = true;
  if (!ole_object_ || closed_ || !visible_at_run_time_) return;
  const framework::Geometry& g = extender_->geometry();
  // SetExtent takes HIMETRIC, whatever the display's resolution; only the rectangle below is in
  // pixels.
  SIZEL extent{std::lround(g.width * kHimetricPerTwip), std::lround(g.height * kHimetricPerTwip)};
  ole_object_->SetExtent(DVASPECT_CONTENT, &extent);
  if (!active_) return;
  IOleInPlaceObject* in_place = nullptr;
  if (SUCCEEDED(ole_object_->QueryInterface(IID_IOleInPlaceObject,
                                            reinterpret_cast<void**>(&in_place)))) {
    RECT position = rectangle();
    in_place->SetObjectRects(&position, &position);
    in_place->Release();
  }
}

void ChildSite::activate() {
  // The test of active_ makes a second call harmless: the verb is not sent again to a child that
  // is already active.
  if (!ole_object_ || closed_ || active_ || !visible_at_run_time_) return;
  RECT position = rectangle();
  // The child says through OnInPlaceActivate that it is active; one that does not call it
  // back but takes the verb counts as active too.
  if (SUCCEEDED(ole_object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, page_.page_window(),
                                    &position)))
    active_ = true;
}

void ChildSite::draw(HDC dc) {
  // An inactive child is not drawn, nor is one whose Visible is False. One without IViewObject is
  // left out silently.
  if (!active_ || closed_ || !extender_->visible()) return;
  IViewObject* view = nullptr;
  if (FAILED(child_->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view)))) return;
  RECT r = rectangle();
  RECTL bounds{r.left, r.top, r.right, r.bottom};
  view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
  view->Release();
}

void ChildSite::ambient_changed(DISPID id) {
  // Tests closing_, not closed_: once close() has begun, the child is told of no more changes,
  // although the page still answers its questions.
  if (closing_ || !child_) return;
  IOleControl* control = nullptr;
  if (FAILED(child_->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&control)))) return;
  control->OnAmbientPropertyChange(id);
  control->Release();
}

void ChildSite::close() {
  // The child may still call its site back while it deactivates and closes: the page is
  // there until the end of this.
  if (closing_) return;
  // Set first, so that a call of close() from within the child's callbacks returns at once instead
  // of releasing everything twice.
  closing_ = true;
  // Comes before Unadvise, so that events raised during the shutdown no longer reach the handler,
  // even if the child still holds the sink.
  if (sink_) sink_->disconnect();
  if (point_) {
    if (event_cookie_) point_->Unadvise(event_cookie_);
    point_->Release();
    point_ = nullptr;
  }
  if (sink_) {
    sink_->Release();
    sink_ = nullptr;
  }
  // Cuts the extender's callbacks to this site and its way to the page; the page or a script may
  // still hold it.
  extender_->detach();
  if (ole_object_) {
    // SetClientSite(nullptr) makes the child release the site, and the members are still used
    // after it. This reference is given back as the last step, after which no member may be
    // touched.
    AddRef();  // the child lets go of its site below
    // Deactivation comes before Close and unsiting, while the child can still reach its site and
    // the page's window.
    if (active_) {
      IOleInPlaceObject* in_place = nullptr;
      if (SUCCEEDED(ole_object_->QueryInterface(IID_IOleInPlaceObject,
                                                reinterpret_cast<void**>(&in_place)))) {
        in_place->InPlaceDeactivate();
        in_place->Release();
      }
      active_ = false;
    }
    if (advise_cookie_) ole_object_->Unadvise(advise_cookie_);
    ole_object_->Close(OLECLOSE_NOSAVE);
    ole_object_->SetClientSite(nullptr);
    ole_object_->Release();
    ole_object_ = nullptr;
    child_->Release();
    child_ = nullptr;
    // Set only now: until here GetWindow, GetWindowContext and the ambient properties go on
    // answering the child from the page.
    closed_ = true;
    Release();
    return;
  }
  // Without IOleObject the child was never given this site, so only the reference from the
  // constructor is left to release.
  child_->Release();
  child_ = nullptr;
  closed_ = true;
}

// --- IUnknown ------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE ChildSite::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Several bases derive from IUnknown, so a plain conversion would be ambiguous. IUnknown is
  // always answered with the IOleClientSite part, because COM compares objects by that pointer.
  if (riid == IID_IUnknown || riid == IID_IOleClientSite)
    *out = static_cast<IOleClientSite*>(this);
  else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite || riid == IID_IOleInPlaceSiteEx)
    *out = static_cast<IOleInPlaceSiteEx*>(this);
  else if (riid == IID_IOleControlSite)
    *out = static_cast<IOleControlSite*>(this);
  else if (riid == IID_IAdviseSink)
    *out = static_cast<IAdviseSink*>(this);
  else if (riid == IID_IDispatch)
    *out = static_cast<IDispatch*>(this);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// --- In-place site -------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE ChildSite::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  if (closed_) return E_FAIL;  // the page may be gone
  *window = page_.page_window();
  return *window ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE ChildSite::CanInPlaceActivate() {
  // S_FALSE is a refusal, not an error: a child that is invisible at run time is never to become
  // active in place.
  return !closed_ && visible_at_run_time_ ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE ChildSite::OnInPlaceActivate() {
  active_ = true;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ChildSite::OnInPlaceActivateEx(BOOL* no_redraw, DWORD) {
  // FALSE tells the child that it has to redraw itself on activation.
  if (no_redraw) *no_redraw = FALSE;
  return OnInPlaceActivate();
}

HRESULT STDMETHODCALLTYPE ChildSite::OnInPlaceDeactivate() {
  // Also reached when the child deactivates itself; the site then stops drawing it and sends it no
  // more rectangles until it is active again.
  active_ = false;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ChildSite::GetWindowContext(IOleInPlaceFrame** frame,
                                                      IOleInPlaceUIWindow** doc, LPRECT position,
                                                      LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
  // `info` may be missing and is then not filled in; the other four are required.
  if (!frame || !doc || !position || !clip) return E_POINTER;
  *frame = nullptr;
  *doc = nullptr;
  if (closed_) return E_FAIL;
  HWND window = page_.page_window();
  *frame = new PageFrame(window);
  *doc = nullptr;  // the document window is the frame's
  *position = rectangle();
  // The clip is the page's whole client area, not the child's own rectangle.
  GetClientRect(window, clip);
  if (info) {
    info->fMDIApp = FALSE;
    info->hwndFrame = window;
    // A null table with a count of 0 tells the child that the frame has no accelerators to match
    // keys against.
    info->haccel = nullptr;
    info->cAccelEntries = 0;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ChildSite::OnPosRectChange(LPCRECT position) {
  if (!position || closed_) return E_INVALIDARG;
  const float x = page_.page_twips_per_pixel_x(), y = page_.page_twips_per_pixel_y();
  // Pixels back to twips: at 15 twips per pixel, a rectangle from 10 to 110 gives a left of 150
  // and a width of 1500. set_geometry() does not call on_moved, so the child's own move does not
  // come back to it as a put.
  extender_->set_geometry({position->left * x, position->top * y,
                           (position->right - position->left) * x,
                           (position->bottom - position->top) * y});
  IOleInPlaceObject* in_place = nullptr;
  if (ole_object_ && SUCCEEDED(ole_object_->QueryInterface(IID_IOleInPlaceObject,
                                                           reinterpret_cast<void**>(&in_place)))) {
    // The child only asks with this notification; SetObjectRects grants the rectangle, here
    // exactly as requested.
    in_place->SetObjectRects(position, position);
    in_place->Release();
  }
  return S_OK;
}

// --- Control site, advise sink, ambient properties -----------------------------------------

HRESULT STDMETHODCALLTYPE ChildSite::GetExtendedControl(IDispatch** extended) {
  if (!extended) return E_POINTER;
  *extended = dispatch_of(extender_);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ChildSite::TransformCoords(POINTL* himetric, POINTF* container,
                                                     DWORD flags) {
  // Both pointers are needed in either direction, as one is the source and the other the target.
  // The flags for position or size make no difference, because the conversion only scales and adds
  // no offset.
  if (!himetric || !container) return E_POINTER;
  // The page's own units are twips.
  if (flags & XFORMCOORDS_HIMETRICTOCONTAINER) {
    // 2540 HIMETRIC give 1440 twips. The way back below rounds, since POINTL holds whole numbers.
    container->x = static_cast<float>(himetric->x) / kHimetricPerTwip;
    container->y = static_cast<float>(himetric->y) / kHimetricPerTwip;
  } else if (flags & XFORMCOORDS_CONTAINERTOHIMETRIC) {
    himetric->x = std::lround(container->x * kHimetricPerTwip);
    himetric->y = std::lround(container->y * kHimetricPerTwip);
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

void STDMETHODCALLTYPE ChildSite::OnViewChange(DWORD, LONG) {
  if (!closed_) page_.page_view_changed();
}

HRESULT STDMETHODCALLTYPE ChildSite::GetTypeInfoCount(UINT* count) {
  // No type information, in agreement with GetTypeInfo; a child has to ask for the ambient
  // properties by their fixed identifiers.
  if (count) *count = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ChildSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*,
                                            VARIANT* result, EXCEPINFO*, UINT*) {
  if (closed_) {
    // Leaves the result empty, as ambient_property() does for a member it does not answer.
    if (result) VariantInit(result);
    return DISP_E_MEMBERNOTFOUND;  // the page may be gone
  }
  // The page's values are fetched anew for each request, so a changed colour or font is seen the
  // next time the child asks. The name is the site's own, as it differs from child to child.
  Ambients ambients = page_.page_ambients();
  ambients.display_name = name_;
  return ambient_property(id, ambients, result);
}

}  // namespace win
