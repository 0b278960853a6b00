/*
 * Builds pages, holds their design, and carries the children's events to the page's handlers. One
 * design table supplies the names by which children are fetched from the container and by which
 * incoming events are matched. An event passes from on_event through a route to a deliver method,
 * which converts the arguments, calls the handler and, where the handler may change them, stores
 * the results back. The child wrappers have to be bound before a handler that uses them runs.
 * Pages made by one factory share its module state, while a static counter tracks how many are
 * alive.
 */
#include "page/corvane.h"

#include <utility>

namespace page {

// Atomic, so that pages created or destroyed on different threads cannot lose a count;
// DllCanUnloadNow answers S_OK only at zero.
std::atomic<int> Corvane::live_instances_{0};

// Keeps references only, so the site and the module state must outlive the page. The child
// wrappers are not connected here; bind_children does that.
Corvane::Corvane(host::ControlSite& site, services::ModuleState& module)
    : site_(site), module_state_(module) {
  ++live_instances_;
}

Corvane::~Corvane() {
  --live_instances_;
}

int Corvane::live_instances() {
  return live_instances_.load();
}

// Pairs the library-wide state with this page's own platform, built afresh on each call.
services::Module Corvane::module() {
  return {module_state_, site_.platform()};
}

// The order of the children must match the Child enumeration, because design_of uses the
// enumerator as an index: Child::Kurve is 5 and children[5] is "Kurve". A child inserted in only
// one of the two shifts every later lookup.
const host::ControlDesign& Corvane::Design() {
  using host::Variant;
  static const host::ControlDesign design{
      .width = 19200,
      .height = 15360,
      .children = {
          {"Fußzeile", "ZerlaFußzeile.Fußzeile", 0.f, 13740.f, 19200.f, 1620.f, 2, {}},
          {"Header", "ZerlaHeader.Header", 0.f, 0.f, 19200.f, 1560.f, 1, {}},
          {"Timer",
           "Timer",
           {},
           {},
           {},
           {},
           {},
           {{"Interval", Variant(int32_t{1000})}, {"Enabled", Variant(false)}}},
          {"Überschrift",
           "VWSLanguageLib.VWSIndex",
           0.f,
           1560.f,
           16500.f,
           680.f,
           {},
           {{"TextKey", Variant("@412_Corvane.0")},
            {"Font.Name", Variant("Lucida Sans Unicode")},
            {"Font.Size", Variant(26.25)},
            {"Font.Bold", Variant(true)}}},
          {"KurvenEmpfang", "VisiWinStudioLib.VWSVarServer", {}, {}, {}, {}, {}, {}},
          {"Kurve",
           "Label",
           17820.f,
           1650.f,
           1005.f,
           680.f,
           0,
           {{"Caption", Variant("000")},
            {"BackColor", Variant(int32_t{0x000000})},
            {"ForeColor", Variant(int32_t{0xFFFFFF})},
            {"Alignment", Variant(int32_t{2})},  // centred
            {"Font.Name", Variant("Lucida Sans Unicode")},
            {"Font.Size", Variant(24.0)},
            {"Font.Bold", Variant(true)}}},
          {"VWAlarmInfo", "VW4AlarmInfoLib.VWAlarmInfo", {}, {}, {}, {}, {}, {}},
      }};
  return design;
}

const host::ChildDesign& Corvane::design_of(Child child) {
  return Design().children[static_cast<size_t>(child)];
}

host::DispatchPtr Corvane::child(Child which) {
  return site_.child(design_of(which).name);
}

void Corvane::bind_children() {
  UserControl = host::UserControl(site_.user_control());
  Fußzeile = host::Footer(child(Child::Fußzeile));
  Header = host::Header(child(Child::Header));
  Timer = host::Timer(child(Child::Timer));
  Überschrift = host::LanguageText(child(Child::Überschrift));
  KurvenEmpfang = host::VariableServer(child(Child::KurvenEmpfang));
  Kurve = host::Label(child(Child::Kurve));
  VWAlarmInfo = host::AlarmInfo(child(Child::VWAlarmInfo));
}

// An event without a row here is silently ignored. Names are compared exactly, including case.
const Corvane::EventRoute Corvane::kEventRoutes[] = {
    {Child::Timer, "Timer", &Corvane::deliver_Timer},
    {Child::Fußzeile, "TasteClick", &Corvane::deliver_TasteClick},
    {Child::Header, "EreignisVorhanden", &Corvane::deliver_EreignisVorhanden},
    {Child::Header, "EreignisNichtVorhanden", &Corvane::deliver_EreignisNichtVorhanden},
    {Child::Header, "Highalarm", &Corvane::deliver_Highalarm},
    {Child::VWAlarmInfo, "EndOfTestMode", &Corvane::deliver_EndOfTestMode},
    {Child::VWAlarmInfo, "GetAlarmSymbol", &Corvane::deliver_GetAlarmSymbol},
    {Child::VWAlarmInfo, "GetParentInfo", &Corvane::deliver_GetParentInfo},
    {Child::KurvenEmpfang, "Change", &Corvane::deliver_Change},
};

// Events reach their handlers with the argument types the children declare; an event whose
// arguments do not convert is refused without running the handler, as a COM event sink
// refuses a type mismatch. By-reference arguments are written back.
void Corvane::on_event(std::string_view child, std::string_view event,
                       std::span<host::Variant> args) {
  for (const EventRoute& route : kEventRoutes) {
    if (design_of(route.child).name == child && route.event == event) {
      (this->*route.deliver)(args);
      return;
    }
  }
}

namespace {

// A missing argument reads as an empty Variant, so the deliver methods can convert first and check
// the count afterwards.
host::Variant argument(std::span<host::Variant> args, size_t i) {
  return i < args.size() ? args[i] : host::Variant();
}

}  // namespace

void Corvane::deliver_Timer(std::span<host::Variant>) {
  Timer_Timer();
}

void Corvane::deliver_TasteClick(std::span<host::Variant> args) {
  auto key = argument(args, 0).to_integer();
  if (!key) return;
  int16_t Taste = key.value();
  Fußzeile_TasteClick(Taste);
  // The key may have come from a missing argument, in which case there is no place to write it
  // back to.
  if (!args.empty()) args[0] = Taste;
}

void Corvane::deliver_EreignisVorhanden(std::span<host::Variant>) {
  Header_EreignisVorhanden();
}

void Corvane::deliver_EreignisNichtVorhanden(std::span<host::Variant>) {
  Header_EreignisNichtVorhanden();
}

// Both numbers must convert before the handler runs, so the help fields never take one from a
// refused event.
void Corvane::deliver_Highalarm(std::span<host::Variant> args) {
  auto alarm = argument(args, 0).to_integer();
  auto machine = argument(args, 1).to_integer();
  if (!alarm || !machine) return;
  int16_t AlarmNr = alarm.value(), MaschinenNr = machine.value();
  Header_Highalarm(AlarmNr, MaschinenNr);
}

void Corvane::deliver_EndOfTestMode(std::span<host::Variant>) {
  VWAlarmInfo_EndOfTestMode();
}

void Corvane::deliver_GetAlarmSymbol(std::span<host::Variant> args) {
  auto name = argument(args, 0).to_string();
  // An empty picture argument counts as a null object instead of going through to_object.
  auto incoming = argument(args, 1).is_empty()
                      ? host::Result<host::DispatchPtr>(host::DispatchPtr())
                      : argument(args, 1).to_object();
  // The size check is needed because a missing second argument also reads as empty and would pass
  // as a null picture, yet args[1] is written below.
  if (!name || !incoming || args.size() < 2) return;
  host::DispatchPtr picture = incoming.value();
  VWAlarmInfo_GetAlarmSymbol(name.value(), picture);
  args[1] = host::Variant(picture);
}

void Corvane::deliver_GetParentInfo(std::span<host::Variant> args) {
  auto handle = argument(args, 0).to_long();
  auto name = argument(args, 1).to_string();
  if (!handle || !name || args.size() < 2) return;
  int32_t WindowHandle = handle.value();
  std::string Name = name.value();
  VWAlarmInfo_GetParentInfo(WindowHandle, Name);
  args[0] = WindowHandle;
  args[1] = host::Variant(Name);
}

// Hands over the caller's Variant itself; the conversion to text happens in the handler, where the
// procedure deals with a failure.
void Corvane::deliver_Change(std::span<host::Variant> args) {
  if (args.empty()) return;
  KurvenEmpfang_Change(args[0]);
}

// The number format is set again for each new page, before its constructor runs.
host::Result<std::unique_ptr<host::Control>> CorvaneFactory::create_instance(
    host::ControlSite& site) {
  // This library has its own copy of the conversions' setting; it follows the platform's.
  host::set_number_format(site.platform().number_format());
  return std::unique_ptr<host::Control>(std::make_unique<Corvane>(site, module_));
}

}  // namespace page
