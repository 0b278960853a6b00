#pragma once

#include <windows.h>

#include <ocidl.h>
#include <ole2.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/variant.h"
#include "win/ambient_properties.h"
#include "win/child_extender.h"

namespace win {

// What the page offers the sites of its children: its window (the children's in-place
// frame and document window), the display's twips per pixel, the ambient properties, its
// user control (the extenders' Parent and Container) and a repaint.
class ChildPage {
 public:
  virtual HWND page_window() const = 0;
  virtual float page_twips_per_pixel_x() const = 0;
  virtual float page_twips_per_pixel_y() const = 0;
  virtual Ambients page_ambients() const = 0;  // display_name is the site's to fill in
  virtual host::DispatchPtr page_user_control() = 0;
  virtual void page_view_changed() = 0;

 protected:
  ~ChildPage() = default;
};

// The container's side of one COM child, as the control framework gives it: a full client
// site (IOleClientSite, IOleInPlaceSiteEx, IOleControlSite, IAdviseSink and the ambient
// properties through IDispatch), the child's extender (what the page holds as the child),
// and an event sink on the child's default source interface (found through
// IProvideClassInfo), whose events reach `on_event` by name with their arguments in
// declared order; what the handler changes in by-reference arguments goes back, what it
// leaves alone goes back untouched.
//
// Its life, driven by the control: the constructor sites the child (SetClientSite, when
// the child has IOleObject, then IOleObject::Advise) and connects its events; the design
// is applied through extender() (framework calls), then place() gives the child its extent;
// activate() activates a child that is visible at run time in place in the page's window
// (DoVerb OLEIVERB_INPLACEACTIVATE with its rectangle), never one whose misc status says
// OLEMISC_INVISIBLEATRUNTIME; later puts of Left, Top, Width and Height move it
// (SetObjectRects, SetExtent: twips to pixels of the display); close() disconnects the
// events, deactivates it (InPlaceDeactivate), unadvises, closes it (Close OLECLOSE_NOSAVE)
// and unsites it (SetClientSite NULL), before the control lets go of it.
class ChildSite : public IOleClientSite,
                  public IOleInPlaceSiteEx,
                  public IOleControlSite,
                  public IAdviseSink,
                  public IDispatch {
 public:
  using EventHandler = std::function<void(std::string_view event, std::span<host::Variant> args)>;

  // Sites `child` and connects its events; the new site's own count is 1 (the control's).
  // A child without IOleObject is not sited, one without class info or connection point
  // raises no events; neither is a failure.
  ChildSite(std::string name, IDispatch* child, ChildPage& page, EventHandler on_event,
            framework::Instruments& instruments);

  const std::shared_ptr<ChildExtender>& extender() const { return extender_; }
  bool visible_at_run_time() const { return visible_at_run_time_; }
  bool active() const { return active_; }

  // Gives a child that is visible at run time its extent (SetExtent) from the extender's
  // geometry, and its rectangle (SetObjectRects) when it is active. Until the first call,
  // while the design is applied, the extender's puts move nothing.
  void place();
  // Activates the child in place, once, when it is visible at run time.
  void activate();
  // Draws the child through its IViewObject into `dc`, at its rectangle in the page's
  // pixels (the logical units of `dc`).
  void draw(HDC dc);
  // Tells the child that the ambient property `id` has changed
  // (IOleControl::OnAmbientPropertyChange).
  void ambient_changed(DISPID id);
  // Ends the child's part in the container, as described above; runs once.
  void close();

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override;

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, IOleInPlaceSite, IOleInPlaceSiteEx
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override;
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override;
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                             LPRECT position, LPRECT clip,
                                             LPOLEINPLACEFRAMEINFO info) override;
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT position) override;
  HRESULT STDMETHODCALLTYPE OnInPlaceActivateEx(BOOL* no_redraw, DWORD) override;
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivateEx(BOOL) override { return OnInPlaceDeactivate(); }
  // The page's children are never UI-active: the panel has no menus or toolbars for them.
  HRESULT STDMETHODCALLTYPE RequestUIActivate() override { return S_FALSE; }

  // IOleControlSite
  HRESULT STDMETHODCALLTYPE OnControlInfoChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockInPlaceActive(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetExtendedControl(IDispatch** extended) override;
  HRESULT STDMETHODCALLTYPE TransformCoords(POINTL* himetric, POINTF* container,
                                            DWORD flags) override;
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE OnFocus(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ShowPropertyFrame() override { return E_NOTIMPL; }

  // IAdviseSink: a changed view repaints the page.
  void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM*) override {}
  void STDMETHODCALLTYPE OnViewChange(DWORD, LONG) override;
  void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
  void STDMETHODCALLTYPE OnSave() override {}
  void STDMETHODCALLTYPE OnClose() override {}

  // IDispatch: the ambient properties.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override;

 private:
  class Sink;
  virtual ~ChildSite();
  void connect_events(EventHandler on_event);
  RECT rectangle() const;  // in the page's pixels

  std::string name_;
  ChildPage& page_;
  IDispatch* child_;
  IOleObject* ole_object_ = nullptr;
  std::shared_ptr<ChildExtender> extender_;
  bool visible_at_run_time_ = true;
  bool placed_ = false;
  bool active_ = false;
  bool closing_ = false;
  bool closed_ = false;  // the page may be gone: the site answers nothing of it
  DWORD advise_cookie_ = 0;
  Sink* sink_ = nullptr;
  IConnectionPoint* point_ = nullptr;
  DWORD event_cookie_ = 0;
  LONG references_ = 1;
};

}  // namespace win
