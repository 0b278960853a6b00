/*
 * Keeps two separate sets of classes: library classes in a JSON file and local classes in memory.
 * Each operation on library classes reads and checks the file anew, so nothing of it is cached
 * between calls. A change edits the parsed document and hands it to write_document(), which
 * replaces the file in one step. Objects are created from the local classes alone, while a library
 * class is only looked up and its description returned. Failures travel back as host::Failure
 * values, and a failed read ends a change before anything is written.
 */
#include "platform/class_registry.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>
#include <utility>

#include "framework/input_file.h"
#include "framework/json_text.h"
#include "host/text.h"

namespace platform {

namespace {

using nlohmann::json;

constexpr int32_t kInvalidFileFormat = 321;
constexpr int32_t kPathFileAccessError = 75;
constexpr const char* kSource = "ClassRegistry";

// Class identifiers and ProgIDs match without regard to ASCII case, as the platform's
// registry keys do.
bool same_name(std::string_view a, std::string_view b) {
  return host::equal_ignoring_case(a, b);
}

host::Failure invalid_file(const std::filesystem::path& file, const std::string& why) {
  return {kInvalidFileFormat,
          "The class registry file '" + file.string() + "' is not valid: " + why, kSource};
}

host::Failure access_error(const std::filesystem::path& file, const std::string& why) {
  return {kPathFileAccessError,
          "The class registry file '" + file.string() + "' cannot be written: " + why, kSource};
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// HOME wins over the user database, and the current directory is the last resort, so the result is
// never an empty path.
std::filesystem::path home_directory() {
  if (auto home = env("HOME"); !home.empty()) return home;
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
  return ".";
}

// A library path that is no UTF-8 (a folder named in the panel's code page) cannot stand in
// a JSON text as it is: the entry keeps its bytes in hexadecimal beside the readable
// "library", whose other bytes are written as U+FFFD.
constexpr const char* kLibraryBytes = "library_bytes";

std::string hex_of(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned because a negative char would shift to a negative index into
  // kDigits. The byte 0xE4 gives "e4".
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Reverses hex_of() and accepts just what that writes: pairs of lower-case digits. "e4" gives 14 *
// 16 + 4 = 228, while "E4" or an odd number of digits gives nullopt.
std::optional<std::string> bytes_of_hex(std::string_view hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

// Checks one entry of the file and converts it in the same pass, so read_document() can use it
// purely as a check. The file's path serves only the failure texts.
host::Result<LibraryClass> class_of(const json& item, const std::filesystem::path& file) {
  auto text = [&](const char* key) -> const json* {
    auto it = item.find(key);
    return it != item.end() && it->is_string() ? &*it : nullptr;
  };
  // This comes before the first call of text(), which looks up keys and so needs an object.
  if (!item.is_object()) return invalid_file(file, "a class entry is not an object");
  const json* class_id = text("class_id");
  const json* prog_id = text("prog_id");
  const json* class_name = text("class_name");
  const json* library = text("library");
  if (!class_id || !prog_id || !class_name || !library) {
    return invalid_file(file, "a class entry lacks class_id, prog_id, class_name or library");
  }
  LibraryClass entry{class_id->get<std::string>(),
                     prog_id->get<std::string>(),
                     class_name->get<std::string>(),
                     library->get<std::string>(),
                     {}};
  // When the exact bytes are there they win over "library", whose text may hold replacement
  // characters and then names no real file.
  if (const json* bytes = text(kLibraryBytes)) {
    auto path = bytes_of_hex(bytes->get<std::string>());
    if (!path) return invalid_file(file, "\"library_bytes\" is not hexadecimal");
    entry.library = *path;
  }
  // The list is optional, and an entry without it has no interfaces. Once present, one malformed
  // item fails the whole entry.
  if (auto interfaces = item.find("interfaces"); interfaces != item.end()) {
    if (!interfaces->is_array()) return invalid_file(file, "\"interfaces\" is not an array");
    for (const json& i : *interfaces) {
      if (!i.is_object() || !i.contains("name") || !i.contains("id") || !i["name"].is_string() ||
          !i["id"].is_string()) {
        return invalid_file(file, "an interface lacks its name or id");
      }
      entry.interfaces.emplace_back(i["name"].get<std::string>(), i["id"].get<std::string>());
    }
  }
  return entry;
}

// The whole document, every class entry checked: a missing file reads as an empty
// registry.
host::Result<json> read_document(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    // The empty registry exists in memory only; the file appears with the first successful write.
    return json{{"classes", json::array()}};
  }
  auto text = framework::read_input_file(file, kSource);
  if (!text) return invalid_file(file, text.failure().description);
  // With exceptions off, a syntax error yields a discarded value, which the next line turns into a
  // failure.
  json document = json::parse(text.value(), nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return invalid_file(file, "it is not JSON");
  if (!document.is_object()) return invalid_file(file, "it is not a JSON object");
  // Callers index "classes" without looking, so it must exist from here on. Other top-level keys
  // stay in the document and are written back with it.
  if (!document.contains("classes")) document["classes"] = json::array();
  if (!document["classes"].is_array()) return invalid_file(file, "\"classes\" is not an array");
  // One bad entry fails the whole read. Registering and unregistering then stop too, and the file
  // keeps its content for someone to repair.
  for (const json& item : document["classes"]) {
    if (auto entry = class_of(item, file); !entry) return entry.failure();
  }
  return document;
}

// The counterpart of class_of(): what this writes, that reads back to an equal entry, including a
// library path that is not UTF-8.
json json_of(const LibraryClass& entry) {
  json interfaces = json::array();
  for (const auto& [name, id] : entry.interfaces)
    interfaces.push_back({{"name", name}, {"id", id}});
  json out = {{"class_id", entry.class_id},
              {"prog_id", entry.prog_id},
              {"class_name", entry.class_name},
              {"library", entry.library.string()},
              {"interfaces", std::move(interfaces)}};
  if (!framework::is_utf8(entry.library.string()))
    out[kLibraryBytes] = hex_of(entry.library.string());
  return out;
}

// Writes the document to a temporary file beside `file` and renames it over `file`, so that
// a reader sees either the old registry or the new one, never half of one.
host::Status write_document(const std::filesystem::path& given, const json& document) {
  // Through a symbolic link to its target: the rename must not replace the link.
  auto target = framework::link_target(given);
  if (!target) return access_error(given, target.failure().description);
  const std::filesystem::path& file = target.value();
  std::error_code ec;
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return access_error(file, ec.message());
  }
  std::random_device random;
  std::filesystem::path temporary = file;
  // The process id and a random number keep two writers from sharing a temporary file. It lies in
  // the target's own directory because a rename cannot cross file systems.
  temporary += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(random());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << framework::json_text(document, 2) << '\n';
    // Closing flushes the buffered text, so the check below also catches errors that show up only
    // then, such as a full disk. It must come before the rename.
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return access_error(file,
                          "the temporary file '" + temporary.string() + "' cannot be written");
    }
  }
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    // A second error code, because the clean-up would otherwise overwrite the rename's error that
    // is reported below.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return access_error(file, ec.message());
  }
  return {};
}

// Matches by class identifier alone, which is what removal needs: another class that merely shares
// the ProgID must stay.
bool is_entry_of(const json& item, std::string_view class_id) {
  auto it = item.find("class_id");
  return it != item.end() && it->is_string() && same_name(it->get<std::string>(), class_id);
}

// The wider match for registering: either name is enough, so one new entry can displace two old
// ones.
bool names_class(const json& item, std::string_view class_id, std::string_view prog_id) {
  if (is_entry_of(item, class_id)) return true;
  auto it = item.find("prog_id");
  return it != item.end() && it->is_string() && same_name(it->get<std::string>(), prog_id);
}

}  // namespace

