#include "platform/profile.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace platform::profile {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trim_leading_blanks(std::string_view text) {
  size_t first = text.find_first_not_of(kBlanks);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view trim_trailing_blanks(std::string_view text) {
  size_t last = text.find_last_not_of(kBlanks);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view trim_blanks(std::string_view text) {
  return trim_trailing_blanks(trim_leading_blanks(text));
}

// Without the one pair of matching quotes that encloses the whole value, if it has one.
std::string_view unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// ASCII only: the names of the file are bytes in the panel's code page, and the locale of
// the process must not change which names match.
char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool names_match(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// Finds `entry` in the first section named `section` and hands its value, trimmed and
// unquoted, to `take` while the line still lives. Returns whether the entry was found.
template <class Take>
bool find_value(std::string_view section, std::string_view entry, const std::filesystem::path& path,
                Take&& take) {
  // Devices and pipes are no settings files: a read could block or never end.
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string line;
  bool first_line = true;
  bool in_section = false;
  while (std::getline(file, line)) {
    std::string_view text = line;
    if (first_line && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    first_line = false;
    if (text.ends_with('\r')) text.remove_suffix(1);
    text = trim_leading_blanks(text);
    if (text.empty() || text.front() == ';') continue;

    if (text.front() == '[') {
      size_t close = text.find(']');
      if (close == std::string_view::npos) continue;
      // Later sections of the same name are never searched.
      if (in_section) return false;
      in_section = names_match(trim_blanks(text.substr(1, close - 1)), section);
      continue;
    }
    if (!in_section) continue;
    size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    if (!names_match(trim_trailing_blanks(text.substr(0, equals)), entry)) continue;
    take(unquoted(trim_blanks(text.substr(equals + 1))));
    return true;
  }
  return false;
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The leading number of `text`, wrapping as a 32-bit unsigned accumulation does.
int32_t leading_integer(std::string_view text) {
  size_t i = 0;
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
                                int32_t default_value, const std::filesystem::path& path) {
  int32_t result = default_value;
  find_value(section, entry, path, [&](std::string_view value) {
    if (!value.empty()) result = leading_integer(value);
  });
  return result;
}

std::string get_private_profile_string(std::string_view section, std::string_view entry,
                                       std::string_view default_value, uint32_t buffer_size,
                                       const std::filesystem::path& path) {
  // One byte of the buffer is the terminator's.
  size_t room = buffer_size == 0 ? 0 : buffer_size - 1;
  std::string result;
  bool found = find_value(section, entry, path,
                          [&](std::string_view value) { result.assign(value.substr(0, room)); });
  if (!found) result.assign(trim_trailing_blanks(default_value).substr(0, room));
  return result;
}

}  // namespace platform::profile
