/*
 * Reads a project folder's YAML file into a checked Project and holds the rules for file names
 * inside that folder. load_project fetches the text and passes it to parse_project, whose callback
 * project_of runs one reader for each section. The readers leave through bad at the first fault,
 * so each can build its value straight through without passing errors back. Alarm symbols go
 * through check_symbol, which builds on resolve_project_file.
 */
#include "runtime/project.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <system_error>

#include "framework/input_file.h"
#include "runtime/yaml_reading.h"

namespace runtime {

namespace {

using yaml_reading::bad;
using yaml_reading::BadInput;
using yaml_reading::expect_map;
using yaml_reading::expect_sequence;
using yaml_reading::scalar;

// Names and values in messages stand in double quotes.
constexpr char kQuote = '"';

// variable_type searches this table and compares against type_name, so a type left out here cannot
// be declared in a project file.
constexpr VariableType kAllTypes[] = {
    VariableType::Boolean, VariableType::Byte,   VariableType::Integer, VariableType::Long,
    VariableType::Single,  VariableType::Double, VariableType::String};

std::string in_quotes(std::string_view text) {
  return kQuote + std::string(text) + kQuote;
}

void check_keys(const YAML::Node& map, std::initializer_list<std::string_view> allowed,
                std::string_view what) {
  yaml_reading::check_keys(map, allowed, what, kQuote);
}

bool boolean(const YAML::Node& node, std::string_view what) {
  return yaml_reading::boolean(node, what, kQuote);
}

YAML::Node required(const YAML::Node& map, const char* key, std::string_view what) {
  YAML::Node node = map[key];
  // A missing key has no position of its own, so the message points at the map around it. A key
  // that is there with a null value passes and is left to the reader of that value.
  if (!node) bad(map, std::string(what) + " without " + key);
  return node;
}

int32_t whole_number(const YAML::Node& node, std::string_view what) {
  std::string text = scalar(node, what);
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "12" gives 12, while "12a" stops at the letter and fails.
  // "99999999999" fails as out of range for 32 bits, and "+5" fails because from_chars takes no
  // plus sign.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    bad(node, std::string(what) + " must be a whole number, not " + in_quotes(text));
  }
  return value;
}

VariableType variable_type(const YAML::Node& node) {
  std::string text = scalar(node, "a variable's type");
  for (VariableType t : kAllTypes) {
    // The match is exact, so "integer" is not accepted for Integer.
    if (type_name(t) == text) return t;
  }
  bad(node, "unknown variable type " + in_quotes(text) +
                " (expected Boolean, Byte, Integer, Long, Single, Double or String)");
}

VariableDefinition variable(const YAML::Node& node) {
  expect_map(node, "a variable");
  check_keys(node, {"name", "type", "value"}, "a variable");
  VariableDefinition v;
  // The name is read ahead of the type and value so that their messages can tell which variable is
  // meant.
  v.name = scalar(required(node, "name", "a variable"), "a variable's name");
  if (v.name.empty()) bad(node, "a variable with an empty name");
  v.type = variable_type(required(node, "type", "variable " + in_quotes(v.name)));
  // Without a value the variable starts at its type's zero: 0, False or "".
  host::Variant given;
  // The value is handed on as text whatever it looks like in the file, and convert_to does the
  // typing. For an Integer, "2.5" becomes 2 because halves go to even, and "40000" overflows and
  // is reported below.
  if (YAML::Node value = node["value"]) given = host::Variant(scalar(value, "a variable's value"));
  // The file's values are YAML's, the same on every panel: en-US's separators, not the
  // panel's locale.
  auto converted = convert_to(v.type, given, host::NumberFormat{});
  if (!converted) {
    // Without a value there is no node to point at, so the position is then that of the variable
    // itself.
    bad(node["value"] ? node["value"] : node,
        "value " + in_quotes(given.to_string().value_or("")) + " of variable " + in_quotes(v.name) +
            " does not convert to " + std::string(type_name(v.type)) + " (" +
            converted.failure().description + ")");
  }
  v.value = converted.value();
  return v;
}

std::vector<VariableDefinition> variables(const YAML::Node& list) {
  expect_sequence(list, "variables");
  std::vector<VariableDefinition> out;
  std::map<std::string, int> first_line;
  for (const YAML::Node& node : list) {
    VariableDefinition v = variable(node);
    // Marks count lines from 0, hence the 1 added. emplace leaves an existing entry alone, so for
    // a duplicate `it` still holds the line of the first declaration.
    auto [it, fresh] = first_line.emplace(v.name, node.Mark().line + 1);
    if (!fresh) {
      bad(node, "duplicate variable " + in_quotes(v.name) + " (first declared at line " +
                    std::to_string(it->second) + ")");
    }
    out.push_back(std::move(v));
  }
  return out;
}

AlarmColour alarm_colour(const YAML::Node& node) {
  std::string text = scalar(node, "an alarm's colour");
  if (text == "red") return AlarmColour::Red;
  if (text == "yellow") return AlarmColour::Yellow;
  bad(node, "unknown alarm colour " + in_quotes(text) + " (expected red or yellow)");
}

AlarmDefinition alarm(const YAML::Node& node, const std::filesystem::path& folder) {
  expect_map(node, "an alarm");
  check_keys(node, {"id", "group", "class", "colour", "text", "symbol", "active"}, "an alarm");
  AlarmDefinition a;
  // The id comes first because the messages for all the other fields name the alarm by it.
  a.id = whole_number(required(node, "id", "an alarm"), "an alarm's id");
  std::string what = "alarm " + std::to_string(a.id);
  YAML::Node group = required(node, "group", what);
  a.group = whole_number(group, what + "'s group");
  if (a.group < 1)
    bad(group, what + "'s group must be 1 or more (0 selects all groups in queries)");
  YAML::Node alarm_class = required(node, "class", what);
  a.alarm_class = whole_number(alarm_class, what + "'s class");
  if (a.alarm_class < 1) {
    bad(alarm_class, what + "'s class must be 1 or more (0 selects all classes in queries)");
  }
  a.colour = alarm_colour(required(node, "colour", what));
  a.text = scalar(required(node, "text", what), what + "'s text");
  if (YAML::Node symbol = node["symbol"]) {
    a.symbol = scalar(symbol, what + "'s symbol");
    // An empty symbol passes this check, since it resolves to the folder itself, and stands for no
    // picture.
    if (auto inside = check_symbol(folder, a.symbol); !inside) {
      bad(symbol,
          what + "'s symbol " + in_quotes(a.symbol) + " does not lie inside the project folder");
    }
  }
  if (YAML::Node active = node["active"]) a.active = boolean(active, what + "'s active");
  return a;
}

std::vector<AlarmDefinition> alarms(const YAML::Node& list, const std::filesystem::path& folder) {
  expect_sequence(list, "alarms");
  std::vector<AlarmDefinition> out;
  std::map<int32_t, int> first_line;
  for (const YAML::Node& node : list) {
    AlarmDefinition a = alarm(node, folder);
    // The id alone must be unique; two alarms may share group, class and text.
    auto [it, fresh] = first_line.emplace(a.id, node.Mark().line + 1);
    if (!fresh) {
      bad(node, "duplicate alarm id " + std::to_string(a.id) + " (first declared at line " +
                    std::to_string(it->second) + ")");
    }
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<int> footer_in_use(const YAML::Node& footer) {
  expect_map(footer, "footer");
  check_keys(footer, {"in_use"}, "footer");
  std::vector<int> keys;
  YAML::Node list = footer["in_use"];
  // A footer without in_use is valid and means that no key is in use.
  if (!list) return keys;
  expect_sequence(list, "footer in_use");
  for (const YAML::Node& node : list) {
    int32_t key = whole_number(node, "a footer key");
    // The bound must stay equal to FooterControl::kKeyCount, as that constructor indexes its array
    // with these numbers after no more than an assertion.
    if (key < 1 || key > 11)
      bad(node, "footer key " + std::to_string(key) + " is not one of 1 to 11");
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
      bad(node, "footer key " + std::to_string(key) + " listed twice");
    }
    keys.push_back(key);
  }
  return keys;
}

std::map<std::string, std::map<std::string, std::string>> texts(const YAML::Node& node) {
  expect_map(node, "texts");
  std::map<std::string, std::map<std::string, std::string>> out;
  // Walking the entries brings a repeated language or key to light, which a lookup by name would
  // not show.
  for (auto language = node.begin(); language != node.end(); ++language) {
    std::string name = scalar(language->first, "a language");
    if (name.empty()) bad(language->first, "a language with an empty name");
    if (out.count(name)) bad(language->first, "language " + in_quotes(name) + " given twice");
    expect_map(language->second, "the texts of " + in_quotes(name));
    // This creates the table even if no entry follows, so a language with an empty map still
    // counts as present when project_of looks for the current one.
    auto& table = out[name];
    for (auto entry = language->second.begin(); entry != language->second.end(); ++entry) {
      std::string key = scalar(entry->first, "a text key");
      if (table.count(key)) {
        bad(entry->first, "text key " + in_quotes(key) + " given twice for " + in_quotes(name));
      }
      table[key] = scalar(entry->second, "the text of " + in_quotes(key));
    }
  }
  return out;
}

uint32_t code_page(const YAML::Node& node) {
  int32_t number = whole_number(node, "the code page");
  // Only the range is checked, not whether the system knows the code page. It also makes the cast
  // below keep the value.
  if (number < 1 || number > 65535) {
    bad(node, "the code page must be a Windows code page number from 1 to 65535, not " +
                  std::to_string(number));
  }
  return static_cast<uint32_t>(number);
}

// A language of two or three small letters, a hyphen and a region of two capitals.
std::string locale(const YAML::Node& node) {
  std::string name = scalar(node, "the locale");
  auto small = [](char c) { return c >= 'a' && c <= 'z'; };
  auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  size_t hyphen = name.find('-');
  // In "de-DE" the hyphen is at 2 and the size is 5; in "fil-PH" they are 3 and 6. The position
  // and size tests must come first: without a hyphen, find gives npos, and the iterators below may
  // not be formed from that.
  bool well_formed = (hyphen == 2 || hyphen == 3) && name.size() == hyphen + 3 &&
                     std::all_of(name.begin(), name.begin() + hyphen, small) &&
                     std::all_of(name.begin() + hyphen + 1, name.end(), capital);
  if (!well_formed) {
    bad(node,
        "the locale must be a language and a region such as \"de-DE\", not " + in_quotes(name));
  }
  return name;
}

Project project_of(const YAML::Node& root, const std::filesystem::path& folder) {
  // Tested ahead of expect_map so that an empty file gets a message of its own. There is no node
  // to point at, so the mark is a default one.
  if (root.IsNull()) {
    throw BadInput{YAML::Mark(),
                   "the file is empty; it must hold a mapping with project and language"};
  }
  expect_map(root, "the file");
  check_keys(
      root,
      {"project", "language", "code_page", "locale", "variables", "alarms", "footer", "texts"},
      "the file");
  Project p;
  p.folder = folder;
  p.name = scalar(required(root, "project", "a project"), "the project's name");
  YAML::Node language = required(root, "language", "a project");
  p.language = scalar(language, "the language");
  if (YAML::Node c = root["code_page"]) p.code_page = code_page(c);
  if (YAML::Node l = root["locale"]) p.locale = locale(l);
  // A section name with nothing after it reads as null and is treated like an absent section, here
  // and for the three sections below.
  if (YAML::Node v = root["variables"]; v && !v.IsNull()) p.variables = variables(v);
  if (YAML::Node a = root["alarms"]; a && !a.IsNull()) p.alarms = alarms(a, folder);
  if (YAML::Node f = root["footer"]; f && !f.IsNull()) p.footer_in_use = footer_in_use(f);
  if (YAML::Node t = root["texts"]; t && !t.IsNull()) p.texts = texts(t);
  // This needs both the language and the texts, so it runs last. With no texts at all any language
  // is accepted, and Project::text then returns the keys themselves.
  if (!p.texts.empty() && !p.texts.count(p.language)) {
    bad(language, "language " + in_quotes(p.language) + " has no texts");
  }
  return p;
}

std::filesystem::path normal_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(folder, ignored);
  // absolute gives an empty path when it fails; the folder is then used as it was passed.
  if (absolute.empty()) absolute = folder;
  absolute = absolute.lexically_normal();
  // "/x/y/" normalises to "/x/y/" with an empty last element; drop it.
  if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path()) {
    absolute = absolute.parent_path();
  }
  return absolute;
}

}  // namespace

