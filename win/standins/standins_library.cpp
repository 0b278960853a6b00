// Our stand-ins for the runtime (variable and alarm services, language-indexed text,
// variable server, alarm information), the maker's header and footer and the error-log
// component, as one in-process COM server built from the same runtime code as on Linux.
// Every call the page makes on them is journaled as on Linux; the journal also takes the
// lines of the control library (CorvaneStandInsTrace), so that one journal holds every
// host call of the process in order.
//
// The runtime opens its project when the test container says so (CorvaneStandInsOpen), or
// else at the first creation from the environment: CORVANE_PROJECT (the project folder)
// and CORVANE_ERROR_LOG (the error-log file; unset: reports in memory only).

#include <windows.h>

#include <oleauto.h>
#include <olectl.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "framework/journal.h"
#include "framework/json_text.h"
#include "runtime/alarm_info_control.h"
#include "runtime/alarm_store.h"
#include "runtime/error_log_component.h"
#include "runtime/footer_control.h"
#include "runtime/header_control.h"
#include "runtime/language_text_control.h"
#include "runtime/project.h"
#include "runtime/services.h"
#include "runtime/variable_server_control.h"
#include "runtime/variable_store.h"
#include "win/class_factory.h"
#include "win/com_text.h"
#include "win/com_variant.h"
#include "win/registry_keys.h"
#include "win/standins/standin_server.h"

