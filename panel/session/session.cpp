/*
 * Assembles a host session and drives its pages. open() builds the instruments, registry,
 * platform, runtime, optional broker link and control library, and create() then makes a page in a
 * container of its own. A page input looks its page up by name and goes either to that container
 * or to a child control kept in the page's PageObjects, while the line's inputs go straight to the
 * runtime's stores. Reading methods do not fail for an unknown page but give a fallback value. The
 * children can be used only once keep_page_objects() has taken them, during or after create().
 */
#include "panel/session/session.h"

#include <utility>

#include "panel/session/registration.h"
#include "platform/code_page.h"
#include "platform/locale_data.h"

namespace panel {

namespace {

// The argument completes the sentence, so it is a bare noun: "footer" gives "Panel: the page has
// no footer".
host::Failure no_child(const char* what) {
  return host::object_not_set(std::string("Panel: the page has no ") + what);
}

}  // namespace

// Each step uses what earlier ones made, so the order matters. A failure on the way returns early
// and destroys the half-built session, which the destructor can take because pages_ is still empty
// until the last steps.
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
  // This needs the runtime's classes, so it waits until the runtime is open although the registry
  // was made earlier.
  s->registry_->add_local_classes(s->runtime_->classes());
  HOST_TRY(s->use_panel_settings());
  if (options.broker) {
    auto link = line::BrokerLink::open(*s->runtime_, *options.broker);
    if (!link) return link.failure();
    s->line_ = std::move(link).value();
  }

  // Loading the library now finds a library that cannot be used before anything runs.
  auto library = platform::ControlLibrary::load(options.library);
  if (!library) return library.failure();
  s->library_ = std::move(library).value();

  // The page without a name goes in first and stays for the session's life. container() relies on
  // that when it falls back to pages_.front() without checking for an empty list.
  s->add_page(kOnlyPage);
  // The handler keeps a plain pointer to the session, because the local unique_ptr is moved out on
  // return while the object itself stays where it is. It reads answer_ only when a box appears, so
  // on_message_box() may be called after open().
  Session* self = s.get();
  s->platform_->set_message_box_handler([self](std::string_view text) -> host::Status {
    // The box belongs to the page whose handler runs now.
    if (auto* page = const_cast<Page*>(self->find(self->instruments_->journal.page()))) {
      // The text is recorded before anyone is asked, so message_boxes() shows the box even when
      // the answer fails or nobody is there to give it.
      page->message_boxes.emplace_back(text);
      // A box during the creation handler comes before create() has taken the children:
      // taking them now lets the host show the page behind the box.
      if (page->created && page->container->surface()) self->keep_page_objects(*page);
    }
    if (!self->answer_) {
      return host::Failure{host::errors::kInvalidArgument, "no one to confirm the message box",
                           "Panel"};
    }
    return self->answer_(text);
  });
  return s;
}

