/*
 * Registers or unregisters a control library's classes: both operations first point the
 * environment at the registry file, then run the library's own entry point, and report the
 * registry entries whose library path is that library's file.
 */
#include "panel/session/registration.h"

#include <cstdlib>
#include <system_error>

namespace panel {

namespace {

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  bool same = std::filesystem::equivalent(a, b, ec);
  // A path that cannot be examined, such as a deleted library still listed in the registry, is
  // compared by its normalised spelling instead.
  return ec ? a.lexically_normal() == b.lexically_normal() : same;
}

host::Result<std::vector<platform::LibraryClass>> classes_of(
    const platform::ControlLibrary& library, const std::filesystem::path& registry_file) {
  auto all = platform::ClassRegistry(registry_file).library_classes();
  if (!all) return all.failure();
  std::vector<platform::LibraryClass> mine;
  for (const auto& c : all.value()) {
    if (same_file(c.library, library.file())) mine.push_back(c);
  }
  return mine;
}

}  // namespace

void use_registry_file(const std::filesystem::path& file) {
  ::setenv("CORVANE_CLASS_REGISTRY", std::filesystem::absolute(file).c_str(), 1);
}

host::Result<std::vector<platform::LibraryClass>> register_library(
    platform::ControlLibrary& library, const std::filesystem::path& registry_file) {
  use_registry_file(registry_file);
  HOST_TRY(library.register_server());
  return classes_of(library, registry_file);
}

host::Result<std::vector<platform::LibraryClass>> unregister_library(
    platform::ControlLibrary& library, const std::filesystem::path& registry_file) {
  use_registry_file(registry_file);
  auto before = classes_of(library, registry_file);
  // The classes are read before this call, since afterwards their entries may be gone.
  HOST_TRY(library.unregister_server());
  return before;
}

}  // namespace panel
