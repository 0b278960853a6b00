#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Our private-profile functions: readers of INI files as the Windows panel's engineers know
// them from GetPrivateProfileIntA and GetPrivateProfileStringA.
//
// The file is read anew on every call, line by line; nothing is cached. How a file is read:
// - Lines end in LF or CRLF. A UTF-8 byte order mark at the start of the file is skipped.
// - Blanks are spaces and tabs. A line that is empty or starts with `;` after its leading
//   blanks is a comment.
// - `[name]` starts the section `name`; blanks inside the brackets around the name are
//   dropped, and whatever follows the first `]` is ignored. A line that starts with `[` but
//   has no `]` is ignored: the entries after it stay in the section above it.
// - `key=value` is an entry of the section above it; the key ends at the first `=`. Blanks
//   around key and value are dropped, then one pair of matching single or double quotes
//   around the value. Lines without `=`, and entries before the first section, are ignored.
// - Section and entry names match without regard to ASCII case. Only the first section of
//   the name is searched, and in it the first entry of the name counts.
// - Values are bytes, passed on unchanged (no code page conversion; NUL bytes are bytes).
// - A file that cannot be opened or read (missing, a directory, no permission), and anything
//   that is no regular file (a device, a pipe), reads as empty: every lookup in it is missing.
// The cost is linear in the size of the file; the longest line is the most memory it takes.

namespace platform::profile {

// The integer value of `entry` in `section` of the INI file at `path`: an optional sign, then
// decimal digits, or hexadecimal ones after `0x`, up to the first other character, gathered
// as a 32-bit unsigned number that wraps and is negated for `-` ("4294967297" gives 1, "-1"
// gives -1). A value without such digits ("abc") gives 0.
// Returns `default_value` when the file, the section or the entry is missing, and also when
// the value is empty, as Windows does.
// Notes: Windows returns the same bits as an unsigned int; the page reads them as signed.
int32_t get_private_profile_int(std::string_view section, std::string_view entry,
                                int32_t default_value, const std::filesystem::path& path);

// The value of `entry` in `section` of the INI file at `path`, as it would be copied into a
// buffer of `buffer_size` bytes with its terminator: at most buffer_size - 1 bytes, cut from
// the end. The length of the result is the count that Windows returns.
// Returns `default_value` when the file, the section or the entry is missing, with its
// trailing blanks dropped and cut in the same way (so a default of blanks gives "").
std::string get_private_profile_string(std::string_view section, std::string_view entry,
                                       std::string_view default_value, uint32_t buffer_size,
                                       const std::filesystem::path& path);

}  // namespace platform::profile