// Both settings are looked up before either is applied, so an unknown locale does not leave the
// platform with a new code page and an old number format.
host::Status Session::use_panel_settings() {
  const runtime::Project& project = runtime_->project();
  // Keeps only the description of the cause: the failure number becomes kInvalidProject, and the
  // path of the project file is put in front of the text.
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

// The body runs before any member is torn down, so the library, runtime and instruments still
// exist while the pages shut down. A failed destroy() is ignored so that the remaining pages still
// get theirs.
Session::~Session() {
  for (auto page = pages_.rbegin(); page != pages_.rend(); ++page) {
    (*page)->container->destroy().ignore_failure();
  }
}

// Does not look for a duplicate name; create() calls it only after find() found nothing. The
// returned reference stays valid when more pages are added, because the vector holds pointers and
// the Page objects do not move.
Session::Page& Session::add_page(std::string_view name) {
  platform::ContainerSettings settings;
  settings.display = options_.display;
  auto page = std::make_unique<Page>();
  page->name = std::string(name);
  page->container = std::make_unique<platform::Container>(*platform_, *registry_, *instruments_,
                                                          settings, page->name);
  pages_.push_back(std::move(page));
  return *pages_.back();
}

// The empty name matches the page that open() added, so that page is found even before create().
const Session::Page* Session::find(std::string_view page) const {
  for (const auto& p : pages_) {
    if (p->name == page) return p.get();
  }
  return nullptr;
}

// Tests whether the page is in the list, not whether it was created. An input to the unnamed page
// before create() therefore passes here and is left to the container or to the null check on the
// child. The cast only removes the const that find() added.
host::Result<Session::Page*> Session::page_for_input(std::string_view page) {
  if (const Page* found = find(page)) return const_cast<Page*>(found);
  return host::Failure{kUnknownPage,
                       "There is no page '" + std::string(page) + "'; create it first", "Panel"};
}

// A session with just the unnamed page gives an empty list, and capture_state() then leaves out
// its "pages" section.
std::vector<std::string> Session::named_pages() const {
  std::vector<std::string> names;
  for (const auto& p : pages_) {
    if (!p->name.empty()) names.push_back(p->name);
  }
  return names;
}

// An unknown name gets the unnamed page's container, which may be alive itself. Ask has_page()
// first where the difference matters, as page_state() does.
const platform::Container& Session::container(std::string_view page) const {
  const Page* found = find(page);
  return *(found ? found : pages_.front().get())->container;
}

// The static empty object lets an unknown page be answered with a reference that stays valid after
// the call.
const PageObjects& Session::objects(std::string_view page) const {
  static const PageObjects none;
  const Page* found = find(page);
  return found ? found->objects : none;
}

// Tells that creation was started, not that the page is alive: the flag stays true after
// terminate() and after a creation that failed in the container.
bool Session::created(std::string_view page) const {
  const Page* found = find(page);
  return found && found->created;
}

const std::vector<std::string>& Session::message_boxes(std::string_view page) const {
  static const std::vector<std::string> none;
  const Page* found = find(page);
  return found ? found->message_boxes : none;
}

// The created flag decides whether a second call is refused, not the presence of the page, since
// the unnamed page is in the list from open() on.
host::Status Session::create(std::string_view name) {
  const Page* existing = find(name);
  if (existing && existing->created) {
    return host::Failure{host::errors::kInvalidArgument,
                         name.empty() ? std::string("The page has been created already")
                                      : "Page '" + std::string(name) + "' has been created already",
                         "Panel"};
  }
  // Runs until it has succeeded once; later pages share the class object kept in page_class_. A
  // failure in here comes before the created flag is set, so create() can be called again for the
  // same page.
  if (!page_class_.factory) {
    auto registered = register_library(*library_, options_.registry);
    if (!registered) return registered.failure();
    auto loaded = platform_->load_class(kPageProgId);
    if (!loaded) return loaded.failure();
    page_class_ = std::move(loaded).value();
  }
  Page& page = existing ? *const_cast<Page*>(existing) : add_page(name);
  // Set before the container runs the creation handler, because the message box handler takes the
  // children early only for a page marked as created.
  page.created = true;
  // When this fails, the children are not taken below, so objects() holds only what a message box
  // during creation may have kept.
  HOST_TRY(page.container->create(*page_class_.factory));
  keep_page_objects(page);
  return {};
}

// May run twice for one page, first from a message box during creation and again at the end of
// create(). Each run assigns every member anew, so the later one also picks up children that were
// still missing in the first.
void Session::keep_page_objects(Page& page) {
  const platform::Container& c = *page.container;
  PageObjects& o = page.objects;
  o.surface = c.surface();
  o.timer = c.timer();
  o.label = c.label("Kurve");
  o.footer = c.child_as<runtime::FooterControl>("Fußzeile");
  o.header = c.child_as<runtime::HeaderControl>("Header");
  o.heading = c.child_as<runtime::LanguageTextControl>("Überschrift");
  o.variable_server = c.child_as<runtime::VariableServerControl>("KurvenEmpfang");
  o.alarm_info = c.child_as<runtime::AlarmInfoControl>("VWAlarmInfo");
}

host::Status Session::resize(float width_twips, float height_twips, std::string_view page) {
  auto p = page_for_input(page);
  if (!p) return p.failure();
  return p.value()->container->resize(width_twips, height_twips);
}

host::Status Session::show(std::string_view page) {
  auto p = page_for_input(page);
  if (!p) return p.failure();
  return p.value()->container->show();
}

host::Status Session::paint(std::string_view page) {
  auto p = page_for_input(page);
  if (!p) return p.failure();
  return p.value()->container->paint();
}

// A failing tick ends the loop, and the number delivered so far is not reported. With a count of 3
// where the timer lets the second tick pass, the result is 2; a count of zero or less gives 0.
host::Result<int> Session::tick(int count, std::string_view page) {
  auto p = page_for_input(page);
  if (!p) return p.failure();
  int delivered = 0;
  for (int i = 0; i < count; ++i) {
    auto ticked = p.value()->container->tick();
    if (!ticked) return ticked.failure();
    if (ticked.value()) ++delivered;
  }
  return delivered;
}

// Leaves the objects and the created flag alone, so the children stay readable and a new create()
// of the same page is still refused.
host::Status Session::terminate(std::string_view page) {
  auto p = page_for_input(page);
  if (!p) return p.failure();
  return p.value()->container->destroy();
}

host::Status Session::set_variable(std::string_view name, const host::Variant& value) {
  return runtime_->variables().write(name, value);
}

host::Status Session::raise_alarm(int32_t id) {
  return runtime_->alarms().raise(id);
}

// The symbol is checked before the alarm is raised, so a refused symbol leaves no alarm behind. An
// alarm without a symbol skips the check.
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

// Uses the footer kept at creation, so after terminate() the click still reaches that object
// instead of failing for a missing footer.
host::Result<bool> Session::click(int key, bool force, std::string_view page) {
  auto p = page_for_input(page);
  if (!p) return p.failure();
  const auto& footer = p.value()->objects.footer;
  if (!footer) return no_child("footer");
  return footer->click(key, force);
}

host::Status Session::header_ereignis_vorhanden(std::string_view page) {
  auto p = page_for_input(page);
  if (!p) return p.failure();
  const auto& header = p.value()->objects.header;
  if (!header) return no_child("header");
  header->raise_ereignis_vorhanden();
  return {};
}

host::Status Session::header_ereignis_nicht_vorhanden(std::string_view page) {
  auto p = page_for_input(page);
  if (!p) return p.failure();
  const auto& header = p.value()->objects.header;
  if (!header) return no_child("header");
  header->raise_ereignis_nicht_vorhanden();
  return {};
}

host::Status Session::header_highalarm(int16_t alarm, int16_t machine, std::string_view page) {
  auto p = page_for_input(page);
  if (!p) return p.failure();
  const auto& header = p.value()->objects.header;
  if (!header) return no_child("header");
  header->raise_highalarm(alarm, machine);
  return {};
}

host::Status Session::alarm_info_end_of_test_mode(std::string_view page) {
  auto p = page_for_input(page);
  if (!p) return p.failure();
  const auto& info = p.value()->objects.alarm_info;
  if (!info) return no_child("alarm information component");
  info->end_test_mode();
  return {};
}

host::Result<SymbolAnswer> Session::alarm_info_get_alarm_symbol(const std::string& name,
                                                                std::string_view page) {
  auto p = page_for_input(page);
  if (!p) return p.failure();
  Page& on = *p.value();
  const auto& info = on.objects.alarm_info;
  if (!info) return no_child("alarm information component");
  // The second argument starts as a null object and is the place for the page's answer, so it is
  // read only after raise() has returned. An answer that is not an object counts as no picture.
  host::Variant args[] = {host::Variant(name), host::Variant(host::DispatchPtr())};
  info->raise("GetAlarmSymbol", args);
  SymbolAnswer answer{name, args[1].to_object().value_or(nullptr)};
  on.host_symbol_answer = answer;
  // Notes how many requests the component had made by now, so that last_symbol_answer() can tell
  // whether it asked again later.
  on.symbol_requests_at_host_answer = info->symbol_requests();
  return answer;
}

host::Status Session::alarm_info_get_parent_info(std::string_view page) {
  auto p = page_for_input(page);
  if (!p) return p.failure();
  const auto& info = p.value()->objects.alarm_info;
  if (!info) return no_child("alarm information component");
  host::Variant args[] = {host::Variant(int32_t{0}), host::Variant("")};
  // What the handler leaves in the two arguments is not read back here, unlike in
  // alarm_info_get_alarm_symbol().
  info->raise("GetParentInfo", args);
  return {};
}

// Chooses between the host's own request and the component's by comparing counts. If the host
// asked when the component stood at 4, its answer holds while the count is 4; at 5 the component
// has asked since, and its last symbol is returned instead.
std::optional<SymbolAnswer> Session::last_symbol_answer(std::string_view page) const {
  const Page* p = find(page);
  if (!p) return std::nullopt;
  const auto& component = p->objects.alarm_info;
  bool component_asked_since =
      component && component->symbol_requests() > p->symbol_requests_at_host_answer;
  if (p->host_symbol_answer && !component_asked_since) return p->host_symbol_answer;
  if (component && component->last_symbol()) {
    return SymbolAnswer{component->last_symbol()->name, component->last_symbol()->picture};
  }
  return std::nullopt;
}

}  // namespace panel
