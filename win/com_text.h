#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace win {

// The page's texts are UTF-8; COM's are UTF-16 and the A-functions' the ANSI code page.
std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view text);
std::string utf8(BSTR text);  // a null BSTR is the empty text
// Takes UTF-8; returns it in the system's ANSI code page (characters it lacks become '?').
std::string ansi(std::string_view utf8);
// Takes ANSI text; returns it as UTF-8.
std::string utf8_of_ansi(std::string_view text);

// A BSTR that frees itself.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::string_view utf8_text);
  ~Bstr() { SysFreeString(text_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return text_; }
  BSTR release() {
    BSTR t = text_;
    text_ = nullptr;
    return t;
  }

 private:
  BSTR text_ = nullptr;
};

// "{...}" of a GUID, and back.
std::string guid_text(const GUID& guid);
bool guid_of_text(std::string_view text, GUID& guid);

}  // namespace win
