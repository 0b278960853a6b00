// Start-up: parameters from the runtime, the control's size, the placement of its
// children, the cam curve subscription and the background colours.

#include <string>

#include "host/arithmetic.h"
#include "page/corvane.h"
#include "services/error_reporting.h"
#include "services/procedure.h"
#include "services/procedure_names.h"
#include "services/scaling.h"
#include "settings/ini_readers.h"

namespace page {

namespace {

constexpr int16_t kDesignWidth = 1280;
constexpr int16_t kFontMin = 8;
constexpr int16_t kDesignTwips = 15;
constexpr int32_t kGrey = 0xAAAAAA;
constexpr int32_t kBlack = 0x000000;

// and_then needs a callable, so these wrap the conversions. A value that cannot be converted then
// fails in the same chain as a variable that cannot be read.
auto to_bool = [](const host::Variant& v) { return v.to_bool(); };
auto to_byte = [](const host::Variant& v) { return v.to_byte(); };
auto to_text = [](const host::Variant& v) { return v.to_string(); };

}  // namespace

void Corvane::UserControl_Initialize() {
  bind_children();
  services::Module m = module();
  services::Procedure proc(m, services::procedure_name::UserControl_Initialize);

  // Set before anything else needs it: subscribe_cam_curve, and later the show, build the path of
  // the settings file from this name, so a name X gives X\X.ini.
  f_.OcxName = services::HoleOCXNamen(m);
  proc.step(services::write_variable(m, "Ch-1.intern<.ocxname>", host::Variant(f_.OcxName)));
  proc.store(f_.LinienDisplay, services::read_variable(m, "parameter<.liniendisplay>").and_then(to_bool));
  f_.HilfeFehler = 0;
  proc.step(Fußzeile.TasteParameter(1, 10000));
  proc.step(Fußzeile.TasteParameter(2, 10000));
  proc.store(f_.AktuelleMaschine,
             services::read_variable(m, "Ch-1.intern<.aktuelle_maschine>").and_then(to_byte));
  proc.store(f_.BdeManuellerStillstand,
             services::read_variable(m, "parameter<.bde_manueller_stillstand>").and_then(to_bool));
  proc.store(f_.MaschinenAnzahl, services::read_variable(m, "parameter<.maschinenanzahl>").and_then(to_byte));

  // The count comes from a byte and can be 255. The 16-bit counter then reaches 256 and ends the
  // loop, where a byte counter would wrap to 0 and run on.
  for (int16_t N = 1; N <= f_.MaschinenAnzahl; ++N) {
    proc.step([&]() -> host::Status {
      // The designation is read first; only its storing can fall outside the five places.
      auto designation =
          services::read_variable(m, "parameter<.maschinenbez_" + std::to_string(N) + ">").and_then(to_text);
      if (!designation) return designation.failure();
      // Machine numbers start at 1 and places at 0, so machine 5 goes to place 4. Machine 6 stops
      // here, before the index leaves the array; the return leaves only this lambda.
      if (N > static_cast<int16_t>(f_.MaschinenBez.size())) return host::subscript_out_of_range();
      f_.MaschinenBez[N - 1] = designation.value();
      return {};
    });
  }

  services::HoleAufloesung(m, kDesignWidth);
  size_to_design(proc);

  proc.store(f_.HinterDetail,
             services::read_variable(m, "Ch-1.param_client<.hinter_detail>").and_then(to_bool));
  // Has to follow the read of HinterDetail; the colour calls at the end of the method use the
  // result.
  f_.HintergrundFarbe = f_.HinterDetail ? kGrey : kBlack;

  place_children(proc);
  // Has to follow the loop over the machines, because the name of the subscribed variable contains
  // one of the designations stored there.
  subscribe_cam_curve(proc);

  proc.step(UserControl.BackColor(f_.HintergrundFarbe));
  proc.step(Überschrift.BackgroundColor(f_.HintergrundFarbe));
}

// Footer and header get sizes computed for the panel; the heading and the label are
// scaled from their design values. Each call gets a temporary reference, which PosObjekt
// clears.
void Corvane::place_children(services::Procedure& proc) {
  services::Module m = module();
  const services::ScaleState& scale = m.state.scale;
  auto place = [&](const host::DispatchPtr& child, float Hoehe, float Links, float Oben,
                   float Breite, bool FontAnpassen) {
    host::DispatchPtr Objekt = child;
    services::PosObjekt(m, Objekt, Hoehe, Links, Oben, Breite, FontAnpassen, kFontMin, kDesignWidth,
                        kDesignTwips, kDesignTwips, false);
  };

  const host::ChildDesign& footer = design_of(Child::Fußzeile);
  // All three products are tested before place is called, so the footer is never placed with only
  // some of its measures. The design must carry height, top and width, as they are dereferenced
  // untested.
  proc.step([&]() -> host::Status {
    auto height = host::multiply_single(*footer.height, scale.FaktorY);
    auto top = host::multiply_single(*footer.top, scale.FaktorY);
    auto width = host::multiply_single(*footer.width, scale.FaktorX);
    HOST_TRY(height);
    HOST_TRY(top);
    HOST_TRY(width);
    place(Fußzeile.object(), height.value(), 0, top.value(), width.value(), false);
    return {};
  });
  const host::ChildDesign& header = design_of(Child::Header);
  proc.step([&]() -> host::Status {
    auto height = host::multiply_single(*header.height, scale.FaktorY);
    auto width = host::multiply_single(*header.width, scale.FaktorX);
    HOST_TRY(height);
    HOST_TRY(width);
    place(Header.object(), height.value(), 0, 0, width.value(), false);
    return {};
  });
  place(Überschrift.object(), 0, 0, 0, 0, true);
  place(Kurve.object(), 0, 0, 0, 0, true);
}

// The label follows the cam curve chosen by "Cam1" of the section "Project": first digit
// the machine, the rest the curve.
void Corvane::subscribe_cam_curve(services::Procedure& proc) {
  services::Module m = module();
  const std::string settings_file = f_.OcxName + "\\" + f_.OcxName + ".ini";
  int16_t cam = settings::LoadIniInteger(m, "Project", "Cam1", settings_file, true, true);
  // Ends the method for zero, negative and one-digit values and for 10. What passes has at least
  // two digits and no sign, so the first character is 1 to 9 and the rest is not empty.
  if (cam <= 10) return;

  const std::string digits = std::to_string(cam);
  // For example, 213 gives machine 2 and curve "13"; the smallest accepted value, 11, gives
  // machine 1 and curve "1".
  const uint8_t machine = static_cast<uint8_t>(digits[0] - '0');
  const std::string curve = digits.substr(1);

  proc.step([&]() -> host::Status {
    // The first digit can be up to 9 but there are fewer places, so 612 (machine 6) fails here
    // instead of indexing past the end.
    if (machine < 1 || machine > f_.MaschinenBez.size()) return host::subscript_out_of_range();
    const std::string& designation = f_.MaschinenBez[machine - 1];
    // With the designation "M2" and curve "13" the name becomes
    // Ch1.M2_T_kurven<.mM2_kurv_stell_13>.
    return KurvenEmpfang.VariableName("Ch1." + designation + "_T_kurven<.m" + designation +
                                      "_kurv_stell_" + curve + ">");
  });
  // Shows the value in the label at once. If reading or converting it fails, Caption is not called
  // and the label keeps its text.
  proc.step(KurvenEmpfang.Value().and_then(to_text).and_then(
      [&](const std::string& text) { return Kurve.Caption(text); }));
}

}  // namespace page
