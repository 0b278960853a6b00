// Feeds arbitrary bytes to the profile reader as a settings file. The first line of the
// input, split at its first `=`, also names a section and an entry to look up, so that the
// fuzzer reaches found values as well as missing ones.
//
// Besides crashes and sanitizer findings, it stops on a broken contract: a result longer
// than its buffer allows, a shorter buffer's result that is not the start of a longer one's,
// the two forms disagreeing about whether the entry is missing, or a value cut to its
// buffer that does not convert to whole UTF-8 characters in Windows-1252 and in UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/input_file.h"
#include "platform/profile.h"

namespace {

namespace fs = std::filesystem;

// The file that holds the current input; one per fuzzing process.
const fuzz::InputFile& input() {
  static const fuzz::InputFile file("corvane-fuzz", "input.ini");
  return file;
}

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// Whether `text` is well-formed UTF-8 (no surrogates, nothing beyond U+10FFFF).
bool valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : (lead >> 4) == 0xE           ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      code = (code << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

const platform::CodePage& code_page(uint32_t number) {
  static const platform::CodePage latin = platform::CodePage::open(1252).value();
  static const platform::CodePage utf8 = platform::CodePage::open(65001).value();
  return number == 1252 ? latin : utf8;
}

void look_up(std::string_view section, std::string_view entry) {
  using platform::profile::get_private_profile_int;
  using platform::profile::get_private_profile_string;
  const fs::path& path = input().path();
  // A default that no value can equal, for no value holds a line end. Its trailing blank
  // goes, as a default's trailing blanks do.
  const std::string_view marker = "\nmissing ";

  std::string whole = get_private_profile_string(section, entry, marker, UINT32_MAX, path);
  bool missing = whole == "\nmissing";
  for (uint32_t size : {0u, 1u, 2u, 255u}) {
    std::string cut = get_private_profile_string(section, entry, marker, size, path);
    check(cut.size() + 1 <= (size == 0 ? 1 : size));
    check(whole.compare(0, cut.size(), cut) == 0);
  }
  for (uint32_t number : {1252u, 65001u}) {
    std::string cut =
        get_private_profile_string(section, entry, marker, 255, path, code_page(number));
    check(valid_utf8(code_page(number).to_utf8(cut)));
    check(code_page(number).from_utf8(code_page(number).to_utf8(cut)).size() <= 3 * cut.size());
  }
  int32_t with_one = get_private_profile_int(section, entry, 1, path);
  int32_t with_two = get_private_profile_int(section, entry, 2, path);
  // The integer form gives its default for a missing entry and for an empty value only.
  bool integer_default = with_one == 1 && with_two == 2;
  check(integer_default == (missing || whole.empty()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  input().write(data, size);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view first_line = text.substr(0, text.find('\n'));
  size_t equals = first_line.find('=');
  std::string_view section = first_line.substr(0, equals);
  std::string_view entry =
      equals == std::string_view::npos ? std::string_view() : first_line.substr(equals + 1);

  look_up(section, entry);
  look_up("Project", "Cam1");
  return 0;
}
