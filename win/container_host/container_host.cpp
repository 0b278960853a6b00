// container_host.exe: a minimal ActiveX container of our own that runs a scenario of the
// panel's format against the page on Windows. It creates the page by its ProgID
// X412_Corvane.Corvane, sites it in a window of its own, and turns the steps into the
// container's calls: create (CoCreateInstance, SetClientSite), resize (SetExtent), show
// (in-place activation and DoVerb show; hidden first when it is showing already), paint
// (a synchronous repaint of the control's window), tick (the control's WM_TIMER), terminate
// (Close and the final Release). The runtime steps (set, raise_alarm, clear_alarm, click,
// header, alarm_info, fail, clear_faults) go to our stand-in runtime. Message boxes are
// confirmed as soon as they open, and a confirm step checks the text of the next one.
// expect steps are not evaluated here: the Linux runner evaluates them; this program
// writes the journal that is compared with the Linux runner's.
//
// Usage: container_host.exe SCENARIO [--project DIR] [--journal FILE] [--error-log FILE]
// Exit codes: 0 every step ran, 1 a step failed, 2 bad input.

#include <windows.h>

#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "framework/journal.h"
#include "framework/json_text.h"
#include "host/text.h"
#include "panel/run/scenario.h"
#include "runtime/project.h"
#include "win/ambient_properties.h"
#include "win/com_failure.h"
#include "win/com_text.h"

extern "C" {
__declspec(dllimport) int CorvaneStandInsOpen(const char* project_folder, const char* error_log,
                                              char* error, int error_size);
__declspec(dllimport) void CorvaneStandInsTrace(const char* json_line);
// Returns 0 when the command was carried out. Otherwise command() below looks in `reply` for a
// JSON object with a "failure" member and makes that the step's failure.
__declspec(dllimport) int CorvaneStandInsCommand(const char* json_command, char* reply,
                                                 int reply_size);
__declspec(dllimport) int CorvaneStandInsWriteJournal(const char* path);
__declspec(dllimport) void CorvaneStandInsPause(int paused);

// The control library finds this export and journals its own calls through it.
__declspec(dllexport) void CorvaneTrace(const char* json_line) {
  CorvaneStandInsTrace(json_line);
}
// ... and tells through this one when the calls are the framework's own, not the page's.
__declspec(dllexport) void CorvaneTracePause(int paused) {
  CorvaneStandInsPause(paused);
}
}

namespace {

constexpr UINT_PTR kPageTimerId = 1;  // the control's timer id
// An inch is 2540 HIMETRIC units or 1440 twips, so one twip is about 1.76 units. Resize multiplies
// by this; show divides by it.
constexpr float kHimetricPerTwip = 2540.0f / 1440.0f;

// ---- Message boxes ------------------------------------------------------------------------

std::deque<std::string> g_message_boxes;  // texts of boxes confirmed, not yet checked
HHOOK g_hook = nullptr;

// A CBT hook that wmain sets on its own thread. It notes the text of a message box and answers it
// while the page is still waiting inside its MessageBox call, so the step that opened the box can
// return and go() can go on to the confirm step.
LRESULT CALLBACK watch_for_message_boxes(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wparam);
    wchar_t class_name[16] = {};
    GetClassNameW(box, class_name, 16);
    // #32770 is the window class of Windows dialogs. A longer class name is cut to 15 characters
    // by the call above and so cannot match by accident.
    if (std::wstring_view(class_name) == L"#32770") {
      wchar_t text[2048] = {};
      GetDlgItemTextW(box, 0xFFFF, text, 2048);
      g_message_boxes.push_back(win::utf8(std::wstring_view(text)));
      // Posted, not sent: the box is only now being activated, so the OK must wait in the queue
      // until the hook has returned and the box runs its own message loop.
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  }
  // The result of the chain goes back to Windows, because a value other than 0 from a CBT hook
  // would forbid the activation.
  return CallNextHookEx(g_hook, code, wparam, lparam);
}

// ---- The container's site -----------------------------------------------------------------

class Site : public IOleClientSite, public IOleInPlaceSite, public IDispatch {
 public:
  // The window is only lent: GetWindow hands it to the control as the parent to sit in, and wmain
  // destroys it after the run.
  explicit Site(HWND window) : window_(window) {}