namespace {

// Set by DllMain and read by class_info() and DllRegisterServer(), which need the path of this
// library itself, not that of the program that loaded it.
HMODULE g_module = nullptr;

const GUID kTypeLibraryGuid = {
    0x0b9d3a52, 0x6e41, 0x4c7a, {0x9f, 0x20, 0x41, 0x2c, 0x0a, 0x7e, 0x10, 0x00}};

// The opened runtime: what runtime::Runtime holds on Linux, without its class registry.
struct StandIns {
  framework::Instruments instruments;
  std::shared_ptr<runtime::Project> project;
  std::filesystem::path error_log_path;
  std::shared_ptr<runtime::VariableStore> variables;
  std::shared_ptr<runtime::AlarmStore> alarms;
  std::shared_ptr<runtime::VariableServiceObject> variable_service;
  std::shared_ptr<runtime::AlarmServiceObject> alarm_service;
  // Created once and shared with each error-log component, so the reports outlive the component
  // that took them.
  std::shared_ptr<runtime::ErrorReports> reports = std::make_shared<runtime::ErrorReports>();
  // Weak, so that a command can find the control while its COM server alone keeps it alive. Each
  // creation overwrites the pointer: with two footers, commands reach the second, and once that
  // one is released they find none, even if the first still lives.
  std::weak_ptr<runtime::FooterControl> footer;
  std::weak_ptr<runtime::HeaderControl> header;
  std::weak_ptr<runtime::AlarmInfoControl> alarm_info;
  std::weak_ptr<runtime::VariableServerControl> variable_server;
  std::vector<std::string> journal;  // JSON lines, numbered in order
  // While the framework makes its own calls: the journal's pauses and the fault plan.
  std::vector<std::unique_ptr<framework::Journal::Pause>> pauses;
  framework::FaultPlan planned;
};

// Null until open_runtime() has built everything, then set for the rest of the process. A non-null
// pointer therefore means a complete runtime.
StandIns* g_standins = nullptr;
// The reason of the last failure inside standins(), which CorvaneStandInsCommand puts into its
// reply. A failure of CorvaneStandInsOpen goes straight to its caller and is not kept here.
std::string g_open_failure;

// Needs an open runtime, as it goes through g_standins. The number is the current length plus one:
// the first line gets 1, and after 41 lines the next gets 42. This stays gapless only while
// nothing is removed from the vector.
void append_line(nlohmann::json entry) {
  entry["seq"] = g_standins->journal.size() + 1;
  g_standins->journal.push_back(framework::json_text(entry));
}

host::Status open_runtime(const std::filesystem::path& folder, std::filesystem::path error_log) {
  // A second opening succeeds without looking at its arguments: the project opened first stays.
  if (g_standins) return {};
  auto loaded = runtime::load_project(folder);
  if (!loaded) return loaded.failure();
  auto* s = new StandIns();  // lives as long as the library
  // The order matters from here: the stores are built from the project, and the services from the
  // stores. A failed load has already returned above, leaving g_standins null, so a later call can
  // try again.
  s->project = std::make_shared<runtime::Project>(std::move(loaded).value());
  s->error_log_path = std::move(error_log);
  s->variables = std::make_shared<runtime::VariableStore>(s->project->variables);
  s->alarms = std::make_shared<runtime::AlarmStore>(s->project->alarms);
  s->variable_service =
      std::make_shared<runtime::VariableServiceObject>(s->instruments, s->variables);
  s->alarm_service =
      std::make_shared<runtime::AlarmServiceObject>(s->instruments, s->alarms, s->project->folder);
  // Moves each record into the JSON-line journal at once, where it gets its number among the lines
  // of the other modules. The entry is converted before clear(), so the line no longer depends on
  // what the runtime's journal holds. Nothing may be recorded before g_standins is set below,
  // because append_line() uses it.
  s->instruments.journal.on_record = [s](const framework::JournalEntry& entry) {
    nlohmann::json line = framework::to_json(entry);
    s->instruments.journal.clear();
    append_line(std::move(line));
  };
  g_standins = s;
  return {};
}

// Returns the open runtime, opening it from the environment when needed, or null with the reason
// in g_open_failure. A failure is not final: the next call reads the environment and tries again.
StandIns* standins() {
  if (g_standins) return g_standins;
  const char* folder = std::getenv("CORVANE_PROJECT");
  const char* log = std::getenv("CORVANE_ERROR_LOG");
  if (!folder) {
    g_open_failure = "no project: CORVANE_PROJECT is not set";
    return nullptr;
  }
  if (auto opened = open_runtime(folder, log ? log : ""); !opened) {
    g_open_failure = opened.failure().description;
  }
  return g_standins;
}

// Returns a reference that the caller must release, or null when the type library cannot be loaded
// or lacks the class. The library is loaded on the first call only, and a failed load is not
// repeated. REGKIND_NONE keeps the loading from registering anything.
ITypeInfo* class_info(const GUID& clsid) {
  static ITypeLib* library = [] {
    ITypeLib* loaded = nullptr;
    std::wstring file = win::module_file(g_module);
    if (FAILED(LoadTypeLibEx(file.c_str(), REGKIND_NONE, &loaded))) loaded = nullptr;
    return loaded;
  }();
  ITypeInfo* info = nullptr;
  if (!library || FAILED(library->GetTypeInfoOfGuid(clsid, &info))) return nullptr;
  return info;
}

// A control that the page shows has a place on it; the others are invisible at run time,
// as their misc status tells the container.
constexpr DWORD kShown = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
constexpr DWORD kNotShown = OLEMISC_INVISIBLEATRUNTIME | OLEMISC_SETCLIENTSITEFIRST;

// One row per creatable class: what registration writes, what the container is told as misc
// status, and how the object is made. `make` is a plain function pointer, so its lambdas cannot
// capture and get the runtime as their argument.
struct StandInClass {
  const char* class_id;
  const char* prog_id;
  const char* name;
  DWORD misc_status;
  std::shared_ptr<framework::MemberTableObject> (*make)(StandIns&);
};

// The position of a row is its identity: create<I> and kCreate use the same index. A new class
// needs its row here and one more create<> entry in kCreate.
const StandInClass kClasses[] = {
    {runtime::FooterControl::kClassId, runtime::FooterControl::kProgId, "Fußzeile", kShown,
     [](StandIns& s) -> std::shared_ptr<framework::MemberTableObject> {
       auto made =
           std::make_shared<runtime::FooterControl>(s.instruments, s.project->footer_in_use);
       s.footer = made;
       return made;
     }},
    {runtime::HeaderControl::kClassId, runtime::HeaderControl::kProgId, "Header", kShown,
     [](StandIns& s) -> std::shared_ptr<framework::MemberTableObject> {
       auto made = std::make_shared<runtime::HeaderControl>(s.instruments);
       s.header = made;
       return made;
     }},
    {runtime::LanguageTextControl::kClassId, runtime::LanguageTextControl::kProgId, "VWSIndex",
     kShown,
     [](StandIns& s) -> std::shared_ptr<framework::MemberTableObject> {
       return std::make_shared<runtime::LanguageTextControl>(s.instruments, s.project);
     }},
    {runtime::VariableServerControl::kClassId, runtime::VariableServerControl::kProgId,
     "VWSVarServer", kNotShown,
     [](StandIns& s) -> std::shared_ptr<framework::MemberTableObject> {
       auto made = std::make_shared<runtime::VariableServerControl>(s.instruments, s.variables);
       s.variable_server = made;
       return made;
     }},
    {runtime::AlarmInfoControl::kClassId, runtime::AlarmInfoControl::kProgId, "VWAlarmInfo",
     kNotShown,
     [](StandIns& s) -> std::shared_ptr<framework::MemberTableObject> {
       auto made = std::make_shared<runtime::AlarmInfoControl>(s.instruments, s.alarms);
       s.alarm_info = made;
       return made;
     }},
    {host::VariableService::kClassId, runtime::VariableServiceObject::kProgId, "VariableService",
     kNotShown,
     [](StandIns& s) -> std::shared_ptr<framework::MemberTableObject> {
       // The two services hand out the one object made in open_runtime(). Every creation wraps it
       // in a new COM server, so all clients see the same state.
       return s.variable_service;
     }},
    {host::AlarmService::kClassId, runtime::AlarmServiceObject::kProgId, "AlarmService", kNotShown,
     [](StandIns& s) -> std::shared_ptr<framework::MemberTableObject> { return s.alarm_service; }},
    {host::ErrorLog::kClassId, runtime::ErrorLogComponent::kProgId, "ErrorLog", kNotShown,
     [](StandIns& s) -> std::shared_ptr<framework::MemberTableObject> {
       // A new component per creation, but all of them share the log path and the reports.
       return std::make_shared<runtime::ErrorLogComponent>(s.instruments, s.error_log_path,
                                                           s.reports);
     }},
};

// The class factory takes a bare function without further data, so the table index is compiled in
// as I: create<3> makes the variable server.
template <size_t I>
HRESULT create(REFIID riid, void** out) {
  StandIns* s = standins();
  if (!s) return CO_E_SERVER_EXEC_FAILURE;
  GUID clsid{};
  win::guid_of_text(kClasses[I].class_id, clsid);
  ITypeInfo* info = class_info(clsid);
  auto* server = new win::StandInServer(kClasses[I].make(*s), info, kClasses[I].misc_status);
  // The server has taken its own reference to the class info, so the one from class_info() is
  // given back here.
  if (info) info->Release();
  HRESULT hr = server->QueryInterface(riid, out);
  // Drops the creator's reference after QueryInterface has taken the caller's. If the interface
  // was refused, no reference is left and the server goes away.
  server->Release();
  return hr;
}

using Create = HRESULT (*)(REFIID, void**);
constexpr Create kCreate[] = {create<0>, create<1>, create<2>, create<3>,
                              create<4>, create<5>, create<6>, create<7>};
// Checks the number of entries only. Their order must be kept by hand, since DllGetClassObject
// picks kCreate[i] for row i.
static_assert(std::size(kCreate) == std::size(kClasses));

// ---- What the test container asks ----------------------------------------------------------

host::Variant variant_of_json(const nlohmann::json& j) {
  // A missing or unknown type gives Empty. The other types, Null apart, need a "value" of a
  // fitting JSON kind.
  const std::string type = j.value("type", "Empty");
  const nlohmann::json& v = j.contains("value") ? j["value"] : nlohmann::json();
  if (type == "Null") return host::Variant(host::Null);
  if (type == "Boolean") return host::Variant(v.get<bool>());
  // Numbers outside the narrow type wrap instead of failing: 300 as Byte becomes 44, and 40000 as
  // Integer becomes -25536.
  if (type == "Byte") return host::Variant(static_cast<uint8_t>(v.get<int>()));
  if (type == "Integer") return host::Variant(static_cast<int16_t>(v.get<int>()));
  if (type == "Long") return host::Variant(v.get<int32_t>());
  if (type == "Single") return host::Variant(v.get<float>());
  if (type == "Double") return host::Variant(v.get<double>());
  if (type == "String") return host::Variant(v.get<std::string>());
  return host::Variant();
}

// The answer when a command addresses a control that was never created or has been released, for
// example "there is no footer".
host::Failure no_object(const char* what) {
  return {host::errors::kObjectNotSet, std::string("there is no ") + what, "Panel"};
}

// Runs one command, chosen by "op". Keys read with at() are required, those read with value() have
// a default. Commands for a control lock its weak pointer first, which also keeps the control
// alive while its event handlers run.
host::Result<nlohmann::json> command(StandIns& s, const nlohmann::json& c) {
  const std::string op = c.at("op").get<std::string>();
  nlohmann::json reply = {{"ok", true}};
  // Turns the outcome of a store's call into this function's result: its failure, or the plain
  // {"ok": true}.
  auto status = [&](const host::Status& st) -> host::Result<nlohmann::json> {
    if (!st) return st.failure();
    return reply;
  };
  if (op == "click") {
    auto footer = s.footer.lock();
    if (!footer) return no_object("footer");
    reply["raised"] = footer->click(c.at("key").get<int>(), c.value("force", false));
    return reply;
  }
  if (op == "header") {
    auto header = s.header.lock();
    if (!header) return no_object("header");
    // Any name other than the two tested raises the high alarm, which then needs "alarm" and
    // "machine".
    const std::string event = c.at("event").get<std::string>();
    if (event == "EreignisVorhanden")
      header->raise_ereignis_vorhanden();
    else if (event == "EreignisNichtVorhanden")
      header->raise_ereignis_nicht_vorhanden();
    else
      header->raise_highalarm(static_cast<int16_t>(c.at("alarm").get<int>()),
                              static_cast<int16_t>(c.at("machine").get<int>()));
    return reply;
  }
  if (op == "alarm_info") {
    auto info = s.alarm_info.lock();
    if (!info) return no_object("alarm information component");
    // Here too the last branch takes any other name and raises GetParentInfo with 0 and an empty
    // text.
    const std::string event = c.at("event").get<std::string>();
    if (event == "EndOfTestMode") {
      info->end_test_mode();
    } else if (event == "GetAlarmSymbol") {
      host::Variant args[] = {host::Variant(c.at("symbol").get<std::string>()),
                              host::Variant(host::DispatchPtr())};
      info->raise("GetAlarmSymbol", args);
    } else {
      host::Variant args[] = {host::Variant(int32_t{0}), host::Variant("")};
      info->raise("GetParentInfo", args);
    }
    return reply;
  }
  if (op == "change_with_array") {
    // A real runtime's variable server may send an array as the value of its variable.
    auto server = s.variable_server.lock();
    if (!server) return no_object("variable server");
    const auto& numbers = c.at("values");
    // A zero-based vector of Longs: [5, 7] gives elements 0 and 1. SafeArrayPutElement copies each
    // number, so the local `n` may be reused.
    SAFEARRAY* elements = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(numbers.size()));
    if (!elements) return host::Failure{7, "Out of memory", "StandIns"};
    for (LONG i = 0; i < static_cast<LONG>(numbers.size()); ++i) {
      LONG n = numbers[static_cast<size_t>(i)].get<int32_t>();
      SafeArrayPutElement(elements, &i, &n);
    }
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_I4;
    array.parray = elements;
    host::Variant args[] = {
        host::Variant(host::DispatchPtr(std::make_shared<win::ArrayValue>(array))),
        runtime::VariableServerControl::kQualityGood, 0.0, host::Variant(server->variable_name()),
        int32_t{0}};
    // Destroys the SAFEARRAY before the event is raised, so the ArrayValue made above must hold
    // its own copy.
    VariantClear(&array);
    server->raise("Change", args);
    return reply;
  }
  if (op == "set")
    return status(
        s.variables->write(c.at("name").get<std::string>(), variant_of_json(c.at("value"))));
  if (op == "raise") return status(s.alarms->raise(c.at("id").get<int32_t>()));
  if (op == "raise_ad_hoc") {
    // Only "yellow" gives a yellow alarm; any other colour text gives a red one. The reply carries
    // the new alarm's id, which "clear" takes.
    auto id = s.alarms->raise_ad_hoc(
        c.at("group").get<int32_t>(), c.at("class").get<int32_t>(),
        c.at("colour").get<std::string>() == "yellow" ? runtime::AlarmColour::Yellow
                                                      : runtime::AlarmColour::Red,
        c.at("text").get<std::string>(), c.value("symbol", std::string()));
    if (!id) return id.failure();
    reply["id"] = id.value();
    return reply;
  }
  if (op == "clear") return status(s.alarms->clear(c.at("id").get<int32_t>()));
  if (op == "fail") {
    s.instruments.faults.add(
        {c.at("target").get<std::string>(), c.at("member").get<std::string>(),
         host::Failure{c.at("number").get<int32_t>(), c.value("description", std::string()),
                       c.value("source", std::string())},
         c.value("times", -1)});
    return reply;
  }
  if (op == "clear_faults") {
    // Without "target" or "member" the pattern "*" stands in for it.
    s.instruments.faults.clear(c.value("target", std::string("*")),
                               c.value("member", std::string("*")));
    return reply;
  }
  return host::Failure{host::errors::kInvalidArgument, "unknown command '" + op + "'", "StandIns"};
}

