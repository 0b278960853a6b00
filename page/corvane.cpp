#include "page/corvane.h"

#include <utility>

namespace page {

std::atomic<int> Corvane::live_instances_{0};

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

services::Module Corvane::module() {
  return {module_state_, site_.platform()};
}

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

void Corvane::bind_children() {
  UserControl = host::UserControl(site_.user_control());
  Fußzeile = host::Footer(site_.child("Fußzeile"));
  Header = host::Header(site_.child("Header"));
  Timer = host::Timer(site_.child("Timer"));
  Überschrift = host::LanguageText(site_.child("Überschrift"));
  KurvenEmpfang = host::VariableServer(site_.child("KurvenEmpfang"));
  Kurve = host::Label(site_.child("Kurve"));
  VWAlarmInfo = host::AlarmInfo(site_.child("VWAlarmInfo"));
}

// Events reach their handlers with the argument types the children declare; an event whose
// arguments do not convert is refused without running the handler, as a COM event sink
// refuses a type mismatch. By-reference arguments are written back.
void Corvane::on_event(std::string_view child, std::string_view event,
                       std::span<host::Variant> args) {
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : host::Variant(); };
  if (child == "Timer" && event == "Timer") {
    Timer_Timer();
  } else if (child == "Fußzeile" && event == "TasteClick") {
    auto key = arg(0).to_integer();
    if (!key) return;
    int16_t Taste = key.value();
    Fußzeile_TasteClick(Taste);
    if (!args.empty()) args[0] = Taste;
  } else if (child == "Header" && event == "EreignisVorhanden") {
    Header_EreignisVorhanden();
  } else if (child == "Header" && event == "EreignisNichtVorhanden") {
    Header_EreignisNichtVorhanden();
  } else if (child == "Header" && event == "Highalarm") {
    auto alarm = arg(0).to_integer();
    auto machine = arg(1).to_integer();
    if (!alarm || !machine) return;
    int16_t AlarmNr = alarm.value(), MaschinenNr = machine.value();
    Header_Highalarm(AlarmNr, MaschinenNr);
  } else if (child == "VWAlarmInfo" && event == "EndOfTestMode") {
    VWAlarmInfo_EndOfTestMode();
  } else if (child == "VWAlarmInfo" && event == "GetAlarmSymbol") {
    auto name = arg(0).to_string();
    auto incoming = arg(1).is_empty() ? host::Result<host::DispatchPtr>(host::DispatchPtr())
                                      : arg(1).to_object();
    if (!name || !incoming || args.size() < 2) return;
    host::DispatchPtr picture = incoming.value();
    VWAlarmInfo_GetAlarmSymbol(name.value(), picture);
    args[1] = host::Variant(picture);
  } else if (child == "VWAlarmInfo" && event == "GetParentInfo") {
    auto handle = arg(0).to_long();
    auto name = arg(1).to_string();
    if (!handle || !name || args.size() < 2) return;
    int32_t WindowHandle = handle.value();
    std::string Name = name.value();
    VWAlarmInfo_GetParentInfo(WindowHandle, Name);
    args[0] = WindowHandle;
    args[1] = host::Variant(Name);
  } else if (child == "KurvenEmpfang" && event == "Change") {
    if (args.empty()) return;
    KurvenEmpfang_Change(args[0]);
  }
}

host::Result<std::unique_ptr<host::Control>> CorvaneFactory::create_instance(
    host::ControlSite& site) {
  return std::unique_ptr<host::Control>(std::make_unique<Corvane>(site, module_));
}

}  // namespace page
