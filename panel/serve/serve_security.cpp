/*
 * Holds the checks an HTTP request passes before the panel answers it or serves a file: token,
 * bound address, Host, Origin, Content-Type, cookie and path. They are free functions that keep no
 * state, and the server calls them with raw header texts. file_inside depends on canonical_folder
 * having prepared its folder, because it compares resolved paths part by part.
 */
#include "panel/serve/serve_security.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "host/text.h"

namespace panel {

namespace {

// Strips spaces and tabs only. The result is a view into the caller's text, so it must not outlive
// that text.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

host::Failure bad_name(std::string_view relative, const char* why) {
  return host::Failure{52, "Bad file name '" + std::string(relative) + "': " + why, "Panel"};
}

host::Failure not_found(std::string_view relative) {
  return host::Failure{host::errors::kFileNotFound,
                       "File not found: '" + std::string(relative) + "'", "Panel"};
}

// Compares whole path parts, not characters, so "/srv/www2/a" is not inside "/srv/www": the parts
// "www2" and "www" differ. Both paths must be canonical, or a ".." or a symbolic link would make
// the comparison meaningless.
bool inside(const std::filesystem::path& folder, const std::filesystem::path& file) {
  auto f = folder.begin();
  auto p = file.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (p == file.end() || *f != *p) return false;
  }
  // The file must have at least one part more than the folder; the folder itself is not inside
  // itself.
  return p != file.end();
}

}  // namespace

host::Result<std::string> new_access_token() {
  std::ifstream random("/dev/urandom", std::ios::binary);
  unsigned char bytes[32];
  // A short read fails too, so a partly filled buffer never becomes a token.
  if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
    return host::Failure{75, "Path/File access error: /dev/urandom", "Panel"};
  }
  static const char* hex = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // High half first, two digits for each byte, so 0x0a gives "0a" and the length is always 64.
    token += hex[b >> 4];
    token += hex[b & 15];
  }
  return token;
}

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Differences are collected with OR and the loop runs to the end; leaving at the first unequal
    // byte would make the time tell how many bytes were right.
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

bool is_loopback_address(std::string_view address) {
  if (address == "localhost" || address == "::1" || address == "[::1]") return true;
  // 127.x.y.z, four decimal parts; the first is 127.
  if (address.substr(0, 4) != "127.") return false;
  int parts = 2;
  int digits = 0;
  for (char c : address.substr(4)) {
    if (c == '.') {
      // An empty part, as in "127..0.1".
      if (digits == 0) return false;
      ++parts;
      digits = 0;
    } else if (c >= '0' && c <= '9' && digits < 3) {
      ++digits;
    } else {
      return false;
    }
  }
  // The last part has no dot after it, so its digits are checked here: "127.0.0." is refused.
  return parts == 4 && digits > 0;
}

bool answers_without_token(std::string_view address) {
  return address == "127.0.0.1" || address == "::1" || address == "[::1]" || address == "localhost";
}

bool is_panel_host(std::string_view host, std::string_view bound_address, int port) {
  std::string suffix = ":" + std::to_string(port);
  // The port must be written out, and a name must stand before it: ":8412" alone is refused, as is
  // "localhost" without a port.
  if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) {
    return false;
  }
  std::string name = host::ascii_lowercase(host.substr(0, host.size() - suffix.size()));
  std::string bound = host::ascii_lowercase(bound_address);
  if (bound == "localhost") bound = "127.0.0.1";
  if (bound == "::1") bound = "[::1]";
  return name == "localhost" || name == bound;
}

bool origin_matches_host(std::string_view origin, std::string_view host) {
  if (host.empty()) return false;
  return host::ascii_lowercase(origin) == "http://" + host::ascii_lowercase(host);
}

bool is_json_content_type(std::string_view content_type) {
  std::string_view type = trimmed(content_type.substr(0, content_type.find(';')));
  return host::ascii_lowercase(type) == "application/json";
}

// Walks the pairs between semicolons and returns the first whose name matches, case included. A
// pair without "=" is skipped. The split is at the first "=", so "t=a=b" gives "a=b" for "t".
std::optional<std::string> cookie_value(std::string_view cookie_header, std::string_view name) {
  while (!cookie_header.empty()) {
    size_t end = cookie_header.find(';');
    std::string_view pair = trimmed(cookie_header.substr(0, end));
    size_t equals = pair.find('=');
    if (equals != std::string_view::npos && trimmed(pair.substr(0, equals)) == name) {
      return std::string(trimmed(pair.substr(equals + 1)));
    }
    // Needed to end the loop after the last pair: npos + 1 wraps to 0, and remove_prefix(0) would
    // leave the header as it is for ever.
    if (end == std::string_view::npos) break;
    cookie_header.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// Checks the text of the name first, then the place it really leads to. The second check is needed
// because a symbolic link with a harmless name can point out of the folder.
host::Result<std::filesystem::path> file_inside(const std::filesystem::path& folder,
                                                std::string_view relative) {
  if (relative.empty()) return bad_name(relative, "empty");
  if (relative.front() == '/') return bad_name(relative, "absolute");
  if (relative.find('\\') != std::string_view::npos) return bad_name(relative, "backslash");
  if (relative.find('\0') != std::string_view::npos) return bad_name(relative, "NUL byte");
  std::string_view rest = relative;
  while (true) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    // Also catches "a//b" and a trailing slash as in "a/", whose last part is empty.
    if (part.empty() || part == "." || part == "..") {
      return bad_name(relative, "empty, '.' or '..' part");
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }

  std::error_code ec;
  std::filesystem::path file = std::filesystem::canonical(folder / std::string(relative), ec);
  // canonical fails for a path that does not exist. The three cases give the same failure, so the
  // answer does not reveal that a file outside the folder exists.
  if (ec || !inside(folder, file) || !std::filesystem::is_regular_file(file, ec)) {
    return not_found(relative);
  }
  return file;
}

host::Result<std::filesystem::path> canonical_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
  if (ec || !std::filesystem::is_directory(canonical, ec)) {
    return host::Failure{host::errors::kFileNotFound, "Folder not found: " + folder.string(),
                         "Panel"};
  }
  return canonical;
}

std::string content_type_for(const std::filesystem::path& file) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".bmp", "image/bmp"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".ini", "text/plain; charset=utf-8"},
      {".yaml", "text/plain; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // Only the last extension counts: "app.min.JS" gives ".js". A name such as ".html" has no
  // extension by the rules of std::filesystem and gets the fallback type.
  std::string extension = host::ascii_lowercase(file.extension().string());
  for (const auto& [ext, type] : kTypes) {
    if (extension == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace panel
