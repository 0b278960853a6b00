#pragma once

#include <cstdint>

#include "host/header.h"
#include "runtime/placed_control.h"

namespace runtime {

// The maker's page header: AlarmAnzeige (put and get, Boolean) and its geometry; the panel
// raises its three events through the raise_* methods.
class HeaderControl : public PlacedControl {
 public:
  static constexpr const char* kProgId = "ZerlaHeader.Header";
  static constexpr const char* kClassId = "{AAE02FFD-8105-4CFC-911F-5172BBA26D20}";
  static constexpr const char* kTypeName = "Header";

  explicit HeaderControl(framework::Instruments& instruments);

  // Whether the alarm display of the key-3 walk-through is shown.
  bool alarm_anzeige() const { return alarm_anzeige_; }

  // Raise EreignisVorhanden(), EreignisNichtVorhanden() and
  // Highalarm(AlarmNr Integer, MaschinenNr Integer) to the page.
  void raise_ereignis_vorhanden();
  void raise_ereignis_nicht_vorhanden();
  void raise_highalarm(int16_t alarm_nr, int16_t maschinen_nr);

 private:
  bool alarm_anzeige_ = false;
};

}  // namespace runtime
