#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/result.h"

namespace panel {

// The checks that keep the live panel's HTTP side safe: the access token, the addresses
// and origins it accepts, and the files it may serve.

// Returns a new access token: 32 random bytes from /dev/urandom as 64 hex digits. Fails
// with 75 (Path/File access error) when /dev/urandom cannot be read.
host::Result<std::string> new_access_token();

// Takes two texts; returns whether they are equal, in a time that depends on their
// lengths only, so that a token cannot be guessed byte by byte.
bool same_secret(std::string_view a, std::string_view b);

// Takes the address the server binds to; returns whether only this machine can reach it:
// 127.0.0.0/8, ::1 or "localhost".
bool is_loopback_address(std::string_view address);

// Takes the address the server binds to; returns whether it may answer without the access
// token: 127.0.0.1, ::1 and "localhost" (which it binds as 127.0.0.1) only. Any other
// address, other loopback addresses such as 127.0.0.2 included, needs the token.
bool answers_without_token(std::string_view address);

// Takes a Host header, the loopback address the server binds to and its port; returns
// whether the header names the server at that port by the bound address or by "localhost"
// ("127.0.0.1:8412", "localhost:8412", "[::1]:8412" on ::1; case ignored). A loopback
// server refuses other hosts, so that a page of another site cannot reach it under a name
// of its own (DNS rebinding).
bool is_panel_host(std::string_view host, std::string_view bound_address, int port);

// Takes the Origin and Host headers of a request; returns whether the origin is this very
// server as the browser reached it: "http://" + host.
bool origin_matches_host(std::string_view origin, std::string_view host);

// Takes a Content-Type header; returns whether it is JSON ("application/json", parameters
// such as "; charset=utf-8" allowed, case ignored).
bool is_json_content_type(std::string_view content_type);

// Takes a Cookie header and a cookie name; returns that cookie's value, if it is there.
std::optional<std::string> cookie_value(std::string_view cookie_header, std::string_view name);

// Takes a folder (canonical, as canonical_folder gives it) and a relative path from a URL,
// already percent-decoded, with "/" between its parts; returns the canonical path of the
// regular file it names inside the folder. Fails with 52 (Bad file name or number) for a
// path that is empty or absolute, has an empty, "." or ".." part, a backslash or a NUL;
// with 53 (File not found) when there is no such regular file, or when the file, its
// symbolic links resolved, lies outside the folder.
host::Result<std::filesystem::path> file_inside(const std::filesystem::path& folder,
                                                std::string_view relative);

// Takes a folder; returns its canonical path. Fails with 53 when it is not a folder.
host::Result<std::filesystem::path> canonical_folder(const std::filesystem::path& folder);

// Takes a file name; returns the Content-Type to serve it with (by its extension, case
// ignored; "application/octet-stream" for any other).
std::string content_type_for(const std::filesystem::path& file);

}  // namespace panel
