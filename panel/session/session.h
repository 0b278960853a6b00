#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/instruments.h"
#include "host/result.h"
#include "line/broker_link.h"
#include "platform/class_registry.h"
#include "platform/container.h"
#include "platform/label_object.h"
#include "platform/library_loader.h"
#include "platform/standin_platform.h"
#include "platform/timer_object.h"
#include "platform/user_control_object.h"
#include "runtime/runtime.h"

namespace panel {

// The page's class, as the panel creates it.
inline constexpr const char* kPageProgId = "X412_Corvane.Corvane";

struct SessionOptions {
  std::filesystem::path project;    // the project folder
  std::filesystem::path library;    // the control library file
  std::filesystem::path registry;   // the class registry file
  std::filesystem::path error_log;  // empty: error reports in memory only
  platform::Display display;
  // The line's broker, a second source of the runtime's variables and alarms beside the
  // project; none: the project alone.
  std::optional<line::BrokerOptions> broker;
};

// The page's children as our stand-ins, kept from creation on so that what the page last
// showed can still be read after it has gone. Any of them may be null (a child whose
// creation failed, or no page yet).
struct PageObjects {
  std::shared_ptr<platform::UserControlObject> surface;
  std::shared_ptr<platform::TimerObject> timer;
  std::shared_ptr<platform::LabelObject> label;  // Kurve
  std::shared_ptr<runtime::FooterControl> footer;
  std::shared_ptr<runtime::HeaderControl> header;
  std::shared_ptr<runtime::LanguageTextControl> heading;  // Überschrift
  std::shared_ptr<runtime::VariableServerControl> variable_server;
  std::shared_ptr<runtime::AlarmInfoControl> alarm_info;
};

// The page's answer to a GetAlarmSymbol that the host raised itself.
struct SymbolAnswer {
  std::string name;
  host::DispatchPtr picture;
};

// The name of the page that a scenario or the panel does not name: the only page of a
// session with one.
inline constexpr std::string_view kOnlyPage = "";

// The failure number of an input for a page that was never created.
inline constexpr int32_t kUnknownPage = static_cast<int32_t>(0x80041030u);

// The pages of one host program on a fresh stand-in platform and runtime: the host
// program's side of the pages, with every input a page has as one call. The scenario runner
// drives it step by step; the live panel drives it from the browser.
//
// Every page lives in a container of its own, and all of them are instances of the one
// loaded control library, so they share its module state (scale state, error state, the
// runtime's service objects), as pages of one panel do. Each input names its page (empty:
// the one without a name); the runtime's variables and alarms are the line's and have no
// page. In the journal and the fault plan a named page's calls carry its name.
//
// Every input runs on the calling thread until the page's handler has returned. Message
// boxes go to the handler set with on_message_box(); without one they fail.
class Session {
 public:
  // Takes the options; loads the project and the control library and sets up the
  // platform, the runtime (connected to the broker when one is given, with its retained
  // state taken) and an empty container for the page without a name. Fails as
  // runtime::load_project fails (53, or kInvalidProject with file:line), as
  // platform::ControlLibrary::load fails (48, 453) for a library that cannot be used, and
  // as line::BrokerLink::open fails.
  static host::Result<std::unique_ptr<Session>> open(const SessionOptions& options);

  // Destroys the pages that are alive, the latest first.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Who answers the page's message boxes: returns when the box is confirmed, or a failure
  // that the page sees as the message box's failure.
  void on_message_box(std::function<host::Status(std::string_view text)> answer) {
    answer_ = std::move(answer);
  }

  // ---- Inputs of a page ------------------------------------------------------------------

  // Registers the control library in the registry file (DllRegisterServer) and finds the
  // page class there by its ProgID, gets its class object (the first time), and creates the
  // page of that name in a container of its own, which creates the children and runs the
  // creation handler. Fails as registration, loading or the container fail; a second
  // create of one page fails with 5.
  host::Status create(std::string_view page = kOnlyPage);
  // The other inputs fail with kUnknownPage for a named page that was never created.
  host::Status resize(float width_twips, float height_twips, std::string_view page = kOnlyPage);
  host::Status show(std::string_view page = kOnlyPage);
  host::Status paint(std::string_view page = kOnlyPage);
  // Takes a number of ticks; delivers that many ticks of the page's timer (a timer that is
  // off lets them pass). Returns how many reached the page.
  host::Result<int> tick(int count, std::string_view page = kOnlyPage);
  // The page's shutdown; the children stay readable through objects().
  host::Status terminate(std::string_view page = kOnlyPage);

