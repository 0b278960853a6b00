#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "host/class_factory.h"
#include "host/result.h"
#include "platform/class_registry.h"

namespace platform {

// A control library loaded into this process, with its four entry points: our analogue of
// an in-process COM server that CoGetClassObject has loaded.
class ControlLibrary {
 public:
  // Takes the library file's path; returns the loaded library. Loads with RTLD_NOW |
  // RTLD_LOCAL, so that every symbol resolves at once and none leaks into other libraries.
  // Fails with 48 (Error in loading DLL) when the file cannot be loaded and with 453 (Can't
  // find DLL entry point) when one of DllRegisterServer, DllUnregisterServer,
  // DllGetClassObject and DllCanUnloadNow is missing; both carry dlerror's text.
  // Notes: a path without a slash is taken relative to the working directory, never
  // searched for on the library path.
  static host::Result<std::shared_ptr<ControlLibrary>> load(const std::filesystem::path& file);

  // Unloads the library if DllCanUnloadNow allows it; a library with live instances stays
  // loaded until the process ends, so that their code never goes away under them.
  ~ControlLibrary();
  ControlLibrary(const ControlLibrary&) = delete;
  ControlLibrary& operator=(const ControlLibrary&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // The class object of `class_id`, through DllGetClassObject; it lives as long as the
  // library. Fails with the entry point's result as the number when it refuses
  // (CLASS_E_CLASSNOTAVAILABLE for a class the library does not hold).
  host::Result<host::ClassFactory*> class_object(std::string_view class_id);

  // DllCanUnloadNow: true when no instance of the library's classes is alive.
  bool can_unload_now();

  // DllRegisterServer and DllUnregisterServer; a result other than S_OK fails with that
  // result as the number.
  host::Status register_server();
  host::Status unregister_server();

 private:
  ControlLibrary(std::filesystem::path file, void* handle);

  std::filesystem::path file_;
  void* handle_ = nullptr;
  host::DllRegisterServerFn register_server_ = nullptr;
  host::DllUnregisterServerFn unregister_server_ = nullptr;
  host::DllGetClassObjectFn get_class_object_ = nullptr;
  host::DllCanUnloadNowFn can_unload_now_ = nullptr;
};

// A registered class with its library loaded and its class object in hand. `factory`
// lives as long as `library`.
struct LoadedClass {
  LibraryClass entry;
  std::shared_ptr<ControlLibrary> library;
  host::ClassFactory* factory = nullptr;
};

// Takes a class identifier or ProgID; finds the class among the registry's library
// classes, loads its library and gets its class object. Fails with 429 (ActiveX component
// can't create object) for a class that is not registered, as the registry's file cannot
// be read, and as ControlLibrary::load and class_object fail.
host::Result<LoadedClass> load_class(const ClassRegistry& registry,
                                     std::string_view class_id_or_prog_id);

}  // namespace platform
