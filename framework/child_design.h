#pragma once

#include <string_view>

#include "host/control.h"
#include "host/dispatch.h"

namespace framework {

// Gives a created child its design geometry (Left, Top, Width, Height by name) and its
// further settings, in design order; "Font.Size" and the like go through the object that
// the part before the last dot names. A setting that cannot be made is reported on stderr
// under `framework` and the rest are still made. The caller keeps these calls out of the
// journal: they are the framework's, not the page's.
void apply_child_design(const host::DispatchPtr& child, const host::ChildDesign& design,
                        std::string_view framework);

}  // namespace framework
