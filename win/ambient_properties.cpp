/*
 * Answers one ambient property by its dispatch identifier: the result is emptied before the
 * switch, so an identifier without a case leaves it empty, and a known one gets a constant, the
 * user's locale or a field of `ambients`.
 */
#include "win/ambient_properties.h"

#include <olectl.h>

#include "win/com_text.h"

namespace win {

namespace {

HRESULT boolean(bool value, VARIANT* result) {
  result->vt = VT_BOOL;
  result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT colour(int32_t value, VARIANT* result) {
  result->vt = VT_I4;
  result->lVal = value;
  return S_OK;
}

}  // namespace

HRESULT ambient_property(DISPID id, const Ambients& ambients, VARIANT* result) {
  if (!result) return E_POINTER;
  VariantInit(result);
  switch (id) {
    case DISPID_AMBIENT_USERMODE:
      return boolean(true, result);
    case DISPID_AMBIENT_MESSAGEREFLECT:
    case DISPID_AMBIENT_SHOWGRABHANDLES:
    case DISPID_AMBIENT_SHOWHATCHING:
    case DISPID_AMBIENT_UIDEAD:
      return boolean(false, result);
    case DISPID_AMBIENT_DISPLAYNAME:
      result->vt = VT_BSTR;
      // The string now belongs to the VARIANT, whose receiver frees it with VariantClear.
      result->bstrVal = Bstr(ambients.display_name).release();
      return S_OK;
    case DISPID_AMBIENT_BACKCOLOR:
      return colour(ambients.back_color, result);
    case DISPID_AMBIENT_FORECOLOR:
      return colour(ambients.fore_color, result);
    case DISPID_AMBIENT_LOCALEID:
      result->vt = VT_I4;
      result->lVal = static_cast<LONG>(GetUserDefaultLCID());
      return S_OK;
    case DISPID_AMBIENT_FONT:
      if (!ambients.font) break;
      // The receiver's VariantClear will release this pointer, so the VARIANT needs a reference of
      // its own; the one behind `ambients` is not given away.
      ambients.font->AddRef();
      result->vt = VT_DISPATCH;
      result->pdispVal = ambients.font;
      return S_OK;
    default:
      break;
  }
  return DISP_E_MEMBERNOTFOUND;
}

}  // namespace win
