#pragma once

#include <memory>

#include "host/control.h"
#include "host/result.h"

namespace host {

// The class object of a control class, handed out by the library's DllGetClassObject.
class ClassFactory {
 public:
  virtual ~ClassFactory() = default;
  // Creates an instance bound to `site`; the site outlives it.
  virtual Result<std::unique_ptr<Control>> create_instance(ControlSite& site) = 0;
};

// Results of the library's entry points, in COM's HRESULT values.
inline constexpr int32_t kS_OK = 0;
inline constexpr int32_t kS_FALSE = 1;
inline constexpr int32_t kE_FAIL = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t kCLASS_E_CLASSNOTAVAILABLE = static_cast<int32_t>(0x80040111u);
inline constexpr int32_t kSELFREG_E_CLASS = static_cast<int32_t>(0x80040201u);

// The library's entry points, undecorated so that the loader finds them by name.
//   int32_t DllRegisterServer();
//   int32_t DllUnregisterServer();
//   int32_t DllGetClassObject(const char* class_id, host::ClassFactory** factory);
//   int32_t DllCanUnloadNow();   // kS_OK when no instance is alive, else kS_FALSE
using DllRegisterServerFn = int32_t (*)();
using DllUnregisterServerFn = int32_t (*)();
using DllGetClassObjectFn = int32_t (*)(const char* class_id, ClassFactory** factory);
using DllCanUnloadNowFn = int32_t (*)();

}  // namespace host
