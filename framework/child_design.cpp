/*
 * Writes a design's values onto a live child through property puts by name, turning each failed
 * put into one stderr line so that it stops neither loop.
 */
#include "framework/child_design.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace framework {

namespace {

void warn(std::string_view framework, const std::string& child, const std::string& what,
          const host::Failure& failure) {
  // The precision passes the length, as a string_view need not end in a null character.
  std::fprintf(stderr, "%.*s: child '%s': %s: %d %s%s%s\n", static_cast<int>(framework.size()),
               framework.data(), child.c_str(), what.c_str(), failure.number,
               failure.description.c_str(), failure.source.empty() ? "" : " in ",
               failure.source.c_str());
}

// Each dot costs one get: "Font.Size" fetches Font from the child, takes it as an object and puts
// Size on that. A path without a dot goes straight to the put. A failed get returns before
// anything is written.
host::Status apply_setting(host::DispatchPtr object, std::string_view path,
                           const host::Variant& value) {
  for (size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.')) {
    auto part = host::get_by_name(object, path.substr(0, dot));
    if (!part) return part.failure();
    auto inner = part.value().to_object();
    if (!inner) return inner.failure();
    object = inner.value();
    path.remove_prefix(dot + 1);
  }
  return host::put_by_name(object, path, value);
}

}  // namespace

void apply_child_design(const host::DispatchPtr& child, const host::ChildDesign& design,
                        std::string_view framework) {
  const std::pair<const char*, const std::optional<float>&> geometry[] = {
      {"Left", design.left},
      {"Top", design.top},
      {"Width", design.width},
      {"Height", design.height}};
  for (const auto& [name, value] : geometry) {
    // Tests the optional, not the number: a planned 0 is still written, an absent value leaves the
    // child's own.
    if (!value) continue;
    if (auto set = host::put_by_name(child, name, *value); !set) {
      warn(framework, design.name, std::string("cannot set ") + name, set.failure());
    }
  }
  for (const auto& [name, value] : design.settings) {
    if (auto set = apply_setting(child, name, value); !set) {
      warn(framework, design.name, "cannot set " + name, set.failure());
    }
  }
}

}  // namespace framework
