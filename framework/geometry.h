#pragma once

namespace framework {

// Where a visible object lies on its page, in twips relative to the page.
struct Geometry {
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
};

}  // namespace framework