  // The three bases each bring an IUnknown of their own, so IUnknown has to be answered with the
  // same one each time: COM compares those pointers to tell whether two interfaces belong to one
  // object.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
      *out = static_cast<IOleInPlaceSite*>(this);
    else if (riid == IID_IDispatch)
      *out = static_cast<IDispatch*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // Reaching 0 deletes nothing. The site is a member of Run, so the control has to let go of it
  // before Run ends; Run::release() sees to that.
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives in main()

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleWindow, IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = window_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // Has to be exactly S_OK: the control's DoVerb takes any other result, S_FALSE included, as a
  // refusal and fails the show.
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  // Offers no frame and no document window, so the caller gets two nulls and has nothing to
  // release. The place and the clip are both rect_, which the show step fills in before it calls
  // DoVerb.
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                             LPRECT position, LPRECT clip,
                                             LPOLEINPLACEFRAMEINFO) override {
    if (frame) *frame = nullptr;
    if (doc) *doc = nullptr;
    if (position) *position = rect_;
    if (clip) *clip = rect_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
  // The control chose its size: the container takes it as it is.
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT rect) override {
    // The show step passes the address of this same rect_ to DoVerb, so a size that the control
    // chooses during that call also changes what its `rect` argument points to.
    if (rect) rect_ = *rect;
    return S_OK;
  }
  // IDispatch: the ambient properties (user mode, display name).
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Ambient properties are asked for by their fixed DISPIDs, so no name needs to be known here.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  // Only the DISPID and the place for the result count; the call's flags and arguments are not
  // looked at.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    return win::ambient_property(id, win::Ambients{"Corvane"}, result);
  }

  // Public because Run's show step sets it directly; OnPosRectChange is the other writer.
  RECT rect_{0, 0, 0, 0};

 private:
  HWND window_;
  ULONG references_ = 1;
};

// ---- The run --------------------------------------------------------------------------------

std::string failure_text(const host::Failure& f) {
  // Gives "Overflow (6, Page)" for number 6 from source Page, and "Overflow (6)" when the source
  // is empty.
  return f.description + " (" + std::to_string(f.number) +
         (f.source.empty() ? "" : ", " + f.source) + ")";
}

// Carries out the steps of one scenario on at most one page at a time and stops at the first that
// fails. The scenario is held by reference and must outlive the run. No destructor lets go of the
// page: the owner calls release() after go(), whether or not it passed.
class Run {
 public:
  Run(const panel::Scenario& scenario, HWND window)
      : scenario_(scenario), site_(window), window_(window) {}

  bool go() {
    for (size_t i = 0; i < scenario_.steps.size(); ++i) {
      const panel::Step& step = scenario_.steps[i];
      // The type of the step's action picks the perform() overload, so a step type without one
      // stops the build instead of being skipped at run time.
      host::Status done = std::visit([&](const auto& a) { return perform(a); }, step.action);
      // The container paints only when a step says so.
      if (control_window_) ValidateRect(control_window_, nullptr);
      if (!done) {
        std::printf("FAIL step %zu at %s (%s): %s\n", i + 1, step.where.text().c_str(),
                    step.name.c_str(), failure_text(done.failure()).c_str());
        return false;
      }
      // A box has to be answered by the very next step. If step 3 opens two boxes and steps 4 and
      // 5 are confirms, one text is still waiting after step 4 and step 5 takes it. Were step 5 a
      // paint, the run would fail at step 4, unless the scenario confirms by itself.
      if (!g_message_boxes.empty() && !next_confirms(i)) {
        if (!scenario_.auto_confirm) {
          std::printf(
              "FAIL step %zu at %s (%s): message box '%s' is open but the next step is "
              "not a confirm\n",
              i + 1, step.where.text().c_str(), step.name.c_str(), g_message_boxes.front().c_str());
          return false;
        }
        // Texts nobody asked about are dropped, or a later confirm would be compared with an old
        // box.
        g_message_boxes.clear();
      }
    }
    std::printf("PASS %s: %zu steps on Windows (%d expect steps left to the Linux runner)\n",
                scenario_.file.filename().string().c_str(), scenario_.steps.size(), expects_);
    return true;
  }

  // Closes the page before the last reference goes, so that it leaves its site while the site
  // still exists. Clearing object_ makes a second call do nothing, which happens when a terminate
  // step has run before wmain calls this.
  void release() {
    if (object_) {
      object_->Close(OLECLOSE_NOSAVE);
      object_->Release();
      object_ = nullptr;
    }
  }

