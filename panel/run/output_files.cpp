#include "panel/run/output_files.h"

#include <unistd.h>

#include <fstream>
#include <system_error>

namespace panel {

namespace {

constexpr int32_t kPathFileAccessError = 75;

host::Failure access_error(const std::filesystem::path& file, const std::string& why) {
  return {kPathFileAccessError, "Path/File access error: " + file.string() + ": " + why, "Panel"};
}

// A name beside `target` that no other run of the program uses at the same time.
std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  static int counter = 0;
  std::filesystem::path name = target;
  name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  return name;
}

void remove_quietly(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace

OutputFiles::~OutputFiles() {
  for (const Staged& s : staged_) remove_quietly(s.temporary);
}

host::Status OutputFiles::stage(const std::filesystem::path& target, const std::string& content) {
  std::filesystem::path temporary = temporary_beside(target);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return access_error(target, "cannot be created");
    out << content;
    out.flush();
    if (!out) {
      out.close();
      remove_quietly(temporary);
      return access_error(target, "cannot be written");
    }
  }
  staged_.push_back({temporary, target});
  return {};
}

host::Status OutputFiles::commit() {
  for (size_t i = 0; i < staged_.size(); ++i) {
    std::error_code ec;
    std::filesystem::rename(staged_[i].temporary, staged_[i].target, ec);
    if (ec) {
      host::Failure failure = access_error(staged_[i].target, ec.message());
      staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(i));
      return failure;  // the destructor removes the rest
    }
  }
  staged_.clear();
  return {};
}

}  // namespace panel
