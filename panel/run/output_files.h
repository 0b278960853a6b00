#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/result.h"

namespace panel {

// Output files that appear whole or not at all: each is written to a temporary file beside
// its target first, and only commit() renames them all into place. Whatever is staged but
// not committed is removed when the object goes.
class OutputFiles {
 public:
  OutputFiles() = default;
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Takes a target path and its whole content; writes the content to a temporary file in
  // the target's folder. Fails with 75 (Path/File access error, naming the file) when it
  // cannot be written; nothing is left behind then.
  host::Status stage(const std::filesystem::path& target, const std::string& content);

  // Renames every staged file onto its target, in the order staged. Fails with 75 at the
  // first rename that fails; the files not yet renamed are removed.
  host::Status commit();

 private:
  struct Staged {
    std::filesystem::path temporary;
    std::filesystem::path target;
  };
  std::vector<Staged> staged_;
};

}  // namespace panel
