/*
 * Works out default paths for the control library, the browser files and the example project from
 * the place of the running executable. Each default starts with program_folder(); when that is
 * empty, a fixed fallback is returned at once. Otherwise one installed path, relative to the
 * program's folder, goes to first_present(), which takes it if the expected file is there and else
 * returns the fallback unchecked.
 */
#include "panel/session/install_layout.h"

#include <system_error>

namespace panel {

namespace {

// The first candidate for which `present` holds, else `fallback`.
template <class Present>
std::filesystem::path first_present(std::initializer_list<std::filesystem::path> candidates,
                                    Present present, std::filesystem::path fallback) {
  for (const auto& candidate : candidates) {
    // With an error code the file check does not throw, so a candidate that cannot be examined
    // counts as absent.
    std::error_code ec;
    if (present(candidate, ec)) return candidate.lexically_normal();
  }
  return fallback;
}

bool is_file(const std::filesystem::path& p, std::error_code& ec) {
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

std::filesystem::path program_folder() {
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : program.parent_path();
}

std::filesystem::path default_library() {
  const std::filesystem::path here = program_folder();
  if (here.empty()) return "412_Corvane.so";
  // For a program in /usr/bin this gives /usr/lib/412_Corvane.so; the ".." is removed from the
  // text alone, without a look at the disk.
  const std::filesystem::path built = (here / ".." / "lib" / "412_Corvane.so").lexically_normal();
  return first_present({here / ".." / "lib" / "corvane" / "412_Corvane.so"}, is_file, built);
}

std::filesystem::path default_asset_folder() {
  const std::filesystem::path here = program_folder();
  if (here.empty()) return CORVANE_ASSET_DIR;
  return first_present(
      {here / ".." / "share" / "corvane" / "assets"},
      [](const std::filesystem::path& p, std::error_code& ec) {
        return is_file(p / "index.html", ec);
      },
      CORVANE_ASSET_DIR);
}

std::filesystem::path default_project() {
  const std::filesystem::path here = program_folder();
  if (here.empty()) return CORVANE_EXAMPLE_PROJECT;
  return first_present(
      {here / ".." / "share" / "corvane" / "examples" / "line-unit"},
      [](const std::filesystem::path& p, std::error_code& ec) {
        return is_file(p / "runtime.yaml", ec);
      },
      CORVANE_EXAMPLE_PROJECT);
}

}  // namespace panel
