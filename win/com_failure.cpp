/*
 * Translates between COM's HRESULTs and the host's failure numbers and carries error texts in both
 * directions. For a failed outgoing call, failure_of() takes number and text from the exception
 * info or the thread's error info and fills the gaps with a standard text. For a failure of our
 * own, raise() goes the other way and publishes it on the thread and in the caller's EXCEPINFO.
 * The thread's error info is shared with other COM calls, so failure_of() has to run before
 * another call can replace it.
 */
#include "win/com_failure.h"

#include <oleauto.h>

#include "win/com_text.h"

namespace win {

namespace {

constexpr uint32_t kRuntimeErrorBase = 0x800A0000u;

// Several codes share one number, so the table works in one direction only: E_NOTIMPL becomes 438,
// but hresult_of(438) gives 0x800A01B6.
struct KnownCode {
  HRESULT hr;
  int32_t number;
};

// The COM codes that the platform reports as its own runtime errors.
constexpr KnownCode kKnownCodes[] = {
    {DISP_E_MEMBERNOTFOUND, host::errors::kMemberNotSupported},
    {DISP_E_UNKNOWNNAME, host::errors::kMemberNotSupported},
    {E_NOTIMPL, host::errors::kMemberNotSupported},
    {DISP_E_TYPEMISMATCH, host::errors::kTypeMismatch},
    {DISP_E_OVERFLOW, host::errors::kOverflow},
    {DISP_E_BADINDEX, host::errors::kSubscriptOutOfRange},
    {DISP_E_DIVBYZERO, host::errors::kDivisionByZero},
    {DISP_E_PARAMNOTOPTIONAL, 449},
    {DISP_E_BADPARAMCOUNT, 450},
    {E_INVALIDARG, host::errors::kInvalidArgument},
    {E_OUTOFMEMORY, 7},
    {E_NOINTERFACE, 430},
    {REGDB_E_CLASSNOTREG, host::errors::kCannotCreateObject},
    {CO_E_CLASSSTRING, host::errors::kCannotCreateObject},
    {CO_E_SERVER_EXEC_FAILURE, host::errors::kCannotCreateObject},
    {CLASS_E_CLASSNOTAVAILABLE, host::errors::kCannotCreateObject},
    {E_POINTER, host::errors::kObjectNotSet},
};

const char* standard_description(int32_t number) {
  switch (number) {
    case 5:
      return "Invalid procedure call or argument";
    case 6:
      return "Overflow";
    case 7:
      return "Out of memory";
    case 9:
      return "Subscript out of range";
    case 11:
      return "Division by zero";
    case 13:
      return "Type mismatch";
    case 53:
      return "File not found";
    case 91:
      return "Object variable or With block variable not set";
    case 94:
      return "Invalid use of Null";
    case 380:
      return "Invalid property value";
    case 383:
      return "Property is read-only";
    case 429:
      return "ActiveX component can't create object";
    case 430:
      return "Class does not support Automation or does not support expected interface";
    case 438:
      return "Object doesn't support this property or method";
    case 449:
      return "Argument not optional";
    case 450:
      return "Wrong number of arguments or invalid property assignment";
    case 481:
      return "Invalid picture";
    default:
      return nullptr;
  }
}

std::string system_message(HRESULT hr) {
  wchar_t* text = nullptr;
  // The system allocates the buffer, so the address of `text` is passed in place of a buffer and
  // LocalFree() must release it. Inserts are ignored because no arguments are supplied for them.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string message;
  if (n && text) {
    std::wstring_view w(text, n);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' '))
      w.remove_suffix(1);
    message = utf8(w);
  }
  if (text) LocalFree(text);
  return message;
}

}  // namespace

HRESULT hresult_of(int32_t number) {
  // 13 becomes 0x800A000D. Zero, negative numbers and those above 65535 pass through with their
  // bits unchanged.
  if (number > 0 && number <= 0xFFFF) {
    return static_cast<HRESULT>(kRuntimeErrorBase | static_cast<uint32_t>(number));
  }
  return static_cast<HRESULT>(number);
}

