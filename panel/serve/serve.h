#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/result.h"
#include "line/broker_link.h"
#include "panel/session/install_layout.h"
#include "panel/session/page_thread.h"
#include "panel/session/snapshot_board.h"

namespace CLI {
class App;
}
namespace httplib {
class Server;
struct Response;
}  // namespace httplib

namespace panel {

// The bounds that keep a flood of requests from exhausting the panel.
struct ServeLimits {
  size_t body_bytes = 16 * 1024;  // a POST body
  int event_streams = 32;         // open SSE streams, all tabs together
  size_t queue = 256;             // inputs waiting for the page thread
  int worker_threads = 256;       // HTTP threads; each open stream and each slow client holds one
  std::chrono::seconds read_timeout{5};   // a client that sends nothing for this long is dropped
  std::chrono::seconds write_timeout{5};  // and one that reads nothing
  size_t file_bytes = 32 * 1024 * 1024;   // a file served from the project or the assets
  std::chrono::milliseconds answer_wait{1000};  // how long a POST waits for its outcome
  std::chrono::seconds keep_alive{15};          // an idle stream's comment line
};

// The most pages one panel shows.
inline constexpr int kMostPages = 16;

// What `corvane-panel serve` is told.
struct ServeOptions {
  std::filesystem::path project = default_project();
  std::string bind = "127.0.0.1";
  int port = 8412;     // 0: any free port
  int resolution = 0;  // 1280, 1024 or 800; 0: the project's "parameter<.aufloesung>"
  bool right_to_left = false;
  int pages = 1;               // pages of the project shown side by side, 1 to kMostPages
  bool require_token = false;  // a token even on a loopback address
  std::filesystem::path library;
  std::filesystem::path registry;
  std::filesystem::path error_log;            // empty: reports in memory only
  std::filesystem::path assets;               // empty: default_asset_folder()
  std::optional<line::BrokerOptions> broker;  // none: the project's variables and alarms alone
  ServeLimits limits;
};

// The live panel: the page on its own thread (PageThread) and an HTTP server that shows it
// and the workbench to browsers and takes their inputs.
//
// HTTP API (every answer of the API is JSON; errors are {"error": text} with a 4xx or 5xx
// status):
//   GET  /                 the panel (panel/serve/assets/index.html)
//   GET  /assets/FILE      the panel's own files
//   GET  /project/PATH     a file inside the project folder (pictures)
//   GET  /api/state        the latest snapshot
//   GET  /api/events       server-sent events: "snapshot" with each new snapshot; with
//                          ?patches=1 the first whole, then "patch" (snapshot_patch.h)
//   GET  /api/scenario     the session as a scenario file (ScenarioRecorder); 409 while a
//                          message box is open
//   GET  /api/faults       the planned faults; DELETE /api/faults clears them (its body,
//                          if any, as POST /api/faults/clear's)
//   POST /api/ENDPOINT     an input for the page (serve_inputs.h, and the workbench's own in
//                          serve_workbench.h): 200 with its outcome
//                          once handled, 202 {seq, queued} while it waits (behind a
//                          message box), 400 for a malformed body, 404 for an unknown
//                          alarm or variable, 409 for a confirm of a box that is not open,
//                          422 when the page or runtime refused it, 503 when the queue is
//                          full
//
// Safety: a server on a loopback address answers only requests whose Host names the bound
// address or localhost at its port; on any address but 127.0.0.1 and ::1 (or when told to)
// every request needs the access token (query ?token= once, which sets a HttpOnly
// SameSite=Strict cookie, the cookie, or "Authorization: Bearer"). A POST needs a
// Content-Length, Content-Type application/json and an Origin equal to "http://" + Host.
// Files come only from inside the project and asset folders.
class PanelServer {
 public:
  // Takes the options; opens the project and the library, sets the resolution and reading
  // direction variables, binds the address, starts the page thread (which creates the
  // page) and the HTTP server. Fails as Session::open fails, with 5 for a resolution
  // outside 1280, 1024, 800 or a project without the variable it sets, with 53 for a
  // missing asset folder, and with 75 when the address cannot be bound. Ignores SIGPIPE
  // for the whole process: a browser that goes away must not end the panel.
  static host::Result<std::unique_ptr<PanelServer>> start(const ServeOptions& options);

  ~PanelServer();
  PanelServer(const PanelServer&) = delete;
  PanelServer& operator=(const PanelServer&) = delete;

  int port() const { return port_; }
  // The access token; empty on a loopback address, which needs none.
  const std::string& token() const { return token_; }
  // "http://HOST:PORT/", with "?token=..." when a token is needed.
  std::string address() const;
  const std::string& project_name() const { return project_name_; }
  const std::filesystem::path& project_folder() const { return project_; }
  const std::filesystem::path& error_log() const { return options_.error_log; }
  // The message of the exception that ended the page's thread, if one did; the panel then
  // sends itself SIGTERM, so that serve_panel ends with exit code 2.
  std::optional<std::string> page_failure() const {
    std::lock_guard lock(failure_mutex_);
    return page_failure_;
  }

  // Runs the page's shutdown on its thread (the error log is closed), publishes the last
  // snapshot, ends the event streams and stops the server. Calling it again does nothing.
  void stop();

 private:
  PanelServer() = default;
  host::Status listen();
  void add_routes();
  void add_workbench_routes();  // serve_workbench.cpp
  // Hands the input to the page thread and answers with its outcome (see the API above).
  void answer_input(httplib::Response& res, PageInput input);

  ServeOptions options_;
  std::filesystem::path project_;
  std::filesystem::path assets_;
  std::string project_name_;
  std::string token_;
  bool loopback_ = true;
  int port_ = 0;
  SnapshotBoard board_;
  std::unique_ptr<PageThread> page_;
  std::unique_ptr<httplib::Server> http_;
  std::thread listener_;
  std::atomic<int> streams_{0};
  mutable std::mutex failure_mutex_;
  std::optional<std::string> page_failure_;
  bool stopped_ = false;
};

// The error log unless told otherwise: $XDG_STATE_HOME/corvane/errors.jsonl
// (~/.local/state when unset).
std::filesystem::path default_error_log();

// `corvane-panel serve`: starts the panel, prints its address, and runs until SIGINT or
// SIGTERM, then stops it. Returns 0 after a stop on a signal, 2 when the panel cannot
// start or its page's thread failed (the reason on `err`).
int serve_panel(const ServeOptions& options, std::ostream& out, std::ostream& err);

// Adds the `serve` subcommand to the program's command line; its run sets `exit_code`.
void add_serve_command(CLI::App& app, int& exit_code);

}  // namespace panel
