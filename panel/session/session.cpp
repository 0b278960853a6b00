#include "panel/session/session.h"

#include <utility>

#include "panel/session/registration.h"
#include "platform/code_page.h"
#include "platform/locale_data.h"

namespace panel {

namespace {

host::Failure no_child(const char* what) {
  return host::object_not_set(std::string("Panel: the page has no ") + what);
}

}  // namespace

host::Result<std::unique_ptr<Session>> Session::open(const SessionOptions& options) {
  std::unique_ptr<Session> s(new Session());
  s->options_ = options;
  s->instruments_ = std::make_unique<framework::Instruments>();
  s->registry_ = std::make_unique<platform::ClassRegistry>(options.registry);
  s->platform_ =
      std::make_unique<platform::StandInPlatform>(*s->registry_, *s->instruments_, options.display);
  auto runtime = runtime::Runtime::open(options.project, options.error_log, *s->instruments_);
  if (!runtime) return runtime.failure();
  s->runtime_ = std::move(runtime).value();
  s->registry_->add_local_classes(s->runtime_->classes());
  HOST_TRY(s->use_panel_settings());

  // Loading the library now finds a library that cannot be used before anything runs.
  auto library = platform::ControlLibrary::load(options.library);
  if (!library) return library.failure();
  s->library_ = std::move(library).value();

  platform::ContainerSettings settings;
  settings.display = options.display;
  s->container_ = std::make_unique<platform::Container>(*s->platform_, *s->registry_,
                                                        *s->instruments_, settings);
  Session* self = s.get();
  s->platform_->set_message_box_handler([self](std::string_view text) -> host::Status {
    self->message_boxes_.emplace_back(text);
    // A box during the creation handler comes before create() has taken the children:
    // taking them now lets the host show the page behind the box.
    if (self->created_ && self->container_->surface()) self->keep_page_objects();
    if (!self->answer_) {
      return host::Failure{host::errors::kInvalidArgument, "no one to confirm the message box",
                           "Panel"};
    }
    return self->answer_(text);
  });
  return s;
}

host::Status Session::use_panel_settings() {
  const runtime::Project& project = runtime_->project();
  auto unusable = [&](const host::Failure& failure) {
    return host::Failure{
        runtime::kInvalidProject,
        (project.folder / runtime::kProjectFileName).generic_string() + ": " + failure.description,
        "Panel"};
  };
  auto code_page = platform::CodePage::open(project.code_page);
  if (!code_page) return unusable(code_page.failure());
  auto format = platform::number_format_of_locale(project.locale);
  if (!format) return unusable(format.failure());
  platform_->set_code_page(code_page.value());
  platform_->set_number_format(format.value());
  // The runtime's own conversions (a written value to its variable's type) follow the
  // locale too; the control library takes it over from the platform.
  host::set_number_format(format.value());
  return {};
}

Session::~Session() {
  if (container_) container_->destroy().ignore_failure();
}

host::Status Session::create() {
  if (created_) {
    return host::Failure{host::errors::kInvalidArgument, "The page has been created already",
                         "Panel"};
  }
  auto registered = register_library(*library_, options_.registry);
  if (!registered) return registered.failure();
  auto loaded = platform_->load_class(kPageProgId);
  if (!loaded) return loaded.failure();
  page_class_ = std::move(loaded).value();
  created_ = true;
  HOST_TRY(container_->create(*page_class_.factory));
  keep_page_objects();
  return {};
}

void Session::keep_page_objects() {
  objects_.surface = container_->surface();
  objects_.timer = container_->timer();
  objects_.label = container_->label("Kurve");
  objects_.footer = container_->child_as<runtime::FooterControl>("Fußzeile");
  objects_.header = container_->child_as<runtime::HeaderControl>("Header");
  objects_.heading = container_->child_as<runtime::LanguageTextControl>("Überschrift");
  objects_.variable_server = container_->child_as<runtime::VariableServerControl>("KurvenEmpfang");
  objects_.alarm_info = container_->child_as<runtime::AlarmInfoControl>("VWAlarmInfo");
}

host::Status Session::resize(float width_twips, float height_twips) {
  return container_->resize(width_twips, height_twips);
}

host::Status Session::show() {
  return container_->show();
}

host::Status Session::paint() {
  return container_->paint();
}

host::Result<int> Session::tick(int count) {
  int delivered = 0;
  for (int i = 0; i < count; ++i) {
    auto ticked = container_->tick();
    if (!ticked) return ticked.failure();
    if (ticked.value()) ++delivered;
  }
  return delivered;
}

host::Status Session::terminate() {
  return container_->destroy();
}

host::Status Session::set_variable(std::string_view name, const host::Variant& value) {
  return runtime_->variables().write(name, value);
}

host::Status Session::raise_alarm(int32_t id) {
  return runtime_->alarms().raise(id);
}

host::Result<int32_t> Session::raise_alarm(const runtime::AlarmDefinition& alarm) {
  if (!alarm.symbol.empty()) HOST_TRY(runtime::check_symbol(project().folder, alarm.symbol));
  return runtime_->alarms().raise_ad_hoc(alarm.group, alarm.alarm_class, alarm.colour, alarm.text,
                                         alarm.symbol);
}

host::Status Session::clear_alarm(int32_t id) {
  return runtime_->alarms().clear(id);
}

void Session::fail(framework::FaultPlan::Fault fault) {
  instruments_->faults.add(std::move(fault));
}

void Session::clear_faults(std::string_view target, std::string_view member) {
  instruments_->faults.clear(target, member);
}

host::Result<bool> Session::click(int key, bool force) {
  if (!objects_.footer) return no_child("footer");
  return objects_.footer->click(key, force);
}

host::Status Session::header_ereignis_vorhanden() {
  if (!objects_.header) return no_child("header");
  objects_.header->raise_ereignis_vorhanden();
  return {};
}

host::Status Session::header_ereignis_nicht_vorhanden() {
  if (!objects_.header) return no_child("header");
  objects_.header->raise_ereignis_nicht_vorhanden();
  return {};
}

host::Status Session::header_highalarm(int16_t alarm, int16_t machine) {
  if (!objects_.header) return no_child("header");
  objects_.header->raise_highalarm(alarm, machine);
  return {};
}

host::Status Session::alarm_info_end_of_test_mode() {
  if (!objects_.alarm_info) return no_child("alarm information component");
  objects_.alarm_info->end_test_mode();
  return {};
}

host::Result<SymbolAnswer> Session::alarm_info_get_alarm_symbol(const std::string& name) {
  if (!objects_.alarm_info) return no_child("alarm information component");
  host::Variant args[] = {host::Variant(name), host::Variant(host::DispatchPtr())};
  objects_.alarm_info->raise("GetAlarmSymbol", args);
  SymbolAnswer answer{name, args[1].to_object().value_or(nullptr)};
  host_symbol_answer_ = answer;
  symbol_requests_at_host_answer_ = objects_.alarm_info->symbol_requests();
  return answer;
}

host::Status Session::alarm_info_get_parent_info() {
  if (!objects_.alarm_info) return no_child("alarm information component");
  host::Variant args[] = {host::Variant(int32_t{0}), host::Variant("")};
  objects_.alarm_info->raise("GetParentInfo", args);
  return {};
}

std::optional<SymbolAnswer> Session::last_symbol_answer() const {
  const auto& component = objects_.alarm_info;
  bool component_asked_since =
      component && component->symbol_requests() > symbol_requests_at_host_answer_;
  if (host_symbol_answer_ && !component_asked_since) return host_symbol_answer_;
  if (component && component->last_symbol()) {
    return SymbolAnswer{component->last_symbol()->name, component->last_symbol()->picture};
  }
  return std::nullopt;
}

}  // namespace panel
