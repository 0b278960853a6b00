// corvane_logging_child.dll: a test double for the page's five COM children (footer,
// header, heading, variable server, alarm information), registered under their ProgIDs in
// place of our stand-ins. It records the container protocol it sees, one line a call, into
// the file that CORVANE_PROTOCOL_LOG names: the interfaces its site offers and the ambient
// properties, IOleObject's SetClientSite, Advise, Unadvise, SetExtent, DoVerb (and, as a
// control activating in place does, the site's CanInPlaceActivate, OnInPlaceActivate and
// GetWindowContext), Close; IOleInPlaceObject's SetObjectRects and InPlaceDeactivate;
// IViewObject::Draw; the extender's members as it reads them through
// IOleControlSite::GetExtendedControl; every name looked up on its own IDispatch (the
// placement properties must never arrive here: they are the extender's); and its final
// Release. Calls by dispatch identifier succeed with Empty and are not recorded: they are
// the page's business, not the container's.

#include <ocidl.h>
#include <olectl.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "win/com_text.h"
#include "win/registry_keys.h"

namespace {

// Set by DllMain when the process attaches. DllRegisterServer needs it to find this library's own
// path rather than that of the host program.
HMODULE g_module = nullptr;
// Count of living LoggingChild objects, raised in the constructor and lowered in the destructor.
// DllCanUnloadNow answers from it.
LONG g_objects = 0;

// One row per imitated class. Children and factories keep a reference to their row, so rows must
// outlive them; kClasses has static storage for that reason.
struct ChildClass {
  const char* class_id;
  const char* prog_id;
  const char* label;  // the child's design name on the page
  DWORD misc_status;
};

// The flags a container gets from GetMiscStatus: activate the control whenever it is visible, and
// call SetClientSite before any other initialisation.
constexpr DWORD kShown = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
constexpr DWORD kNotShown = OLEMISC_INVISIBLEATRUNTIME | OLEMISC_SETCLIENTSITEFIRST;

// DllGetClassObject finds a row by its class identifier, so the order is free. The label does more
// than prefix log lines: DoVerb compares it with "Header" to choose the child that moves itself.
const ChildClass kClasses[] = {
    {"{7C0D2F61-5A4B-4E39-8D17-412C0A7E2001}", "ZerlaFußzeile.Fußzeile", "Fußzeile", kShown},
    {"{7C0D2F61-5A4B-4E39-8D17-412C0A7E2002}", "ZerlaHeader.Header", "Header", kShown},
    {"{7C0D2F61-5A4B-4E39-8D17-412C0A7E2003}", "VWSLanguageLib.VWSIndex", "Überschrift", kShown},
    {"{7C0D2F61-5A4B-4E39-8D17-412C0A7E2004}", "VisiWinStudioLib.VWSVarServer", "KurvenEmpfang",
     kNotShown},
    {"{7C0D2F61-5A4B-4E39-8D17-412C0A7E2005}", "VW4AlarmInfoLib.VWAlarmInfo", "VWAlarmInfo",
     kNotShown},
};

// The file is opened once, on the first line recorded, so the environment variable must be set
// before the first child is created. With no variable, or a file that cannot be opened, the
// pointer stays null and lines are dropped silently. Append mode keeps what earlier runs wrote,
// and the flush after each line keeps the record up to date even if the host then crashes.
void record(const std::string& line) {
  static FILE* file = [] {
    const char* path = std::getenv("CORVANE_PROTOCOL_LOG");
    return path ? std::fopen(path, "ab") : nullptr;
  }();
  if (!file) return;
  std::fputs(line.c_str(), file);
  std::fputc('\n', file);
  std::fflush(file);
}

// Edges, not sizes: left 0, top 10, right 1280, bottom 70 gives "(0,10)-(1280,70)".
std::string rect_text(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// A property of `object` by identifier, as text: "True", a number, a string in quotes,
// "object", or the failing HRESULT.
std::string property_text(IDispatch* object, DISPID id) {
  VARIANT value;
  VariantInit(&value);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  HRESULT hr =
      object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
  std::string text;
  if (FAILED(hr)) {
    char code[16];
    // Sixteen bytes hold "0x", eight digits and the terminator. DISP_E_MEMBERNOTFOUND, for
    // instance, reads 0x80020003.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    text = code;
  } else if (value.vt == VT_BOOL) {
    // Handled before the general conversion below, which with flags 0 would turn a true value into
    // "-1".
    text = value.boolVal ? "True" : "False";
  } else if (value.vt == VT_BSTR) {
    // The quotes tell the string "15" from the number 15 in the log.
    text = "\"" + win::utf8(value.bstrVal) + "\"";
  } else if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
    // Both types keep their pointer in the same place in the union, and IDispatch derives from
    // IUnknown, so one test serves for both.
    text = value.punkVal ? "object" : "Nothing";
  } else if (SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BSTR))) {
    // The conversion worked in place, so the value now owns a new string. Empty converts to an
    // empty string, leaving nothing after the "=" in the log; a type that cannot be converted
    // leaves the text empty too.
    text = win::utf8(value.bstrVal);
  }
  // Releases the string or object that Invoke handed over, which is why the text had to be copied
  // out first.
  VariantClear(&value);
  return text;
}

