/*
 * Loads control libraries with dlopen and turns the results of their C entry points into host
 * results. load_class() runs the whole path: registry entry, library, class object. The
 * ControlLibrary owns the handle, so whatever comes out of the library is usable only while a
 * shared pointer to it is held.
 */
#include "platform/library_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <utility>

namespace platform {

namespace {

constexpr int32_t kErrorLoadingDll = 48;
constexpr int32_t kEntryPointNotFound = 453;

// dlerror() clears the message as it returns it, so this can be asked only once per failure.
std::string last_dl_error() {
  const char* text = dlerror();
  return text ? std::string(text) : std::string("unknown error");
}

// The cast shows a negative result in its usual form: -2147221231 gives 0x80040111.
std::string hex(int32_t result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(result));
  return text;
}

host::Failure entry_point_failed(const char* entry_point, int32_t result,
                                 const std::filesystem::path& file) {
  return {result,
          std::string(entry_point) + " of '" + file.string() + "' failed with " + hex(result),
          file.stem().string()};
}

// Finds the entry point `name` and stores it in `fn`.
template <class Fn>
host::Status find_entry_point(void* handle, const char* name, const std::filesystem::path& file,
                              Fn& fn) {
  // Drops any older message, so that the text reported below belongs to this dlsym().
  dlerror();
  void* symbol = dlsym(handle, name);
  if (!symbol) {
    return host::Failure{kEntryPointNotFound,
                         "Can't find DLL entry point " + std::string(name) + " in '" +
                             file.string() + "': " + last_dl_error(),
                         file.stem().string()};
  }
  fn = reinterpret_cast<Fn>(symbol);
  return {};
}

}  // namespace

host::Result<std::shared_ptr<ControlLibrary>> ControlLibrary::load(
    const std::filesystem::path& file) {
  std::filesystem::path target = file;
  // dlopen() searches the library path for a name without a slash; "a.so" becomes "./a.so" to
  // prevent that.
  if (!target.has_parent_path()) target = std::filesystem::path(".") / target;
  dlerror();
  void* handle = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    return host::Failure{kErrorLoadingDll,
                         "Error in loading DLL '" + file.string() + "': " + last_dl_error(),
                         file.stem().string()};
  }
  // From here the object owns the handle, and each early return below releases it through the
  // destructor.
  std::shared_ptr<ControlLibrary> library(new ControlLibrary(file, handle));

  ControlLibrary& lib = *library;
  HOST_TRY(find_entry_point(handle, "DllRegisterServer", file, lib.register_server_));
  HOST_TRY(find_entry_point(handle, "DllUnregisterServer", file, lib.unregister_server_));
  HOST_TRY(find_entry_point(handle, "DllGetClassObject", file, lib.get_class_object_));
  // Looked up last: when any lookup fails, can_unload_now_ is still null and the destructor closes
  // the library without asking it.
  HOST_TRY(find_entry_point(handle, "DllCanUnloadNow", file, lib.can_unload_now_));
  return library;
}

ControlLibrary::ControlLibrary(std::filesystem::path file, void* handle)
    : file_(std::move(file)), handle_(handle) {}

ControlLibrary::~ControlLibrary() {
  // A library without its entry points has nothing alive in it.
  if (!can_unload_now_ || can_unload_now()) dlclose(handle_);
}

host::Result<host::ClassFactory*> ControlLibrary::class_object(std::string_view class_id) {
  host::ClassFactory* factory = nullptr;
  // A string_view need not end in a zero byte, which the entry point's C string needs.
  const std::string id(class_id);
  const int32_t result = get_class_object_(id.c_str(), &factory);
  if (result != host::kS_OK) return entry_point_failed("DllGetClassObject", result, file_);
  // A library that reports success but hands over no factory counts as failed, so callers never
  // receive a null pointer.
  if (!factory) return entry_point_failed("DllGetClassObject", host::kE_FAIL, file_);
  return factory;
}

bool ControlLibrary::can_unload_now() {
  return can_unload_now_() == host::kS_OK;
}

host::Status ControlLibrary::register_server() {
  const int32_t result = register_server_();
  if (result != host::kS_OK) return entry_point_failed("DllRegisterServer", result, file_);
  return {};
}

host::Status ControlLibrary::unregister_server() {
  const int32_t result = unregister_server_();
  if (result != host::kS_OK) return entry_point_failed("DllUnregisterServer", result, file_);
  return {};
}

host::Result<LoadedClass> load_class(const ClassRegistry& registry,
                                     std::string_view class_id_or_prog_id) {
  auto entry = registry.find_library_class(class_id_or_prog_id);
  if (!entry) return entry.failure();
  auto library = ControlLibrary::load(entry.value().library);
  if (!library) return library.failure();
  auto factory = library.value()->class_object(entry.value().class_id);
  if (!factory) return factory.failure();
  // Moving the shared pointer keeps the library loaded, so the factory pointer obtained from it
  // stays valid in the result. On the failure returns above, the local pointer releases the
  // library instead.
  return LoadedClass{std::move(entry).value(), std::move(library).value(), factory.value()};
}

}  // namespace platform
