#pragma once

#include <windows.h>

#include <oaidl.h>

#include <cstdint>
#include <string>

namespace win {

// What a client site of ours tells its object through the ambient properties.
struct Ambients {
  std::string display_name;                                // DisplayName
  int32_t back_color = static_cast<int32_t>(0x8000000Fu);  // BackColor: button face
  int32_t fore_color = static_cast<int32_t>(0x80000012u);  // ForeColor: button text
  IDispatch* font = nullptr;  // Font (not owned; null: the member is not answered)
};

// The ambient properties a client site of ours answers through its IDispatch: UserMode
// True (the panel runs, it is never designing), DisplayName, BackColor, ForeColor and Font
// from `ambients`, LocaleID the user's locale, and False for MessageReflect,
// ShowGrabHandles, ShowHatching and UIDead.
// Takes the member asked for and where the value goes; returns S_OK, E_POINTER without
// `result`, DISP_E_MEMBERNOTFOUND for any other member (then `result` is Empty).
HRESULT ambient_property(DISPID id, const Ambients& ambients, VARIANT* result);

}  // namespace win