std::string_view type_name(VariableType type) {
  switch (type) {
    case VariableType::Boolean:
      return "Boolean";
    case VariableType::Byte:
      return "Byte";
    case VariableType::Integer:
      return "Integer";
    case VariableType::Long:
      return "Long";
    case VariableType::Single:
      return "Single";
    case VariableType::Double:
      return "Double";
    case VariableType::String:
      return "String";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, which lets
  // compilers warn when a new type is not handled.
  return "Unknown";
}

host::Result<host::Variant> convert_to(VariableType type, const host::Variant& value,
                                       const host::NumberFormat& format) {
  switch (type) {
    case VariableType::Boolean:
      return value.change_type(host::VarType::Boolean, format);
    case VariableType::Byte:
      return value.change_type(host::VarType::Byte, format);
    case VariableType::Integer:
      return value.change_type(host::VarType::Integer, format);
    case VariableType::Long:
      return value.change_type(host::VarType::Long, format);
    case VariableType::Single:
      return value.change_type(host::VarType::Single, format);
    case VariableType::Double:
      return value.change_type(host::VarType::Double, format);
    case VariableType::String:
      return value.change_type(host::VarType::String, format);
  }
  return host::type_mismatch();
}

std::string Project::text(std::string_view key) const {
  auto language_texts = texts.find(language);
  // Both misses, an unknown language and an unknown key, give the key back. A text that is present
  // but empty is returned as empty.
  if (language_texts == texts.end()) return std::string(key);
  auto found = language_texts->second.find(std::string(key));
  return found == language_texts->second.end() ? std::string(key) : found->second;
}

host::Result<Project> parse_project(std::string_view yaml_text,
                                    const std::filesystem::path& folder) {
  // Normalised before the file name is added, so the path in messages and Project::folder agree.
  std::filesystem::path project_folder = normal_folder(folder);
  std::filesystem::path file = project_folder / kProjectFileName;
  return yaml_reading::read_document(
      yaml_text, file, kInvalidProject, "Runtime",
      [&](const YAML::Node& root) { return project_of(root, project_folder); });
}

host::Result<Project> load_project(const std::filesystem::path& folder) {
  std::filesystem::path file = normal_folder(folder) / kProjectFileName;
  auto text = framework::read_input_file(file, "Runtime");
  if (!text) {
    host::Failure failure = text.failure();
    // Only a missing file gets the hint; other read failures are passed on unchanged.
    if (failure.number == host::errors::kFileNotFound) {
      failure.description += " (a project folder must hold runtime.yaml)";
    }
    return failure;
  }
  return parse_project(text.value(), folder);
}

host::Result<std::string> resolve_project_file(const std::filesystem::path& folder,
                                               std::string_view name) {
  auto refused = [&](const char* why) -> host::Failure {
    return {kBadFileName, "Bad file name or number: " + in_quotes(name) + " " + why,
            "AlarmService"};
  };
  // The loop below drops empty segments, so without this test "\a.bmp" would quietly be taken as
  // "a.bmp" inside the folder.
  if (!name.empty() && (name.front() == '\\' || name.front() == '/')) {
    return refused("is absolute; project file names are relative to the project folder");
  }
  // The cast is needed because isalpha is undefined for negative char values, which letters
  // outside ASCII can have.
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
    return refused("names a drive; project file names are relative to the project folder");
  }
  std::string path = folder.generic_string();
  size_t start = 0;
  // Joins the segments one by one: "pics\.\red.bmp" in "/p" gives "/p/pics/red.bmp". The condition
  // allows start to equal the size, which gives one last empty segment after a trailing separator
  // or for an empty name; substr accepts that position but would throw beyond it.
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view segment = name.substr(start, end - start);
    // Refused wherever it stands, even in "a\..\b", which would end inside the folder.
    if (segment == "..") return refused("leads out of the project folder");
    if (!segment.empty() && segment != ".") {
      // The folder may already end in a slash, as "/" does, and must not get a second one.
      if (path.empty() || path.back() != '/') path += '/';
      path += segment;
    }
    start = end + 1;
  }
  return path;
}

