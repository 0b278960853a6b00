/*
 * Exposes a font's three fields as named properties and lets an owning control hand the font out
 * or copy another font's values into it.
 */
#include "framework/font_object.h"

#include <cmath>
#include <utility>

#include "host/user_control.h"

namespace framework {

FontObject::FontObject(std::string owner_name, Instruments& instruments)
    : MemberTableObject("StdFont", owner_name + ".Font", instruments) {
  add_value_property("Name", host::member::kFontName, name);
  add_property(
      "Size", host::member::kFontSize, [this] { return host::Variant(size); },
      [this](const host::Variant& v) -> host::Status {
        // Converts and checks before assigning, so a refused value leaves the old size. Sizes
        // above 0 and up to 2048 pass, then round to four decimals: 8.12346 becomes 81234.6, then
        // 81235, then 8.1235.
        auto points = converted<double>(v);
        if (!points) return points.failure();
        if (points.value() <= 0 || points.value() > 2048) return host::invalid_argument("StdFont");
        size = std::round(points.value() * 10000.0) / 10000.0;
        return {};
      });
  add_value_property("Bold", host::member::kFontBold, bold);
}

host::Variant FontObject::as_property_of(const std::string& owner_name) {
  set_instance_name(owner_name + ".Font");
  // Needs a shared_ptr already owning this font; otherwise shared_from_this throws.
  return host::Variant(host::DispatchPtr(shared_from_this()));
}

host::Status FontObject::take_from(const host::Variant& value, std::string owner_type) {
  auto object = value.to_object();
  if (!object) return object.failure();
  auto other = std::dynamic_pointer_cast<FontObject>(object.value());
  // The cast also gives null for a null object.
  if (!other) return host::type_mismatch(std::move(owner_type));
  name = other->name;
  size = other->size;
  bold = other->bold;
  return {};
}

}  // namespace framework
