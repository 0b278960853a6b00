/*
 * Reads whole input files into memory under a size limit and resolves symbolic links by hand.
 * Reading goes from cheap checks to the costly step: existence, file type, size, then the open and
 * the read. Failures come back as values that name the path.
 */
#include "framework/input_file.h"

#include <fstream>
#include <system_error>

namespace framework {

namespace {

constexpr int32_t kPathFileAccessError = 75;

}  // namespace

// Returns the words that follow the path in a refusal, or null for no objection. A missing file
// gets null too, so that the caller can report it with an error of its own.
const char* why_not_regular(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::not_found:
    case std::filesystem::file_type::regular:
      return nullptr;
    case std::filesystem::file_type::directory:
      return "is a folder";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      return "is a device";
    case std::filesystem::file_type::fifo:
      return "is a pipe (FIFO)";
    case std::filesystem::file_type::socket:
      return "is a socket";
    default:
      return "is no regular file";
  }
}

host::Result<std::string> read_input_file(const std::filesystem::path& file,
                                          const std::string& source) {
  auto refused = [&](const std::string& why) -> host::Failure {
    return {kPathFileAccessError, "Path/File access error: " + file.generic_string() + " " + why,
            source};
  };
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  // A status that cannot be determined, for instance for lack of permission on a folder, is also
  // reported as not found.
  if (status.type() == std::filesystem::file_type::not_found || ec) {
    return host::Failure{host::errors::kFileNotFound, "File not found: " + file.generic_string(),
                         source};
  }
  // Must come before the open, since opening a FIFO for reading can block until a writer appears.
  if (const char* why = why_not_regular(status.type())) return refused(why);
  const uint64_t size = std::filesystem::file_size(file, ec);
  if (ec) return refused("cannot be read: " + ec.message());
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (size > kInputFileLimit) {
    return refused("holds " + std::to_string(size) + " bytes, more than an input file may (" +
                   std::to_string(kInputFileLimit) + ")");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return host::Failure{host::errors::kFileNotFound, "File not found: " + file.generic_string(),
                         source};
  }
  // One byte beyond the size tells a file that grew since it was measured.
  std::string content(static_cast<size_t>(size) + 1, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  // Reaching the end early sets eofbit and failbit but not badbit, so the normal short read
  // passes.
  if (in.bad()) return refused("cannot be read");
  // For a measured size of 10, 11 bytes are requested: 10 is normal, 11 means growth. Fewer than
  // 10 is accepted, and the resize drops the unused rest.
  if (static_cast<uint64_t>(in.gcount()) > size) return refused("grew while it was read");
  content.resize(static_cast<size_t>(in.gcount()));
  return content;
}

// Follows links in the last path component only. The final target need not exist, and a path that
// is no link comes back unchanged.
host::Result<std::filesystem::path> link_target(const std::filesystem::path& path) {
  constexpr int kLinkHops = 40;  // as the kernel's own limit before ELOOP
  std::filesystem::path at = path;
  // The bound is inclusive: a chain of 40 links still gets its final check and resolves, while one
  // of 41 fails.
  for (int hops = 0; hops <= kLinkHops; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec))) return at;
    std::filesystem::path link = std::filesystem::read_symlink(at, ec);
    if (ec) {
      return host::Failure{kPathFileAccessError,
                           "Path/File access error: " + path.string() +
                               ": its symbolic link cannot be followed: " + ec.message(),
                           "Panel"};
    }
    // A relative link counts from the folder holding it: "../c" in /a/b/link gives /a/c.
    at = (link.is_absolute() ? link : at.parent_path() / link).lexically_normal();
  }
  return host::Failure{
      kPathFileAccessError,
      "Path/File access error: " + path.string() + ": its symbolic links go round in a loop",
      "Panel"};
}

}  // namespace framework
