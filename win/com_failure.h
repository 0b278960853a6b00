#pragma once

#include <windows.h>

#include "host/failure.h"

namespace win {

// The platform's runtime errors travel in COM as HRESULTs of the range 0x800A0000 + number
// (1 to 65535); any other failure number is an HRESULT already (0x80041001 and the like).
HRESULT hresult_of(int32_t number);

// Takes an HRESULT; returns the failure number the platform gives it: n for 0x800A0000 + n,
// the runtime error for the common COM codes (438 for an unknown member, 13 for a type
// mismatch, 429 for a class that is not registered, ...), else the HRESULT itself.
int32_t number_of(HRESULT hr);

// Empties the thread's error info. Called before every COM call whose failure is read with
// failure_of(), so that the text read afterwards can only be that call's own.
void clear_error_info();

// The failure of a COM call: from the exception info when the call raised one
// (DISP_E_EXCEPTION), else from the thread's error info, else the HRESULT with a standard
// description. The thread's error info counts only when the failing object says through
// ISupportErrorInfo that `object`'s interface `iid` sets it (a call without an object,
// such as CoCreateInstance, passes null); it is taken off the thread either way. `source`
// stands in for the source of a failure that raised no exception.
host::Failure failure_of(HRESULT hr, const EXCEPINFO* info = nullptr, const char* source = "",
                         IUnknown* object = nullptr, const IID& iid = IID_IDispatch);

// Fills `info` (may be null) and the thread's error info from `failure`; returns
// DISP_E_EXCEPTION when `info` is given, else the failure's HRESULT.
HRESULT raise(const host::Failure& failure, EXCEPINFO* info);

}  // namespace win
