/*
 * Passes failure reports to an error-log component, with standard error as the fallback.
 * Procedure::report calls ErrMessage, which creates the component when ErrAnzahl is 0, and
 * CloseErrorLog releases it and resets the count, so a later report starts afresh. ErrMessage
 * handles its own failures directly: going through a Procedure would lead back into ErrMessage.
 */
#include "services/error_reporting.h"

#include <iostream>
#include <sstream>

#include "host/error_log.h"
#include "services/procedure.h"
#include "services/procedure_names.h"

namespace services {

namespace {

// The last resort for a report that the error-log component did not take.
void report_to_standard_error(double number, const std::string& description,
                              const std::string& source, const std::string& procedure,
                              const host::Failure& why) {
  // Number 11, text "Overflow", source "Lib" and procedure "PosObjekt" end the line as: PosObjekt:
  // 11 Overflow [Lib].
  std::ostringstream line;
  line << "error report not logged (" << why.number << " " << why.description << "): "
       << procedure << ": " << number << " " << description;
  if (!source.empty()) line << " [" << source << "]";
  std::cerr << line.str() << std::endl;
}

}  // namespace

std::string HoleOCXNamen(Module& module) {
  Procedure proc(module, procedure_name::HoleOCXNamen);
  std::string name;
  // On failure store leaves name untouched, hence the empty result.
  proc.store(name, module.platform.module_name());
  return name;
}

void ErrMessage(Module& module, double Nummer, const std::string& Beschreibung,
                const std::string& Quelle, const std::string& ProzedurName) {
  ErrorState& state = module.state.errors;
  bool first_report = state.ErrAnzahl == 0;
  if (first_report) {
    auto created = module.platform.create_object(host::ErrorLog::kClassId);
    // Creation can also succeed without giving an object; that case has no failure of its own, so
    // object_not_set supplies the reason.
    if (!created || !created.value()) {
      host::Failure why = created ? host::object_not_set() : created.failure();
      report_to_standard_error(Nummer, Beschreibung, Quelle, ProzedurName, why);
      return;
    }
    state.ErrLog = host::ErrorLog(created.value());
  }
  auto delivered = state.ErrLog.ErrMessage(Nummer, Beschreibung, Quelle, ProzedurName,
                                           first_report);
  // A failed delivery is still counted below, because the component exists: the next report reuses
  // it with first_report false.
  if (!delivered) {
    report_to_standard_error(Nummer, Beschreibung, Quelle, ProzedurName, delivered.failure());
  }
  // The count says that a component exists; past 32767 reports it stays at its top.
  if (state.ErrAnzahl < INT16_MAX) ++state.ErrAnzahl;
}

void CloseErrorLog(Module& module) {
  ErrorState& state = module.state.errors;
  if (state.ErrAnzahl <= 0) return;
  // CloseMe needs the component, so it runs before the handle is replaced.
  state.ErrLog.CloseMe().ignore_failure();
  state.ErrLog = host::ErrorLog();
  state.ErrAnzahl = 0;
}

}  // namespace services
