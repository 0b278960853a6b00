// The live panel's HTTP side against a real server on the loopback: request checks, the
// message box that holds the page, bounded queues and streams, and a broken project.

#include "panel/serve/serve.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <latch>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "panel/serve/serve_security.h"
#include "tests/panel/panel_fixture.h"
#include "tests/panel/serve/live_panel.h"
#include "tests/support/mosquitto_broker.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using nlohmann::json;
using panel_testing::LivePanel;
using panel_testing::read_file;
using panel_testing::TempFolder;
using panel_testing::write_file;

// What a request may change, to compare before and after refused requests.
json changeable(const json& s) {
  // Keeps only what an input can move. Other parts, such as the tick count, advance on their own
  // while the page runs, so comparing whole snapshots would differ even when no request had any
  // effect.
  return {{"variables", s["state"]["runtime"]["variables"]},
          {"alarms", s["alarms"]},
          {"screens", s["state"]["runtime"]["screen_requests"]},
          {"writes", s["counts"]["variable_writes"]},
          {"keys", s["state"]["footer"]["keys"]},
          {"walking", s["state"]["alarm_info"]["walking"]}};
}

// Walks a table of requests, each meant to fail for the reason in its name, and checks the status
// and the JSON error of every answer. The state is compared once, after the last row, so a change
// shows up there without telling which row caused it.
TEST_F(LivePanel, a_bad_request_gets_a_clear_json_error_and_changes_nothing) {
  // Both links must exist before the rows that use them: the picture requests, the linked folder
  // and the alarm symbol "Symbols\escape.bmp". Without them those rows would only prove that a
  // missing file is refused.
  std::filesystem::create_symlink("/etc/passwd", project() / "Symbols" / "escape.bmp");
  std::filesystem::create_directory_symlink("/etc", project() / "Etc");
  start();
  const json before = changeable(state());
  // host_ includes the port the server was given, so it can be read only after start().
  const std::string good_origin = "http://" + host_;
  struct Case {
    // Goes to SCOPED_TRACE, so a failed expectation names its row.
    const char* name;
    const char* method;
    std::string path;
    std::string body;
    // Sent as they stand. A Host given here replaces the one the client would add, and a
    // Content-Type given here stops the loop from choosing one.
    httplib::Headers headers;
    // The expected answer, which also steers the request: a row that expects 415 and brings no
    // Content-Type is sent as a form instead of JSON.
    int status;
  };
  // Holds the Origin only. The loop adds the Content-Type.
  const httplib::Headers json_post = {{"Origin", good_origin}};
  // Rows stay close to a valid request, so the status shows which check refused them: a wrong type
  // of body is 415, a malformed or out-of-range one 400, an unknown name 404, a value the variable
  // cannot take 422, and a confirm without a box 409. Machine 40000 lies above 32767, the largest
  // signed 16-bit number. The body with the trailing NUL is ten bytes, nine of JSON and one more,
  // so a parser that stopped at the NUL would accept it.
  const std::vector<Case> cases = {
      {"dot-dot out of the project", "GET", "/project/../../../../etc/passwd", "", {}, 404},
      {"encoded dot-dot", "GET", "/project/%2e%2e/%2e%2e/etc/passwd", "", {}, 404},
      {"dot-dot that comes back inside", "GET", "/project/Symbols/../runtime.yaml", "", {}, 404},
      {"a symbolic link out of the folder", "GET", "/project/Symbols/escape.bmp", "", {}, 404},
      {"a linked folder outside", "GET", "/project/Etc/hostname", "", {}, 404},
      {"a backslash", "GET", "/project/Symbols%5CMotorH.bmp", "", {}, 404},
      {"a folder", "GET", "/project/Symbols", "", {}, 404},
      {"an empty part", "GET", "/project/Symbols//MotorH.bmp", "", {}, 404},
      {"a NUL byte", "GET", "/project/Symbols/MotorH.bmp%00.txt", "", {}, 404},
      {"a file that is not there", "GET", "/project/Symbols/None.bmp", "", {}, 404},
      {"the program's sources beside the assets", "GET", "/assets/../serve.cpp", "", {}, 404},
      {"an unknown path", "GET", "/etc/passwd", "", {}, 404},
      {"a GET of an input", "GET", "/api/click", "", {}, 405},
      {"a PUT", "PUT", "/api/state", "{}", json_post, 405},
      {"a DELETE", "DELETE", "/", "", {}, 405},
      {"another Host (DNS rebinding)", "GET", "/api/state", "", {{"Host", "evil.example:80"}}, 403},
      {"a POST without Origin", "POST", "/api/click", R"({"key":4})", {}, 403},
      {"a POST from another origin",
       "POST",
       "/api/click",
       R"({"key":4})",
       {{"Origin", "http://evil.example"}},
       403},
      {"a POST that is no JSON", "POST", "/api/click", "key=4", json_post, 415},
      {"an unknown input", "POST", "/api/reboot", "{}", json_post, 404},
      {"a body that does not parse", "POST", "/api/click", R"({"key":)", json_post, 400},
      {"a body that is no object", "POST", "/api/click", "[4]", json_post, 400},
      {"a key out of range", "POST", "/api/click", R"({"key":12})", json_post, 400},
      {"a key that is text", "POST", "/api/click", R"({"key":"4"})", json_post, 400},
      {"an unknown member", "POST", "/api/click", R"({"key":4,"force":true})", json_post, 400},
      {"a missing member", "POST", "/api/alarms/clear", "{}", json_post, 400},
      {"an ad-hoc alarm of group 0", "POST", "/api/alarms/raise",
       R"({"group":0,"class":1,"colour":"red","text":"x"})", json_post, 400},
      {"an alarm colour that is none", "POST", "/api/alarms/raise",
       R"({"group":1104,"class":1,"colour":"blue","text":"x"})", json_post, 400},
      {"a machine number beyond Integer", "POST", "/api/header/highalarm",
       R"({"alarm":1,"machine":40000})", json_post, 400},
      {"a variable value that is an object", "POST", "/api/variables",
       R"({"name":"parameter<.maschinenanzahl>","value":{}})", json_post, 400},
      {"an unknown alarm", "POST", "/api/alarms/raise", R"({"id":999})", json_post, 404},
      {"an unknown variable", "POST", "/api/variables", R"({"name":"nothing","value":1})",
       json_post, 404},
      {"a value the variable's type refuses", "POST", "/api/variables",
       R"({"name":"parameter<.maschinenanzahl>","value":"five"})", json_post, 422},
      {"a confirm with no box open", "POST", "/api/confirm", R"({"box":1})", json_post, 409},
      {"a body with a trailing NUL", "POST", "/api/click", "{\"key\":4}"s + '\0', json_post, 400},
      {"a multipart body",
       "POST",
       "/api/click",
       "--x\r\n\r\n{}\r\n--x--\r\n",
       {{"Origin", good_origin}, {"Content-Type", "multipart/form-data; boundary=x"}},
       415},
      {"an overlong '.' in the address", "GET", "/project/%c0%ae%c0%ae/runtime.yaml", "", {}, 400},
      {"an address that is no UTF-8", "GET", "/project/Symbols/%fc.bmp", "", {}, 400},
      {"a symbol that climbs out", "POST", "/api/alarms/raise",
       R"({"group":1104,"class":1,"colour":"red","text":"x","symbol":"..\\..\\..\\etc\\passwd"})",
       json_post, 400},
      {"an absolute symbol", "POST", "/api/alarms/raise",
       R"({"group":1104,"class":1,"colour":"red","text":"x","symbol":"/etc/passwd"})", json_post,
       400},
      {"a device as symbol", "POST", "/api/alarms/raise",
       R"({"group":1104,"class":1,"colour":"red","text":"x","symbol":"/dev/zero"})", json_post,
       400},
      {"a symbol through a link out", "POST", "/api/alarms/raise",
       R"({"group":1104,"class":1,"colour":"red","text":"x","symbol":"Symbols\\escape.bmp"})",
       json_post, 400},
      {"a loopback address that is not the bound one",
       "GET",
       "/api/state",
       "",
       {{"Host", "127.0.0.2:" + std::to_string(server_->port())}},
       403},
      {"IPv6 loopback on an IPv4 panel",
       "GET",
       "/api/state",
       "",
       {{"Host", "[::1]:" + std::to_string(server_->port())}},
       403},
      {"a body beyond the limit", "POST", "/api/variables",
       R"({"name":"Ch-1.intern<.bildname>","value":")" + std::string(20000, 'x') + R"("})",
       json_post, 413},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    req.headers = c.headers;
    // The std::string makes this compare the text; two plain char pointers would compare
    // addresses. GET rows therefore go out without a body or Content-Type.
    if (c.method != std::string("GET")) {
      req.body = c.body;
      // Headers is a multimap, so adding a type to the multipart row would send two Content-Type
      // headers instead of replacing the first.
      if (c.headers.count("Content-Type") == 0) {
        // Rows about the body need the JSON type to get past the type check and fail on what they
        // name. Only "key=4" is sent as a form, because there the type itself is what must be
        // refused.
        req.headers.emplace("Content-Type", c.status != 415 ? "application/json"
                                                            : "application/x-www-form-urlencoded");
      }
    }
    auto res = client().send(req);
    // An empty result means that no HTTP answer came at all. The lines below dereference it, so
    // the test has to end here.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    // With exceptions off, text that is no JSON gives a discarded value, which is no object. The
    // next assertion then fails and prints the body, where a throw would hide it.
    json body = json::parse(res->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << res->body;
    // A missing "error" member reads as null, so is_string() is false and the get behind it is not
    // reached.
    EXPECT_TRUE(body["error"].is_string() && !body["error"].get<std::string>().empty())
        << res->body;
  }
  // Covers all rows together, so a request that was answered with an error but still took effect
  // fails here.
  EXPECT_EQ(changeable(state()), before);
}

// Sends `request` as it stands on a new connection; returns the status line of the answer
// and its body, or "" when the server answered nothing within two seconds.
std::pair<std::string, std::string> raw_exchange(int port, const std::string& request) {
  // A plain socket, because an HTTP client library would write a correct Content-Length itself,
  // and the callers need to send wrong ones.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // INADDR_LOOPBACK is a number in host byte order, so it needs htonl just as the port needs
  // htons.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    // Two empty strings, the same result as for a server that stays silent, so a caller's check of
    // the status line fails in both cases.
    return {};
  }
  // Limits each single recv. A server that keeps the connection open after its answer would
  // otherwise hold the loop below forever; now the wait runs out and what has arrived is returned.
  timeval timeout{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  // An answer may come in several pieces, so they are collected until the server closes (0) or the
  // timeout or an error ends the wait (-1).
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
  ::close(fd);
  size_t line_end = answer.find("\r\n");
  // The first blank line ends the headers, and the body starts four bytes after it, behind both
  // line ends.
  size_t body = answer.find("\r\n\r\n");
  if (line_end == std::string::npos) return {};
  return {answer.substr(0, line_end), body == std::string::npos ? "" : answer.substr(body + 4)};
}

// Sends the requests through raw_exchange, with a correct Host, Origin and type, so that the
// length is the only thing left to refuse.
TEST_F(LivePanel, a_malformed_content_length_is_answered_400_and_changes_nothing) {
  start();
  const json before = changeable(state());
  // The body {"key":3} is nine bytes long. A parser that stops at the first odd character would
  // read "9x" and "9 9" as 9, find the body complete and press the key. The row of twenty nines is
  // beyond the largest unsigned 64-bit number, 18446744073709551615, so it must not wrap round to
  // some smaller length.
  const char* lengths[] = {"abc", "-1", "9x", "+9", "9 9", "0x9", "99999999999999999999", ""};
  for (const char* length : lengths) {
    SCOPED_TRACE(std::string("Content-Length: ") + length);
    std::string request =
        "POST /api/click HTTP/1.1\r\nHost: " + host_ + "\r\nOrigin: http://" + host_ +
        "\r\nContent-Type: application/json\r\nContent-Length: " + length + "\r\n\r\n{\"key\":3}";
    auto [status, body] = raw_exchange(server_->port(), request);
    EXPECT_EQ(status, "HTTP/1.1 400 Bad Request");
    // A discarded value contains nothing, so a body that is no JSON fails here without an
    // exception.
    EXPECT_TRUE(json::parse(body, nullptr, false).contains("error")) << body;
  }
  // One of the two lengths, 9, fits the body, so taking the first would run the click. Taking 3
  // would cut the body to {"k and leave the rest to be read as another request.
  auto [status, body] =
      raw_exchange(server_->port(),
                   "POST /api/click HTTP/1.1\r\nHost: " + host_ + "\r\nOrigin: http://" + host_ +
                       "\r\nContent-Type: application/json\r\nContent-Length: 9\r\n"
                       "Content-Length: 3\r\n\r\n{\"key\":3}");
  EXPECT_EQ(status, "HTTP/1.1 400 Bad Request") << "two lengths that differ";
  EXPECT_EQ(changeable(state()), before);
}

// Opens 100 connections that each stop in the middle of the headers, then expects a complete
// request to be answered while all of them are still waiting.
TEST_F(LivePanel, a_hundred_half_sent_requests_do_not_hold_up_the_others) {
  start();
  std::vector<int> slow;
  for (int i = 0; i < 100; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server_->port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Ends after the Host line without the blank line that closes the headers, so the server has
    // to go on waiting for the rest.
    std::string half = "GET /api/state HTTP/1.1\r\nHost: " + host_ + "\r\n";
    ::send(fd, half.data(), half.size(), MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  auto res = client().Get("/api/state");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The answer came while the server still held every slow request: none of them had to be
  // dropped first.
  int still_open = 0;
  for (int fd : slow) {
    char byte;
    // Looks without waiting. An open, silent connection gives -1 with EAGAIN; one the server
    // closed gives 0, and one it answered gives a byte. Only the first kind counts as still held.
    ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ++still_open;
    ::close(fd);
  }
  EXPECT_EQ(still_open, 100);
}

TEST_F(LivePanel, a_second_panel_on_a_port_in_use_does_not_start) {
  start();
  // A copy, so the changes below leave the options of the running panel alone.
  panel::ServeOptions second = options_;
  second.port = server_->port();
  // With a registry path of its own, the second panel does not share that file with the first, and
  // the failure below has to come from the port.
  second.registry = temp_ / "second-registry.json";
  auto started = panel::PanelServer::start(second);
  ASSERT_FALSE(started);
  // The refused error logs further down expect the same number, so the number alone does not tell
  // the causes apart. The description has to name the address and port.
  EXPECT_EQ(started.failure().number, 75);
  EXPECT_NE(started.failure().description.find("cannot listen on 127.0.0.1:" +
                                               std::to_string(server_->port())),
            std::string::npos)
      << started.failure().description;

  // The program says so and exits with 2 at once; `timeout` ends it if it served.
  std::string command = "timeout 20 " + panel_testing::shell_quoted(CORVANE_PANEL_PROGRAM) +
                        " serve --project " + panel_testing::shell_quoted(project().string()) +
                        " --port " + std::to_string(server_->port()) + " --library " +
                        panel_testing::shell_quoted(CORVANE_CONTROL_LIBRARY) + " --registry " +
                        panel_testing::shell_quoted((temp_ / "third.json").string()) +
                        " --error-log '' 2>" +
                        panel_testing::shell_quoted((temp_ / "err").string()) + " >/dev/null";
  // system() returns a wait status, not the exit code, so WIFEXITED comes first and WEXITSTATUS
  // takes the code out. Had the program kept serving, `timeout` would exit with 124 after 20
  // seconds and the comparison with 2 would fail.
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  // The message is read from the file that the command's stderr was sent to.
  EXPECT_NE(read_file(temp_ / "err").find("cannot listen on"), std::string::npos);
  // The first panel still answers alone.
  auto res = client().Get("/api/state");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(LivePanel, an_error_log_that_is_no_regular_file_stops_the_start) {
  // Opening a FIFO for writing normally waits until somebody reads from it, and nobody does here.
  // The kind of file has to be found out first, or the start would hang instead of returning a
  // failure.
  const std::filesystem::path fifo = temp_ / "errors.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::filesystem::path, const char*> rows[] = {
      {fifo, "the error log is a pipe (FIFO)"}, {temp_.path(), "the error log is a folder"}};
  for (const auto& [log, message] : rows) {
    SCOPED_TRACE(log.string());
    // Replaces the path for each row; the other options stay the same, so the log is the only
    // cause of the refusal.
    options_.error_log = log;
    auto started = panel::PanelServer::start(options_);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.failure().number, 75);
    EXPECT_NE(started.failure().description.find(message), std::string::npos)
        << started.failure().description;
  }
}

// Starts one panel per bind address and asks it three times: without a token, by the name
// localhost, and with a loopback address in Host that it is not bound to.
TEST_F(LivePanel, other_loopback_addresses_need_the_token_and_hosts_name_the_bound_address) {
  EXPECT_TRUE(panel::answers_without_token("::1"));
  EXPECT_FALSE(panel::answers_without_token("0.0.0.0"));
  EXPECT_FALSE(panel::answers_without_token("::"));
  struct Row {
    const char* bind;
    bool token;
  };
  const Row rows[] = {
      {"127.0.0.1", false}, {"localhost", false}, {"127.0.0.2", true}, {"127.1.2.3", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bind);
    options_.bind = row.bind;
    auto started = panel::PanelServer::start(options_);
    ASSERT_TRUE(started) << started.failure().description;
    auto server = std::move(started).value();
    EXPECT_EQ(server->token().empty(), !row.token);
    // The client connects to the numeric address and names it in Host, so localhost is turned into
    // the address it is expected to be bound to.
    std::string bound = std::string(row.bind) == "localhost" ? "127.0.0.1" : row.bind;
    httplib::Client c(bound, server->port());
    c.set_read_timeout(5);
    const std::string port = std::to_string(server->port());
    auto without = c.Get("/api/state", {{"Host", bound + ":" + port}});
    ASSERT_TRUE(without);
    EXPECT_EQ(without->status == 401, row.token) << without->status;
    auto by_name = c.Get("/api/state", {{"Host", "localhost:" + port},
                                        {"Authorization", "Bearer " + server->token()}});
    ASSERT_TRUE(by_name);
    EXPECT_NE(by_name->status, 403) << "localhost is a loopback name";
    auto other = c.Get("/api/state", {{"Host", "127.0.0.9:" + port},
                                      {"Authorization", "Bearer " + server->token()}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 403);
    // Each row's server ends before the next one starts from the same options_.
    server->stop();
  }
}

TEST_F(LivePanel, text_that_is_not_utf8_is_served_as_replacement_characters) {
  // A project folder, a library path and runtime.yaml texts with Latin-1 bytes.
  const std::filesystem::path folder = temp_ / "Pr\xE9sse";
  // The byte E9 is a letter in Latin-1 but not valid UTF-8 on its own. After the rename project()
  // names a folder that is gone, which is why options_.project is set to the new one before the
  // start.
  std::filesystem::rename(project(), folder);
  std::string yaml = read_file(folder / "runtime.yaml");
  // 23 is the length of the text being replaced. The new text is split into two literals because b
  // and e are hex digits: in one literal the escape \xFC would swallow the letters after it.
  // Should the fixture's text ever change, find() returns npos and replace() throws.
  yaml.replace(yaml.find("FS1 main motor overload"), 23,
               "FS1 Motor \xFC"
               "berlastet");
  write_file(folder / "runtime.yaml", yaml);
  const std::filesystem::path library = temp_ / "lib\xFC" / "412_Corvane.so";
  std::filesystem::create_directories(library.parent_path());
  std::filesystem::copy_file(CORVANE_CONTROL_LIBRARY, library);
  options_.project = folder;
  options_.library = library;
  start();

  json s = state();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s["state"]["page"]["created"], true);
  bool replaced = false;
  // The single byte FC comes out as EF BF BD, the UTF-8 form of the replacement character U+FFFD,
  // while the text around it stays as it was.
  for (const auto& a : s["alarms"])
    replaced |= a["text"] ==
                "FS1 Motor \xEF\xBF\xBD"
                "berlastet";
  EXPECT_TRUE(replaced) << s["alarms"].dump();
  const std::string background = s["pictures"]["background"];
  // The picture's address comes from the state and is requested unchanged, so it must still lead
  // to the file although the folder's own name is not valid UTF-8.
  auto picture = client().Get(background.c_str());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200) << background;
  // Returning true reads on, and returning false ends the stream at the first snapshot. A stream
  // has no end of its own, so this is how the request finishes.
  auto events = client().Get("/api/events", [](const char* data, size_t length) {
    return std::string(data, length).find("event: snapshot") == std::string::npos;
  });
  // Ending the stream from the receiver is reported as Canceled, so that counts as success here,
  // unlike a failed connection or a timeout.
  EXPECT_TRUE(events || events.error() == httplib::Error::Canceled);
}

TEST_F(LivePanel, files_come_from_the_project_and_the_assets_with_their_types) {
  start();
  auto picture = client().Get("/project/Symbols/MotorH.bmp");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  EXPECT_EQ(picture->get_header_value("Content-Type"), "image/bmp");
  EXPECT_EQ(picture->body, read_file(project() / "Symbols" / "MotorH.bmp"));
  // Project files and the page carry different policies: a file from the project is sent with
  // sandbox, while the page needs 'self' as a script source or /assets/panel.js would not run.
  EXPECT_NE(picture->get_header_value("Content-Security-Policy").find("sandbox"),
            std::string::npos);

  auto index = client().Get("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  EXPECT_NE(index->body.find("/assets/panel.js"), std::string::npos);
  EXPECT_NE(index->get_header_value("Content-Security-Policy").find("script-src 'self'"),
            std::string::npos);
  auto script = client().Get("/assets/panel.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
}

// Checks both ways an effect becomes visible: in the answer to the click itself, and in a later
// state, which wait_for looks for.
TEST_F(LivePanel, an_input_is_answered_with_what_it_caused) {
  start();
  auto event = post("header/ereignis-vorhanden", json::object());
  ASSERT_TRUE(event);
  EXPECT_EQ(event->status, 200) << event->body;
  // Keys are numbered from 1 in requests but from 0 in the state, so key 2 is keys[1] and key 5 is
  // keys[4].
  wait_for("key 2 active",
           [](const json& s) { return s["state"]["footer"]["keys"][1]["active"] == true; });

  auto click = post("click", {{"key", 2}});
  ASSERT_TRUE(click);
  ASSERT_EQ(click->status, 200) << click->body;
  // The answer to a click lists what the click did, so the screen request and the variable write
  // can be read from it without asking for the state.
  json answer = json::parse(click->body);
  EXPECT_EQ(answer["raised"], true);
  EXPECT_EQ(answer["screen_requests"], json::array({1102}));
  EXPECT_EQ(answer["variable_writes"][0]["name"], "Ch-1.intern<.bildname>");

  auto raised = post("alarms/raise", {{"id", 3}});
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->status, 200);
  wait_for("key 5 red", [](const json& s) {
    // The red part is in the lowest byte of the value, so 0x0000FF is red here; read as a web
    // colour it would be blue.
    return s["state"]["footer"]["keys"][4]["colour_value"] == 0x0000FF;
  });
}

TEST_F(LivePanel, several_pages_tick_side_by_side_and_take_inputs_by_name) {
  // Must be set before start(), which builds the panel from options_.
  options_.pages = 3;
  start();
  // Page names are text, also as keys of the state, hence "3" and not 3. The first page's state
  // lies directly under "state"; the others lie under "pages".
  json s = wait_for("three pages shown", [](const json& st) {
    return st["state"]["pages"]["3"]["page"]["visible"] == true;
  });
  EXPECT_EQ(s["panel"]["pages"], json::array({"", "2", "3"}));
  EXPECT_TRUE(s["page_pictures"]["2"]["background"].is_string());

  // Page 2's walk-through key: only page 2 walks.
  auto click = post("click", {{"key", 3}, {"page", "2"}});
  ASSERT_TRUE(click);
  ASSERT_EQ(click->status, 200) << click->body;
  EXPECT_EQ(json::parse(click->body)["page"], "2");
  s = wait_for("page 2 walking", [](const json& st) {
    return st["state"]["pages"]["2"]["alarm_info"]["walking"] == true;
  });
  // A click that names page 2 must leave the first page and page 3 as they were.
  EXPECT_EQ(s["state"]["alarm_info"]["walking"], false);
  EXPECT_EQ(s["state"]["pages"]["3"]["alarm_info"]["walking"], false);

  // An alarm of the line reaches every page at their next tick.
  ASSERT_TRUE(post("alarms/raise", {{"id", 3}}));
  // All three pages must show red in the same snapshot, so one page turning red is not enough.
  wait_for("key 5 red on all three", [](const json& st) {
    return st["state"]["footer"]["keys"][4]["colour_value"] == 0x0000FF &&
           st["state"]["pages"]["2"]["footer"]["keys"][4]["colour_value"] == 0x0000FF &&
           st["state"]["pages"]["3"]["footer"]["keys"][4]["colour_value"] == 0x0000FF;
  });

  // A page name that is text but unknown gives 404. The number 2 below is refused with 400
  // although a page "2" exists, because the name has to be text.
  auto unknown = post("click", {{"key", 3}, {"page", "9"}});
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404) << unknown->body;
  auto wrong = post("header/ereignis-vorhanden", {{"page", 2}});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 400) << wrong->body;
}

