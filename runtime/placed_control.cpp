#include "runtime/placed_control.h"

#include <functional>
#include <utility>

namespace runtime {

namespace {

std::function<host::Status(const host::Variant&)> twips_setter(float& field, bool may_be_negative,
                                                               std::string source) {
  return [&field, may_be_negative, source](const host::Variant& v) -> host::Status {
    auto twips = v.to_single();
    if (!twips) return twips.failure();
    if (!may_be_negative && twips.value() < 0) return invalid_property_value(source);
    field = twips.value();
    return {};
  };
}

}  // namespace

host::Failure invalid_property_value(std::string source) {
  return {380, "Invalid property value", std::move(source)};
}

PlacedControl::PlacedControl(std::string type_name, platform::Instruments& instruments)
    : StandInObject(type_name, type_name, instruments) {
  std::string source = type_name;
  add_property(
      "Left", kLeft, [this] { return host::Variant(geometry_.left); },
      twips_setter(geometry_.left, true, source));
  add_property(
      "Top", kTop, [this] { return host::Variant(geometry_.top); },
      twips_setter(geometry_.top, true, source));
  add_property(
      "Width", kWidth, [this] { return host::Variant(geometry_.width); },
      twips_setter(geometry_.width, false, source));
  add_property(
      "Height", kHeight, [this] { return host::Variant(geometry_.height); },
      twips_setter(geometry_.height, false, source));
}

}  // namespace runtime
