/*
 * Builds and wires the objects of one loaded project. The constructor makes one variable store,
 * one alarm store and one collection of error reports, and the objects made later receive shared
 * pointers to the ones they use. classes() turns the create functions and the two service members
 * into registry entries whose factories call back into this Runtime. Each create function hands
 * out the owning pointer and keeps a weak one, so an accessor can find the object without
 * extending its life.
 */
#include "runtime/runtime.h"

#include <utility>

namespace runtime {

host::Result<std::unique_ptr<Runtime>> Runtime::open(const std::filesystem::path& project_folder,
                                                     std::filesystem::path error_log_path,
                                                     framework::Instruments& instruments) {
  auto project = load_project(project_folder);
  // A failed load is handed on unchanged, before any store or service has been made.
  if (!project) return project.failure();
  return std::make_unique<Runtime>(std::move(project).value(), std::move(error_log_path),
                                   instruments);
}

// Members are initialised in the order the class declares them, which this list follows. project_
// has to come before the stores, because its argument is moved from and they read the variables
// and alarms through project_. The stores in turn come before the services that share them.
Runtime::Runtime(Project project, std::filesystem::path error_log_path,
                 framework::Instruments& instruments)
    : instruments_(instruments),
      project_(std::make_shared<Project>(std::move(project))),
      error_log_path_(std::move(error_log_path)),
      variables_(std::make_shared<VariableStore>(project_->variables)),
      alarms_(std::make_shared<AlarmStore>(project_->alarms)),
      variable_service_(std::make_shared<VariableServiceObject>(instruments, variables_)),
      alarm_service_(std::make_shared<AlarmServiceObject>(instruments, alarms_, project_->folder)),
      error_reports_(std::make_shared<ErrorReports>()) {}

namespace {

// Wraps a typed factory as a registry entry whose factory yields the general dispatch pointer.
// Callers must name Object explicitly: it cannot be deduced from a lambda, but once it is given
// the lambda converts to the std::function.
template <class Object>
framework::ClassEntry entry(std::string class_id, std::string prog_id,
                            std::function<std::shared_ptr<Object>()> make) {
  return {std::move(class_id), std::move(prog_id),
          [make = std::move(make)]() -> host::Result<host::DispatchPtr> {
            return host::DispatchPtr(make());
          }};
}

}  // namespace

// The service lambdas return a copy of the member pointer, so whatever is created through those
// entries adds to the same writes() and screen_requests() lists.
std::vector<framework::ClassEntry> Runtime::classes() {
  return {
      entry<FooterControl>(FooterControl::kClassId, FooterControl::kProgId,
                           [this] { return create_footer(); }),
      entry<HeaderControl>(HeaderControl::kClassId, HeaderControl::kProgId,
                           [this] { return create_header(); }),
      entry<LanguageTextControl>(LanguageTextControl::kClassId, LanguageTextControl::kProgId,
                                 [this] { return create_language_text(); }),
      entry<VariableServerControl>(VariableServerControl::kClassId,
                                   VariableServerControl::kProgId,
                                   [this] { return create_variable_server(); }),
      entry<AlarmInfoControl>(AlarmInfoControl::kClassId, AlarmInfoControl::kProgId,
                              [this] { return create_alarm_info(); }),
      entry<VariableServiceObject>(host::VariableService::kClassId,
                                   VariableServiceObject::kProgId,
                                   [this] { return variable_service_; }),
      entry<AlarmServiceObject>(host::AlarmService::kClassId, AlarmServiceObject::kProgId,
                                [this] { return alarm_service_; }),
      entry<ErrorLogComponent>(host::ErrorLog::kClassId, ErrorLogComponent::kProgId,
                               [this] { return create_error_log(); }),
  };
}

std::shared_ptr<FooterControl> Runtime::create_footer() {
  auto footer = std::make_shared<FooterControl>(instruments_, project_->footer_in_use);
  // The weak pointer is replaced on each call: after two calls footer() refers to the second
  // footer. The other create functions work the same way.
  footer_ = footer;
  return footer;
}

std::shared_ptr<HeaderControl> Runtime::create_header() {
  auto header = std::make_shared<HeaderControl>(instruments_);
  header_ = header;
  return header;
}

std::shared_ptr<LanguageTextControl> Runtime::create_language_text() {
  // The control shares the project object itself, the one set_language() changes.
  auto text = std::make_shared<LanguageTextControl>(instruments_, project_);
  language_text_ = text;
  return text;
}

std::shared_ptr<VariableServerControl> Runtime::create_variable_server() {
  auto server = std::make_shared<VariableServerControl>(instruments_, variables_);
  variable_server_ = server;
  return server;
}

std::shared_ptr<AlarmInfoControl> Runtime::create_alarm_info() {
  auto info = std::make_shared<AlarmInfoControl>(instruments_, alarms_);
  alarm_info_ = info;
  return info;
}

std::shared_ptr<ErrorLogComponent> Runtime::create_error_log() {
  auto log = std::make_shared<ErrorLogComponent>(instruments_, error_log_path_, error_reports_);
  error_log_ = log;
  return log;
}

// The check comes before the assignment, so a refused language leaves the current one in place.
// With texts for "de" and "en", asking for "fr" fails; with no texts at all, "fr" is stored.
host::Status Runtime::set_language(std::string_view language) {
  if (!project_->texts.empty() && !project_->texts.count(std::string(language))) {
    return host::Failure{host::errors::kInvalidArgument,
                         "The project has no texts for language \"" + std::string(language) + "\"",
                         "Runtime"};
  }
  // This writes into the shared project, so its holders find the new language at their next read;
  // no notification goes out from here.
  project_->language = std::string(language);
  return {};
}

}  // namespace runtime
