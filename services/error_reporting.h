#pragma once

#include <string>

#include "services/module.h"

namespace services {

// The library's module name: the base name of its file without extension ("412_Corvane").
// A failure is reported under "HoleOCXNamen" and gives the empty string.
std::string HoleOCXNamen(Module& module);

// Hands one failure report to the error-log component, creating the component on the
// first report (ErsteMeldung True) and counting the reports in ErrAnzahl.
//
// When the component cannot be created, or a call to it fails, the report goes to standard
// error as one line with the reason, so that nothing is lost silently; the caller is never
// stopped. A failed creation leaves ErrAnzahl at 0, so the next report tries again.
void ErrMessage(Module& module, double Nummer, const std::string& Beschreibung,
                const std::string& Quelle, const std::string& ProzedurName);

// Closes the error log if a report opened it: "CloseMe", release, ErrAnzahl back to 0.
// Failures are ignored without a report.
void CloseErrorLog(Module& module);

}  // namespace services
