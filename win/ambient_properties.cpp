#include "win/ambient_properties.h"

#include <olectl.h>

#include "win/com_text.h"

namespace win {

HRESULT ambient_property(DISPID id, std::string_view display_name, VARIANT* result) {
  if (!result) return E_POINTER;
  VariantInit(result);
  if (id == DISPID_AMBIENT_USERMODE) {
    result->vt = VT_BOOL;
    result->boolVal = VARIANT_TRUE;
    return S_OK;
  }
  if (id == DISPID_AMBIENT_DISPLAYNAME) {
    result->vt = VT_BSTR;
    result->bstrVal = Bstr(display_name).release();
    return S_OK;
  }
  return DISP_E_MEMBERNOTFOUND;
}

}  // namespace win
