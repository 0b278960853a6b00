/*
 * Helpers for a module's self-registration: they write and delete keys under HKEY_CLASSES_ROOT,
 * register a type library and find the module's path. The writing and deleting loops stop at the
 * first error and do not undo earlier steps.
 */
#include "win/registry_keys.h"

#include <olectl.h>

namespace win {

HRESULT write_values(const std::vector<RegistryValue>& values) {
  for (const RegistryValue& v : values) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, v.key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    // REG_SZ data is counted in bytes with its terminating null: "abc" takes (3 + 1) * 2 = 8.
    rc = RegSetValueExW(key, v.name.empty() ? nullptr : v.name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(v.text.c_str()),
                        static_cast<DWORD>((v.text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  }
  return S_OK;
}

HRESULT register_type_library(const std::wstring& library) {
  ITypeLib* type_library = nullptr;
  // REGKIND_NONE only loads the library; registering it is left to RegisterTypeLib below.
  if (FAILED(LoadTypeLibEx(library.c_str(), REGKIND_NONE, &type_library))) return SELFREG_E_TYPELIB;
  std::wstring file = library;
  HRESULT hr = RegisterTypeLib(type_library, file.data(), nullptr);
  type_library->Release();
  return FAILED(hr) ? SELFREG_E_TYPELIB : S_OK;
}

HRESULT delete_keys(const std::vector<std::wstring>& keys) {
  for (const std::wstring& key : keys) {
    LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    // If the tree call has already removed the key itself, this gives ERROR_FILE_NOT_FOUND, which
    // is accepted below.
    if (rc == ERROR_SUCCESS) rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(rc);
  }
  return S_OK;
}

std::wstring module_file(HMODULE module) {
  std::wstring file(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(module, file.data(), static_cast<DWORD>(file.size()));
    if (n == 0) return {};
    // A result as long as the buffer means the path was cut off, so the buffer doubles, from 260
    // to 520 and so on.
    if (n < file.size()) {
      file.resize(n);
      return file;
    }
    file.resize(file.size() * 2);
  }
}

}  // namespace win