  // The operator presses a footer key. Returns whether the footer raised TasteClick (an
  // inactive key raises nothing unless forced). Fails with 91 without a footer.
  host::Result<bool> click(int key, bool force, std::string_view page = kOnlyPage);
  // The header's events. Fail with 91 without a header.
  host::Status header_ereignis_vorhanden(std::string_view page = kOnlyPage);
  host::Status header_ereignis_nicht_vorhanden(std::string_view page = kOnlyPage);
  host::Status header_highalarm(int16_t alarm, int16_t machine, std::string_view page = kOnlyPage);
  // The alarm information component's events. Fail with 91 without the component.
  host::Status alarm_info_end_of_test_mode(std::string_view page = kOnlyPage);
  host::Result<SymbolAnswer> alarm_info_get_alarm_symbol(const std::string& name,
                                                         std::string_view page = kOnlyPage);
  host::Status alarm_info_get_parent_info(std::string_view page = kOnlyPage);

  // ---- Inputs of the line ----------------------------------------------------------------

  // The line changes a runtime variable (the variable servers tell the pages that follow
  // it). Fails as runtime::VariableStore::write fails.
  host::Status set_variable(std::string_view name, const host::Variant& value);
  // Raises a project alarm by its id, or an alarm of the host's own (returns its id; fails
  // with 52 for a symbol outside the project, as runtime::check_symbol says).
  host::Status raise_alarm(int32_t id);
  host::Result<int32_t> raise_alarm(const runtime::AlarmDefinition& alarm);
  host::Status clear_alarm(int32_t id);

  // What the line's broker brought since the last call, applied to the runtime's stores;
  // returns how many messages changed something (0 without a broker).
  size_t take_line_messages() { return line_ ? line_->apply_received() : 0; }
  // The broker link, or null without a broker.
  line::BrokerLink* line() { return line_.get(); }
  const line::BrokerLink* line() const { return line_.get(); }

  // Fault injection: the instruments' fault plan (a fault with a page fails only that
  // page's calls).
  void fail(framework::FaultPlan::Fault fault);
  void clear_faults(std::string_view target, std::string_view member);

  // ---- What there is to see ----------------------------------------------------------------

  const runtime::Project& project() const { return runtime_->project(); }
  runtime::Runtime& runtime() { return *runtime_; }
  const runtime::Runtime& runtime() const { return *runtime_; }
  framework::Instruments& instruments() { return *instruments_; }
  const framework::Instruments& instruments() const { return *instruments_; }
  const platform::StandInPlatform& platform() const { return *platform_; }
  // The names of the named pages, in the order of their creation.
  std::vector<std::string> named_pages() const;
  bool has_page(std::string_view page) const { return find(page) != nullptr; }
  // A page's container, children and message boxes; a page that was never created shows
  // as an empty container with no objects.
  const platform::Container& container(std::string_view page = kOnlyPage) const;
  const PageObjects& objects(std::string_view page = kOnlyPage) const;
  bool created(std::string_view page = kOnlyPage) const;
  // The texts of every message box the page showed, in order.
  const std::vector<std::string>& message_boxes(std::string_view page = kOnlyPage) const;
  // The page's answer to the latest GetAlarmSymbol, whoever raised it; null before any.
  std::optional<SymbolAnswer> last_symbol_answer(std::string_view page = kOnlyPage) const;

 private:
  struct Page {
    std::string name;
    std::unique_ptr<platform::Container> container;
    PageObjects objects;
    bool created = false;
    std::vector<std::string> message_boxes;
    std::optional<SymbolAnswer> host_symbol_answer;
    int symbol_requests_at_host_answer = 0;  // the component's own requests by then
  };

  Session() = default;
  const Page* find(std::string_view page) const;
  // The page of that name, or a failure for one that was never created.
  host::Result<Page*> page_for_input(std::string_view page);
  Page& add_page(std::string_view name);
  void keep_page_objects(Page& page);
  // The project's code page and locale for the platform and the conversions. Fails with
  // runtime::kInvalidProject when this machine has no converter or locale data for them.
  host::Status use_panel_settings();

  SessionOptions options_;
  // In this order, so that they go in reverse: the pages before their library, the library
  // (whose module state holds runtime objects) before the runtime, the runtime before the
  // instruments that every stand-in journals into.
  std::unique_ptr<framework::Instruments> instruments_;
  std::unique_ptr<platform::ClassRegistry> registry_;
  std::unique_ptr<platform::StandInPlatform> platform_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::unique_ptr<line::BrokerLink> line_;  // goes after the pages, before the runtime
  std::shared_ptr<platform::ControlLibrary> library_;
  platform::LoadedClass page_class_;
  std::vector<std::unique_ptr<Page>> pages_;  // the one without a name first

  std::function<host::Status(std::string_view)> answer_;
};

}  // namespace panel