// The result separates two failures: "unknown" means the object does not know the name, while a
// hexadecimal code means it knows the name but would not give the value.
std::string by_name(IDispatch* object, const wchar_t* name) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return "unknown";
  return property_text(object, id);
}

// An object starts with one reference, held by its creator, and deletes itself in Release. The
// container drives it through the interfaces below; site_ carries the connection back to the
// container, and active_ remembers whether the site was told of an in-place activation that must
// later be matched by a deactivation.
class LoggingChild : public IOleObject,
                     public IOleInPlaceObject,
                     public IViewObject,
                     public IOleControl,
                     public IDispatch {
 public:
  explicit LoggingChild(const ChildClass& kind) : kind_(kind) {
    InterlockedIncrement(&g_objects);
    log("created");
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Five bases each bring their own IUnknown, so one of them, through IOleObject, has to answer
    // for identity: COM requires the same pointer each time IUnknown is asked for.
    if (riid == IID_IUnknown || riid == IID_IOleObject)
      *out = static_cast<IOleObject*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject)
      *out = static_cast<IOleInPlaceObject*>(this);
    else if (riid == IID_IViewObject)
      *out = static_cast<IViewObject*>(this);
    else if (riid == IID_IOleControl)
      *out = static_cast<IOleControl*>(this);
    else if (riid == IID_IDispatch)
      *out = static_cast<IDispatch*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the member is gone once the object has deleted itself.
    ULONG left = InterlockedDecrement(&references_);
    if (left == 0) {
      // Logged before the delete, while site_ and kind_ can still be read. A site still held here
      // means the container never took it back with SetClientSite NULL.
      log(site_ ? "released while still sited" : "released");
      delete this;
    }
    return left;
  }

  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override {
    if (!site) {
      log("SetClientSite NULL");
    } else {
      // Collects the names of the interfaces the site grants, each with a leading space, so the
      // line reads like "the site offers IOleClientSite IDispatch".
      std::string offered;
      const std::pair<const IID*, const char*> interfaces[] = {
          {&IID_IOleClientSite, "IOleClientSite"},
          {&IID_IOleInPlaceSite, "IOleInPlaceSite"},
          {&IID_IOleInPlaceSiteEx, "IOleInPlaceSiteEx"},
          {&IID_IOleControlSite, "IOleControlSite"},
          {&IID_IAdviseSink, "IAdviseSink"},
          {&IID_IDispatch, "IDispatch"}};
      for (const auto& [iid, name] : interfaces) {
        IUnknown* unknown = nullptr;
        if (SUCCEEDED(site->QueryInterface(*iid, reinterpret_cast<void**>(&unknown)))) {
          offered += std::string(" ") + name;
          // The query was only a question, so the reference it gained is given back at once.
          unknown->Release();
        }
      }
      log("SetClientSite, the site offers" + offered);
      // Ambient properties are read through the site's own IDispatch. A site without one gets no
      // ambient line.
      IDispatch* ambient = nullptr;
      if (SUCCEEDED(site->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient)))) {
        const std::pair<DISPID, const char*> ambients[] = {
            {DISPID_AMBIENT_DISPLAYNAME, "DisplayName"},
            {DISPID_AMBIENT_USERMODE, "UserMode"},
            {DISPID_AMBIENT_BACKCOLOR, "BackColor"},
            {DISPID_AMBIENT_FORECOLOR, "ForeColor"},
            {DISPID_AMBIENT_FONT, "Font"},
            {DISPID_AMBIENT_MESSAGEREFLECT, "MessageReflect"},
            {DISPID_AMBIENT_SHOWGRABHANDLES, "ShowGrabHandles"},
            {DISPID_AMBIENT_SHOWHATCHING, "ShowHatching"},
            {DISPID_AMBIENT_UIDEAD, "UIDead"}};
        std::string text;
        // A property the site does not supply still appears, with its HRESULT as the value, so the
        // line has the same entries whatever the site answers.
        for (const auto& [id, name] : ambients)
          text += std::string(" ") + name + "=" + property_text(ambient, id);
        // The locale identifier differs between machines, so it is compared with the user's
        // default instead of printed, which keeps the log comparable. A failed call, a type other
        // than VT_I4 and a different locale are all written as missing.
        VARIANT locale;
        VariantInit(&locale);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        HRESULT hr = ambient->Invoke(DISPID_AMBIENT_LOCALEID, IID_NULL, 0, DISPATCH_PROPERTYGET,
                                     &none, &locale, nullptr, nullptr);
        text += SUCCEEDED(hr) && locale.vt == VT_I4 &&
                        locale.lVal == static_cast<LONG>(GetUserDefaultLCID())
                    ? " LocaleID=the user's"
                    : " LocaleID=missing";
        ambient->Release();
        log("  ambient" + text);
      }
      // The new site is referenced before the old one is released. If the container passes the
      // same site again, the reverse order could drop its last reference in between.
      site->AddRef();
    }
    if (site_) site_->Release();
    // Takes the null case as well: the old site has been released and the child is unsited from
    // here on.
    site_ = site;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = site_;
    if (site_) site_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  // Closing is only recorded. The site and the active state stay as they are until SetClientSite
  // and InPlaceDeactivate change them.
  HRESULT STDMETHODCALLTYPE Close(DWORD option) override {
    log("Close " + std::string(option == OLECLOSE_NOSAVE ? "OLECLOSE_NOSAVE" : "other"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent,
                                   LPCRECT rect) override {
    // Recorded before the verb is examined, so verbs that are not acted on show up too. In-place
    // activation is verb -5, giving for example "DoVerb -5 (0,0)-(1280,60)"; a null rectangle is
    // left out.
    log("DoVerb " + std::to_string(verb) + (rect ? " " + rect_text(*rect) : ""));
    if (verb != OLEIVERB_INPLACEACTIVATE || !site) return S_OK;
    // What a control does when it activates in place.
    IOleInPlaceSite* in_place = nullptr;
    // Activation talks to the site passed in this call, whereas the extender steps further down
    // use the stored site_.
    if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&in_place)))) {
      log("  the site has no IOleInPlaceSite");
      return E_NOINTERFACE;
    }
    // Must be compared with S_OK: a site refuses with S_FALSE, which SUCCEEDED would accept.
    HRESULT can = in_place->CanInPlaceActivate();
    log(std::string("  CanInPlaceActivate ") + (can == S_OK ? "S_OK" : "refused"));
    if (can == S_OK) {
      // The site is told of the activation before it is asked for its window context, the order
      // the in-place protocol lays down.
      in_place->OnInPlaceActivate();
      IOleInPlaceFrame* frame = nullptr;
      IOleInPlaceUIWindow* document = nullptr;
      RECT position{}, clip{};
      OLEINPLACEFRAMEINFO info{};
      // The caller has to fill in the structure's size before GetWindowContext.
      info.cb = sizeof info;
      if (SUCCEEDED(in_place->GetWindowContext(&frame, &document, &position, &clip, &info))) {
        HWND frame_window = nullptr;
        if (frame) frame->GetWindow(&frame_window);
        HWND site_window = nullptr;
        in_place->GetWindow(&site_window);
        // The windows are judged against the parent handle passed to DoVerb, since handle values
        // change from run to run. A null document pointer is the protocol's way of saying that the
        // document window is the frame window.
        log("  GetWindowContext " + rect_text(position) + ", frame " +
            (frame_window == parent ? "the page's window" : "another window") + ", document " +
            (document ? "a window of its own" : "the frame's") + ", site window " +
            (site_window == parent ? "the page's" : "another"));
        if (frame) frame->Release();
        if (document) document->Release();
      }
      // Set even when GetWindowContext failed, because OnInPlaceActivate has already been called
      // and needs its counterpart from InPlaceDeactivate.
      active_ = true;
    }
    in_place->Release();
    // Runs whether or not the site allowed activation, so a refusal still leaves the extender's
    // properties in the log.
    log_extender();
    // The view makes this a comparison of characters; two plain pointers would compare addresses.
    if (std::string_view(kind_.label) == "Header") move_itself_through_the_extender();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return OLEOBJ_E_NOVERBS; }
  HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override {
    return clsid ? CLSIDFromString(win::wide(kind_.class_id).c_str(), clsid) : E_POINTER;
  }
  // This success code tells the caller to look the user type up in the registry.
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override { return OLE_S_USEREG; }
  // The size arrives in hundredths of a millimetre, as IOleObject defines it, and is logged
  // unconverted: one inch by half an inch reads "2540 x 1270".
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL* size) override {
    if (size) log("SetExtent " + std::to_string(size->cx) + " x " + std::to_string(size->cy));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  // The sink is neither kept nor called; the container gets a fixed non-zero cookie, which it
  // should be seen handing back in the Unadvise line.
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    log("Advise");
    *cookie = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
    log("Unadvise " + std::to_string(cookie));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  // The aspect is ignored: the row's flags are returned for whichever one is asked about.
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override {
    if (!status) return E_POINTER;
    log("GetMiscStatus");
    *status = kind_.misc_status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IOleWindow, IOleInPlaceObject
  HRESULT STDMETHODCALLTYPE GetWindow(HWND*) override { return E_FAIL; }  // windowless
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // The call is recorded each time, but the site hears OnInPlaceDeactivate only if an activation
  // went before it. Clearing active_ afterwards keeps a second call from notifying the site twice.
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override {
    log("InPlaceDeactivate");
    IOleInPlaceSite* in_place = nullptr;
    if (active_ && site_ &&
        SUCCEEDED(
            site_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&in_place)))) {
      in_place->OnInPlaceDeactivate();
      in_place->Release();
    }
    active_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UIDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT) override {
    if (position) log("SetObjectRects " + rect_text(*position));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return E_NOTIMPL; }

  // IViewObject
  HRESULT STDMETHODCALLTYPE Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECTL bounds,
                                 LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                                 ULONG_PTR) override {
    // Nothing is painted. RECTL and RECT are distinct types with the same four fields, hence the
    // copy; a call without bounds is not recorded.
    if (bounds)
      log("Draw " + rect_text(RECT{bounds->left, bounds->top, bounds->right, bounds->bottom}));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC,
                                        LOGPALETTE**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unfreeze(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetAdvise(DWORD, DWORD, IAdviseSink*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetAdvise(DWORD*, DWORD*, IAdviseSink**) override { return E_NOTIMPL; }

  // IOleControl
  HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnMnemonic(MSG*) override { return E_NOTIMPL; }
  // The notification carries just an identifier, so for the back colour the new value is fetched
  // from the site, showing whether the container changed it before notifying. Other identifiers
  // are logged as numbers: a change of ForeColor reads -704.
  HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID id) override {
    std::string text = std::to_string(id);
    if (id == DISPID_AMBIENT_BACKCOLOR && site_) {
      IDispatch* ambient = nullptr;
      if (SUCCEEDED(site_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient)))) {
        text = "BackColor, now " + property_text(ambient, DISPID_AMBIENT_BACKCOLOR);
        ambient->Release();
      }
    }
    log("OnAmbientPropertyChange " + text);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL) override { return S_OK; }

  // IDispatch: names are recorded and unknown; calls by identifier succeed with Empty.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    // The first name is the member and any others would be its arguments, so one line per call is
    // enough. The identifiers are all set to DISPID_UNKNOWN, as the error returned below implies.
    for (UINT i = 0; i < count; ++i) {
      if (i == 0) log("GetIDsOfNames " + win::utf8(std::wstring_view(names[0])));
      ids[i] = DISPID_UNKNOWN;
    }
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    // Initialised rather than cleared, because the result is an out parameter whose previous
    // contents may be garbage.
    if (result) VariantInit(result);
    return S_OK;
  }

 private:
  // Private, so code outside the class cannot delete a child directly and Release stays the way to
  // end it. A site still held is released here.
  virtual ~LoggingChild() {
    if (site_) site_->Release();
    InterlockedDecrement(&g_objects);
  }

  void log(const std::string& what) { record(std::string(kind_.label) + ": " + what); }

  // What a control may do with its own extender: move and size itself (the container then
  // gives it its new rectangle and extent), and go back.
  void move_itself_through_the_extender() {
    // The reference is this method's own and is released at the end.
    IDispatch* extender = extender_object();
    if (!extender) return;
    // In twips, 15 to a pixel at 96 dpi, so 19200 is 1280 pixels. The first two puts move the left
    // edge in by one pixel and narrow the child to match, 15 + 19185 = 19200; the next two restore
    // it. The last offers a negative width to see how the container answers.
    const std::pair<const wchar_t*, float> puts[] = {
        {L"Left", 15}, {L"Width", 19185}, {L"Left", 0}, {L"Width", 19200}, {L"Width", -15}};
    for (const auto& [name, twips] : puts) {
      log("  extender " + win::utf8(std::wstring_view(name)) + " = " +
          std::to_string(static_cast<int>(twips)));
      DISPID id = DISPID_UNKNOWN;
      LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
      // An unknown name skips the put, leaving its "extender" line in the log with no refusal
      // after it.
      if (FAILED(extender->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) continue;
      VARIANT value;
      VariantInit(&value);
      value.vt = VT_R4;
      value.fltVal = twips;
      // A property put must pass its value as a named argument with this identifier, hence one
      // argument and one named argument in the parameters.
      DISPID put = DISPID_PROPERTYPUT;
      DISPPARAMS params{&value, &put, 1, 1};
      EXCEPINFO exception{};
      HRESULT hr = extender->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr,
                                    &exception, nullptr);
      if (FAILED(hr)) {
        // The low word of the scode is the Visual Basic error number: 0x800A017C gives 380. The
        // structure starts zeroed, so a failure that fills in no exception shows 0.
        log("    refused: " + std::to_string(exception.scode & 0xFFFF) + " " +
            win::utf8(exception.bstrDescription));
      }
      // The strings of an exception belong to the caller. SysFreeString accepts null, so this also
      // holds after a successful put.
      SysFreeString(exception.bstrDescription);
      SysFreeString(exception.bstrSource);
      SysFreeString(exception.bstrHelpFile);
    }
    extender->Release();
  }

  // Returns a reference the caller must release, or null if there is no site, no IOleControlSite
  // or no extender.
  IDispatch* extender_object() {
    IOleControlSite* control_site = nullptr;
    if (!site_ ||
        FAILED(site_->QueryInterface(IID_IOleControlSite, reinterpret_cast<void**>(&control_site))))
      return nullptr;
    IDispatch* extender = nullptr;
    // Resets the pointer so that a failing call cannot hand the caller a stray value.
    if (FAILED(control_site->GetExtendedControl(&extender))) extender = nullptr;
    control_site->Release();
    return extender;
  }

  // Unlike extender_object, this records which step failed: a site without IOleControlSite and a
  // control site without an extender give different lines.
  void log_extender() {
    IOleControlSite* control_site = nullptr;
    if (!site_ || FAILED(site_->QueryInterface(IID_IOleControlSite,
                                               reinterpret_cast<void**>(&control_site)))) {
      log("  no IOleControlSite");
      return;
    }
    IDispatch* extender = nullptr;
    if (SUCCEEDED(control_site->GetExtendedControl(&extender)) && extender) {
      std::string text;
      // Read by name, as a control would do it late-bound. Object-valued members show as "object"
      // or "Nothing", and a name the extender lacks shows as "unknown".
      for (const wchar_t* name : {L"Name", L"Left", L"Top", L"Width", L"Height", L"Visible", L"Tag",
                                  L"Parent", L"Container"})
        text += " " + win::utf8(std::wstring_view(name)) + "=" + by_name(extender, name);
      log("  extender" + text);
      extender->Release();
    } else {
      log("  no extender");
    }
    control_site->Release();
  }

  const ChildClass& kind_;
  // An owned reference, null while the child is unsited.
  IOleClientSite* site_ = nullptr;
  bool active_ = false;
  LONG references_ = 1;
};

