/*
 * Carries the host's name lookups and calls over to a COM object's IDispatch and brings results,
 * changed arguments and failures back as host values. An id got from id_of_name is what invoke
 * expects. Both clear the thread's error info just before the COM call and, when it fails, hand
 * the HRESULT and the cached type_name to failure_of. One reference on the dispatch is held for
 * the client's whole life.
 */
#include "win/dispatch_client.h"

#include <ocidl.h>

#include <vector>

#include "win/com_failure.h"
#include "win/com_text.h"
#include "win/com_variant.h"

namespace win {

namespace {

// Points `ref` at the value held in `storage`, by reference in the value's own type; Empty
// and Null go as a reference to the VARIANT itself.
VARIANT reference_to(VARIANT& storage) {
  VARIANT ref;
  VariantInit(&ref);
  switch (storage.vt) {
    case VT_BOOL:
      ref.pboolVal = &storage.boolVal;
      break;
    case VT_UI1:
      ref.pbVal = &storage.bVal;
      break;
    case VT_I2:
      ref.piVal = &storage.iVal;
      break;
    case VT_I4:
      ref.plVal = &storage.lVal;
      break;
    case VT_R4:
      ref.pfltVal = &storage.fltVal;
      break;
    case VT_R8:
      ref.pdblVal = &storage.dblVal;
      break;
    case VT_BSTR:
      ref.pbstrVal = &storage.bstrVal;
      break;
    case VT_DISPATCH:
      ref.ppdispVal = &storage.pdispVal;
      break;
    // Through this form a callee can change the type as well as the value, which a typed reference
    // does not allow.
    default:
      ref.vt = VT_BYREF | VT_VARIANT;
      ref.pvarVal = &storage;
      return ref;
  }
  ref.vt = static_cast<VARTYPE>(VT_BYREF | storage.vt);
  return ref;
}

}  // namespace

DispatchClient::DispatchClient(IDispatch* dispatch) : dispatch_(dispatch) {
  dispatch_->AddRef();
}

DispatchClient::~DispatchClient() {
  dispatch_->Release();
}

host::Result<host::DispId> DispatchClient::id_of_name(std::string_view name) {
  std::wstring wide_name = wide(name);
  LPOLESTR names[] = {wide_name.data()};
  DISPID id = DISPID_UNKNOWN;
  clear_error_info();
  HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return failure_of(hr, nullptr, type_name().c_str(), dispatch_);
  return static_cast<host::DispId>(id);
}

host::Result<host::Variant> DispatchClient::invoke(host::DispId id, host::InvokeKind kind,
                                                   std::span<host::Variant> args) {
  const size_t n = args.size();
  // Both vectors get their full size before the loop, because each reference points into storage
  // and a reallocation would leave it dangling.
  std::vector<VARIANT> storage(n);
  std::vector<VARIANT> references(n);
  for (size_t i = 0; i < n; ++i) {
    storage[i] = to_variant(args[i]);
    // Of three arguments, args[0] lands in references[2] and args[2] in references[0]. A put's
    // value, last in args, thus takes slot 0, where DISPPARAMS expects the named argument.
    references[n - 1 - i] = reference_to(storage[i]);
  }
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{references.data(), nullptr, static_cast<UINT>(n), 0};
  if (kind == host::InvokeKind::PropertyPut) {
    params.rgdispidNamedArgs = &put_id;
    params.cNamedArgs = 1;
  }
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO exception{};
  UINT bad_argument = 0;
  clear_error_info();
  HRESULT hr = dispatch_->Invoke(
      static_cast<DISPID>(id), IID_NULL, LOCALE_USER_DEFAULT, static_cast<WORD>(kind), &params,
      kind == host::InvokeKind::PropertyPut ? nullptr : &result, &exception, &bad_argument);
  // Runs after a failed call too. A value that from_variant cannot take leaves args[i] as it was,
  // and its storage is cleared all the same.
  for (size_t i = 0; i < n; ++i) {
    if (auto written = from_variant(storage[i])) args[i] = std::move(written).value();
    VariantClear(&storage[i]);
  }
  host::Result<host::Variant> outcome = host::Variant();
  if (FAILED(hr)) {
    outcome = failure_of(hr, &exception, type_name().c_str(), dispatch_);
  } else {
    outcome = from_variant(result);
  }
  // The callee allocates these strings and the caller frees them, which has to wait until
  // failure_of has been given the exception. SysFreeString accepts null.
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrHelpFile);
  VariantClear(&result);
  return outcome;
}

std::string DispatchClient::type_name() const {
  if (type_name_) return *type_name_;
  std::string name;
  IProvideClassInfo* class_info = nullptr;
  ITypeInfo* info = nullptr;
  if (SUCCEEDED(dispatch_->QueryInterface(IID_IProvideClassInfo,
                                          reinterpret_cast<void**>(&class_info)))) {
    if (FAILED(class_info->GetClassInfo(&info))) info = nullptr;
    class_info->Release();
  }
  if (!info && FAILED(dispatch_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info))) info = nullptr;
  if (info) {
    BSTR text = nullptr;
    if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &text, nullptr, nullptr, nullptr))) {
      name = utf8(text);
    }
    SysFreeString(text);
    info->Release();
  }
  // The fallback name is cached too, so a lookup that found nothing is not repeated.
  if (name.empty()) name = "Object";
  type_name_ = name;
  return name;
}

}  // namespace win