TEST_F(LivePanel, on_the_lines_broker_it_shows_another_panels_alarm_and_marks_a_loss_stale) {
  test_support::MosquittoBroker broker;
  auto address = line::parse_broker_address(broker.address());
  ASSERT_TRUE(address);
  options_.broker = address.value();
  // Set on the panel's own copy only. other_options below is made from address.value() again and
  // keeps the default.
  options_.broker->seed = true;
  start();
  json s = state();
  EXPECT_EQ(s["line"]["connected"], true);
  EXPECT_EQ(s["line"]["stale"], false);

  // Another panel of the line raises alarm 3 (red, group 1105: key 5).
  framework::Instruments instruments;
  // A second runtime on the same project, inside this process, plays the other panel. Its alarms
  // can reach the served panel only through the broker.
  auto other = runtime::Runtime::open(project(), "", instruments);
  ASSERT_TRUE(other);
  line::BrokerOptions other_options = address.value();
  // An MQTT broker drops a client when another connects under the same id, so the second link
  // needs one of its own.
  other_options.client_id = "other-panel";
  // The link works on the runtime held by `other`, so it is declared after it and destroyed before
  // it.
  auto link = line::BrokerLink::open(*other.value(), other_options);
  ASSERT_TRUE(link) << link.failure().description;
  // Clearing first makes the raise a real change, whatever state the alarm had in the project
  // before.
  ASSERT_TRUE(other.value()->alarms().clear(3));
  ASSERT_TRUE(other.value()->alarms().raise(3));
  wait_for("key 5 red from the other panel's alarm", [](const json& st) {
    return st["state"]["footer"]["keys"][4]["colour_value"] == 0x0000FF;
  });

  // Nothing touches the panel between stop and start, so it has to notice the loss, mark its
  // values and connect again by itself.
  broker.stop();
  wait_for("the values marked stale", [](const json& st) { return st["line"]["stale"] == true; });
  broker.start();
  wait_for("live again", [](const json& st) { return st["line"]["stale"] == false; });
}

