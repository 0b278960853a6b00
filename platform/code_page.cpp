#include "platform/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {

namespace {

constexpr uint32_t kUtf8CodePage = 65001;
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The C library's name of a Windows code page.
std::string iconv_name_of(uint32_t number) {
  return number == kUtf8CodePage ? "UTF-8" : "CP" + std::to_string(number);
}

// An open iconv converter, closed with its scope.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : handle_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `input` whole. Input that cannot be converted is written as `replacement`,
  // and `bytes_to_skip(rest)` says how much of it to pass over; an incomplete character at
  // the end is dropped.
  template <class BytesToSkip>
  std::string convert(std::string_view input, std::string_view replacement,
                      BytesToSkip&& bytes_to_skip) {
    std::string output;
    char buffer[256];
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    while (in_left > 0) {
      char* out = buffer;
      size_t out_left = sizeof buffer;
      size_t done = iconv(handle_, &in, &in_left, &out, &out_left);
      output.append(buffer, static_cast<size_t>(out - buffer));
      if (done != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      if (errno == EINVAL) break;  // a character cut off at the end
      output += replacement;
      size_t skip = std::min(in_left, bytes_to_skip(std::string_view(in, in_left)));
      in += skip;
      in_left -= skip;
    }
    // Back to the initial shift state, for stateful code pages.
    char* out = buffer;
    size_t out_left = sizeof buffer;
    iconv(handle_, nullptr, nullptr, &out, &out_left);
    output.append(buffer, static_cast<size_t>(out - buffer));
    return output;
  }

 private:
  iconv_t handle_;
};

// Windows converts through UTF-16, and so do we: the C library's UTF-8 reader takes
// sequences beyond U+10FFFF that UTF-16 refuses.
constexpr const char* kWide = "UTF-16LE";
constexpr std::string_view kWideReplacementCharacter = "\xFD\xFF";
constexpr std::string_view kWideQuestionMark{"?\0", 2};

// The length of the UTF-8 character that `text` starts with; 1 for a byte that starts none.
size_t utf8_character_length(std::string_view text) {
  auto lead = static_cast<unsigned char>(text.front());
  size_t length = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xE  ? 3
                  : (lead >> 3) == 0x1E ? 4
                                        : 1;
  if (length > text.size()) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// The length of the UTF-16LE character that `text` starts with: a surrogate pair or one unit.
size_t utf16_character_length(std::string_view text) {
  auto unit = [&](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(text[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(text[at + 1])) << 8;
  };
  if (text.size() >= 4 && (unit(0) & 0xFC00) == 0xD800 && (unit(2) & 0xFC00) == 0xDC00) return 4;
  return 2;
}

size_t one_byte(std::string_view) {
  return 1;
}

}  // namespace

host::Result<CodePage> CodePage::open(uint32_t number) {
  std::string name = iconv_name_of(number);
  if (!Converter(kWide, name).ok() || !Converter(name, kWide).ok()) {
    return host::Failure{host::errors::kInvalidArgument,
                         "code page " + std::to_string(number) + " is not known to the C library",
                         "Platform"};
  }
  return CodePage(number, std::move(name));
}

std::string CodePage::to_utf8(std::string_view ansi) const {
  std::string wide =
      Converter(kWide, iconv_name_).convert(ansi, kWideReplacementCharacter, one_byte);
  return Converter("UTF-8", kWide).convert(wide, kReplacementCharacter, utf16_character_length);
}

std::string CodePage::from_utf8(std::string_view utf8) const {
  std::string wide =
      Converter(kWide, "UTF-8").convert(utf8, kWideQuestionMark, utf8_character_length);
  return Converter(iconv_name_, kWide).convert(wide, "?", utf16_character_length);
}

}  // namespace platform
