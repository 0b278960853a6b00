#pragma once

#include <windows.h>

#include <oaidl.h>

#include <string_view>

namespace win {

// The ambient properties a client site of ours answers through its IDispatch: UserMode is
// always True (the panel runs, it is never designing), DisplayName is `display_name`.
// Takes the member asked for and where the value goes; returns S_OK, E_POINTER without
// `result`, DISP_E_MEMBERNOTFOUND for any other member (then `result` is Empty).
HRESULT ambient_property(DISPID id, std::string_view display_name, VARIANT* result);

}  // namespace win