TEST_F(LivePanel, a_message_box_holds_the_page_and_its_inputs_until_it_is_confirmed) {
  start();
  json box = open_symbol_box();
  EXPECT_NE(box["text"].get<std::string>().find("Gone.bmp"), std::string::npos);

  // Read while the box is open; the later comparisons need this count to stand still until the
  // confirm.
  const auto ticks = state()["panel"]["ticks"];
  auto held = post("click", {{"key", 4}});
  ASSERT_TRUE(held);
  // 202 means accepted but not yet handled: the click waits behind the box and the answer says for
  // what.
  EXPECT_EQ(held->status, 202) << held->body;
  EXPECT_EQ(json::parse(held->body)["waiting_for"], "the message box");
  // One above the open box's id, so it names no open box. The refusal must also leave the real one
  // open, which the unchanged tick count then shows.
  auto wrong = post("confirm", {{"box", box["id"].get<uint64_t>() + 1}});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 409);
  // Gives a tick time to arrive. A pause shorter than the time between two ticks would prove
  // nothing.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(state()["panel"]["ticks"], ticks) << "a tick reached the page behind the box";

  auto confirmed = post("confirm", {{"box", box["id"]}});
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(confirmed->status, 200) << confirmed->body;
  // The number given to the held click in its 202 answer; the same number marks it in the state's
  // list of handled inputs.
  const uint64_t held_seq = json::parse(held->body)["seq"];
  // Asks for all three in one snapshot: the held click handled, a new tick and no box left.
  json after = wait_for("the held click handled and a tick", [&](const json& s) {
    bool handled = false;
    for (const auto& o : s["inputs"]) handled = handled || o["seq"] == held_seq;
    return handled && s["panel"]["ticks"] > ticks && s["message_box"].is_null();
  });
  EXPECT_EQ(after["state"]["alarm_info"]["walking"], true);
}

