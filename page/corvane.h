#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/alarm_info.h"
#include "host/class_factory.h"
#include "host/control.h"
#include "host/footer.h"
#include "host/header.h"
#include "host/language_text.h"
#include "host/user_control.h"
#include "host/variable_server.h"
#include "services/module.h"
#include "services/procedure.h"

namespace page {

// The class as it is registered.
inline constexpr const char* kClassName = "Corvane";
inline constexpr const char* kProgId = "X412_Corvane.Corvane";
inline constexpr const char* kClassId = "{5B0C2E41-7A3D-4F16-9C8E-412C0A7E0001}";
inline constexpr const char* kDefaultInterfaceName = "_Corvane";
inline constexpr const char* kDefaultInterfaceId = "{5B0C2E41-7A3D-4F16-9C8E-412C0A7E0002}";
inline constexpr const char* kEventInterfaceName = "__Corvane";
inline constexpr const char* kEventInterfaceId = "{5B0C2E41-7A3D-4F16-9C8E-412C0A7E0003}";

// The control's fields; all start as zero, False or empty.
struct Fields {
  int16_t HilfeFehler = 0;
  int16_t AlarmAnzahl = 0;
  int16_t AlarmIndex = 0;
  bool AlarmDurchlauf = false;
  uint8_t AktuelleMaschine = 0;
  uint8_t HSymbolAbzug = 0;
  int16_t HilfeMaschine = 0;
  std::string OcxName;
  bool BdeManuellerStillstand = false;
  uint8_t MaschinenAnzahl = 0;
  std::array<std::string, 5> MaschinenBez;  // places 1 to 5 at indexes 0 to 4
  bool LinienDisplay = false;
  int32_t HintergrundFarbe = 0;
  bool HinterDetail = false;
};

// The page's children, in design (creation) order: the index of each in the design's
// children.
enum class Child : size_t {
  Fußzeile,
  Header,
  Timer,
  Überschrift,
  KurvenEmpfang,
  Kurve,
  VWAlarmInfo
};

// The screen page for one unit of the line: a user control whose children are the footer
// key bar, the page header, the timer, the heading, the cam curve variable server and
// label, and the alarm information component.
class Corvane : public host::Control {
 public:
  // `module` is the library's shared module state; `site` the container.
  Corvane(host::ControlSite& site, services::ModuleState& module);
  ~Corvane() override;

  // The design: the control's surface and its seven children in creation order.
  static const host::ControlDesign& Design();
  const host::ControlDesign& design() const override { return Design(); }
  // One child's design: its name, kind, geometry and settings.
  static const host::ChildDesign& design_of(Child child);

  void initialize() override { UserControl_Initialize(); }
  void resize() override { UserControl_Resize(); }
  void show() override { UserControl_Show(); }
  void paint() override { UserControl_Paint(); }
  void terminate() override { UserControl_Terminate(); }
  void on_event(std::string_view child, std::string_view event,
                std::span<host::Variant> args) override;

  const Fields& fields() const { return f_; }

  // Life-cycle handlers.
  void UserControl_Initialize();
  void UserControl_Show();
  void UserControl_Paint();
  void UserControl_Resize();
  void UserControl_Terminate();

  // The cyclic update.
  void Timer_Timer();

  // Handlers of the children's events.
  void Fußzeile_TasteClick(int16_t& Taste);
  void Header_EreignisVorhanden();
  void Header_EreignisNichtVorhanden();
  void Header_Highalarm(int16_t& AlarmNr, int16_t& MaschinenNr);
  void VWAlarmInfo_EndOfTestMode();
  void VWAlarmInfo_GetAlarmSymbol(const std::string& SymbolName, host::DispatchPtr& Picture);
  void VWAlarmInfo_GetParentInfo(int32_t& WindowHandle, std::string& Name);
  void KurvenEmpfang_Change(host::Variant& Value);

  // Instances alive in this library, for DllCanUnloadNow.
  static int live_instances();

 private:
  services::Module module();
  void bind_children();
  host::DispatchPtr child(Child which);

  // The events of the children the page handles, each with what converts its arguments
  // for its handler and writes the by-reference ones back.
  struct EventRoute {
    Child child;
    std::string_view event;
    void (Corvane::*deliver)(std::span<host::Variant> args);
  };
  static const EventRoute kEventRoutes[];
  void deliver_Timer(std::span<host::Variant> args);
  void deliver_TasteClick(std::span<host::Variant> args);
  void deliver_EreignisVorhanden(std::span<host::Variant> args);
  void deliver_EreignisNichtVorhanden(std::span<host::Variant> args);
  void deliver_Highalarm(std::span<host::Variant> args);
  void deliver_EndOfTestMode(std::span<host::Variant> args);
  void deliver_GetAlarmSymbol(std::span<host::Variant> args);
  void deliver_GetParentInfo(std::span<host::Variant> args);
  void deliver_Change(std::span<host::Variant> args);

  void size_to_design(services::Procedure& proc);
  void place_children(services::Procedure& proc);
  void subscribe_cam_curve(services::Procedure& proc);
  void write_colour(services::Procedure& proc, uint8_t key, int32_t colour);

  host::ControlSite& site_;
  services::ModuleState& module_state_;
  Fields f_;

  host::UserControl UserControl;
  host::Footer Fußzeile;
  host::Header Header;
  host::Timer Timer;
  host::LanguageText Überschrift;
  host::VariableServer KurvenEmpfang;
  host::Label Kurve;
  host::AlarmInfo VWAlarmInfo;

  static std::atomic<int> live_instances_;
};

// The class object: creates page instances that share one module state.
class CorvaneFactory : public host::ClassFactory {
 public:
  explicit CorvaneFactory(services::ModuleState& module) : module_(module) {}
  host::Result<std::unique_ptr<host::Control>> create_instance(host::ControlSite& site) override;

 private:
  services::ModuleState& module_;
};

}  // namespace page
