// The footer's keys 1, 2 and 3: help for the latest high alarm, the screen change, and
// the step-by-step walk through the current alarms.

#include "host/arithmetic.h"
#include "page/corvane.h"
#include "services/procedure.h"
#include "services/procedure_names.h"

namespace page {

using services::open_screen;
using services::write_variable;

void Corvane::Fußzeile_TasteClick(int16_t& Taste) {
  services::Module m = module();
  services::Procedure proc(m, services::procedure_name::Fußzeile_TasteClick);
  switch (Taste) {
    case 1:
      proc.step(write_variable(m, "Ch-1.intern<.hilfe_fehler>", f_.HilfeFehler));
      proc.step(write_variable(m, "Ch-1.intern<.aktuelle_maschine>", f_.HilfeMaschine));
      proc.step(open_screen(m, 1101));
      break;
    case 2:
      proc.step(write_variable(m, "Ch-1.intern<.bildname>",
                               host::Variant(f_.AlarmDurchlauf ? f_.OcxName : std::string())));
      proc.step(open_screen(m, 1102));
      break;
    case 3:
      if (!f_.AlarmDurchlauf) {
        // Start of the walk-through.
        proc.step(Header.AlarmAnzeige(true));
        f_.AlarmDurchlauf = true;
        f_.AlarmIndex = 1;
        proc.step(VWAlarmInfo.AlarmWalk(true));
      } else if (f_.AlarmIndex < f_.AlarmAnzahl) {
        // The next alarm.
        proc.store(f_.AlarmIndex, host::add_integer(f_.AlarmIndex, 1));
        proc.step(Header.AlarmAnzeige(true));
        proc.step(VWAlarmInfo.StepAlarm());
      } else {
        // The press after the last alarm ends it.
        proc.step(Header.AlarmAnzeige(false));
        f_.AlarmDurchlauf = false;
        proc.step(VWAlarmInfo.AlarmWalk(false));
      }
      break;
    default:
      break;
  }
}

}  // namespace page
