#pragma once

#include <cstdint>

#include "host/dispatch.h"

namespace host {

// The runtime's language-indexed text, ProgID "VWSLanguageLib.VWSIndex"; its type name is
// "VWSIndex". Font, FontClass, Alignment and the geometry are reached by member name.
class LanguageText {
 public:
  static constexpr DispId kBackgroundColor = 17;

  LanguageText() = default;
  explicit LanguageText(DispatchPtr object) : object_(std::move(object)) {}
  const DispatchPtr& object() const { return object_; }

  Status BackgroundColor(int32_t colour) { return put_property(object_, kBackgroundColor, {colour}); }

 private:
  DispatchPtr object_;
};

}  // namespace host
