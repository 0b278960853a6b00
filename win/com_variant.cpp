/*
 * Moves values between the host and COM: to_variant() and from_variant() convert one value each
 * way, and write_back() stores a result through a by-reference argument. Objects pass through
 * dispatch_of() and object_of(), which wrap an object on its way across and unwrap it on its way
 * back, so that wrappers do not pile up. Arrays cross as an opaque ArrayValue. VARIANTs, BSTRs and
 * interface pointers are owned by hand here, so a change must keep clear who frees what. The count
 * of live objects is shared by all threads and changed only by interlocked calls.
 */
#include "win/com_variant.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "win/com_text.h"
#include "win/dispatch_client.h"
#include "win/dispatch_server.h"

namespace win {

namespace {

LONG g_live_objects = 0;

// 3000000000 does not fit a 32-bit Long and becomes the Double 3000000000.0.
host::Variant whole_number(int64_t v) {
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
    return host::Variant(static_cast<int32_t>(v));
  }
  return host::Variant(static_cast<double>(v));
}

// Unsigned values need their own overload: cast to int64_t, the largest uint64_t would turn into
// -1.
host::Variant whole_number(uint64_t v) {
  if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    return host::Variant(static_cast<int32_t>(v));
  }
  return host::Variant(static_cast<double>(v));
}

// A date as the platform writes it in the user's locale ("24.12.2026 18:30:00" and the like).
host::Result<host::Variant> date_text(DATE date) {
  BSTR text = nullptr;
  HRESULT hr = VarBstrFromDate(date, LOCALE_USER_DEFAULT, 0, &text);
  if (FAILED(hr)) return host::type_mismatch();
  host::Variant out(utf8(text));
  SysFreeString(text);
  return out;
}

host::Result<host::Variant> decimal_number(const DECIMAL& value) {
  double number = 0;
  DECIMAL copy = value;
  if (FAILED(VarR8FromDec(&copy, &number))) return host::overflow();
  return host::Variant(number);
}

}  // namespace

ArrayValue::ArrayValue(const VARIANT& array) {
  VariantInit(&array_);
  // The by-reference level is resolved and the array duplicated, so this object can outlive the
  // call that delivered it. A failed copy is marked empty, which leaves the destructor nothing to
  // free.
  if (FAILED(VariantCopyInd(&array_, const_cast<VARIANT*>(&array)))) array_.vt = VT_EMPTY;
}

ArrayValue::~ArrayValue() {
  VariantClear(&array_);
}

VARIANT ArrayValue::copy() const {
  VARIANT out;
  VariantInit(&out);
  if (FAILED(VariantCopy(&out, const_cast<VARIANT*>(&array_)))) out.vt = VT_EMPTY;
  return out;
}

host::Result<host::DispId> ArrayValue::id_of_name(std::string_view) {
  return host::type_mismatch();
}

host::Result<host::Variant> ArrayValue::invoke(host::DispId, host::InvokeKind,
                                               std::span<host::Variant>) {
  return host::type_mismatch();
}

LONG live_com_objects() {
  // Comparing with 0 and storing 0 changes nothing; it is an atomic read of the counter.
  return InterlockedCompareExchange(&g_live_objects, 0, 0);
}
void count_com_object(bool created) {
  if (created)
    InterlockedIncrement(&g_live_objects);
  else
    InterlockedDecrement(&g_live_objects);
}

