#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

// The file that holds a fuzz target's current input, in a temporary folder of its own that
// is made once per fuzzing process: the code under test reads files, not bytes. Aborts when
// the folder cannot be made or the file written, for a fuzzer must not carry on without its
// input.
class InputFile {
 public:
  // Takes the start of the folder's name and the file's name (its ending picks the reader).
  InputFile(std::string_view folder_prefix, std::string_view file_name) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(folder_prefix) + "-XXXXXX"))
            .string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    path_ = std::filesystem::path(pattern) / file_name;
  }

  const std::filesystem::path& path() const { return path_; }

  // Replaces the file's content with the input.
  void write(const uint8_t* data, size_t size) const {
    FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr) abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) abort();
    std::fclose(file);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace fuzz
