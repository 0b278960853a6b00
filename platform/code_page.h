#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/result.h"

namespace platform {

// A Windows ANSI code page (1252, 1250, 65001 for UTF-8, ...): the bytes that the platform's
// "A" functions take and give, and their conversion to and from the page's UTF-8 text, done
// by the C library's iconv.
//
// The conversions never fail and never leave a broken character behind:
// - to UTF-8, a byte the code page does not define becomes U+FFFD, and a character cut off
//   at the end (a multi-byte character split by a buffer's size) is dropped;
// - from UTF-8, a character the code page cannot hold, and a byte that is no UTF-8,
//   becomes '?', as Windows writes its default character.
// Notes: Windows maps the five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) to the control characters of the same number and writes a best-fit
// character ("A" for "Ā") where we write '?'.
class CodePage {
 public:
  // The panel's default, Windows-1252 (Western European).
  CodePage() : CodePage(1252, "CP1252") {}

  // Takes a Windows code page number; fails with 5 (Invalid procedure call or argument)
  // when the C library has no converter for it.
  static host::Result<CodePage> open(uint32_t number);

  uint32_t number() const { return number_; }

  std::string to_utf8(std::string_view ansi) const;
  std::string from_utf8(std::string_view utf8) const;

 private:
  CodePage(uint32_t number, std::string iconv_name)
      : number_(number), iconv_name_(std::move(iconv_name)) {}

  uint32_t number_;
  std::string iconv_name_;
};

}  // namespace platform
