// Repaint, resize and shutdown.

#include "page/corvane.h"
#include "services/error_reporting.h"
#include "services/procedure.h"
#include "services/procedure_names.h"

namespace page {

void Corvane::UserControl_Paint() {
  services::Module m = module();
  services::Procedure proc(m, services::procedure_name::UserControl_Paint);
  // The control draws nothing itself: the alarm information component draws on it.
  proc.step(UserControl.hDC().and_then([&](int32_t dc) { return VWAlarmInfo.Draw(dc); }));
}

// Whatever size the container asks for, the control returns to its design size scaled to
// the panel. The children keep the places start-up gave them.
void Corvane::UserControl_Resize() {
  services::Module m = module();
  services::Procedure proc(m, services::procedure_name::UserControl_Resize);
  const services::ScaleState& scale = m.state.scale;
  proc.step(host::multiply_single(scale.FaktorY, 15360).and_then([&](float h) {
    return UserControl.Height(h);
  }));
  proc.step(host::multiply_single(scale.FaktorX, 19200).and_then([&](float w) {
    return UserControl.Width(w);
  }));
}

void Corvane::UserControl_Terminate() {
  services::Module m = module();
  {
    services::Procedure proc(m, services::procedure_name::UserControl_Terminate);
    proc.step(Timer.Enabled(false));
  }
  // From here on failures are ignored without a report.
  services::CloseErrorLog(m);
}

}  // namespace page
