/*
 * Runs the page as an ActiveX control with a window of its own. start() builds the window, the
 * surface, the page and its children; the container then sites, sizes and shows the control
 * through the OLE interfaces. Container calls, window messages and children's events enter the
 * page's handlers under a Handler, and a tick or paint that arrives while one runs is held until
 * the outermost has ended. Sizes travel both ways between container and surface, with in_resize_
 * keeping the two from answering each other. The last Release runs the terminate handler and then
 * takes the parts down in a fixed order.
 */
#include "win/corvane_control.h"

#include <olectl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "framework/child_design.h"
#include "framework/journal.h"
#include "host/text.h"
#include "page/corvane.h"
#include "win/com_failure.h"
#include "win/com_text.h"
#include "win/com_variant.h"
#include "win/connection_point.h"
#include "win/dispatch_client.h"
#include "win/trace.h"

namespace win {

namespace {

constexpr wchar_t kWindowClass[] = L"X412_Corvane.Corvane";
constexpr float kTwipsPerHimetric = 1440.0f / 2540.0f;

GUID guid(const char* text) {
  GUID g{};
  guid_of_text(text, g);
  return g;
}

// The library's type library, loaded from the library's own resources.
ITypeLib* type_library() {
  // Loaded at the first call and kept until the process ends. A failed load is kept too, as null,
  // and is not tried again.
  static ITypeLib* library = [] {
    wchar_t file[MAX_PATH] = {};
    GetModuleFileNameW(library_module(), file, MAX_PATH);
    ITypeLib* loaded = nullptr;
    // REGKIND_NONE loads the type library without registering it on the machine.
    if (FAILED(LoadTypeLibEx(file, REGKIND_NONE, &loaded))) loaded = nullptr;
    return loaded;
  }();
  return library;
}

// The caller owns the reference it gets, which is why GetClassInfo and GetTypeInfo can pass it
// straight on. Null when the library did not load or does not hold the id.
ITypeInfo* type_info_of(const char* id) {
  ITypeLib* library = type_library();
  ITypeInfo* info = nullptr;
  if (!library || FAILED(library->GetTypeInfoOfGuid(guid(id), &info))) return nullptr;
  return info;
}

void warn(const std::string& child, const std::string& what, const host::Failure& failure) {
  std::fprintf(stderr, "Corvane: child '%s': %s: %d %s\n", child.c_str(), what.c_str(),
               failure.number, failure.description.c_str());
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null in two phases: while CreateWindowExW is still sending its first messages, and once
  // shut_down() has begun to destroy the window. Both get the default handling.
  auto* control = reinterpret_cast<CorvaneControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (control) return control->window_message(message, wparam, lparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

void register_window_class() {
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // CS_OWNDC gives the window one device context for its whole life, which is why
    // device_context() can hand it out without a matching release. The redraw styles repaint the
    // whole page when its size changes.
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = window_procedure;
    wc.hInstance = library_module();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kWindowClass;
    // A class that exists already is as good as one registered now. The static makes this run once
    // however many controls are created.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  (void)registered;
}

}  // namespace

// --- Creation and destruction -------------------------------------------------------------

HRESULT CorvaneControl::create(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* control = new CorvaneControl();
  HRESULT hr = control->start();
  if (SUCCEEDED(hr)) hr = control->QueryInterface(riid, out);
  // Gives up the creator's reference. After success the one from QueryInterface keeps the control
  // alive; after a failure this was the last, and the destructor clears up whatever start() had
  // made.
  control->Release();
  return hr;
}

CorvaneControl::CorvaneControl() : platform_(library_module(), instruments()) {
  count_com_object(true);
  // The point does not count a reference on the control, since control and point would otherwise
  // keep each other alive for good.
  event_point_ =
      ConnectionPoint::embedded(this, guid(page::kEventInterfaceId), std::make_shared<SinkList>());
}

CorvaneControl::~CorvaneControl() {
  shut_down();
  // __Corvane has no events: the point keeps the sinks it is given and never calls them.
  event_point_->discard();
  // Let go only after shut_down(), because the children can ask for the ambient font until they
  // are closed.
  if (advise_holder_) advise_holder_->Release();
  if (ambient_font_) ambient_font_->Release();
  count_com_object(false);
}

// Marks a page handler as running for as long as the object lives. Handlers nest: a resize handler
// that sets off a child's event makes the depth 2, and only the return to 0 lets the held work
// run.
CorvaneControl::Handler::Handler(CorvaneControl& control) : control_(control) {
  ++control_.handler_depth_;
}

CorvaneControl::Handler::~Handler() {
  if (--control_.handler_depth_ == 0) control_.run_held();
}

// What arrived while a handler ran: one tick, then one paint.
void CorvaneControl::run_held() {
  if (terminated_) return;
  // The flag is cleared before the work. tick() can run handlers, and the end of each comes back
  // here; with the flag still set that would not stop.
  if (std::exchange(held_tick_, false)) tick();
  if (std::exchange(held_paint_, false) && window_) {
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
}

HRESULT CorvaneControl::start() {
  tpp_x_ = screen_twips_per_pixel(LOGPIXELSX);
  tpp_y_ = screen_twips_per_pixel(LOGPIXELSY);
  register_window_class();
  // The window lives from creation on (the timer needs it); it becomes a child of the
  // container's window on in-place activation.
  window_ = CreateWindowExW(0, kWindowClass, L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, nullptr,
                            nullptr, library_module(), nullptr);
  // The caller releases the control on failure, so nothing is undone here; shut_down() copes with
  // the parts that were not made.
  if (!window_) return HRESULT_FROM_WIN32(GetLastError());
  // From here on the window's messages reach window_message().
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  // The surface gets functions, not values, because the answers change: the window goes at the
  // end, and the device context is the container's during Draw().
  surface_ = std::make_shared<SurfaceObject>(
      instruments(), [this] { return window_; }, [this] { return device_context(); });
  surface_->on_size_changed = [this] { tell_container_the_size(); };
  // The children's ambient BackColor is the page's: they hear when it changes.
  surface_->on_back_color_changed = [this] {
    for (const Child& child : children_) {
      if (child.site) child.site->ambient_changed(DISPID_AMBIENT_BACKCOLOR);
    }
  };
  surface_->on_look_changed = [this] {
    if (window_) InvalidateRect(window_, nullptr, FALSE);
  };

  // The page's font, as its children's ambient Font: the framework's default.
  FONTDESC font{sizeof(FONTDESC),
                const_cast<LPOLESTR>(L"MS Sans Serif"),
                {{82500, 0}},
                FW_NORMAL,
                ANSI_CHARSET,
                FALSE,
                FALSE,
                FALSE};
  // The size in the description counts ten-thousandths of a point, so 82500 is 8.25 points.
  // Without the font the control still starts, with a null ambient font.
  if (FAILED(OleCreateFontIndirect(&font, IID_IFontDisp, reinterpret_cast<void**>(&ambient_font_))))
    ambient_font_ = nullptr;

  // Made with the first control and shared by the later ones.
  static page::CorvaneFactory factory(module_state());
  auto made = factory.create_instance(*this);
  if (!made) return hresult_of(made.failure().number);
  page_ = std::move(made).value();
  // The order matters. The children exist before the page's initialize handler can look for them,
  // and the design size is set before it can read it.
  create_children();
  const host::ControlDesign& design = page_->design();
  surface_->set_size(design.width, design.height);
  // Until now child_event() has dropped what the children raised while being set up. Opened before
  // initialize so that events set off by that handler do arrive.
  events_open_ = true;
  // Holds ticks and paints back until the initialize handler has returned.
  Handler handler(*this);
  page_->initialize();
  return S_OK;
}

Ambients CorvaneControl::page_ambients() const {
  Ambients ambients;
  if (surface_) ambients.back_color = surface_->back_color();
  ambients.font = ambient_font_;
  return ambients;
}

void CorvaneControl::page_view_changed() {
  if (window_) InvalidateRect(window_, nullptr, FALSE);
}

void CorvaneControl::create_children() {
  // A child is of one of three sorts: Timer and Label are objects of this library, and another
  // kind is taken as the ProgID of a COM control that gets a site of its own.
  for (const host::ChildDesign& design : page_->design().children) {
    Child child{design.name, nullptr, nullptr, nullptr};
    if (design.kind == "Timer") {
      auto timer = std::make_shared<TimerChild>(
          instruments(), [this] { return window_; }, kTimerId);
      child.own = timer;
    } else if (design.kind == "Label") {
      auto label = std::make_shared<LabelChild>(instruments());
      label->on_look_changed = [this] {
        if (window_) InvalidateRect(window_, nullptr, FALSE);
      };
      child.own = label;
    } else {
      std::wstring prog_id = wide(design.kind);
      CLSID clsid{};
      IDispatch* dispatch = nullptr;
      HRESULT hr = CLSIDFromProgID(prog_id.c_str(), &clsid);
      if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              IID_IDispatch, reinterpret_cast<void**>(&dispatch));
      }
      if (FAILED(hr) || !dispatch) {
        warn(design.name, "cannot create '" + design.kind + "'", failure_of(hr));
        // The child stays in the list with a null object: the page still starts, and child() gives
        // null for this name.
        children_.push_back(std::move(child));
        continue;
      }
      child.site = new ChildSite(
          design.name, dispatch, *this,
          [this, name = design.name](std::string_view event, std::span<host::Variant> args) {
            child_event(name, event, args);
          },
          instruments());
      // The page is handed the extender, not the control's own IDispatch, so that it finds the
      // placement members along with the control's.
      child.object = child.site->extender();
      // Drops the reference from CoCreateInstance; the child is held through its site from here
      // on.
      dispatch->Release();
    }
    if (child.own) {
      child.own->set_instance_name(design.name);
      child.own->connect(
          [this, name = design.name](std::string_view event, std::span<host::Variant> args) {
            child_event(name, event, args);
          });
      child.object = child.own;
    }
    // The framework's own set-up calls are not the page's: not journaled.
    {
      FrameworkCalls framework_calls;
      framework::apply_child_design(child.object, design, "Corvane");
    }
    if (child.site) child.site->place();
    children_.push_back(std::move(child));
  }
}

// Runs from the destructor, with the count already at 0, also for a control whose start() failed
// half-way.
void CorvaneControl::shut_down() {
  if (!terminated_ && page_) {
    Handler handler(*this);
    // Set before the terminate handler runs. An event raised by that handler is then turned away
    // by child_event() before its AddRef and Release, which would bring the count from 0 to 1 and
    // back and delete the control a second time. Held ticks and paints are dropped for the same
    // reason.
    terminated_ = true;
    page_->terminate();
  }
  terminated_ = true;
  for (Child& child : children_) {
    // Others may still share this object; disconnecting it keeps it from calling into a control
    // that is gone.
    if (child.own) child.own->connect(nullptr);
    // Stopped while the window that its timer belongs to still exists.
    if (auto timer = std::dynamic_pointer_cast<TimerChild>(child.own)) timer->stop();
    if (child.site) {
      child.site->close();
      child.site->Release();
      child.site = nullptr;
    }
  }
  children_.clear();
  page_.reset();
  if (in_place_site_) {
    in_place_site_->Release();
    in_place_site_ = nullptr;
  }
  if (site_) {
    site_->Release();
    site_ = nullptr;
  }
  if (window_) {
    // Cut off before DestroyWindow, whose messages would otherwise enter a control that is half
    // taken down.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    window_ = nullptr;
  }
  surface_.reset();
}

// Null stands for two cases: no child has the name, or the child could not be created.
host::DispatchPtr CorvaneControl::child(std::string_view name) {
  for (const Child& c : children_) {
    if (host::equal_ignoring_case(c.name, name)) return c.object;
  }
  return nullptr;
}

void CorvaneControl::child_event(const std::string& name, std::string_view event,
                                 std::span<host::Variant> args) {
  if (!events_open_ || terminated_ || !page_) return;
  AddRef();  // a handler may make the container let go of the control
  {
    // The inner block ends the handler before Release(): its destructor may run held work and
    // needs a living control.
    Handler handler(*this);
    page_->on_event(name, event, args);
  }
  Release();
}

// --- Size, visibility, painting -----------------------------------------------------------

void CorvaneControl::container_sizes(float width_twips, float height_twips, bool always) {
  // A call made while the resize handler runs is dropped, so a container that answers a size
  // change with another one cannot start a loop.
  if (terminated_ || !page_ || in_resize_) return;
  // SetExtent passes `always` and runs the handler even for the same size. SetObjectRects runs it
  // only for the first size or a new one: at 15 twips a pixel, 720 pixels match a page of 10800
  // twips, but a page of 10810 shown in 721 pixels comes back as 10815 and is resized.
  if (!always && sized_ && width_twips == surface_->width() && height_twips == surface_->height())
    return;
  surface_->set_size(width_twips, height_twips);
  sized_ = true;
  // While this is set, tell_container_the_size() stays silent, so several changes made by the
  // handler reach the container as one report at the end.
  in_resize_ = true;
  {
    Handler handler(*this);
    page_->resize();
  }
  // The handler's own change of size is reported once more, after it has returned.
  if (!terminated_ && (surface_->width() != width_twips || surface_->height() != height_twips)) {
    // At most one more time: a size that this second run changes again is reported to the
    // container but not to the page.
    Handler handler(*this);
    page_->resize();
  }
  in_resize_ = false;
  tell_container_the_size();
}

// The size the page holds, in pixels of the display, to the container and the window.
void CorvaneControl::tell_container_the_size() {
  if (!surface_ || in_resize_) return;
  // Only the right and bottom edges move. With the left edge at 10 and 15 twips a pixel, a width
  // of 10800 puts the right edge at 730.
  RECT wanted = position_;
  wanted.right = wanted.left + static_cast<LONG>(std::lround(surface_->width() / tpp_x_));
  wanted.bottom = wanted.top + static_cast<LONG>(std::lround(surface_->height() / tpp_y_));
  // Changes too small to move a pixel edge end here, and so does the echo of a size the container
  // has just set.
  if (EqualRect(&wanted, &position_)) return;
  // Stored before the calls out, so a call that comes back here during them already finds the new
  // rectangle.
  position_ = wanted;
  if (window_) {
    SetWindowPos(window_, nullptr, position_.left, position_.top, position_.right - position_.left,
                 position_.bottom - position_.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (in_place_site_) in_place_site_->OnPosRectChange(&position_);
}

void CorvaneControl::become_visible() {
  // The show handler runs once for each time the page becomes visible; hiding or deactivating it
  // clears visible_ and so arms it again.
  if (visible_ || terminated_ || !window_) return;
  visible_ = true;
  ShowWindow(window_, SW_SHOWNA);
  // The children that are visible at run time take their places in the page's window, in
  // design order, before the page's show handler runs.
  for (const Child& child : children_) {
    if (child.site) child.site->activate();
  }
  Handler handler(*this);
  page_->show();
}

HDC CorvaneControl::device_context() {
  // Set only while Draw() runs, so the page's drawing then lands in the container's device context
  // and not in the window.
  if (drawing_dc_) return drawing_dc_;
  return window_ ? GetDC(window_) : nullptr;
}

void CorvaneControl::tick() {
  // A timer handler may make the container drop its last reference, which must not delete the
  // control inside this loop.
  AddRef();
  for (const Child& child : children_) {
    if (auto timer = std::dynamic_pointer_cast<TimerChild>(child.own)) timer->on_window_timer();
    if (terminated_) break;
  }
  Release();
}

// Paints from back to front: background, picture, the page's own drawing, labels. WM_PAINT and
// Draw() share it, so window and container's picture come out alike.
void CorvaneControl::paint_on(HDC dc, const RECT& area) {
  if (!surface_) return;
  HBRUSH brush = CreateSolidBrush(colour_ref(surface_->back_color()));
  FillRect(dc, &area, brush);
  DeleteObject(brush);
  // Null, and so skipped, when there is no picture or it is not one held as a COM object.
  if (auto* picture = dynamic_cast<DispatchClient*>(surface_->picture().get())) {
    IPicture* ole_picture = nullptr;
    if (SUCCEEDED(picture->dispatch()->QueryInterface(IID_IPicture,
                                                      reinterpret_cast<void**>(&ole_picture)))) {
      OLE_XSIZE_HIMETRIC w = 0;
      OLE_YSIZE_HIMETRIC h = 0;
      ole_picture->get_Width(&w);
      ole_picture->get_Height(&h);
      // The picture gives its size in HIMETRIC: 2540 units are 1440 twips, which is 96 pixels at
      // 15 twips each.
      LONG pw = static_cast<LONG>(std::lround(w * kTwipsPerHimetric / tpp_x_));
      LONG ph = static_cast<LONG>(std::lround(h * kTwipsPerHimetric / tpp_y_));
      // HIMETRIC heights count upwards and pixels downwards. Starting at h with a height of -h
      // keeps the picture upright.
      ole_picture->Render(dc, area.left, area.top, pw, ph, 0, h, w, -h, nullptr);
      ole_picture->Release();
    }
  }
  if (page_ && !terminated_) {
    if (in_handler()) {
      // Such a paint comes, for instance, from a message box the handler has open. Background and
      // labels are drawn at once, and run_held() repaints the whole window afterwards.
      held_paint_ = true;  // the paint handler runs once the running handler has ended
    } else {
      Handler handler(*this);
      page_->paint();
    }
  }
  for (const Child& child : children_) {
    if (auto label = std::dynamic_pointer_cast<LabelChild>(child.own))
      label->draw(dc, tpp_x_, tpp_y_);
  }
}

LRESULT CorvaneControl::window_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window_, &ps);
      RECT area;
      GetClientRect(window_, &area);
      // Holds the control until EndPaint is done, since the paint handler may cost it its last
      // outside reference.
      AddRef();
      paint_on(dc, area);
      EndPaint(window_, &ps);
      Release();
      return 0;
    }
    case WM_ERASEBKGND:
      // Reports the background as erased; paint_on() fills the whole area anyway.
      return 1;
    case WM_TIMER:
      if (wparam == kTimerId) {
        // However many ticks arrive during one handler, the flag leaves a single one to be made
        // up.
        if (in_handler())
          held_tick_ = true;
        else
          tick();
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

// --- IUnknown ----------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CorvaneControl::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The class has several bases with an IUnknown each; this one stands for the control's identity
  // and must not vary. The default interface is answered with IDispatch because it declares no
  // members of its own.
  if (riid == IID_IUnknown || riid == IID_IOleObject)
    *out = static_cast<IOleObject*>(this);
  else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject)
    *out = static_cast<IOleInPlaceObject*>(this);
  else if (riid == IID_IOleInPlaceActiveObject)
    *out = static_cast<IOleInPlaceActiveObject*>(this);
  else if (riid == IID_IViewObject || riid == IID_IViewObject2)
    *out = static_cast<IViewObject2*>(this);
  else if (riid == IID_IOleControl)
    *out = static_cast<IOleControl*>(this);
  else if (riid == IID_IPersist || riid == IID_IPersistStreamInit)
    *out = static_cast<IPersistStreamInit*>(this);
  else if (riid == IID_IProvideClassInfo || riid == IID_IProvideClassInfo2)
    *out = static_cast<IProvideClassInfo2*>(this);
  else if (riid == IID_IConnectionPointContainer)
    *out = static_cast<IConnectionPointContainer*>(this);
  else if (riid == IID_IDispatch || riid == guid(page::kDefaultInterfaceId))
    *out = static_cast<IDispatch*>(this);
  else if (riid == IID_ISupportErrorInfo)
    *out = static_cast<ISupportErrorInfo*>(this);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE CorvaneControl::AddRef() {
  return InterlockedIncrement(&references_);
}

ULONG STDMETHODCALLTYPE CorvaneControl::Release() {
  // Kept in a local, because after the delete the count can no longer be read.
  ULONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return left;
}

// --- IOleObject --------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CorvaneControl::SetClientSite(IOleClientSite* site) {
  // The new site is counted before the old one is released, or setting the same site again could
  // free it in between. Null takes the site away.
  if (site) site->AddRef();
  if (site_) site_->Release();
  site_ = site;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = site_;
  if (site_) site_->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::Close(DWORD) {
  // Deactivation comes first, while the site can still be told, and the site goes last. The page
  // is not terminated here: its terminate handler runs when the container makes the final Release.
  InPlaceDeactivate();
  if (advise_holder_) advise_holder_->SendOnClose();
  SetClientSite(nullptr);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::Advise(IAdviseSink* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  if (!advise_holder_) {
    HRESULT hr = CreateOleAdviseHolder(&advise_holder_);
    if (FAILED(hr)) return hr;
  }
  return advise_holder_->Advise(sink, cookie);
}

HRESULT STDMETHODCALLTYPE CorvaneControl::Unadvise(DWORD cookie) {
  // Without a holder no cookie has been given out, so none can be valid.
  if (!advise_holder_) return OLE_E_NOCONNECTION;
  return advise_holder_->Unadvise(cookie);
}

HRESULT STDMETHODCALLTYPE CorvaneControl::EnumAdvise(IEnumSTATDATA** advises) {
  if (!advises) return E_POINTER;
  *advises = nullptr;
  if (!advise_holder_) return S_OK;  // no connection: no enumerator
  return advise_holder_->EnumAdvise(advises);
}

HRESULT STDMETHODCALLTYPE CorvaneControl::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG,
                                                 HWND parent, LPCRECT rect) {
  if (terminated_) return E_UNEXPECTED;
  // Hides the window but stays active in place, so the next show skips the activation below and
  // just makes the page visible again.
  if (verb == OLEIVERB_HIDE) {
    if (window_) ShowWindow(window_, SW_HIDE);
    visible_ = false;
    return S_OK;
  }
  if (verb != OLEIVERB_PRIMARY && verb != OLEIVERB_SHOW && verb != OLEIVERB_INPLACEACTIVATE &&
      verb != OLEIVERB_UIACTIVATE) {
    // A success code: the container learns that the verb is unknown, but the call does not count
    // as failed.
    return OLEOBJ_S_INVALIDVERB;
  }
  if (!in_place_site_) {
    // The site passed with the verb goes before the one from SetClientSite.
    IOleClientSite* from = site ? site : site_;
    if (from && SUCCEEDED(from->QueryInterface(IID_IOleInPlaceSite,
                                               reinterpret_cast<void**>(&in_place_site_)))) {
      // Compared with S_OK because a site refuses with S_FALSE, which is a success code too.
      if (in_place_site_->CanInPlaceActivate() != S_OK) {
        in_place_site_->Release();
        in_place_site_ = nullptr;
        return E_FAIL;
      }
      in_place_site_->OnInPlaceActivate();
      HWND container_window = parent;
      if (!container_window) in_place_site_->GetWindow(&container_window);
      IOleInPlaceFrame* frame = nullptr;
      IOleInPlaceUIWindow* ui_window = nullptr;
      RECT position{}, clip{};
      OLEINPLACEFRAMEINFO info{};
      info.cb = sizeof(info);
      if (SUCCEEDED(
              in_place_site_->GetWindowContext(&frame, &ui_window, &position, &clip, &info))) {
        if (!rect) rect = &position;
      }
      if (frame) frame->Release();
      if (ui_window) ui_window->Release();
      if (container_window && window_) {
        // The window was made as a popup, and SetParent does not change that style by itself, so
        // it becomes a child window first.
        SetWindowLongPtrW(window_, GWL_STYLE, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        SetParent(window_, container_window);
      }
    }
  }
  if (rect) SetObjectRects(rect, rect);
  // After the sizing, so that the show handler finds the page in the size the container gave it.
  become_visible();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::GetUserClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = guid(page::kClassId);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::GetUserType(DWORD, LPOLESTR* type) {
  if (!type) return E_POINTER;
  // The size in bytes takes in the closing zero: 8 characters of 2 bytes make 16. The caller frees
  // the copy with CoTaskMemFree.
  static const wchar_t name[] = L"Corvane";
  *type = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(name)));
  if (!*type) return E_OUTOFMEMORY;
  memcpy(*type, name, sizeof(name));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::SetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_POINTER;
  // For example, 25400 units are 14400 twips. The last argument has the resize handler run even
  // when the size is the same as before.
  container_sizes(static_cast<float>(size->cx) * kTwipsPerHimetric,
                  static_cast<float>(size->cy) * kTwipsPerHimetric, true);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::GetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_POINTER;
  if (!surface_) return E_UNEXPECTED;
  // Taken from the surface, so it is the size the page chose if its resize handler changed the
  // container's.
  size->cx = std::lround(surface_->width() / kTwipsPerHimetric);
  size->cy = std::lround(surface_->height() / kTwipsPerHimetric);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::GetMiscStatus(DWORD, DWORD* status) {
  if (!status) return E_POINTER;
  *status = kMiscStatus;
  return S_OK;
}

// --- In-place activation -----------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CorvaneControl::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = window_;
  return window_ ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::InPlaceDeactivate() {
  // Safe to repeat: Close() calls this whether or not the page was ever activated.
  if (!in_place_site_) return S_OK;
  if (window_) {
    ShowWindow(window_, SW_HIDE);
    // Taken out of the container's window, which would otherwise destroy it along with itself
    // while the control still lives.
    SetParent(window_, nullptr);
  }
  visible_ = false;
  in_place_site_->OnInPlaceDeactivate();
  in_place_site_->Release();
  in_place_site_ = nullptr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::SetObjectRects(LPCRECT position, LPCRECT) {
  if (!position) return E_POINTER;
  // Stored before the resize, so that the container is told of a size only when the page settles
  // on another than this one. The clip rectangle is not used.
  position_ = *position;
  if (window_) {
    SetWindowPos(window_, nullptr, position->left, position->top, position->right - position->left,
                 position->bottom - position->top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // From pixels to twips: 720 by 480 pixels at 15 twips each are 10800 by 7200.
  container_sizes(static_cast<float>(position->right - position->left) * tpp_x_,
                  static_cast<float>(position->bottom - position->top) * tpp_y_, false);
  return S_OK;
}

// --- IViewObject2, IOleControl, IPersistStreamInit -----------------------------------------

HRESULT STDMETHODCALLTYPE CorvaneControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC,
                                               HDC dc, LPCRECTL bounds, LPCRECTL,
                                               BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!dc) return E_INVALIDARG;
  if (!surface_) return E_UNEXPECTED;
  // The whole page, in its own pixels, mapped onto `bounds` (the window's place when none
  // is given): background, picture, the paint handler (whose hDC is `dc` meanwhile), the
  // label, and the children through their IViewObject, which draw no window here.
  RECT page{0, 0, std::lround(surface_->width() / tpp_x_),
            std::lround(surface_->height() / tpp_y_)};
  RECT target = page;
  if (bounds) target = RECT{bounds->left, bounds->top, bounds->right, bounds->bottom};
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  // Page pixels are the logical units, so a page 720 wide drawn into bounds 360 wide puts its x of
  // 100 at 50 from the left edge. At least 1 is used because an extent of 0 cannot be mapped.
  SetWindowExtEx(dc, std::max<LONG>(page.right, 1), std::max<LONG>(page.bottom, 1), nullptr);
  SetViewportOrgEx(dc, target.left, target.top, nullptr);
  SetViewportExtEx(dc, std::max<LONG>(target.right - target.left, 1),
                   std::max<LONG>(target.bottom - target.top, 1), nullptr);
  AddRef();
  // From here until it is cleared, device_context() gives `dc` to whatever the page draws with.
  drawing_dc_ = dc;
  paint_on(dc, page);
  for (const Child& child : children_) {
    if (child.site) child.site->draw(dc);
  }
  // Cleared before Release(), which may delete the control.
  drawing_dc_ = nullptr;
  Release();
  RestoreDC(dc, saved);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::GetControlInfo(CONTROLINFO* info) {
  if (!info) return E_POINTER;
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  // Tells the container that the control needs no room in a stream.
  size->QuadPart = 0;
  return S_OK;
}

// --- Class info, connection points, IDispatch ------------------------------------------------

HRESULT STDMETHODCALLTYPE CorvaneControl::GetClassInfo(ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = type_info_of(page::kClassId);
  return *info ? S_OK : TYPE_E_CANTLOADLIBRARY;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::GetGUID(DWORD kind, GUID* out) {
  if (!out) return E_POINTER;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *out = guid(page::kEventInterfaceId);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::FindConnectionPoint(REFIID riid,
                                                              IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  // IDispatch is accepted as well, for containers that ask by the general interface instead of the
  // event interface's own id.
  if (riid != guid(page::kEventInterfaceId) && riid != IID_IDispatch) return CONNECT_E_NOCONNECTION;
  // The point is embedded, so this counts on the control itself: a caller that holds the point
  // keeps the control alive.
  event_point_->AddRef();
  *point = event_point_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  *info = type_info_of(page::kDefaultInterfaceId);
  return *info ? S_OK : TYPE_E_CANTLOADLIBRARY;
}

HRESULT STDMETHODCALLTYPE CorvaneControl::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID,
                                                        DISPID* ids) {
  // Each requested name gets an answer, in case the caller reads the ids in spite of the error.
  for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;  // _Corvane declares no members
}

HRESULT STDMETHODCALLTYPE CorvaneControl::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                                 EXCEPINFO* exception, UINT*) {
  return raise(host::member_not_supported(page::kProgId), exception);
}

HRESULT STDMETHODCALLTYPE CorvaneControl::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IID_IDispatch || riid == guid(page::kDefaultInterfaceId) ? S_OK : S_FALSE;
}

}  // namespace win
