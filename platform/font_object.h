#pragma once

#include <memory>
#include <string>

#include "platform/standin_object.h"

namespace platform {

// A font object (the platform's StdFont): Name, Size in points, Bold. Controls that have a
// font hand out one of these through their Font property; it is journaled under
// "<owner>.Font".
class FontObject : public StandInObject {
 public:
  FontObject(std::string owner_name, Instruments& instruments);

  std::string name = "MS Sans Serif";
  double size = 8.25;  // points; the platform keeps sizes to four decimal places
  bool bold = false;
};

}  // namespace platform
