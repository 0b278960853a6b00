/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page, with UTF-16 as the middle step
 * because the Windows calls convert only to and from it.
 */
#include "win/com_text.h"

namespace win {

namespace {

std::wstring from_code_page(UINT code_page, std::string_view text) {
  // The API treats a length of zero as an error, so empty text is answered here.
  if (text.empty()) return {};
  // The first call only measures and the second writes. With an explicit length no terminator is
  // counted, so embedded nulls survive.
  int n = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string to_code_page(UINT code_page, std::wstring_view text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

}  // namespace

std::wstring wide(std::string_view utf8_text) {
  return from_code_page(CP_UTF8, utf8_text);
}
std::string utf8(std::wstring_view text) {
  return to_code_page(CP_UTF8, text);
}
std::string utf8(BSTR text) {
  return text ? utf8(std::wstring_view(text, SysStringLen(text))) : std::string();
}
std::string ansi(std::string_view utf8_text) {
  return to_code_page(CP_ACP, wide(utf8_text));
}
std::string utf8_of_ansi(std::string_view text) {
  return utf8(from_code_page(CP_ACP, text));
}

Bstr::Bstr(std::string_view utf8_text) {
  std::wstring w = wide(utf8_text);
  // The length is given, so nulls inside the text are kept and empty text gives an allocated,
  // empty BSTR rather than null.
  text_ = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

std::string guid_text(const GUID& guid) {
  wchar_t buffer[64] = {};
  StringFromGUID2(guid, buffer, 64);
  return utf8(std::wstring_view(buffer));
}

bool guid_of_text(std::string_view text, GUID& guid) {
  std::wstring w = wide(text);
  return SUCCEEDED(CLSIDFromString(w.c_str(), &guid));
}

}  // namespace win