TEST_F(LivePanel, a_flood_of_inputs_behind_a_message_box_is_bounded_by_the_queue) {
  // Small enough that the senders overrun it many times: 4 threads with 75 clicks each make 300,
  // of which 8 fit and 292 must be refused.
  options_.limits.queue = 8;
  start();
  json box = open_symbol_box();

  std::atomic<int> queued{0}, refused{0}, other{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&] {
      httplib::Client c = client();
      for (int i = 0; i < 75; ++i) {
        auto res = c.Post("/api/click", origin(), R"({"key":4})", "application/json");
        // No answer at all becomes 0 and is counted under `other`, so a dropped connection fails
        // the test just like a wrong status.
        int status = res ? res->status : 0;
        (status == 202 ? queued : status == 503 ? refused : other)++;
      }
    });
  }
  for (auto& s : senders) s.join();
  // Exactly 8 holds only because the open box lets nothing leave the queue. If a click were
  // handled in the meantime, a place would come free and more would be accepted.
  EXPECT_EQ(queued, 8);
  EXPECT_EQ(refused, 300 - 8);
  EXPECT_EQ(other, 0);

  // The queue is still full of clicks, so the confirm must not have to wait for a place in it, or
  // the box could never be closed.
  auto confirmed = post("confirm", {{"box", box["id"]}});
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(confirmed->status, 200) << confirmed->body;
  const auto ticks = state()["panel"]["ticks"].get<int>();
  wait_for("ticks again", [&](const json& s) { return s["panel"]["ticks"] > ticks; });
}

