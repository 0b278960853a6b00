// The page show: background picture, footer keys for the machine shown, the fixed key
// pictures, one direct update and the timer.

#include <string>

#include "host/arithmetic.h"
#include "page/corvane.h"
#include "services/picture_loading.h"
#include "services/procedure.h"
#include "services/procedure_names.h"
#include "settings/ini_readers.h"

namespace page {

namespace {

constexpr int16_t kSharedParameter = 10000;

}  // namespace

void Corvane::UserControl_Show() {
  services::Module m = module();
  services::Procedure proc(m, services::procedure_name::UserControl_Show);
  const std::string settings_file = f_.OcxName + "\\" + f_.OcxName + ".ini";
  const std::string machine_section = "Machine" + std::to_string(f_.AktuelleMaschine);
  const std::string& resolution = m.state.scale.AufloesungText;

  proc.step(UserControl.Picture(services::HoleBild(m, f_.OcxName + "\\" + f_.OcxName + ".bmp")));

  for (int16_t k = 1; k <= 10; ++k) {
    if (k == 3) continue;
    const uint8_t key = static_cast<uint8_t>(k);
    const std::string entry = "F" + std::to_string(k);
    if (settings::LoadIniBoolean(m, machine_section, entry, settings_file, true, false)) {
      // Keys 1 and 2 are switched by the header's events only.
      if (k != 1 && k != 2) proc.step(Fußzeile.TasteAktiv(key, true));
      if (k != 6 || f_.BdeManuellerStillstand) {
        proc.step(Fußzeile.TasteBild(
            key, settings::LoadIniString(m, "Footer", entry, settings_file, true, false)));
      }
    }
    proc.step(
        host::multiply_integer(f_.AktuelleMaschine, 100)
            .and_then([&](int16_t v) { return host::add_integer(v, 1000 + k); })
            .and_then([&](int16_t parameter) { return Fußzeile.TasteParameter(key, parameter); }));
  }

  proc.step(Fußzeile.TasteParameter(1, kSharedParameter));
  proc.step(Fußzeile.TasteParameter(2, kSharedParameter));
  proc.step(Fußzeile.TasteParameter(3, kSharedParameter));
  proc.step(Fußzeile.TasteBild(3, "Standard\\F_FollowUpMalFunction_" + resolution + ".gif"));
  proc.step(Fußzeile.TasteBild(11, "Standard\\F_Exit_" + resolution + ".gif"));
  // From here on only the cyclic update makes key 6 active.
  proc.step(Fußzeile.TasteAktiv(6, false));
  proc.step(Fußzeile.TasteAktiv(11, true));
  proc.step(VWAlarmInfo.Activate());
  Timer_Timer();
  proc.step(Timer.Enabled(true));
}

}  // namespace page