VARIANT to_variant(const host::Variant& value) {
  VARIANT out;
  VariantInit(&out);
  std::visit(
      [&out](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          out.vt = VT_EMPTY;
        } else if constexpr (std::is_same_v<V, host::NullValue>) {
          out.vt = VT_NULL;
        } else if constexpr (std::is_same_v<V, bool>) {
          out.vt = VT_BOOL;
          out.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
        } else if constexpr (std::is_same_v<V, uint8_t>) {
          out.vt = VT_UI1;
          out.bVal = v;
        } else if constexpr (std::is_same_v<V, int16_t>) {
          out.vt = VT_I2;
          out.iVal = v;
        } else if constexpr (std::is_same_v<V, int32_t>) {
          out.vt = VT_I4;
          out.lVal = v;
        } else if constexpr (std::is_same_v<V, float>) {
          out.vt = VT_R4;
          out.fltVal = v;
        } else if constexpr (std::is_same_v<V, double>) {
          out.vt = VT_R8;
          out.dblVal = v;
        } else if constexpr (std::is_same_v<V, std::string>) {
          out.vt = VT_BSTR;
          out.bstrVal = Bstr(v).release();
        } else if constexpr (std::is_same_v<V, host::DispatchPtr>) {
          // The array test has to come first, since dispatch_of() would wrap an ArrayValue in a
          // server like any other object. A null object fails the cast and goes out as VT_DISPATCH
          // with a null pointer.
          if (auto* array = dynamic_cast<const ArrayValue*>(v.get())) {
            out = array->copy();
          } else {
            out.vt = VT_DISPATCH;
            out.pdispVal = dispatch_of(v);
          }
        }
      },
      value.storage());
  return out;
}

host::Result<host::Variant> from_variant(const VARIANT& in) {
  const VARIANT* value = &in;
  // Only one level of VARIANT is followed; if the inner one again refers to a VARIANT, the result
  // is a type mismatch.
  if (in.vt == (VT_BYREF | VT_VARIANT)) {
    if (!in.pvarVal) return host::Variant();
    value = in.pvarVal;
  }
  const bool byref = (value->vt & VT_BYREF) != 0;
  const VARTYPE type = value->vt & ~VT_BYREF;
  if (byref && !value->byref) return host::type_mismatch();
  // This has to precede the switch, whose cases compare the bare type: an array of Longs is
  // VT_ARRAY | VT_I4 and matches none of them.
  if (type & VT_ARRAY)
    return host::Variant(host::DispatchPtr(std::make_shared<ArrayValue>(*value)));
// Reads a value either in place or through its pointer, so that one case covers both VT_I4 and
// VT_BYREF | VT_I4.
#define COM_VALUE(field, ref_field) (byref ? *value->ref_field : value->field)
  switch (type) {
    case VT_EMPTY:
      return host::Variant();
    case VT_NULL:
      return host::Variant(host::Null);
    case VT_ERROR:
      // A missing optional argument.
      if (COM_VALUE(scode, pscode) == DISP_E_PARAMNOTFOUND) return host::Variant();
      return host::type_mismatch();
    case VT_BOOL:
      return host::Variant(COM_VALUE(boolVal, pboolVal) != VARIANT_FALSE);
    case VT_UI1:
      return host::Variant(static_cast<uint8_t>(COM_VALUE(bVal, pbVal)));
    case VT_I2:
      return host::Variant(static_cast<int16_t>(COM_VALUE(iVal, piVal)));
    case VT_I4:
      return host::Variant(static_cast<int32_t>(COM_VALUE(lVal, plVal)));
    case VT_R4:
      return host::Variant(COM_VALUE(fltVal, pfltVal));
    case VT_R8:
      return host::Variant(COM_VALUE(dblVal, pdblVal));
    case VT_I1:
      return whole_number(static_cast<int64_t>(COM_VALUE(cVal, pcVal)));
    case VT_UI2:
      return whole_number(static_cast<int64_t>(COM_VALUE(uiVal, puiVal)));
    case VT_UI4:
      return whole_number(static_cast<int64_t>(COM_VALUE(ulVal, pulVal)));
    case VT_INT:
      return whole_number(static_cast<int64_t>(COM_VALUE(intVal, pintVal)));
    case VT_UINT:
      return whole_number(static_cast<int64_t>(COM_VALUE(uintVal, puintVal)));
    case VT_I8:
      return whole_number(static_cast<int64_t>(COM_VALUE(llVal, pllVal)));
    case VT_UI8:
      return whole_number(static_cast<uint64_t>(COM_VALUE(ullVal, pullVal)));
    case VT_DATE:
      return date_text(COM_VALUE(date, pdate));
    case VT_DECIMAL:
      return decimal_number(byref ? *value->pdecVal : value->decVal);
    case VT_CY:
      // Currency is a 64-bit integer counting ten-thousandths: 123400 is 12.34.
      return host::Variant(static_cast<double>(COM_VALUE(cyVal, pcyVal).int64) / 10000.0);
    case VT_BSTR:
      return host::Variant(utf8(COM_VALUE(bstrVal, pbstrVal)));
    case VT_DISPATCH:
      return host::Variant(object_of(COM_VALUE(pdispVal, ppdispVal)));
    case VT_UNKNOWN: {
      IUnknown* unknown = COM_VALUE(punkVal, ppunkVal);
      if (!unknown) return host::Variant(host::DispatchPtr());
      IDispatch* dispatch = nullptr;
      if (FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
        return host::type_mismatch();
      }
      host::DispatchPtr object = object_of(dispatch);
      // object_of() does not take over the reference from QueryInterface, so it is given back
      // here.
      dispatch->Release();
      return host::Variant(object);
    }
    default:
      return host::type_mismatch();
  }
#undef COM_VALUE
}