 private:
  // False after the last step too: a box opened there fails the run unless the scenario confirms
  // by itself.
  bool next_confirms(size_t i) const {
    return i + 1 < scenario_.steps.size() &&
           std::holds_alternative<panel::Confirm>(scenario_.steps[i + 1].action);
  }

  static host::Failure no_page(const char* what) {
    return {host::errors::kInvalidArgument, std::string("there is no page to ") + what,
            "Container"};
  }
  // Only failure codes become a failure. Success codes other than S_OK, such as the control's
  // OLEOBJ_S_INVALIDVERB, pass as done.
  static host::Status checked(HRESULT hr) {
    if (FAILED(hr)) return win::failure_of(hr, nullptr, "Container");
    return {};
  }

  host::Status perform(const panel::Create&) {
    // A terminate step clears object_, so a scenario may create a page again after it.
    if (object_)
      return host::Failure{host::errors::kInvalidArgument, "The page has been created already",
                           "Container"};
    CLSID clsid{};
    HOST_TRY(checked(CLSIDFromProgID(L"X412_Corvane.Corvane", &clsid)));
    // From here on Run owns the reference in object_; if siting the page fails, release() still
    // closes it.
    HOST_TRY(checked(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                      reinterpret_cast<void**>(&object_))));
    HOST_TRY(checked(object_->SetClientSite(&site_)));
    IOleWindow* ole_window = nullptr;
    // The control makes its window while it is being created, so the handle can be had before the
    // first show, and tick and paint work on a page that was never shown. Without IOleWindow the
    // handle stays null and both steps are refused.
    if (SUCCEEDED(object_->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&ole_window)))) {
      ole_window->GetWindow(&control_window_);
      ole_window->Release();
    }
    return {};
  }
  host::Status perform(const panel::Resize& r) {
    if (!object_) return no_page("resize");
    // HIMETRIC units are whole numbers, so a little is lost: 15 twips become 26 units, which the
    // control turns back into about 14.7 twips.
    SIZEL size{static_cast<LONG>(std::lround(r.width * kHimetricPerTwip)),
               static_cast<LONG>(std::lround(r.height * kHimetricPerTwip))};
    return checked(object_->SetExtent(DVASPECT_CONTENT, &size));
  }
  host::Status perform(const panel::Show&) {
    if (!object_) return no_page("show");
    // The control ignores a show while it is visible. Hiding it first makes its show handler run
    // again.
    if (shown_)
      HOST_TRY(checked(object_->DoVerb(OLEIVERB_HIDE, nullptr, &site_, 0, window_, nullptr)));
    SIZEL extent{};
    object_->GetExtent(DVASPECT_CONTENT, &extent);
    // From HIMETRIC to twips, then to pixels at 15 twips each: an extent of 19050 is 10800 twips,
    // or 720 pixels.
    site_.rect_ = RECT{0, 0, static_cast<LONG>(std::lround(extent.cx / kHimetricPerTwip / 15)),
                       static_cast<LONG>(std::lround(extent.cy / kHimetricPerTwip / 15))};
    HOST_TRY(checked(object_->DoVerb(OLEIVERB_SHOW, nullptr, &site_, 0, window_, &site_.rect_)));
    shown_ = true;
    return {};
  }
  host::Status perform(const panel::Paint&) {
    if (!object_ || !control_window_) return no_page("paint");
    // RDW_UPDATENOW has the window painted before the call returns, so the paint handler's calls
    // are journaled within this step and not some time later.
    RedrawWindow(control_window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return {};
  }
  host::Status perform(const panel::Tick& t) {
    if (!object_ || !control_window_) return no_page("tick");
    // Sent straight to the window procedure, so one tick has been dealt with before the next
    // begins. Posted ones would need a message loop, which go() does not run.
    for (int i = 0; i < t.count; ++i) SendMessageW(control_window_, WM_TIMER, kPageTimerId, 0);
    return {};
  }
  host::Status perform(const panel::Terminate&) {
    if (!object_) return no_page("terminate");
    release();
    // The window goes with the control; with a null handle a later paint or tick is refused
    // instead of reaching for it.
    control_window_ = nullptr;
    return {};
  }
  // The hook has already pressed OK. This step takes the oldest text noted and compares it; a
  // confirm without a text accepts whichever box it was.
  host::Status perform(const panel::Confirm& c) {
    if (g_message_boxes.empty()) {
      return host::Failure{host::errors::kInvalidArgument,
                           "there is no message box to confirm: confirm answers a box that the "
                           "step before it opened",
                           "Scenario"};
    }
    // Copied first, because pop_front() ends the string that front() refers to.
    std::string text = g_message_boxes.front();
    g_message_boxes.pop_front();
    if (c.text && *c.text != text) {
      return host::Failure{host::errors::kInvalidArgument,
                           "message box '" + text + "' is open but confirm names '" + *c.text + "'",
                           "Scenario"};
    }
    return {};
  }
  host::Status perform(const panel::Expect&) {
    ++expects_;
    return {};
  }
  host::Status perform(const panel::SetVariable& s) {
    return command(
        {{"op", "set"}, {"name", s.variable}, {"value", framework::to_json(s.converted)}});
  }
  host::Status perform(const panel::RaiseAlarm& r) {
    // An alarm comes in one of two forms: by id, for one the project knows, or spelled out in
    // full. When the second is absent the id must be there, since it is read without a check.
    if (!r.alarm) return command({{"op", "raise"}, {"id", *r.id}});
    return command({{"op", "raise_ad_hoc"},
                    {"group", r.alarm->group},
                    {"class", r.alarm->alarm_class},
                    {"colour", r.alarm->colour == runtime::AlarmColour::Yellow ? "yellow" : "red"},
                    {"text", r.alarm->text},
                    {"symbol", r.alarm->symbol}});
  }
  host::Status perform(const panel::ClearAlarm& c) {
    return command({{"op", "clear"}, {"id", c.id}});
  }
  host::Status perform(const panel::Fail& f) {
    const auto& fault = f.fault;
    for (const char* ours : {"Platform", "UserControl", "Timer", "Kurve", "Kurve.Font"}) {
      if (host::equal_ignoring_case(fault.target, ours)) {
        return host::Failure{host::errors::kInvalidArgument,
                             "faults of the platform and of the framework's own objects cannot be "
                             "planned on Windows ('" +
                                 fault.target + "')",
                             "Container"};
      }
    }
    // A child's placement, name and visibility are its extender's, which is the library's.
    for (const char* extender :
         {"Left", "Top", "Width", "Height", "Visible", "Name", "Parent", "Container", "Tag"}) {
      if (host::equal_ignoring_case(fault.member, extender)) {
        return host::Failure{host::errors::kInvalidArgument,
                             "faults of a child's extender members cannot be planned on Windows "
                             "('" +
                                 fault.target + "." + fault.member + "')",
                             "Container"};
      }
    }
    return command({{"op", "fail"},
                    {"target", fault.target},
                    {"member", fault.member},
                    {"number", fault.failure.number},
                    {"description", fault.failure.description},
                    {"source", fault.failure.source},
                    {"times", fault.times}});
  }
  host::Status perform(const panel::ClearFaults& c) {
    return command({{"op", "clear_faults"}, {"target", c.target}, {"member", c.member}});
  }
  host::Status perform(const panel::Click& c) {
    return command({{"op", "click"}, {"key", c.key}, {"force", c.force}});
  }
  host::Status perform(const panel::HeaderEvent& h) {
    using K = panel::HeaderEvent::Kind;
    // The last branch takes whatever is left, so a new kind needs a branch of its own or it is
    // sent as Highalarm.
    const char* event = h.kind == K::EreignisVorhanden        ? "EreignisVorhanden"
                        : h.kind == K::EreignisNichtVorhanden ? "EreignisNichtVorhanden"
                                                              : "Highalarm";
    return command(
        {{"op", "header"}, {"event", event}, {"alarm", h.alarm}, {"machine", h.machine}});
  }
  host::Status perform(const panel::AlarmInfoEvent& a) {
    using K = panel::AlarmInfoEvent::Kind;
    // As with the header events, a kind that is not named here goes out as GetParentInfo.
    const char* event = a.kind == K::EndOfTestMode    ? "EndOfTestMode"
                        : a.kind == K::GetAlarmSymbol ? "GetAlarmSymbol"
                                                      : "GetParentInfo";
    return command({{"op", "alarm_info"}, {"event", event}, {"symbol", a.symbol}});
  }

  // Sends one command as JSON text and turns the answer into a status; the runtime steps go
  // through here.
  host::Status command(const nlohmann::json& c) {
    std::string reply(4096, '\0');
    int rc = CorvaneStandInsCommand(framework::json_text(c).c_str(), reply.data(), static_cast<int>(reply.size()));
    if (rc == 0) return {};
    // Parsed from c_str() so that reading ends at the first zero: the string itself is 4096
    // characters long, mostly zeros behind the text. The last argument makes bad JSON a discarded
    // value instead of an exception.
    auto parsed = nlohmann::json::parse(reply.c_str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.contains("failure")) {
      return host::Failure{host::errors::kInvalidArgument, "the stand-ins refused " + framework::json_text(c),
                           "Container"};
    }
    const auto& f = parsed["failure"];
    // Fields missing from the reply become 0 or an empty text.
    return host::Failure{f.value("number", 0), f.value("description", std::string()),
                         f.value("source", std::string())};
  }

  const panel::Scenario& scenario_;
  Site site_;
  HWND window_;
  // Owned by the control; kept here only to paint it, validate it and send it ticks.
  HWND control_window_ = nullptr;
  IOleObject* object_ = nullptr;
  bool shown_ = false;
  int expects_ = 0;
};