int32_t number_of(HRESULT hr) {
  const uint32_t code = static_cast<uint32_t>(hr);
  // The range is tested first: 0x800A01B6 has the high half 0x800A, so its low half 0x01B6 gives
  // 438 without a look at the table.
  if ((code & 0xFFFF0000u) == kRuntimeErrorBase) return static_cast<int32_t>(code & 0xFFFFu);
  for (const KnownCode& known : kKnownCodes) {
    if (known.hr == hr) return known.number;
  }
  return static_cast<int32_t>(hr);
}

void clear_error_info() {
  SetErrorInfo(0, nullptr);
}

namespace {

// The thread's error info, taken off the thread; null when there is none or when `object`
// does not vouch for it.
IErrorInfo* error_info_of_call(IUnknown* object, const IID& iid) {
  IErrorInfo* error_info = nullptr;
  // GetErrorInfo() removes the object from the thread and hands its reference to this function, so
  // the paths below must either return it or release it.
  if (GetErrorInfo(0, &error_info) != S_OK) return nullptr;
  if (!object || !error_info) return error_info;
  ISupportErrorInfo* support = nullptr;
  bool vouched = false;
  if (SUCCEEDED(
          object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) {
    // Only S_OK counts as a yes; S_FALSE is a success code too, so SUCCEEDED would accept a
    // refusal.
    vouched = support->InterfaceSupportsErrorInfo(iid) == S_OK;
    support->Release();
  }
  if (vouched) return error_info;
  error_info->Release();
  return nullptr;
}

}  // namespace

host::Failure failure_of(HRESULT hr, const EXCEPINFO* info, const char* source, IUnknown* object,
                         const IID& iid) {
  host::Failure failure;
  if (hr == DISP_E_EXCEPTION && info) {
    EXCEPINFO filled = *info;
    if (filled.pfnDeferredFillIn) filled.pfnDeferredFillIn(&filled);
    // Servers fill in either scode or wCode; a wCode of 13 becomes 0x800A000D, which number_of()
    // turns back into 13.
    HRESULT code =
        filled.scode ? filled.scode : static_cast<HRESULT>(kRuntimeErrorBase | filled.wCode);
    failure.number = number_of(code);
    failure.description = utf8(filled.bstrDescription);
    failure.source = utf8(filled.bstrSource);
  } else {
    failure.number = number_of(hr);
    if (IErrorInfo* error_info = error_info_of_call(object, iid)) {
      BSTR text = nullptr;
      if (SUCCEEDED(error_info->GetDescription(&text))) failure.description = utf8(text);
      // The getter hands over a BSTR that this function must free; SysFreeString() accepts null,
      // which covers a getter that failed.
      SysFreeString(text);
      text = nullptr;
      if (SUCCEEDED(error_info->GetSource(&text))) failure.source = utf8(text);
      SysFreeString(text);
      error_info->Release();
    }
  }
  if (failure.description.empty()) {
    const char* standard = standard_description(failure.number);
    failure.description = standard ? standard : system_message(hr);
    if (failure.description.empty()) failure.description = "Automation error";
  }
  // A call that raised an exception gives its source as it stands, empty or not.
  if (failure.source.empty() && hr != DISP_E_EXCEPTION) failure.source = source;
  return failure;
}

HRESULT raise(const host::Failure& failure, EXCEPINFO* info) {
  const HRESULT hr = hresult_of(failure.number);
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
    std::wstring description = wide(failure.description);
    std::wstring source = wide(failure.source);
    create->SetDescription(description.data());
    create->SetSource(source.data());
    IErrorInfo* error_info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&error_info)))) {
      // SetErrorInfo() takes its own reference, so both pointers obtained here still have to be
      // released.
      SetErrorInfo(0, error_info);
      error_info->Release();
    }
    create->Release();
  }
  if (!info) return hr;
  *info = EXCEPINFO{};
  info->scode = hr;
  // The two strings now belong to whoever receives `info`, who has to free them. What `info` held
  // before was overwritten without being freed, so it must come in without strings of its own.
  info->bstrDescription = Bstr(failure.description).release();
  info->bstrSource = Bstr(failure.source).release();
  return DISP_E_EXCEPTION;
}

}  // namespace win
