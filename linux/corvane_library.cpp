// The control library's four entry points: self-registration of the Corvane class in the
// platform's class registry, its class object, and the answer whether the library may go.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/class_factory.h"
#include "host/text.h"
#include "page/corvane.h"
#include "platform/class_registry.h"
#include "services/module.h"

#define CORVANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The module state that every page of this loaded library shares, and the one class
// object, bound to it.
services::ModuleState& module_state() {
  static services::ModuleState state;
  return state;
}

page::CorvaneFactory& class_object() {
  static page::CorvaneFactory factory(module_state());
  return factory;
}

// The full path of the file this code was loaded from.
std::filesystem::path own_file() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&own_file), &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  std::filesystem::path file = std::filesystem::weakly_canonical(info.dli_fname, ec);
  return ec ? std::filesystem::absolute(info.dli_fname, ec) : file;
}

int32_t failed(const char* entry_point, const host::Failure& failure) {
  std::fprintf(stderr, "%s: %s (%d)\n", entry_point, failure.description.c_str(), failure.number);
  return host::kSELFREG_E_CLASS;
}

}  // namespace

// Writes the Corvane class into the class registry of this user, replacing an earlier
// entry of the class. Returns S_OK, or SELFREG_E_CLASS (with the reason on stderr) when the
// library cannot find its own file or the registry cannot be written.
CORVANE_EXPORT int32_t DllRegisterServer() {
  std::filesystem::path library = own_file();
  if (library.empty()) {
    std::fprintf(stderr, "DllRegisterServer: the library cannot find its own file\n");
    return host::kSELFREG_E_CLASS;
  }
  platform::LibraryClass entry{page::kClassId,
                               page::kProgId,
                               page::kClassName,
                               library,
                               {{page::kDefaultInterfaceName, page::kDefaultInterfaceId},
                                {page::kEventInterfaceName, page::kEventInterfaceId}}};
  platform::ClassRegistry registry(platform::ClassRegistry::default_file());
  if (auto written = registry.register_library_class(entry); !written) {
    return failed("DllRegisterServer", written.failure());
  }
  return host::kS_OK;
}

// Removes the Corvane class, and nothing else, from the class registry. Returns S_OK (also
// when it was not registered), or SELFREG_E_CLASS when the registry cannot be read or
// written.
CORVANE_EXPORT int32_t DllUnregisterServer() {
  platform::ClassRegistry registry(platform::ClassRegistry::default_file());
  if (auto removed = registry.unregister_library_class(page::kClassId); !removed) {
    return failed("DllUnregisterServer", removed.failure());
  }
  return host::kS_OK;
}

// Hands out the class object of the Corvane class; it lives as long as the library.
// Returns S_OK, E_FAIL for a null argument, or CLASS_E_CLASSNOTAVAILABLE for any other
// class identifier (compared without regard to case); `*factory` is null on failure.
CORVANE_EXPORT int32_t DllGetClassObject(const char* class_id, host::ClassFactory** factory) {
  if (!factory) return host::kE_FAIL;
  *factory = nullptr;
  if (!class_id) return host::kE_FAIL;
  if (!host::equal_ignoring_case(class_id, page::kClassId)) return host::kCLASS_E_CLASSNOTAVAILABLE;
  *factory = &class_object();
  return host::kS_OK;
}

// S_OK when no page of this library is alive, else S_FALSE.
CORVANE_EXPORT int32_t DllCanUnloadNow() {
  return page::Corvane::live_instances() == 0 ? host::kS_OK : host::kS_FALSE;
}
