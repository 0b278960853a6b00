#pragma once

#include <string>

#include "framework/geometry.h"
#include "framework/member_table_object.h"

namespace runtime {

using Geometry = framework::Geometry;

// A stand-in control that the page places by member name: Height, Left, Top and Width,
// Single, in twips relative to the page. A negative width or height fails with
// 380 (Invalid property value).
class PlacedControl : public framework::MemberTableObject {
 public:
  static constexpr host::DispId kLeft = 0x60040001;
  static constexpr host::DispId kTop = 0x60040002;
  static constexpr host::DispId kWidth = 0x60040003;
  static constexpr host::DispId kHeight = 0x60040004;

  PlacedControl(std::string type_name, framework::Instruments& instruments);

  const Geometry& geometry() const { return geometry_; }

 private:
  Geometry geometry_;
};

}  // namespace runtime
