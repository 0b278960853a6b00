/*
 * Binds the alarm display flag to a page property and turns each raise method into the event of
 * that name, with the alarm number ahead of the machine number in Highalarm.
 */
#include "runtime/header_control.h"

namespace runtime {

HeaderControl::HeaderControl(framework::Instruments& instruments)
    : PlacedControl(kTypeName, instruments) {
  add_value_property("AlarmAnzeige", host::Header::kAlarmAnzeige, alarm_anzeige_);
}

void HeaderControl::raise_ereignis_vorhanden() {
  raise("EreignisVorhanden");
}

void HeaderControl::raise_ereignis_nicht_vorhanden() {
  raise("EreignisNichtVorhanden");
}

void HeaderControl::raise_highalarm(int16_t alarm_nr, int16_t maschinen_nr) {
  host::Variant args[] = {alarm_nr, maschinen_nr};
  raise("Highalarm", args);
}

}  // namespace runtime
