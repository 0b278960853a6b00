#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/code_page.h"

// Our private-profile functions: GetPrivateProfileIntA and GetPrivateProfileStringA, with
// their rules for reading INI files, for Linux.
//
// They are the "A" functions: section, entry, default and value are bytes of the panel's
// ANSI code page (the caller converts the page's text at that boundary). The file is read
// anew on every call, line by line; nothing is cached.
//
// The platform's rules:
// - A line ends at LF, CR LF or a lone CR.
// - Blanks are space, tab, LF, VT, FF, CR and Ctrl-Z (0x1A); they are dropped around lines,
//   names and values. NBSP and other high bytes are no blanks.
// - `[name]` starts the section `name`: the name ends at the line's last `]` (`[Footer]]`
//   is "Footer]"). `key=value` is an entry of the section above it; the key ends at the
//   first `=`. One pair of matching single or double quotes around the value is removed.
// - A NUL byte ends a section name, an entry name or a value.
// - Names match without regard to case. Only the first section of the name is searched,
//   and in it the first entry of the name counts.
// - A file that starts with a UTF-8 byte order mark is UTF-8: its names and values are
//   converted from and to the code page. Any other file is in the code page's bytes.
// Ours where the platform leaves a choice:
// - A line that starts with `;` after its blanks is a comment; lines without `=`, and
//   entries before the first section, are ignored. Blanks inside the brackets around a
//   section name are dropped. A line that starts with `[` but has no `]` is ignored: the
//   entries after it stay in the section above it.
// - Only the letters A to Z match without regard to case: the names are bytes, and the
//   locale of the process must not change which names match.
// - A file that cannot be opened or read (missing, a directory, no permission), and
//   anything that is no regular file (a device, a pipe), reads as empty: every lookup in it
//   is missing.
// The cost is linear in the size of the file; the longest line is the most memory it takes.

namespace platform::profile {

// The integer value of `entry` in `section` of the INI file at `path`: after blanks and
// control characters, an optional sign, then decimal digits, or hexadecimal ones after
// `0x`, up to the first other character, gathered as a 32-bit unsigned number that wraps
// and is negated for `-` ("4294967297" gives 1, "-1" gives -1, `" 23 "` gives 23). A value
// without such digits ("abc") gives 0.
// Returns `default_value` when the file, the section or the entry is missing, and also when
// the value is empty, as Windows does.
// Notes: Windows returns the same bits as an unsigned int; the page reads them as signed.
int32_t get_private_profile_int(std::string_view section, std::string_view entry,
                                int32_t default_value, const std::filesystem::path& path,
                                const CodePage& code_page = {});

// The value of `entry` in `section` of the INI file at `path`, as it would be copied into a
// buffer of `buffer_size` bytes with its terminator: at most buffer_size - 1 bytes of the
// code page, cut from the end. The length of the result is the count that Windows returns.
// Returns `default_value` when the file, the section or the entry is missing, with its
// trailing spaces and tabs dropped and cut in the same way (so a default of blanks gives "").
std::string get_private_profile_string(std::string_view section, std::string_view entry,
                                       std::string_view default_value, uint32_t buffer_size,
                                       const std::filesystem::path& path,
                                       const CodePage& code_page = {});

}  // namespace platform::profile