// Makes children of one class: the row given at construction is passed on to each child. Like a
// child, it starts with one reference and deletes itself when the last is released.
class Factory : public IClassFactory {
 public:
  explicit Factory(const ChildClass& kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    *out = (riid == IID_IUnknown || riid == IID_IClassFactory) ? this : nullptr;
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
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    // The child has no support for an outer object, so aggregation is refused before anything is
    // created.
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* child = new LoggingChild(kind_);
    HRESULT hr = child->QueryInterface(riid, out);
    // Gives up the creator's reference. After a successful query the caller's reference remains;
    // after a failed one this is the last, so the child is deleted and the log shows "created"
    // followed by "released".
    child->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  virtual ~Factory() = default;
  const ChildClass& kind_;
  LONG references_ = 1;
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

// Registers the five classes and points the children's ProgIDs at them.
STDAPI DllRegisterServer() {
  // The full path of this library, written into each class below so that COM loads it from where
  // it lies now; moving the file means registering again.
  const std::wstring library = win::module_file(g_module);
  std::vector<win::RegistryValue> values;
  for (const ChildClass& c : kClasses) {
    const std::wstring clsid = L"CLSID\\" + win::wide(c.class_id);
    values.push_back({clsid, L"", L"Corvane logging child"});
    values.push_back({clsid + L"\\InprocServer32", L"", library});
    // Apartment makes COM create the children on a single-threaded apartment's thread and bring
    // calls from other apartments back to it, which suits the unlocked site_ and active_.
    values.push_back({clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"});
    values.push_back({win::wide(c.prog_id), L"", L"Corvane logging child"});
    // This is the link that lets a page asking for the ProgID arrive at the logging child.
    values.push_back({win::wide(c.prog_id) + L"\\CLSID", L"", win::wide(c.class_id)});
  }
  return win::write_values(values);
}

// Removes the classes and the children's ProgIDs (the stand-ins register theirs again).
STDAPI DllUnregisterServer() {
  std::vector<std::wstring> keys;
  for (const ChildClass& c : kClasses) {
    // Removes both halves of a registration, the class key and the ProgID key, for the same rows
    // that DllRegisterServer walks.
    keys.push_back(L"CLSID\\" + win::wide(c.class_id));
    keys.push_back(win::wide(c.prog_id));
  }
  return win::delete_keys(keys);
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const ChildClass& c : kClasses) {
    GUID ours{};
    // The table holds text, so each row's identifier is parsed before it is compared with the one
    // requested.
    win::guid_of_text(c.class_id, ours);
    if (clsid != ours) continue;
    auto* factory = new Factory(c);
    HRESULT hr = factory->QueryInterface(riid, out);
    // The same hand-over as in CreateInstance: the caller's reference keeps the factory alive, or
    // a failed query lets it be deleted here.
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
  // While a child lives COM is told to keep the library loaded, since unloading it would take away
  // the code behind that child's methods.
  return g_objects == 0 ? S_OK : S_FALSE;
}
