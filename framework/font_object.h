#pragma once

#include <memory>
#include <string>

#include "framework/member_table_object.h"

namespace framework {

// A font object (the platform's StdFont): Name, Size in points, Bold. Controls that have a
// font hand out one of these through their Font property; it is journaled under
// "<owner>.Font". A font lives in a shared_ptr, as every object handed to the page does.
class FontObject : public MemberTableObject {
 public:
  FontObject(std::string owner_name, Instruments& instruments);

  // Takes the owner's present name; returns this font as the value of the owner's Font
  // property, journaled from now on under "<owner_name>.Font" (the container names its
  // objects only after creating them).
  host::Variant as_property_of(const std::string& owner_name);

  // Takes the value put into the owner's Font property; copies Name, Size and Bold of the
  // font it holds. Fails with the conversion's failure for a value that is no object and
  // with 13 (Type mismatch) from `owner_type` for an object that is no font or for Nothing;
  // this font keeps its values then.
  host::Status take_from(const host::Variant& value, std::string owner_type);

  std::string name = "MS Sans Serif";
  double size = 8.25;  // points; the platform keeps sizes to four decimal places
  bool bold = false;
};

}  // namespace framework
