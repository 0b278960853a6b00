// Feeds arbitrary bytes to the profile reader as a settings file. The first line of the
// input, split at its first `=`, also names a section and an entry to look up, so that the
// fuzzer reaches found values as well as missing ones.
//
// Besides crashes and sanitizer findings, it stops on a broken contract: a result longer
// than its buffer allows, a shorter buffer's result that is not the start of a longer one's,
// or the two forms disagreeing about whether the entry is missing.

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
