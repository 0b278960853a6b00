// The header's, the alarm information component's and the variable server's events.

#include <cctype>

#include "page/corvane.h"
#include "services/picture_loading.h"
#include "services/procedure.h"
#include "services/procedure_names.h"

namespace page {

namespace {

// The last `count` characters of a UTF-8 text (the whole text if it is shorter).
std::string_view last_characters(std::string_view text, size_t count) {
  size_t start = text.size();
  while (count > 0 && start > 0) {
    --start;
    // Continuation bytes belong to the character that starts before them.
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) --count;
  }
  return text.substr(start);
}

// A symbol of the H kind has H, in either case, as its fifth character from the end.
bool is_h_kind_symbol(std::string_view name) {
  std::string_view tail = last_characters(name, 5);
  return !tail.empty() && std::toupper(static_cast<unsigned char>(tail.front())) == 'H';
}

}  // namespace

void Corvane::Header_EreignisVorhanden() {
  services::Module m = module();
  services::Procedure proc(m, services::procedure_name::Header_EreignisVorhanden);
  proc.step(Fußzeile.TasteAktiv(1, true));
  proc.step(Fußzeile.TasteAktiv(2, true));
  Timer_Timer();
}

void Corvane::Header_EreignisNichtVorhanden() {
  services::Module m = module();
  services::Procedure proc(m, services::procedure_name::Header_EreignisNichtVorhanden);
  proc.step(Fußzeile.TasteAktiv(1, false));
  proc.step(Fußzeile.TasteAktiv(2, false));
  Timer_Timer();
}

void Corvane::Header_Highalarm(int16_t& AlarmNr, int16_t& MaschinenNr) {
  services::Module m = module();
  services::Procedure proc(m, services::procedure_name::Header_Highalarm);
  f_.HilfeFehler = AlarmNr;
  f_.HilfeMaschine = MaschinenNr;
}

void Corvane::VWAlarmInfo_EndOfTestMode() {
  services::Module m = module();
  services::Procedure proc(m, services::procedure_name::VWAlarmInfo_EndOfTestMode);
  proc.step(Header.AlarmAnzeige(false));
  f_.AlarmDurchlauf = false;
  proc.step(VWAlarmInfo.AlarmWalk(false));
}

void Corvane::VWAlarmInfo_GetAlarmSymbol(const std::string& SymbolName,
                                         host::DispatchPtr& Picture) {
  services::Module m = module();
  services::Procedure proc(m, services::procedure_name::VWAlarmInfo_GetAlarmSymbol);
  if (is_h_kind_symbol(SymbolName)) f_.HSymbolAbzug = 1;
  Picture = services::HoleBild(m, SymbolName);
}

void Corvane::VWAlarmInfo_GetParentInfo(int32_t& WindowHandle, std::string& Name) {
  services::Module m = module();
  services::Procedure proc(m, services::procedure_name::VWAlarmInfo_GetParentInfo);
  proc.store(WindowHandle, UserControl.hWnd());
  Name = f_.OcxName;
}

void Corvane::KurvenEmpfang_Change(host::Variant& Value) {
  services::Module m = module();
  services::Procedure proc(m, services::procedure_name::KurvenEmpfang_Change);
  proc.step(
      Value.to_string().and_then([&](const std::string& text) { return Kurve.Caption(text); }));
}

}  // namespace page