// The requested name goes where the other failures here carry kSource, so the caller can tell
// which class was wanted.
host::Failure cannot_create_object(std::string_view what) {
  return {host::errors::kCannotCreateObject, "ActiveX component can't create object",
          std::string(what)};
}

std::filesystem::path ClassRegistry::default_file() {
  // A variable that is set but empty counts as unset, here and for XDG_DATA_HOME.
  if (auto file = env("CORVANE_CLASS_REGISTRY"); !file.empty()) return file;
  std::filesystem::path data = env("XDG_DATA_HOME");
  if (data.empty()) data = home_directory() / ".local" / "share";
  return data / "corvane" / "class-registry.json";
}

ClassRegistry::ClassRegistry(std::filesystem::path file) : file_(std::move(file)) {}

host::Result<std::vector<LibraryClass>> ClassRegistry::library_classes() const {
  auto document = read_document(file_);
  if (!document) return document.failure();
  std::vector<LibraryClass> classes;
  for (const json& item : document.value()["classes"]) {
    // read_document() has already checked each entry; this second pass is for the converted
    // values.
    auto entry = class_of(item, file_);
    if (!entry) return entry.failure();
    classes.push_back(std::move(entry).value());
  }
  return classes;
}

// The entry takes the place of the first entry it replaces, so that registering again
// keeps the order of the file.
host::Status ClassRegistry::register_library_class(const LibraryClass& entry) {
  auto document = read_document(file_);
  if (!document) return document.failure();
  json& classes = document.value()["classes"];
  json kept = json::array();
  bool placed = false;
  // With entries A, B and C, a new entry with A's class identifier and B's ProgID takes A's place,
  // B is dropped and C follows. Entries that stay are moved over as raw JSON, so keys unknown to
  // this code survive in them.
  for (json& item : classes) {
    if (!names_class(item, entry.class_id, entry.prog_id)) {
      kept.push_back(std::move(item));
    } else if (!placed) {
      kept.push_back(json_of(entry));
      placed = true;
    }
  }
  if (!placed) kept.push_back(json_of(entry));
  // classes refers into the document, so this assignment is what changes the text written next.
  classes = std::move(kept);
  return write_document(file_, document.value());
}