host::Status check_symbol(const std::filesystem::path& folder, std::string_view symbol) {
  auto path = resolve_project_file(folder, symbol);
  if (!path) return path.failure();
  std::error_code ec;
  // The file need not exist; a symbol without one is judged by its name alone.
  if (!std::filesystem::exists(path.value(), ec)) return {};
  std::error_code folder_ec;
  std::filesystem::path file = std::filesystem::canonical(path.value(), ec);
  // The folder is made canonical as well, because a project folder that is itself reached through
  // a link would otherwise not match its own files. Each call has its own error code, so the
  // second cannot wipe out a failure of the first.
  std::filesystem::path root = std::filesystem::canonical(folder, folder_ec);
  if (ec || folder_ec) return {};  // nothing there to follow
  auto relative = file.lexically_relative(root);
  // With the root "/p", the file "/p/pics/a.bmp" gives "pics/a.bmp" and passes, while "/q/a.bmp"
  // gives "../q/a.bmp" and fails. The result is empty when no relative path exists, as between two
  // drives. Comparing the whole first element lets a name such as "..a" through.
  if (relative.empty() || *relative.begin() == "..") {
    return host::Failure{kBadFileName,
                         "Bad file name or number: " + in_quotes(symbol) +
                             " leads out of the project folder through a symbolic link",
                         "AlarmService"};
  }
  return {};
}

}  // namespace runtime