// Gives the word after `option`, or an empty text. The loop ends one short of the last word, so an
// option with nothing behind it counts as not given.
std::string argument_after(int argc, wchar_t** argv, const wchar_t* option) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::wstring_view(argv[i]) == option) return win::utf8(std::wstring_view(argv[i + 1]));
  }
  return {};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: container_host SCENARIO [--project DIR] [--journal FILE] "
                 "[--error-log FILE]\n");
    return 2;
  }
  std::filesystem::path scenario_file(argv[1]);
  auto loaded = panel::load_scenario(scenario_file);
  if (!loaded) {
    std::fprintf(stderr, "container_host: %s\n", loaded.failure().description.c_str());
    return 2;
  }
  panel::Scenario scenario = std::move(loaded).value();
  std::string project_arg = argument_after(argc, argv, L"--project");
  // A folder on the command line wins over the one the scenario names, and is made absolute from
  // the current directory.
  std::filesystem::path project_folder =
      !project_arg.empty()
          ? std::filesystem::absolute(std::filesystem::path(win::wide(project_arg)))
          : scenario.project.value_or(std::filesystem::path());
  auto project = runtime::load_project(project_folder);
  if (!project) {
    std::fprintf(stderr, "container_host: %s\n", project.failure().description.c_str());
    return 2;
  }
  if (auto checked = panel::check_against_project(scenario, project.value()); !checked) {
    std::fprintf(stderr, "container_host: %s\n", checked.failure().description.c_str());
    return 2;
  }

  if (FAILED(OleInitialize(nullptr))) return 2;
  char error[1024] = {};
  std::string error_log = argument_after(argc, argv, L"--error-log");
  if (CorvaneStandInsOpen(win::utf8(project_folder.wstring()).c_str(), error_log.c_str(), error,
                          sizeof error) != 0) {
    std::fprintf(stderr, "container_host: %s\n", error);
    return 2;
  }

  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"CorvaneContainerHost";
  RegisterClassW(&wc);
  HWND window = CreateWindowW(wc.lpszClassName, L"Corvane", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              0, 0, 1300, 1100, nullptr, nullptr, wc.hInstance, nullptr);
  // SW_SHOWNA shows the window without activating it.
  ShowWindow(window, SW_SHOWNA);
  // For this thread alone, which is the one that runs the steps, and set before the first of them
  // so that no box is missed.
  g_hook = SetWindowsHookExW(WH_CBT, watch_for_message_boxes, nullptr, GetCurrentThreadId());

  bool passed = false;
  {
    Run run(scenario, window);
    passed = run.go();
    // A failed step can leave the page open. Closing it here, while the site in `run` still
    // exists, also puts its last calls into the journal written below.
    run.release();
  }
  CoFreeUnusedLibraries();

  std::string journal = argument_after(argc, argv, L"--journal");
  int rc = passed ? 0 : 1;
  // Written after a failed run as well, to show how far it came. A journal that cannot be written
  // changes the exit code to 2, whatever the steps gave.
  if (!journal.empty() && CorvaneStandInsWriteJournal(journal.c_str()) != 0) {
    std::fprintf(stderr, "container_host: cannot write %s\n", journal.c_str());
    rc = 2;
  }
  UnhookWindowsHookEx(g_hook);
  DestroyWindow(window);
  // ExitProcess does not go through the C runtime's exit, so output still in the buffer could be
  // lost without this.
  std::fflush(stdout);
  // The stand-ins' objects live in the module state of the page's library; the process
  // ends here without tearing COM down around them.
  ExitProcess(static_cast<UINT>(rc));
}
