#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "framework/class_entry.h"
#include "framework/instruments.h"
#include "host/result.h"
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

namespace runtime {

// The stand-in VisiWin runtime of one host program: the loaded project, its variables and
// alarms, the two shared service objects, and the classes of the page's children and of
// the error-log component.
//
// Objects it creates hold the stores they use, so they may outlive it; the instruments
// must outlive them all.
class Runtime {
 public:
  // Takes a project folder, the error-log file's path (empty: reports in memory only) and
  // the instruments; returns the runtime of that project. Fails as load_project does.
  static host::Result<std::unique_ptr<Runtime>> open(const std::filesystem::path& project_folder,
                                                     std::filesystem::path error_log_path,
                                                     framework::Instruments& instruments);

  Runtime(Project project, std::filesystem::path error_log_path,
          framework::Instruments& instruments);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The five child ProgIDs (a new control per creation), the class ids of VariableService
  // and AlarmService (this runtime's shared instances) and of the error log (a new
  // component per creation, each writing to the error-log path), for a class registry.
  // The entries refer to this runtime: it must outlive their use.
  std::vector<framework::ClassEntry> classes();

  // New objects, as the registry's factories make them.
  std::shared_ptr<FooterControl> create_footer();
  std::shared_ptr<HeaderControl> create_header();
  std::shared_ptr<LanguageTextControl> create_language_text();
  std::shared_ptr<VariableServerControl> create_variable_server();
  std::shared_ptr<AlarmInfoControl> create_alarm_info();
  std::shared_ptr<ErrorLogComponent> create_error_log();

  // The latest object of each kind created that is still alive, or null.
  std::shared_ptr<FooterControl> footer() const { return footer_.lock(); }
  std::shared_ptr<HeaderControl> header() const { return header_.lock(); }
  std::shared_ptr<LanguageTextControl> language_text() const { return language_text_.lock(); }
  std::shared_ptr<VariableServerControl> variable_server() const { return variable_server_.lock(); }
  std::shared_ptr<AlarmInfoControl> alarm_info() const { return alarm_info_.lock(); }
  std::shared_ptr<ErrorLogComponent> error_log() const { return error_log_.lock(); }

  const Project& project() const { return *project_; }
  // Takes a language; makes it the current one for every language-indexed text. Fails with
  // 5 (Invalid procedure call or argument) for a language the project has no texts for
  // (any language is accepted when the project has no texts at all).
  host::Status set_language(std::string_view language);

  VariableStore& variables() { return *variables_; }
  AlarmStore& alarms() { return *alarms_; }
  const std::shared_ptr<VariableServiceObject>& variable_service() const {
    return variable_service_;
  }
  const std::shared_ptr<AlarmServiceObject>& alarm_service() const { return alarm_service_; }

  // What the page did through the services.
  const std::vector<int32_t>& screen_requests() const { return alarm_service_->screen_requests(); }
  const std::vector<VariableWrite>& variable_writes() const { return variable_service_->writes(); }
  // Every error report of every error-log component, in order.
  ErrorReports& error_reports() { return *error_reports_; }
  const std::filesystem::path& error_log_path() const { return error_log_path_; }

  framework::Instruments& instruments() { return instruments_; }

 private:
  framework::Instruments& instruments_;
  std::shared_ptr<Project> project_;
  std::filesystem::path error_log_path_;
  std::shared_ptr<VariableStore> variables_;
  std::shared_ptr<AlarmStore> alarms_;
  std::shared_ptr<VariableServiceObject> variable_service_;
  std::shared_ptr<AlarmServiceObject> alarm_service_;
  std::shared_ptr<ErrorReports> error_reports_;
  std::weak_ptr<FooterControl> footer_;
  std::weak_ptr<HeaderControl> header_;
  std::weak_ptr<LanguageTextControl> language_text_;
  std::weak_ptr<VariableServerControl> variable_server_;
  std::weak_ptr<AlarmInfoControl> alarm_info_;
  std::weak_ptr<ErrorLogComponent> error_log_;
};

}  // namespace runtime
