#include "platform/profile.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

#include "host/text.h"

namespace platform::profile {

namespace {

// The blanks of the profile functions: space, tab, LF, VT, FF, CR and Ctrl-Z (the old end
// of a DOS file). NBSP and other high bytes are no blanks.
constexpr std::string_view kBlanks = " \t\n\v\f\r\x1A";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trim_leading_blanks(std::string_view text) {
  size_t first = text.find_first_not_of(kBlanks);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view trim_trailing_blanks(std::string_view text) {
  size_t last = text.find_last_not_of(kBlanks);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view without_trailing_spaces_and_tabs(std::string_view text) {
  size_t last = text.find_last_not_of(" \t");
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view trim_blanks(std::string_view text) {
  return trim_trailing_blanks(trim_leading_blanks(text));
}

// The text up to its first NUL, which ends a name or a value as it ends a string there.
std::string_view up_to_nul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// Without the one pair of matching quotes that encloses the whole value, if it has one.
std::string_view unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The value of `entry` in the first section named `section`, trimmed and unquoted, in the
// bytes of `code_page`; nothing when the file, the section or the entry is missing.
std::optional<std::string> find_value(std::string_view section, std::string_view entry,
                                      const std::filesystem::path& path,
                                      const CodePage& code_page) {
  // Devices and pipes are no settings files: a read could block or never end.
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;

  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  // A file that starts with a UTF-8 byte order mark is UTF-8, whatever the code page: its
  // names are compared, and its values given, in the code page's bytes.
  bool utf8_file = std::string_view(line).starts_with(kByteOrderMark);
  if (utf8_file) line.erase(0, kByteOrderMark.size());
  std::string section_name(section), entry_name(entry);
  if (utf8_file) {
    section_name = code_page.to_utf8(section);
    entry_name = code_page.to_utf8(entry);
  }

  bool in_section = false;
  std::optional<std::string> value;
  // Returns whether the search is over: the entry was found, or its section has ended.
  auto search_line = [&](std::string_view text) {
    text = trim_blanks(text);
    if (text.empty() || text.front() == ';') return false;
    if (text.front() == '[') {
      size_t close = text.rfind(']');
      if (close == std::string_view::npos) return false;
      // Later sections of the same name are never searched.
      if (in_section) return true;
      in_section = host::equal_ignoring_case(trim_blanks(up_to_nul(text.substr(1, close - 1))),
                                             section_name);
      return false;
    }
    if (!in_section) return false;
    size_t equals = text.find('=');
    if (equals == std::string_view::npos) return false;
    if (!host::equal_ignoring_case(up_to_nul(trim_trailing_blanks(text.substr(0, equals))),
                                   entry_name)) {
      return false;
    }
    std::string_view found = unquoted(up_to_nul(trim_leading_blanks(text.substr(equals + 1))));
    value = utf8_file ? code_page.from_utf8(found) : std::string(found);
    return true;
  };

  do {
    // A CR ends a line as LF does, alone or before LF.
    std::string_view text = line;
    for (size_t start = 0; start <= text.size();) {
      size_t end = std::min(text.find('\r', start), text.size());
      if (search_line(text.substr(start, end - start))) return value;
      start = end + 1;
    }
  } while (std::getline(file, line));
  return std::nullopt;
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The leading number of `text` after its blanks and control characters, wrapping as a
// 32-bit unsigned accumulation does.
int32_t leading_integer(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t base = 10;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint32_t number = 0;
  for (; i < text.size(); ++i) {
    int digit = digit_value(text[i]);
    if (digit < 0 || static_cast<uint32_t>(digit) >= base) break;
    number = number * base + static_cast<uint32_t>(digit);
  }
  if (negative) number = 0u - number;
  return static_cast<int32_t>(number);
}

}  // namespace

int32_t get_private_profile_int(std::string_view section, std::string_view entry,
                                int32_t default_value, const std::filesystem::path& path,
                                const CodePage& code_page) {
  auto value = find_value(section, entry, path, code_page);
  if (!value || value->empty()) return default_value;
  return leading_integer(*value);
}

std::string get_private_profile_string(std::string_view section, std::string_view entry,
                                       std::string_view default_value, uint32_t buffer_size,
                                       const std::filesystem::path& path,
                                       const CodePage& code_page) {
  // One byte of the buffer is the terminator's.
  size_t room = buffer_size == 0 ? 0 : buffer_size - 1;
  auto value = find_value(section, entry, path, code_page);
  // The default loses its trailing spaces and tabs only: a default is no line of the file.
  std::string_view result =
      value ? std::string_view(*value) : without_trailing_spaces_and_tabs(default_value);
  return std::string(result.substr(0, room));
}

}  // namespace platform::profile
