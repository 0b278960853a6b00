#include "services/scaling.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>

#include "host/arithmetic.h"
#include "services/procedure.h"
#include "services/procedure_names.h"

namespace services {

namespace {

constexpr std::string_view kResolutionVariable = "parameter<.aufloesung>";
constexpr std::string_view kRightToLeftVariable = "Ch-1.param_client<.arabisch>";
constexpr int16_t kSmallestResolution = 800;

// The resolution table: the height that goes with a width, 0 for a width it does not hold.
int16_t height_for_width(int16_t width) {
  switch (width) {
    case 800:
      return 600;
    case 1024:
      return 768;
    case 1280:
      return 1024;
    default:
      return 0;
  }
}

// a / b divided in double precision and stored in single precision.
host::Result<float> single_quotient(double a, double b) {
  if (b == 0) return host::division_by_zero();
  double quotient = a / b;
  if (!std::isfinite(quotient) || std::fabs(quotient) > FLT_MAX) return host::overflow();
  return static_cast<float>(quotient);
}

// --- Placement -------------------------------------------------------------------------

// The snapping step: the display's pixel in design twips, rounded once to single precision.
host::Result<float> snapping_step(float twips_per_pixel, int16_t design_twips) {
  return single_quotient(double{twips_per_pixel} * double{twips_per_pixel}, design_twips);
}

// Int((v x factor) / raster) x twips_per_pixel, each of the four operations in single
// precision, so that the result lies on the display's pixel grid as the platform puts it.
host::Result<float> snapped(float v, float factor, float raster, float twips_per_pixel) {
  float product = v * factor;
  if (!std::isfinite(product)) return host::overflow();
  if (raster == 0) return host::division_by_zero();
  float quotient = product / raster;
  if (!std::isfinite(quotient)) return host::overflow();
  float whole = std::floor(quotient);
  float result = whole * twips_per_pixel;
  if (!std::isfinite(result)) return host::overflow();
  return result;
}

// One of Height, Left, Top, Width: the given value unchanged, or the current one scaled.
void place_dimension(Procedure& proc, const host::DispatchPtr& object, std::string_view property,
                     float given, bool scaling, float factor, float raster, float twips_per_pixel) {
  if (given != 0) {
    proc.step(host::put_by_name(object, property, host::Variant(given)));
    return;
  }
  if (!scaling) return;
  proc.step(host::get_by_name(object, property)
                .and_then([](const host::Variant& v) { return v.to_single(); })
                .and_then([&](float v) { return snapped(v, factor, raster, twips_per_pixel); })
                .and_then([&](float v) { return host::put_by_name(object, property, v); }));
}

// --- Fonts -----------------------------------------------------------------------------

host::Result<host::DispatchPtr> font_of(const host::DispatchPtr& object) {
  return host::get_by_name(object, "Font").and_then([](const host::Variant& v) {
    return v.to_object();
  });
}

host::Result<host::Variant> font_size_of(const host::DispatchPtr& object) {
  return font_of(object).and_then(
      [](const host::DispatchPtr& font) { return host::get_by_name(font, "Size"); });
}

// A value in fixed point with four decimals, in units of 1/10000, rounded halves-to-even.
constexpr double kFixedPointUnits = 10000.0;
host::Result<int64_t> fixed_point(double v) {
  double units = host::round_half_even(v * kFixedPointUnits);
  if (!std::isfinite(units) || std::fabs(units) >= 9.2e18) return host::overflow();
  return static_cast<int64_t>(units);
}

// The font size scaled by `factor` the way the platform multiplies font sizes: in fixed
// point with four decimals (the factor rounded to four decimals first, the product rounded
// to four decimals), then rounded down to whole points. A size beyond 16 bits overflows.
host::Result<int16_t> scaled_font_size(const host::Variant& size, float factor) {
  auto points = size.to_double().and_then(fixed_point);
  auto factor_units = fixed_point(factor);
  if (!points) return points.failure();
  if (!factor_units) return factor_units.failure();

  constexpr int64_t kUnits = 10000;
  // In 1/10^8. A product past 64 bits is far past 16 bits of whole points: an overflow.
  int64_t product = 0;
  if (__builtin_mul_overflow(points.value(), factor_units.value(), &product)) {
    return host::overflow();
  }
  // Back to 1/10^4: divide rounding down, then round the rest halves-to-even.
  int64_t units = product / kUnits;
  int64_t rest = product % kUnits;
  if (rest < 0) {
    rest += kUnits;
    units -= 1;
  }
  if (rest > kUnits / 2 || (rest == kUnits / 2 && (units & 1) != 0)) units += 1;

  int64_t whole = units / kUnits;
  if (units % kUnits < 0) whole -= 1;
  if (whole < INT16_MIN || whole > INT16_MAX) return host::overflow();
  return static_cast<int16_t>(whole);
}

bool is_language_text(const host::DispatchPtr& object) {
  if (!object) return false;  // no object: its type name is "Nothing"
  std::string type = object->type_name();
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return type == "VWSINDEX";
}

// Alignment 0, 1 or 2: the left-to-right values that have a mirrored counterpart.
host::Result<bool> has_mirrorable_alignment(const host::DispatchPtr& object) {
  return host::get_by_name(object, "Alignment")
      .and_then([](const host::Variant& v) { return v.to_double(); })
      .transform([](double a) { return a == 0 || a == 1 || a == 2; });
}

// Alignment + 3, kept in the kind of number that the object gave.
host::Status mirror_alignment(const host::DispatchPtr& object) {
  auto alignment = host::get_by_name(object, "Alignment");
  if (!alignment) return alignment.failure();
  if (alignment.value().type() == host::VarType::Integer) {
    auto mirrored =
        alignment.value().to_integer().and_then([](int16_t a) { return host::add_integer(a, 3); });
    if (!mirrored) return mirrored.failure();
    return host::put_by_name(object, "Alignment", mirrored.value());
  }
  auto current = alignment.value().to_long();
  if (!current) return current.failure();
  if (current.value() > INT32_MAX - 3) return host::overflow();
  return host::put_by_name(object, "Alignment", current.value() + 3);
}

}  // namespace

void HoleAufloesung(Module& module, int16_t DesignAufloesung) {
  Procedure proc(module, procedure_name::HoleAufloesung);
  ScaleState& scale = module.state.scale;

  const int16_t DesignHoehe = height_for_width(DesignAufloesung);

  proc.store(scale.Aufloesung,
             read_variable(module, kResolutionVariable).and_then([](const host::Variant& v) {
               return v.to_integer();
             }));
  if (scale.Aufloesung > DesignAufloesung || scale.Aufloesung < kSmallestResolution) {
    scale.Aufloesung = DesignAufloesung;
  }
  scale.AufloesungText = std::to_string(scale.Aufloesung);

  proc.store(scale.TwipsProPixelX, module.platform.twips_per_pixel_x());
  proc.store(scale.TwipsProPixelY, module.platform.twips_per_pixel_y());

  proc.store(scale.FaktorX, single_quotient(scale.Aufloesung, DesignAufloesung));
  if (int16_t Hoehe = height_for_width(scale.Aufloesung); Hoehe != 0) {
    proc.store(scale.FaktorY, single_quotient(Hoehe, DesignHoehe));
  }

  proc.store(scale.Arabisch,
             read_variable(module, kRightToLeftVariable).and_then([](const host::Variant& v) {
               return v.to_bool();
             }));
}

void PosObjekt(Module& module, host::DispatchPtr& Objekt, float Hoehe, float Links, float Oben,
               float Breite, bool FontAnpassen, int16_t FontMin, int16_t DesignAufloesung,
               int16_t DesignTwipsX, int16_t DesignTwipsY, bool NichtSpiegeln) {
  Procedure proc(module, procedure_name::PosObjekt);
  const ScaleState& scale = module.state.scale;
  const bool scaling = scale.Aufloesung != DesignAufloesung;

  float RasterX = 0;
  float RasterY = 0;
  proc.store(RasterX, snapping_step(scale.TwipsProPixelX, DesignTwipsX));
  proc.store(RasterY, snapping_step(scale.TwipsProPixelY, DesignTwipsY));

  if (FontAnpassen) {
    int16_t Schriftgroesse = 0;
    proc.store(Schriftgroesse, font_size_of(Objekt).and_then(
                                   [](const host::Variant& v) { return v.to_integer(); }));
    if (scaling) {
      proc.store(Schriftgroesse, font_size_of(Objekt).and_then([&](const host::Variant& v) {
        return scaled_font_size(v, scale.FaktorY);
      }));
      if (Schriftgroesse < FontMin) Schriftgroesse = FontMin;
    }

    if (is_language_text(Objekt)) {
      proc.step(host::put_by_name(Objekt, "FontClass",
                                  host::Variant("LSU" + std::to_string(Schriftgroesse))));
      if (!NichtSpiegeln && scale.Arabisch) {
        if (proc.condition(has_mirrorable_alignment(Objekt))) proc.step(mirror_alignment(Objekt));
      }
    } else {
      proc.step(font_of(Objekt).and_then([&](const host::DispatchPtr& font) {
        return host::put_by_name(font, "Size", Schriftgroesse);
      }));
    }
  }

  place_dimension(proc, Objekt, "Height", Hoehe, scaling, scale.FaktorY, RasterY,
                  scale.TwipsProPixelY);
  place_dimension(proc, Objekt, "Left", Links, scaling, scale.FaktorX, RasterX,
                  scale.TwipsProPixelX);
  place_dimension(proc, Objekt, "Top", Oben, scaling, scale.FaktorY, RasterY, scale.TwipsProPixelY);
  place_dimension(proc, Objekt, "Width", Breite, scaling, scale.FaktorX, RasterX,
                  scale.TwipsProPixelX);

  Objekt = nullptr;
}

}  // namespace services
