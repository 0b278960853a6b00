#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/class_entry.h"
#include "host/dispatch.h"
#include "host/result.h"

namespace platform {

// What the registry knows of one class kept in a library file: the analogue of a COM
// class's registry keys (CLSID, ProgID, InprocServer32, TypeLib interfaces).
struct LibraryClass {
  std::string class_id;   // "{...}"
  std::string prog_id;    // "X412_Corvane.Corvane"
  std::string class_name; // "Corvane"
  std::filesystem::path library;  // full path of the library file
  std::vector<std::pair<std::string, std::string>> interfaces;  // name, interface id
  bool operator==(const LibraryClass&) const = default;
};

// The platform's class registry. Classes of library files are kept in a plain JSON file
// (see default_file()); classes of the host program itself are registered in memory at
// its start. Objects are created by class identifier or ProgID.
class ClassRegistry {
 public:
  using ObjectFactory = std::function<host::Result<host::DispatchPtr>()>;

  // The registry file: $CORVANE_CLASS_REGISTRY if set, else
  // $XDG_DATA_HOME/corvane/class-registry.json, else ~/.local/share/corvane/class-registry.json.
  static std::filesystem::path default_file();

  explicit ClassRegistry(std::filesystem::path file = default_file());

  const std::filesystem::path& file() const { return file_; }

  // Library classes, read from and written to the file. Writing replaces any entry with the
  // same class identifier or ProgID; removing removes exactly the entry of that class
  // identifier. The file is written whole through a temporary file and a rename, so that it
  // is never left half written.
  host::Result<std::vector<LibraryClass>> library_classes() const;
  host::Status register_library_class(const LibraryClass& entry);
  host::Status unregister_library_class(std::string_view class_id);
  host::Result<LibraryClass> find_library_class(std::string_view class_id_or_prog_id) const;

  // Classes of the host program, kept in memory.
  void add_local_class(std::string class_id, std::string prog_id, ObjectFactory factory);

  // Adds each of `classes` as add_local_class() does.
  void add_local_classes(const std::vector<framework::ClassEntry>& classes);

  // Creates an object of a local class by class identifier or ProgID (case-insensitive).
  // Fails with 429 ("ActiveX component can't create object") when there is none.
  host::Result<host::DispatchPtr> create_object(std::string_view class_id_or_prog_id) const;

 private:
  struct LocalClass {
    std::string class_id;
    std::string prog_id;
    ObjectFactory factory;
  };
  std::filesystem::path file_;
  std::vector<LocalClass> local_;
};

host::Failure cannot_create_object(std::string_view what);

}  // namespace platform
