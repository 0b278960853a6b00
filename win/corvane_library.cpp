// The control library's four entry points: self-registration of the class
// X412_Corvane.Corvane with its type library, its class object, and whether the library
// may be unloaded.

#include <windows.h>

#include <oleauto.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "page/corvane.h"
#include "win/class_factory.h"
#include "win/com_text.h"
#include "win/com_variant.h"
#include "win/corvane_control.h"
#include "win/corvane_resources.h"
#include "win/registry_keys.h"

namespace win {

namespace {

HMODULE g_module = nullptr;

// {5B0C2E41-7A3D-4F16-9C8E-412C0A7E0000}
constexpr wchar_t kTypeLibraryId[] = L"{5B0C2E41-7A3D-4F16-9C8E-412C0A7E0000}";
const GUID kTypeLibraryGuid = {
    0x5b0c2e41, 0x7a3d, 0x4f16, {0x9c, 0x8e, 0x41, 0x2c, 0x0a, 0x7e, 0x00, 0x00}};

// The category of ActiveX controls, CATID_Control.
constexpr wchar_t kControlCategory[] = L"{40FC6ED4-2438-11CF-A3DB-080036F12502}";

// The keys the class owns (the type library's own keys are RegisterTypeLib's), all under
// its CLSID and ProgID keys: what hosts and design tools look for, the misc status the
// control's GetMiscStatus answers, its category and its toolbox bitmap included.
std::vector<RegistryValue> class_values(const std::wstring& library) {
  const std::wstring clsid = L"CLSID\\" + wide(page::kClassId);
  const std::wstring prog_id = wide(page::kProgId);
  const std::wstring misc_status = std::to_wstring(CorvaneControl::kMiscStatus);
  return {
      {clsid, L"", L"Corvane"},
      {clsid + L"\\InprocServer32", L"", library},
      {clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {clsid + L"\\ProgID", L"", prog_id},
      {clsid + L"\\VersionIndependentProgID", L"", prog_id},
      {clsid + L"\\Control", L"", L""},
      {clsid + L"\\Implemented Categories\\" + kControlCategory, L"", L""},
      {clsid + L"\\MiscStatus", L"", L"0"},
      {clsid + L"\\MiscStatus\\1", L"", misc_status},
      {clsid + L"\\ToolboxBitmap32", L"",
       library + L", " + std::to_wstring(CORVANE_TOOLBOX_BITMAP)},
      {clsid + L"\\TypeLib", L"", kTypeLibraryId},
      {clsid + L"\\Version", L"", L"1.0"},
      {prog_id, L"", L"Corvane"},
      {prog_id + L"\\CLSID", L"", wide(page::kClassId)},
  };
}

std::vector<std::wstring> class_keys() {
  return {L"CLSID\\" + wide(page::kClassId), wide(page::kProgId)};
}

}  // namespace

services::ModuleState& module_state() {
  static services::ModuleState state;
  return state;
}

HMODULE library_module() {
  return g_module;
}

}  // namespace win

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    win::g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

// Registers the class X412_Corvane.Corvane (class identifier, InprocServer32 with
// ThreadingModel Apartment, ProgID, VersionIndependentProgID, Control, the control
// category, MiscStatus, ToolboxBitmap32, TypeLib, Version) and the type library embedded
// in this file. Returns S_OK, or SELFREG_E_CLASS / SELFREG_E_TYPELIB.
STDAPI DllRegisterServer() {
  const std::wstring library = win::module_file(win::g_module);
  if (library.empty()) return SELFREG_E_CLASS;
  if (FAILED(win::write_values(win::class_values(library)))) return SELFREG_E_CLASS;
  return win::register_type_library(library);
}

// Removes exactly what DllRegisterServer wrote. Returns S_OK (also when nothing was
// registered), or SELFREG_E_CLASS when a key cannot be removed.
STDAPI DllUnregisterServer() {
  UnRegisterTypeLib(win::kTypeLibraryGuid, 1, 0, LOCALE_NEUTRAL,
                    sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
  return FAILED(win::delete_keys(win::class_keys())) ? SELFREG_E_CLASS : S_OK;
}

// The class object of Corvane; CLASS_E_CLASSNOTAVAILABLE for any other class.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  GUID ours{};
  win::guid_of_text(page::kClassId, ours);
  if (clsid != ours) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new win::ClassFactory(&win::CorvaneControl::create);
  HRESULT hr = factory->QueryInterface(riid, out);
  factory->Release();
  return hr;
}

// S_OK when no object of this library is alive, no class object is locked and the module
// holds none of the runtime's objects (its two service objects and the error log live as
// long as the library: unloading it under them would lose them mid-use).
STDAPI DllCanUnloadNow() {
  const services::ModuleState& state = win::module_state();
  const bool module_objects = state.services.variables.object() || state.services.alarms.object() ||
                              state.errors.ErrLog.object();
  return win::live_com_objects() == 0 && !module_objects ? S_OK : S_FALSE;
}
