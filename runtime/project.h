#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"
#include "host/variant.h"

namespace runtime {

// The types a runtime variable is declared with.
enum class VariableType { Boolean, Byte, Integer, Long, Single, Double, String };

// "Boolean", "Byte", ... as the project file spells them.
std::string_view type_name(VariableType type);

// Takes a value of any kind; returns it converted to `type` by the platform's rules
// (halves to even, numeric strings with the separators of `format`, True/False). Fails as
// the platform's conversion does: 13 Type mismatch, 6 Overflow, 94 Invalid use of Null.
host::Result<host::Variant> convert_to(VariableType type, const host::Variant& value,
                                       const host::NumberFormat& format = host::number_format());

struct VariableDefinition {
  std::string name;
  VariableType type = VariableType::Integer;
  host::Variant value;  // already of `type`
};

enum class AlarmColour { Red, Yellow };

struct AlarmDefinition {
  int32_t id = 0;
  int32_t group = 0;        // 1 or more
  int32_t alarm_class = 0;  // 1 or more
  AlarmColour colour = AlarmColour::Red;
  std::string text;
  std::string symbol;   // project-relative picture name with backslashes; empty: none
  bool active = false;  // raised when the runtime starts
};

// A loaded project: everything runtime.yaml declares, checked.
struct Project {
  std::filesystem::path folder;  // absolute and lexically normal
  std::string name;
  std::string language;  // the current language
  // The panel's ANSI code page, in which the settings file is read: a Windows code page
  // number such as 1252 (Western European), 1250 (Central European) or 65001 (UTF-8).
  uint32_t code_page = 1252;
  // The panel's locale, language and region as Windows names them ("en-US", "de-DE"): its
  // number format is that of the page's conversions between text and numbers.
  std::string locale = "en-US";
  std::vector<VariableDefinition> variables;
  std::vector<AlarmDefinition> alarms;
  std::vector<int> footer_in_use;  // footer keys (1..11) that answer HoleTasteBelegt True
  // language -> text key -> text
  std::map<std::string, std::map<std::string, std::string>> texts;

  // Takes a text key such as "@412_Corvane.0"; returns its text in the current language,
  // or the key itself when that language has no text for it.
  std::string text(std::string_view key) const;
};

inline constexpr const char* kProjectFileName = "runtime.yaml";

// The failure number of a project file that cannot be used (53 is used when it is missing).
inline constexpr int32_t kInvalidProject = static_cast<int32_t>(0x80041010u);
// The failure number of a file name that cannot name a file inside the project folder.
inline constexpr int32_t kBadFileName = 52;

// Takes a project folder; returns the project of its runtime.yaml. Fails with 53 when the
// file is missing or unreadable, and with kInvalidProject for anything the file holds that
// cannot be used; the description then names the file, line and column
// ("<folder>/runtime.yaml:12:7: ..."). Nothing is returned half loaded.
host::Result<Project> load_project(const std::filesystem::path& folder);

// The same for the text of a runtime.yaml that is said to lie in `folder`.
host::Result<Project> parse_project(std::string_view yaml_text,
                                    const std::filesystem::path& folder);

// Takes the project folder and a project-relative file name with backslashes (forward
// slashes are accepted too); returns the path inside the folder, with forward slashes. The
// empty name, and names of only "." segments, give the folder itself. The resolution is
// lexical: the file need not exist. Fails with 52 for a name that would lead outside the
// folder: a leading "/" or "\", a drive letter ("C:"), or any ".." segment.
// Notes: the runtime's ResolveFilePath is assumed to resolve against the project folder.
host::Result<std::string> resolve_project_file(const std::filesystem::path& folder,
                                               std::string_view name);

// Takes the project folder and an alarm's symbol; the one rule for symbols of the project,
// of a scenario and of the live panel's API: the name must resolve inside the folder as
// resolve_project_file resolves it, and when the file is there, its symbolic links
// followed, it must still lie inside the folder. Fails with 52 (Bad file name or number)
// naming the symbol.
host::Status check_symbol(const std::filesystem::path& folder, std::string_view symbol);

}  // namespace runtime
