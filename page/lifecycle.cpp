// Repaint, resize and shutdown.

#include "host/arithmetic.h"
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
  size_to_design(proc);
}

// The control's design size, scaled to the panel: height, then width.
void Corvane::size_to_design(services::Procedure& proc) {
  const services::ScaleState& scale = module_state_.scale;
  proc.step(host::multiply_single(scale.FaktorY, Design().height).and_then([&](float h) {
    return UserControl.Height(h);
  }));
  proc.step(host::multiply_single(scale.FaktorX, Design().width).and_then([&](float w) {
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
