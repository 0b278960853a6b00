#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/result.h"

namespace framework {

// The most bytes an input file of the stand-ins and the panel may hold: a scenario, a
// runtime.yaml, the class registry file. Real ones are a few KiB; the bound keeps a wrong
// file (a disk image, /dev/zero through a link) from exhausting memory.
inline constexpr uint64_t kInputFileLimit = 4 * 1024 * 1024;

// Takes a file and the source to give failures; returns its bytes. Fails with 53 (File not
// found: <file>) when it does not exist or cannot be opened, and with 75 (Path/File access
// error: <file> ...) when it is no regular file (a folder, a device, a pipe, a socket: none
// of them is opened, so a pipe cannot block), holds more than kInputFileLimit bytes, or
// cannot be read.
host::Result<std::string> read_input_file(const std::filesystem::path& file,
                                          const std::string& source);

// Takes the type of a file; returns why it is no file to read or write ("is a folder", "is a
// device", "is a pipe (FIFO)", "is a socket", "is no regular file"), or null for a regular
// file and for none at all.
const char* why_not_regular(std::filesystem::file_type type);

// Takes a path; returns where a write to it lands: its symbolic links followed, the last one
// too, also when its target does not exist yet (a rename onto the link itself would replace
// the link). Fails with 75 when a link cannot be read or the links go round in a loop.
host::Result<std::filesystem::path> link_target(const std::filesystem::path& path);

}  // namespace framework
