#pragma once

#include <filesystem>
#include <vector>

#include "host/result.h"
#include "platform/class_registry.h"
#include "platform/library_loader.h"

namespace panel {

// Points the platform's class registry at `file`, for this program and for the control
// libraries it loads, which find the registry on their own through
// ClassRegistry::default_file() (the CORVANE_CLASS_REGISTRY environment variable).
void use_registry_file(const std::filesystem::path& file);

// Takes a loaded control library and the registry file; runs its DllRegisterServer against
// that file and returns the classes the registry now holds from that library. Fails as the
// entry point does, or as the registry file cannot be read.
host::Result<std::vector<platform::LibraryClass>> register_library(
    platform::ControlLibrary& library, const std::filesystem::path& registry_file);

// The same with DllUnregisterServer; returns the classes of that library that were
// registered before.
host::Result<std::vector<platform::LibraryClass>> unregister_library(
    platform::ControlLibrary& library, const std::filesystem::path& registry_file);

}  // namespace panel
