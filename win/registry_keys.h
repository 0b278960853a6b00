#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace win {

// One registry value under HKEY_CLASSES_ROOT: key path, value name (empty: the default
// value) and text.
struct RegistryValue {
  std::wstring key;
  std::wstring name;
  std::wstring text;
};

// Writes the values, creating their keys. Returns S_OK or the first failure's HRESULT.
HRESULT write_values(const std::vector<RegistryValue>& values);
// Deletes each key with everything under it; a key that is not there is no failure.
HRESULT delete_keys(const std::vector<std::wstring>& keys);

// Registers the type library embedded in `library` (a full path), at that path. Returns
// S_OK, or SELFREG_E_TYPELIB when it cannot be loaded or registered.
HRESULT register_type_library(const std::wstring& library);

// The full path of the module `module`.
std::wstring module_file(HMODULE module);

}  // namespace win
