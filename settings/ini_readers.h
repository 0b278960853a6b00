#pragma once

#include <cstdint>
#include <string>

#include "services/module.h"

// The typed readers of the page's settings file (module MService). Each reads one entry of
// one section through the platform's private-profile functions, anew on every call.
//
// All three take the same arguments: `Section` and `Entry` name the value; `IniFile` is the
// file, a name relative to the runtime's project when `ResolvePath` is set (then turned into
// a full path by the AlarmService's ResolveFilePath), otherwise handed to the platform as it
// stands; `ShowMessage` asks for the not-found message in a modal message box:
//   File '<IniFile>' or Section [<Section>] or Entry '<Entry>' not found
// with `IniFile` as the caller gave it. A missing file, section or entry is no failure.
// Failures follow the library's rule: each failing step is reported under the reader's
// name, the reader goes on and never passes a failure on. A failing resolution is reported
// and nothing is read.

namespace settings {

// The entry as a 16-bit signed number: the low 16 bits of the platform's 32-bit result, with
// no range check (70000 reads as 4464, 65535 as -1). -1 means missing and shows the message
// when `ShowMessage` is set; a value that reads as -1 cannot be told from a missing one.
// Returns 0, without a message, when the file name cannot be resolved or the read fails.
int16_t LoadIniInteger(services::Module& module, const std::string& Section,
                       const std::string& Entry, const std::string& IniFile, bool ResolvePath,
                       bool ShowMessage);

// The entry's text as the platform copies it into a 255-byte buffer: at most 254 bytes,
// unchanged. An empty text means missing (also an entry that is present but empty) and
// shows the message when `ShowMessage` is set; so does a failed resolution or read.
std::string LoadIniString(services::Module& module, const std::string& Section,
                          const std::string& Entry, const std::string& IniFile, bool ResolvePath,
                          bool ShowMessage);

// True when the entry's text, read as LoadIniString reads it, is "TRUE" in any case, False
// otherwise. A text that is neither "TRUE" nor "FALSE" in any case (empty, "1", "yes")
// shows the message when `ShowMessage` is set.
bool LoadIniBoolean(services::Module& module, const std::string& Section, const std::string& Entry,
                    const std::string& IniFile, bool ResolvePath, bool ShowMessage);

}  // namespace settings
