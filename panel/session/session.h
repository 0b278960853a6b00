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

// One page on a fresh stand-in platform and runtime: the host program's side of the page,
// with every input the page has as one call. The scenario runner drives it step by step;
// the live panel drives it from the browser.
//
// Every input runs on the calling thread until the page's handler has returned. Message
// boxes go to the handler set with on_message_box(); without one they fail.
class Session {
 public:
  // Takes the options; loads the project and the control library and sets up the
  // platform, the runtime and an empty container. Fails as runtime::load_project fails
  // (53, or kInvalidProject with file:line), and as platform::ControlLibrary::load fails
  // (48, 453) for a library that cannot be used.
  static host::Result<std::unique_ptr<Session>> open(const SessionOptions& options);

  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Who answers the page's message boxes: returns when the box is confirmed, or a failure
  // that the page sees as the message box's failure.
  void on_message_box(std::function<host::Status(std::string_view text)> answer) {
    answer_ = std::move(answer);
  }

  // ---- Inputs ----------------------------------------------------------------------------

  // Registers the control library in the registry file (DllRegisterServer), finds the page
  // class there by its ProgID, gets its class object and creates the page in the container,
  // which creates the children and runs the creation handler. Fails as registration,
  // loading or the container fail; a second create fails with 5.
  host::Status create();
  host::Status resize(float width_twips, float height_twips);
  host::Status show();
  host::Status paint();
  // Takes a number of ticks; delivers that many ticks of the page's timer (a timer that is
  // off lets them pass). Returns how many reached the page.
  host::Result<int> tick(int count);
  // The page's shutdown; the children stay readable through objects().
  host::Status terminate();

  // The line changes a runtime variable (the variable server tells the page when it
  // follows it). Fails as runtime::VariableStore::write fails.
  host::Status set_variable(std::string_view name, const host::Variant& value);
  // Raises a project alarm by its id, or an alarm of the host's own (returns its id; fails
  // with 52 for a symbol outside the project, as runtime::check_symbol says).
  host::Status raise_alarm(int32_t id);
  host::Result<int32_t> raise_alarm(const runtime::AlarmDefinition& alarm);
  host::Status clear_alarm(int32_t id);

  // Fault injection: the instruments' fault plan.
  void fail(framework::FaultPlan::Fault fault);
  void clear_faults(std::string_view target, std::string_view member);

  // The operator presses a footer key. Returns whether the footer raised TasteClick (an
  // inactive key raises nothing unless forced). Fails with 91 without a footer.
  host::Result<bool> click(int key, bool force);
  // The header's events. Fail with 91 without a header.
  host::Status header_ereignis_vorhanden();
  host::Status header_ereignis_nicht_vorhanden();
  host::Status header_highalarm(int16_t alarm, int16_t machine);
  // The alarm information component's events. Fail with 91 without the component.
  host::Status alarm_info_end_of_test_mode();
  host::Result<SymbolAnswer> alarm_info_get_alarm_symbol(const std::string& name);
  host::Status alarm_info_get_parent_info();

  // ---- What there is to see ----------------------------------------------------------------

  const runtime::Project& project() const { return runtime_->project(); }
  runtime::Runtime& runtime() { return *runtime_; }
  const runtime::Runtime& runtime() const { return *runtime_; }
  framework::Instruments& instruments() { return *instruments_; }
  const framework::Instruments& instruments() const { return *instruments_; }
  const platform::Container& container() const { return *container_; }
  const platform::StandInPlatform& platform() const { return *platform_; }
  const PageObjects& objects() const { return objects_; }
  bool created() const { return created_; }
  // The texts of every message box the page showed, in order.
  const std::vector<std::string>& message_boxes() const { return message_boxes_; }
  // The page's answer to the latest GetAlarmSymbol, whoever raised it; null before any.
  std::optional<SymbolAnswer> last_symbol_answer() const;

 private:
  Session() = default;
  void keep_page_objects();
  // The project's code page and locale for the platform and the conversions. Fails with
  // runtime::kInvalidProject when this machine has no converter or locale data for them.
  host::Status use_panel_settings();

  SessionOptions options_;
  // In this order, so that they go in reverse: the page before its library, the library
  // (whose module state holds runtime objects) before the runtime, the runtime before the
  // instruments that every stand-in journals into.
  std::unique_ptr<framework::Instruments> instruments_;
  std::unique_ptr<platform::ClassRegistry> registry_;
  std::unique_ptr<platform::StandInPlatform> platform_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::shared_ptr<platform::ControlLibrary> library_;
  platform::LoadedClass page_class_;
  std::unique_ptr<platform::Container> container_;
  PageObjects objects_;

  bool created_ = false;
  std::function<host::Status(std::string_view)> answer_;
  std::vector<std::string> message_boxes_;
  std::optional<SymbolAnswer> host_symbol_answer_;
  int symbol_requests_at_host_answer_ = 0;  // the component's own requests by then
};

}  // namespace panel
