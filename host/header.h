#pragma once

#include "host/dispatch.h"

namespace host {

// The maker's page header, ProgID "ZerlaHeader.Header".
// Events: EreignisVorhanden(), EreignisNichtVorhanden(), Highalarm(AlarmNr, MaschinenNr).
class Header {
 public:
  static constexpr DispId kAlarmAnzeige = 0x68030000;

  Header() = default;
  explicit Header(DispatchPtr object) : object_(std::move(object)) {}
  const DispatchPtr& object() const { return object_; }

  // Shows or hides the header's alarm display during the key-3 walk-through.
  Status AlarmAnzeige(bool on) { return put_property(object_, kAlarmAnzeige, {on}); }

 private:
  DispatchPtr object_;
};

}  // namespace host
