#include "settings/ini_readers.h"

#include <optional>
#include <utility>

#include "services/procedure.h"
#include "services/procedure_names.h"

namespace settings {

namespace {

using services::Procedure;

// The string readers' text buffer, terminator included.
constexpr uint32_t kBufferSize = 255;
constexpr int32_t kMissingInteger = -1;

// As long as the buffer. The platform strips trailing blanks from the default it copies,
// so a missing value arrives empty, with a count of 0.
const std::string& missing_text() {
  static const std::string text(kBufferSize, ' ');
  return text;
}

// The path to read: `IniFile` itself, or what the runtime resolves it to. A failing
// resolution is reported, and then there is no path and nothing is to be read.
std::optional<std::string> settings_path(Procedure& proc, const std::string& IniFile,
                                         bool ResolvePath) {
  if (!ResolvePath) return IniFile;
  std::optional<std::string> path;
  proc.step([&]() -> host::Status {
    auto resolved = services::resolve_file_path(proc.module(), IniFile);
    if (!resolved) return resolved.failure();
    path = std::move(resolved).value();
    return {};
  });
  return path;
}

// The text of the entry; empty when it is missing or when it could not be read.
std::string read_text(Procedure& proc, const std::string& Section, const std::string& Entry,
                      const std::string& IniFile, bool ResolvePath) {
  std::string text;
  if (auto path = settings_path(proc, IniFile, ResolvePath)) {
    proc.store(text, proc.module().platform.get_private_profile_string(
                         Section, Entry, missing_text(), kBufferSize, *path));
  }
  return text;
}

void show_not_found(Procedure& proc, const std::string& Section, const std::string& Entry,
                    const std::string& IniFile) {
  proc.step(proc.module().platform.message_box("File '" + IniFile + "' or Section [" + Section +
                                               "] or Entry '" + Entry + "' not found"));
}

// The low 16 bits taken as a signed number, the way the platform's 16-bit integers hold them.
int16_t low_word(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

std::string upper_case(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

int16_t LoadIniInteger(services::Module& module, const std::string& Section,
                       const std::string& Entry, const std::string& IniFile, bool ResolvePath,
                       bool ShowMessage) {
  Procedure proc(module, services::procedure_name::LoadIniInteger);
  int16_t value = 0;
  if (auto path = settings_path(proc, IniFile, ResolvePath)) {
    proc.store(value,
               module.platform.get_private_profile_int(Section, Entry, kMissingInteger, *path)
                   .transform(low_word));
  }
  if (value == kMissingInteger && ShowMessage) show_not_found(proc, Section, Entry, IniFile);
  return value;
}

std::string LoadIniString(services::Module& module, const std::string& Section,
                          const std::string& Entry, const std::string& IniFile, bool ResolvePath,
                          bool ShowMessage) {
  Procedure proc(module, services::procedure_name::LoadIniString);
  std::string value = read_text(proc, Section, Entry, IniFile, ResolvePath);
  if (value.empty() && ShowMessage) show_not_found(proc, Section, Entry, IniFile);
  return value;
}

bool LoadIniBoolean(services::Module& module, const std::string& Section, const std::string& Entry,
                    const std::string& IniFile, bool ResolvePath, bool ShowMessage) {
  Procedure proc(module, services::procedure_name::LoadIniBoolean);
  std::string value = upper_case(read_text(proc, Section, Entry, IniFile, ResolvePath));
  if (value != "TRUE" && value != "FALSE" && ShowMessage) {
    show_not_found(proc, Section, Entry, IniFile);
  }
  return value == "TRUE";
}

}  // namespace settings