host::Status ClassRegistry::unregister_library_class(std::string_view class_id) {
  auto document = read_document(file_);
  if (!document) return document.failure();
  json& classes = document.value()["classes"];
  const size_t before = classes.size();
  // Removes every entry with this class identifier, should the file hold it more than once. The
  // size taken before tells whether anything matched.
  classes.erase(std::remove_if(classes.begin(), classes.end(),
                               [&](const json& item) { return is_entry_of(item, class_id); }),
                classes.end());
  if (classes.size() == before) return {};  // nothing to remove: the file stays untouched
  return write_document(file_, document.value());
}

host::Result<LibraryClass> ClassRegistry::find_library_class(
    std::string_view class_id_or_prog_id) const {
  auto classes = library_classes();
  if (!classes) return classes.failure();
  for (auto& entry : classes.value()) {
    // The one argument is compared with both names, and the first match in file order wins.
    if (same_name(entry.class_id, class_id_or_prog_id) ||
        same_name(entry.prog_id, class_id_or_prog_id)) {
      return std::move(entry);
    }
  }
  return cannot_create_object(class_id_or_prog_id);
}

void ClassRegistry::add_local_class(std::string class_id, std::string prog_id,
                                    ObjectFactory factory) {
  // create_object() calls the factory without a check, so an empty one must be caught here.
  assert(factory);
  // A class added again replaces the one of the same class identifier or ProgID.
  std::erase_if(local_, [&](const LocalClass& local) {
    return same_name(local.class_id, class_id) || same_name(local.prog_id, prog_id);
  });
  // Unlike a library class, a replaced local class moves to the end of the list. After the removal
  // above no two entries share a class identifier or a ProgID.
  local_.push_back({std::move(class_id), std::move(prog_id), std::move(factory)});
}

void ClassRegistry::add_local_classes(const std::vector<framework::ClassEntry>& classes) {
  for (const auto& entry : classes) add_local_class(entry.class_id, entry.prog_id, entry.create);
}

host::Result<host::DispatchPtr> ClassRegistry::create_object(
    std::string_view class_id_or_prog_id) const {
  for (const auto& local : local_) {
    if (same_name(local.class_id, class_id_or_prog_id) ||
        same_name(local.prog_id, class_id_or_prog_id)) {
      // The factory runs anew for each request, and its own failure is passed on unchanged.
      return local.factory();
    }
  }
  return cannot_create_object(class_id_or_prog_id);
}

}  // namespace platform