// Always terminates the text and cuts what does not fit: with a size of 8, "no project" arrives as
// "no proj". The cut counts bytes, so it can fall inside a UTF-8 character. Without a buffer
// nothing is written.
void copy_out(const std::string& text, char* out, int size) {
  if (!out || size <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  // Runs under the loader lock, so it only keeps the module handle. Type library and project are
  // opened later, on first use.
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

// Collects six values per class, 48 for the eight classes, and writes them in one call. The type
// library follows only when that has succeeded; if its registration fails, the class entries stay.
STDAPI DllRegisterServer() {
  const std::wstring library = win::module_file(g_module);
  if (library.empty()) return SELFREG_E_CLASS;
  std::vector<win::RegistryValue> values;
  for (const StandInClass& c : kClasses) {
    const std::wstring clsid = L"CLSID\\" + win::wide(c.class_id);
    const std::wstring prog_id = win::wide(c.prog_id);
    values.push_back({clsid, L"", win::wide(c.name)});
    values.push_back({clsid + L"\\InprocServer32", L"", library});
    // COM then calls each object in the single-threaded apartment it was created in, or marshals
    // the call there.
    values.push_back({clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"});
    values.push_back({clsid + L"\\ProgID", L"", prog_id});
    values.push_back({prog_id, L"", win::wide(c.name)});
    values.push_back({prog_id + L"\\CLSID", L"", win::wide(c.class_id)});
  }
  if (FAILED(win::write_values(values))) return SELFREG_E_CLASS;
  return win::register_type_library(library);
}

STDAPI DllUnregisterServer() {
  // The GUID, the version 1.0 and the system kind must match the registered library; a 64-bit
  // build asks for SYS_WIN64. The result is ignored, so a library that was not registered does not
  // keep the class keys from being deleted.
  UnRegisterTypeLib(kTypeLibraryGuid, 1, 0, LOCALE_NEUTRAL,
                    sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
  std::vector<std::wstring> keys;
  for (const StandInClass& c : kClasses) {
    keys.push_back(L"CLSID\\" + win::wide(c.class_id));
    keys.push_back(win::wide(c.prog_id));
  }
  return FAILED(win::delete_keys(keys)) ? SELFREG_E_CLASS : S_OK;
}

// Finds the row whose class id equals `clsid` and returns a factory around its create function.
// The runtime is not opened here but when the factory creates an object, so a missing project
// shows up only then.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (size_t i = 0; i < std::size(kClasses); ++i) {
    GUID ours{};
    win::guid_of_text(kClasses[i].class_id, ours);
    if (clsid != ours) continue;
    auto* factory = new win::ClassFactory(kCreate[i]);
    HRESULT hr = factory->QueryInterface(riid, out);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
  // The runtime's state lives as long as the process.
  return S_FALSE;
}

// Opens the runtime on the project folder, with the error-log file (empty: in memory).
// Returns 0, or -1 with the reason in `error`.
extern "C" __declspec(dllexport) int CorvaneStandInsOpen(const char* project_folder,
                                                         const char* error_log, char* error,
                                                         int error_size) {
  // When the runtime is already open this returns 0 and keeps the first project, so the container
  // must call it before anything creates an object or sends a command.
  auto opened = open_runtime(std::filesystem::path(win::wide(project_folder)),
                             std::filesystem::path(win::wide(error_log ? error_log : "")));
  if (opened) return 0;
  copy_out(opened.failure().description, error, error_size);
  return -1;
}

// One journal line of another module of the process (a JSON object without its number).
extern "C" __declspec(dllexport) void CorvaneStandInsTrace(const char* json_line) {
  // May itself open the runtime from the environment; if that fails, the line is dropped.
  if (!standins() || !json_line) return;
  // Parses without exceptions: malformed text gives a discarded value, and no line is added.
  auto entry = nlohmann::json::parse(json_line, nullptr, false);
  if (!entry.is_discarded()) append_line(std::move(entry));
}

// Runs one JSON command of the test container on the runtime; writes the JSON reply
// ({"ok": true, ...} or {"failure": {...}}) into `reply`. Returns 0, or -1 when the
// command failed.
extern "C" __declspec(dllexport) int CorvaneStandInsCommand(const char* json_command, char* reply,
                                                            int reply_size) {
  StandIns* s = standins();
  nlohmann::json out;
  int rc = 0;
  if (!s) {
    out = {{"failure", framework::to_json(host::Failure{host::errors::kCannotCreateObject,
                                                        g_open_failure, "StandIns"})}};
    rc = -1;
  } else {
    // A null command is parsed as empty text, which is not JSON, and so ends as an
    // invalid-argument failure like any malformed command.
    auto parsed = nlohmann::json::parse(json_command ? json_command : "", nullptr, false);
    auto done = parsed.is_discarded()
                    ? host::Result<nlohmann::json>(host::invalid_argument("StandIns"))
                    : command(*s, parsed);
    if (done) {
      out = done.value();
    } else {
      out = {{"failure", framework::to_json(done.failure())}};
      rc = -1;
    }
  }
  // A reply longer than the buffer is cut and is then no longer valid JSON, while the return code
  // stays the same. The caller must provide enough room.
  copy_out(framework::json_text(out), reply, reply_size);
  return rc;
}

// The framework's own calls begin (1) or end (0): they are neither journaled nor failed by
// plan, as on Linux.
extern "C" __declspec(dllexport) void CorvaneStandInsPause(int paused) {
  StandIns* s = standins();
  if (!s) return;
  if (paused) {
    // Pauses nest, and only the outermost one sets the fault plan aside. For the calls 1, 1, 0, 0
    // the first stores it and the last restores it; storing again at the second would replace the
    // saved plan with the empty one.
    if (s->pauses.empty())
      s->planned = std::exchange(s->instruments.faults, framework::FaultPlan{});
    s->pauses.push_back(std::make_unique<framework::Journal::Pause>(s->instruments.journal));
  } else if (!s->pauses.empty()) {
    // Ending the last pause puts the plan back over the one in use meanwhile. An end without a
    // beginning is ignored.
    s->pauses.pop_back();
    if (s->pauses.empty()) s->instruments.faults = std::move(s->planned);
  }
}

// Writes the journal, one JSON line per entry. Returns 0, or -1 when the file cannot be
// written.
extern "C" __declspec(dllexport) int CorvaneStandInsWriteJournal(const char* path) {
  // Each call replaces the file with the whole journal so far. Binary mode keeps the line ends as
  // a single "\n". If the runtime was never opened, the file is left empty and the result is still
  // 0.
  std::ofstream file(std::filesystem::path(win::wide(path)), std::ios::binary | std::ios::trunc);
  if (!file) return -1;
  if (g_standins) {
    for (const std::string& line : g_standins->journal) file << line << "\n";
  }
  return file.good() ? 0 : -1;
}