void write_back_changed(std::span<const host::Variant> before, std::span<const host::Variant> after,
                        DISPPARAMS& params) {
  // COM passes arguments last to first: with cArgs = 3, declared argument 0 sits in rgvarg[2]. The
  // smallest of the three counts bounds the loop.
  const size_t n = std::min<size_t>(params.cArgs, std::min(before.size(), after.size()));
  for (size_t i = 0; i < n; ++i) {
    VARIANT& ref = params.rgvarg[params.cArgs - 1 - i];
    if ((ref.vt & VT_BYREF) && !(after[i] == before[i])) write_back(after[i], ref);
  }
}

void write_back(const host::Variant& value, VARIANT& ref) {
  VARIANT fresh = to_variant(value);
  if (ref.vt == (VT_BYREF | VT_VARIANT)) {
    // The old content is released first, then `fresh` moves in by plain assignment, so it must not
    // be cleared here as well.
    VariantClear(ref.pvarVal);
    *ref.pvarVal = fresh;
    return;
  }
  const VARTYPE type = ref.vt & ~VT_BYREF;
  VARIANT typed;
  VariantInit(&typed);
  // A Long of 70000 does not fit a VT_I2 target, so the conversion fails and the caller's variable
  // keeps its old value.
  if (FAILED(VariantChangeType(&typed, &fresh, 0, type))) {
    VariantClear(&fresh);
    return;
  }
  VariantClear(&fresh);
  switch (type) {
    case VT_BOOL:
      *ref.pboolVal = typed.boolVal;
      break;
    case VT_UI1:
      *ref.pbVal = typed.bVal;
      break;
    case VT_I2:
      *ref.piVal = typed.iVal;
      break;
    case VT_I4:
      *ref.plVal = typed.lVal;
      break;
    case VT_R4:
      *ref.pfltVal = typed.fltVal;
      break;
    case VT_R8:
      *ref.pdblVal = typed.dblVal;
      break;
    case VT_BSTR:
      SysFreeString(*ref.pbstrVal);
      *ref.pbstrVal = typed.bstrVal;
      // The string now belongs to the caller's variable; marking `typed` empty stops the
      // VariantClear() below from freeing it.
      typed.vt = VT_EMPTY;
      break;
    case VT_DISPATCH:
      if (*ref.ppdispVal) (*ref.ppdispVal)->Release();
      *ref.ppdispVal = typed.pdispVal;
      typed.vt = VT_EMPTY;
      break;
    default:
      break;
  }
  VariantClear(&typed);
}

IDispatch* dispatch_of(const host::DispatchPtr& object) {
  if (!object) return nullptr;
  if (auto* client = dynamic_cast<DispatchClient*>(object.get())) {
    client->dispatch()->AddRef();
    return client->dispatch();
  }
  return new DispatchServer(object);
}

host::DispatchPtr object_of(IDispatch* dispatch) {
  if (!dispatch) return nullptr;
  // One of our own servers is opened up again, so the page gets back the object behind it and not
  // a client that calls it through COM.
  if (DispatchServer* ours = DispatchServer::of(dispatch)) return ours->object();
  return std::make_shared<DispatchClient>(dispatch);
}

}  // namespace win
