#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/result.h"

namespace panel {

// A file the run reads or writes, with what it is for messages ("the journal", "the
// scenario").
struct RunFile {
  std::string role;
  std::filesystem::path path;
};

// Takes the run's outputs and inputs; returns the paths to write each output to, in the
// same order: a symbolic link is followed to its target. Fails with 75 (Path/File access
// error), naming the file and its role, for an output that is a folder, a device, a pipe
// or a socket, that is the same file as an input or as another output, or whose links go
// round in a loop. Writes nothing.
host::Result<std::vector<std::filesystem::path>> check_outputs(const std::vector<RunFile>& outputs,
                                                               const std::vector<RunFile>& inputs);

// Output files that appear whole or not at all: each is written to a temporary file beside
// its target first, and only commit() renames them all into place. Whatever is staged but
// not committed is removed when the object goes, and also when the program ends on SIGINT,
// SIGTERM, SIGHUP or SIGQUIT; temporary files that a program killed otherwise left behind
// are removed by the next run that writes the same target.
class OutputFiles {
 public:
  OutputFiles() = default;
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Takes a target path; removes the temporary files of dead processes beside it, creates
  // its own and returns a stream into it that stays open until commit(). Fails with 75
  // (Path/File access error, naming the file) when it cannot be created.
  host::Result<std::ostream*> stream(const std::filesystem::path& target);

  // Takes a target path and its whole content; stream() and the content written.
  host::Status stage(const std::filesystem::path& target, const std::string& content);

  // Closes every stream and renames every staged file onto its target, in the order
  // staged. Fails with 75 at the first file that could not be written or renamed; the
  // files not yet renamed are removed.
  host::Status commit();

 private:
  struct Staged {
    std::filesystem::path temporary;
    std::filesystem::path target;
    std::unique_ptr<std::ofstream> out;
    int guard = -1;  // its place among the files a signal removes
  };
  void discard(Staged& staged);
  std::vector<Staged> staged_;
};

}  // namespace panel
