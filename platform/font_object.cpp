/*
 * Gives the font its three journaled members, each a getter and a setter over a public field. A
 * setter converts the incoming value first and assigns only on success, so a failed conversion
 * leaves the font as it was.
 */
#include "platform/font_object.h"

#include <cmath>

#include "host/user_control.h"

namespace platform {

FontObject::FontObject(std::string owner_name, Instruments& instruments)
    : StandInObject("StdFont", owner_name + ".Font", instruments) {
  add_property(
      "Name", host::member::kFontName, [this] { return host::Variant(name); },
      [this](const host::Variant& v) -> host::Status {
        auto text = v.to_string();
        if (!text) return text.failure();
        name = text.value();
        return {};
      });
  add_property(
      "Size", host::member::kFontSize, [this] { return host::Variant(size); },
      [this](const host::Variant& v) -> host::Status {
        auto points = v.to_double();
        if (!points) return points.failure();
        // Zero is refused, 2048 is still accepted.
        if (points.value() <= 0 || points.value() > 2048) return host::invalid_argument("StdFont");
        // Rounds to four decimals: 9.123456 becomes 91234.56, then 91235, then 9.1235.
        size = std::round(points.value() * 10000.0) / 10000.0;
        return {};
      });
  add_property(
      "Bold", host::member::kFontBold, [this] { return host::Variant(bold); },
      [this](const host::Variant& v) -> host::Status {
        auto on = v.to_bool();
        if (!on) return on.failure();
        bold = on.value();
        return {};
      });
}

}  // namespace platform
