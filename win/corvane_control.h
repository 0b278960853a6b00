#pragma once

#include <windows.h>

#include <ocidl.h>
#include <ole2.h>

#include <memory>
#include <string>
#include <vector>

#include "host/control.h"
#include "services/module.h"
#include "win/child_site.h"
#include "win/connection_point.h"
#include "win/framework_objects.h"
#include "win/windows_platform.h"

namespace win {

// The page as an ActiveX control, without ATL: IOleObject, in-place activation
// (IOleInPlaceObject, IOleInPlaceActiveObject), IViewObject2, IOleControl,
// IPersistStreamInit with nothing to persist, IProvideClassInfo2, a connection point for
// the (empty) event interface, and the (empty) default interface _Corvane as IDispatch.
//
// It is the page's framework too, and the container of its children: at creation it
// creates them in design order (the timer and the label are its own, the others are
// created by ProgID with CoCreateInstance, each with a ChildSite: sited, connected to the
// page's event handlers, given its design settings through its extender, which is what the
// page holds as the child), then runs the creation handler. The container's calls drive
// the other handlers: SetExtent and SetObjectRects the resize handler, becoming visible
// (DoVerb show or in-place activation) the in-place activation of the children that are
// visible at run time and then the show handler, every WM_PAINT and IViewObject::Draw the
// paint handler after the background colour and picture, and the final Release the
// shutdown handler, after which the children are deactivated, closed and unsited.
//
// No handler runs inside another: a WM_TIMER or WM_PAINT that arrives while a handler runs
// (a message box's modal loop dispatches them) is held, and at most one tick and one paint
// run when the outermost handler has ended.
// Threads: the apartment's thread only; the timer ticks are WM_TIMER messages of the
// control's window, id kTimerId.
class CorvaneControl : public IOleObject,
                       public IOleInPlaceObject,
                       public IOleInPlaceActiveObject,
                       public IViewObject2,
                       public IOleControl,
                       public IPersistStreamInit,
                       public IProvideClassInfo2,
                       public IConnectionPointContainer,
                       public IDispatch,
                       public ISupportErrorInfo,
                       public host::ControlSite,
                       private ChildPage {
 public:
  static constexpr UINT_PTR kTimerId = 1;
  // What GetMiscStatus answers and registration writes under MiscStatus\1.
  static constexpr DWORD kMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE |
                                       OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE |
                                       OLEMISC_SETCLIENTSITEFIRST;

  // Creates the control with its children and runs the creation handler.
  static HRESULT create(REFIID riid, void** out);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close(DWORD save_option) override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent,
                                   LPCRECT rect) override;
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return OLEOBJ_E_NOVERBS; }
  HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* type) override;
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advises) override;
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE UIDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) override;
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }

  // IViewObject2
  HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc,
                                 LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                                 ULONG_PTR) override;
  HRESULT STDMETHODCALLTYPE GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC,
                                        LOGPALETTE**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unfreeze(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetAdvise(DWORD, DWORD, IAdviseSink*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetAdvise(DWORD*, DWORD*, IAdviseSink**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) override {
    return GetExtent(aspect, size);
  }

  // IOleControl
  HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* info) override;
  HRESULT STDMETHODCALLTYPE OnMnemonic(MSG*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL) override { return S_OK; }

  // IPersistStreamInit: nothing to save or load.
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override { return GetUserClassID(clsid); }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE Load(LPSTREAM) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Save(LPSTREAM, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT STDMETHODCALLTYPE InitNew() override { return S_OK; }

  // IProvideClassInfo2
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override;

  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

  // IDispatch: _Corvane, which has no members.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* bad) override;

  // ISupportErrorInfo: _Corvane's failures set the thread's error info.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

  // host::ControlSite
  host::DispatchPtr user_control() override { return surface_; }
  host::DispatchPtr child(std::string_view name) override;
  host::Platform& platform() override { return platform_; }

  // For the child links: an event of the child `name`.
  void child_event(const std::string& name, std::string_view event, std::span<host::Variant> args);
  LRESULT window_message(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  CorvaneControl();
  ~CorvaneControl();
  HRESULT start();
  void create_children();
  // The container's size for the control: runs the resize handler (once more when the
  // handler changed the size), always for SetExtent, for SetObjectRects when the size
  // differs from the one the control holds or when the handler has never run: the first
  // resize comes before the first show.
  void container_sizes(float width_twips, float height_twips, bool always);
  void tell_container_the_size();
  void become_visible();
  void paint_on(HDC dc, const RECT& area);
  void tick();
  HDC device_context();
  float twips_per_pixel_x() const { return tpp_x_; }
  float twips_per_pixel_y() const { return tpp_y_; }
  void shut_down();

  // ChildPage
  HWND page_window() const override { return window_; }
  float page_twips_per_pixel_x() const override { return tpp_x_; }
  float page_twips_per_pixel_y() const override { return tpp_y_; }
  Ambients page_ambients() const override;
  host::DispatchPtr page_user_control() override { return surface_; }
  void page_view_changed() override;

  // While a Handler lives, a page handler runs; the outermost one runs what was held.
  class Handler {
   public:
    explicit Handler(CorvaneControl& control);
    ~Handler();
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

   private:
    CorvaneControl& control_;
  };
  bool in_handler() const { return handler_depth_ > 0; }
  void run_held();

  struct Child {
    std::string name;
    host::DispatchPtr object;                           // what the page holds
    std::shared_ptr<framework::MemberTableObject> own;  // our timer or label
    ChildSite* site = nullptr;                          // COM children: site and extender
  };

  LONG references_ = 1;
  WindowsPlatform platform_;
  std::shared_ptr<SurfaceObject> surface_;
  std::vector<Child> children_;
  std::unique_ptr<host::Control> page_;
  HWND window_ = nullptr;
  IOleClientSite* site_ = nullptr;
  IOleInPlaceSite* in_place_site_ = nullptr;
  bool visible_ = false;
  bool events_open_ = false;
  bool terminated_ = false;
  bool in_resize_ = false;
  bool sized_ = false;  // the resize handler has run
  float tpp_x_ = 15, tpp_y_ = 15;
  RECT position_{};
  IOleAdviseHolder* advise_holder_ = nullptr;
  ConnectionPoint* event_point_ = nullptr;  // __Corvane's, embedded
  IFontDisp* ambient_font_ = nullptr;
  HDC drawing_dc_ = nullptr;  // while IViewObject::Draw draws elsewhere: the page's hDC
  int handler_depth_ = 0;
  bool held_tick_ = false;
  bool held_paint_ = false;
};

// The library's shared module state (one per loaded library) and its module handle.
services::ModuleState& module_state();
HMODULE library_module();

}  // namespace win