TEST_F(LivePanel, a_flood_of_clicks_is_handled_one_at_a_time_while_the_page_ticks) {
  start();
  const int ticks = state()["panel"]["ticks"];
  std::atomic<int> answered{0}, other{0};
  std::vector<std::thread> senders;
  const auto started = std::chrono::steady_clock::now();
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&] {
      httplib::Client c = client();
      // The 20 seconds stop the senders if the panel gets stuck. The count then stays below 400
      // and the check fails instead of running on.
      for (int i = 0; i < 100 && std::chrono::steady_clock::now() - started < 20s; ++i) {
        auto res = c.Post("/api/click", origin(), R"({"key":3})", "application/json");
        (res && res->status == 200 ? answered : other)++;
      }
    });
  }
  for (auto& s : senders) s.join();
  // 4 threads with 100 clicks each. No box is open, so each click is answered 200 after it was
  // handled, and neither 202 nor 503 may occur.
  EXPECT_EQ(answered, 400);
  EXPECT_EQ(other, 0);
  wait_for("ticks on", [&](const json& s) { return s["panel"]["ticks"] > ticks; });
}

TEST_F(LivePanel, every_event_stream_gets_the_new_snapshots_and_one_too_many_is_refused) {
  // Equal to kStreams, so the tabs below fill the limit exactly and the next stream is the one too
  // many.
  options_.limits.event_streams = 20;
  start();
  constexpr int kStreams = 20;
  std::atomic<int> streaming{0};
  std::atomic<int> with_two{0};
  // Keeps the tabs inside their receivers, and so their streams open, until the refusal has been
  // checked.
  std::latch release(1);
  std::vector<std::thread> tabs;
  for (int t = 0; t < kStreams; ++t) {
    tabs.emplace_back([&] {
      // One client per thread, because a client works on one request at a time and a stream does
      // not end by itself.
      httplib::Client c = client();
      int snapshots = 0;
      bool counted = false;
      c.Get("/api/events", [&](const char* data, size_t length) {
        std::string chunk(data, length);
        // One chunk may hold several events, so every occurrence is counted and the search goes on
        // just behind the last hit.
        for (size_t at = chunk.find("event: snapshot"); at != std::string::npos;
             at = chunk.find("event: snapshot", at + 1)) {
          ++snapshots;
        }
        // `counted` lets each stream add itself once, however many chunks follow.
        if (snapshots >= 1 && !counted) {
          counted = true;
          streaming++;
        }
        if (snapshots < 2) return true;
        // Counted before the wait. The other way round, the main thread would wait for a count
        // that could rise only after it had released the latch.
        with_two++;
        release.wait();
        return false;  // the tab goes away mid-stream
      });
    });
  }
  // A limit for the wait, so missing snapshots end in the failed counts below and not in an
  // endless loop.
  auto until = std::chrono::steady_clock::now() + 10s;
  while ((streaming < kStreams || with_two < kStreams) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(streaming, kStreams);
  EXPECT_EQ(with_two, kStreams);
  // Sent while all 20 places are taken; after the release a place could be free and the answer
  // would no longer be certain.
  auto refused = client().Get("/api/events");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  // A single count opens the latch for every waiting tab, and one that reaches it later passes
  // straight through.
  release.count_down();
  for (auto& t : tabs) t.join();

  // Every stream that went away made room again; the panel goes on.
  bool streamed = false;
  // The server need not notice at once that a stream has gone, so this tries again every 100 ms
  // for up to 5 seconds.
  for (auto until_free = std::chrono::steady_clock::now() + 5s;
       !streamed && std::chrono::steady_clock::now() < until_free;
       std::this_thread::sleep_for(100ms)) {
    client().Get("/api/events", [&](const char* data, size_t length) {
      // Looks at the first chunk only. A refusal's JSON does not contain the marker, so `streamed`
      // stays false and the loop tries again.
      streamed = std::string(data, length).find("event: snapshot") != std::string::npos;
      return false;
    });
  }
  EXPECT_TRUE(streamed);
  const int ticks = state()["panel"]["ticks"];
  wait_for("ticks on", [&](const json& s) { return s["panel"]["ticks"] > ticks; });
}

TEST_F(LivePanel, a_token_is_asked_for_on_every_request_and_set_once_as_a_cookie) {
  options_.require_token = true;
  auto started = panel::PanelServer::start(options_);
  ASSERT_TRUE(started);
  server_ = std::move(started).value();
  const std::string token = server_->token();
  ASSERT_EQ(token.size(), 64u);
  // The address the server gives out carries the token, so opening it is enough to sign in.
  EXPECT_NE(server_->address().find("?token=" + token), std::string::npos);

  struct Case {
    const char* name;
    std::string path;
    httplib::Headers headers;
    int status;
  };
  // The token is accepted as a bearer, as a cookie among others, or in the query of the panel's
  // page. The bearer with one character too many is refused, so a matching beginning is not
  // enough.
  const std::vector<Case> cases = {
      {"no token", "/api/state", {}, 401},
      {"a wrong token in the query", "/?token=" + std::string(64, '0'), {}, 401},
      {"a wrong bearer", "/api/state", {{"Authorization", "Bearer " + token + "0"}}, 401},
      {"a wrong cookie", "/api/state", {{"Cookie", "corvane_token=abc"}}, 401},
      {"the bearer", "/api/state", {{"Authorization", "Bearer " + token}}, 200},
      {"the cookie", "/api/state", {{"Cookie", "a=b; corvane_token=" + token}}, 200},
      {"the query, once, on the panel", "/?token=" + token, {}, 303},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The client does not follow redirects, so the 303 and its headers can be checked themselves.
    auto res = client().Get(c.path.c_str(), c.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    if (c.status == 303) {
      // Leads to the address without the token, which then travels in the cookie. HttpOnly keeps
      // it from the page's scripts, and SameSite=Strict keeps it off requests that start from
      // other sites.
      EXPECT_EQ(res->get_header_value("Location"), "/");
      EXPECT_EQ(res->get_header_value("Set-Cookie"),
                "corvane_token=" + token + "; HttpOnly; SameSite=Strict; Path=/");
    }
  }
  // A correct Origin does not replace the token: an input without one is refused as well.
  auto unauthorised_post =
      client().Post("/api/click", origin(), R"({"key":4})", "application/json");
  ASSERT_TRUE(unauthorised_post);
  EXPECT_EQ(unauthorised_post->status, 401);
}

TEST_F(LivePanel, a_broken_project_is_served_on_with_every_failure_in_the_error_log) {
  // Pictures that are no pictures, and a settings file of noise whose cam curve names a
  // sixth machine of five.
  write_file(project() / "412_Corvane" / "412_Corvane.bmp", "BM not really");
  // The length is given because the text starts with a NUL; without it the string would be empty.
  write_file(project() / "Symbols" / "MotorH.bmp", std::string("\0\1\2", 3));
  // The trailing s makes a std::string of the full length. As a plain char pointer the text would
  // end at the NUL after the first two bytes, and Cam1=99 would never reach the file.
  write_file(project() / "412_Corvane" / "412_Corvane.ini",
             "\xff\xfe\0garbage\n[Machine2\nF4=maybe\n[Project]\nCam1=99\n"s);
  auto started = panel::PanelServer::start(options_);
  ASSERT_TRUE(started) << started.failure().description;
  server_ = std::move(started).value();
  // The server is started directly here, so server_ and host_ are filled in by hand for the
  // fixture's helpers.
  host_ = "127.0.0.1:" + std::to_string(server_->port());

  // The box about the background picture comes first. Boxes hold back the ticks, so they have to
  // be confirmed before the wait for the first tick.
  std::vector<std::string> boxes = confirm_boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes[0].find("412_Corvane.bmp"), std::string::npos) << boxes[0];
  json s = wait_for("the page ticking", [](const json& st) { return st["panel"]["ticks"] >= 1; });
  const json reports = s["state"]["runtime"]["error_reports"];
  ASSERT_FALSE(reports.empty());
  bool cam_curve_reported = false;
  for (const auto& r : reports) {
    // JSON numbers compare by value, so 9.0 also matches a report that stores the integer 9. One
    // matching report among them all is enough.
    cam_curve_reported =
        cam_curve_reported || (r["number"] == 9.0 && r["procedure"] == "UserControl_Initialize");
  }
  EXPECT_TRUE(cam_curve_reported) << reports.dump();
  // A walk-through onto a symbol that is no picture: one more box, and the page goes on.
  ASSERT_TRUE(post("alarms/clear", {{"id", 1}}));
  ASSERT_TRUE(post("alarms/raise", {{"id", 1}}));
  ASSERT_TRUE(post("click", {{"key", 3}}));
  // Not only a check: the call also confirms the boxes, and without that the wait for more ticks
  // below would fail.
  EXPECT_FALSE(confirm_boxes().empty());
  const int ticks = state()["panel"]["ticks"];
  wait_for("ticks on", [&](const json& st) { return st["panel"]["ticks"] > ticks; });

  // Taken before stop(), because the state comes from the running server. The log is read only
  // after the stop.
  const size_t reported = state()["counts"]["error_reports"];
  server_->stop();
  std::string log = read_file(options_.error_log);
  // Every report takes exactly one line, so counting line ends counts the reports. A text written
  // with a line break inside would make the numbers differ.
  EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), '\n')), reported) << log;
}

}  // namespace
