#pragma once

#include <string>

#include "host/dispatch.h"
#include "services/module.h"

namespace services {

// Loads a picture named relative to the project: resolves the name through the runtime's
// ResolveFilePath and loads the file by its path alone.
// Returns the picture, or no object (nullptr) when loading failed; then the operator has
// seen "Picture '<resolved path>' can not be loaded !" in a modal message box and
// confirmed it. Failures are suppressed, never reported through the error log.
host::DispatchPtr HoleBild(Module& module, const std::string& BildName);

}  // namespace services
