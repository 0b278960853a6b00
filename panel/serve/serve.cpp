#include "panel/serve/serve.h"

#include <httplib.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <system_error>

#include "framework/input_file.h"
#include "framework/json_text.h"
#include "panel/broker_options.h"
#include "panel/serve/serve_inputs.h"
#include "panel/serve/serve_security.h"
#include "panel/serve/worker_pool.h"
#include "panel/session/install_layout.h"
#include "platform/class_registry.h"
#include "runtime/project.h"

namespace panel {

namespace {

// The HTTP threads kept when idle, and how long an idle one waits before it ends.
constexpr size_t kKeptWorkers = 8;
constexpr std::chrono::milliseconds kWorkerIdle{5000};

using nlohmann::json;

constexpr const char* kTokenCookie = "corvane_token";
constexpr const char* kResolutionVariable = "parameter<.aufloesung>";
constexpr const char* kRightToLeftVariable = "Ch-1.param_client<.arabisch>";

// The panel sizes of the resolutions the page knows.
int height_for(int width) {
  switch (width) {
    case 1280:
      return 1024;
    case 1024:
      return 768;
    case 800:
      return 600;
    default:
      return 0;
  }
}

void json_error(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(framework::json_text(json{{"error", message}}), "application/json");
}

void json_answer(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(framework::json_text(body), "application/json");
}

// The status an input's failure answers with.
int status_of_failure(const host::Failure& f) {
  if (f.number == runtime::kUnknownVariable || f.number == runtime::kUnknownAlarm ||
      f.number == kUnknownPage) {
    return 404;
  }
  if (f.number == kPanelBusy) return 503;
  if (f.number == runtime::kBadFileName) return 400;
  return 422;
}

std::string reason(int status) {
  switch (status) {
    case 400:
      return "Bad request";
    case 401:
      return "An access token is needed";
    case 403:
      return "Forbidden";
    case 404:
      return "Not found";
    case 405:
      return "Method not allowed";
    case 413:
      return "The request is too large";
    case 414:
      return "The address is too long";
    case 415:
      return "Unsupported media type";
    default:
      return "HTTP error " + std::to_string(status);
  }
}

struct Refusal {
  int status = 400;
  std::string message;
};

// What must be refused before the server reads the body: an address that is no UTF-8
// (overlong forms such as %c0%ae stand for "." to some readers), a Content-Length that is
// not one plain number, or none on a POST (the server would read the body, and the next
// request, wrongly, or wait for the client to close), and
// a POST whose body is not JSON (a multipart body would be taken apart before the handler
// could refuse it).
std::optional<Refusal> refusal_before_the_body(const httplib::Request& req) {
  if (!framework::is_utf8(req.path)) return Refusal{400, "The address is not UTF-8"};
  const size_t lengths = req.get_header_value_count("Content-Length");
  const std::string length = req.get_header_value("Content-Length");
  for (size_t i = 0; i < lengths; ++i) {
    std::string value = req.get_header_value("Content-Length", i);
    bool plain = !value.empty() && value.size() <= 18 &&
                 value.find_first_not_of("0123456789") == std::string::npos;
    if (!plain || value != length) {
      return Refusal{400, "Content-Length must be one whole number of bytes"};
    }
  }
  // Without a length the body would be read until the client closes: no answer before.
  // (An empty Content-Length reaches us as none.)
  if (req.method == "POST" && lengths == 0 &&
      req.get_header_value("Transfer-Encoding") != "chunked") {
    return Refusal{400, "A POST needs a Content-Length"};
  }
  if (req.method == "POST" && !is_json_content_type(req.get_header_value("Content-Type"))) {
    return Refusal{415, "A POST takes a JSON body (Content-Type: application/json)"};
  }
  return std::nullopt;
}

host::Result<std::string> read_whole(const std::filesystem::path& file, size_t limit) {
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  if (ec) return host::Failure{host::errors::kFileNotFound, "File not found", "Panel"};
  if (size > limit) return host::Failure{7, "The file is too large to serve", "Panel"};
  std::ifstream in(file, std::ios::binary);
  std::string content(static_cast<size_t>(size), '\0');
  if (!in.read(content.data(), static_cast<std::streamsize>(size))) {
    return host::Failure{75, "Path/File access error", "Panel"};
  }
  return content;
}

std::filesystem::path absolute_path(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path a = std::filesystem::absolute(p, ec);
  return (ec ? p : a).lexically_normal();
}

// Takes the panel's options and the resolution (0: the project's) and direction to set;
// opens a session on the project, writes those settings into its variables before the
// page reads them at its creation, and works out the page's size. Fails as Session::open
// fails, and with 5 for a project that lacks a variable to set.
host::Result<PageSetup> open_page_setup(const ServeOptions& options, int resolution,
                                        bool right_to_left) {
  SessionOptions session_options;
  session_options.project = absolute_path(options.project);
  session_options.library = options.library;
  session_options.registry = options.registry;
  session_options.error_log = options.error_log;
  session_options.broker = options.broker;
  auto opened = Session::open(session_options);
  if (!opened) return opened.failure();
  PageSetup setup;
  setup.session = std::move(opened).value();
  Session& session = *setup.session;

  auto set = [&](const char* name, const host::Variant& value) -> host::Status {
    host::Status written = session.set_variable(name, value);
    if (!written) {
      return host::Failure{
          host::errors::kInvalidArgument,
          std::string("cannot set \"") + name + "\": " + written.failure().description, "Panel"};
    }
    setup.presets.emplace_back(name, value);
    return {};
  };
  if (resolution != 0) HOST_TRY(set(kResolutionVariable, int32_t{resolution}));
  if (right_to_left) HOST_TRY(set(kRightToLeftVariable, true));

  if (auto variable = session.runtime().variables().read(kResolutionVariable)) {
    auto width = variable.value().to_long();
    if (width && height_for(width.value()) != 0) setup.width_pixels = width.value();
  }
  setup.height_pixels = height_for(setup.width_pixels);
  if (auto rtl = session.runtime().variables().read(kRightToLeftVariable)) {
    setup.right_to_left = rtl.value().to_bool().value_or(false);
  }
  return setup;
}

// Hands the heap's free pages back to the system, at most every few seconds: what the
// answers to tabs that have gone took (their pages, pictures, snapshots) is given back.
void give_back_memory() {
  static std::atomic<int64_t> last{0};
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  int64_t before = last.load();
  if (now - before < 3 || !last.compare_exchange_strong(before, now)) return;
  malloc_trim(0);
}

// Takes a snapshot and the version the stream sent last; returns the event that brings the
// stream to this snapshot: its patch when the stream holds the version just before and
// asked for patches (`sent` not 0), else the whole snapshot.
std::string snapshot_event(const Snapshot& snapshot, uint64_t sent) {
  const std::string id = "id: " + std::to_string(snapshot.version) + "\n";
  if (sent != 0 && sent + 1 == snapshot.version && !snapshot.patch.empty()) {
    return id + "event: patch\ndata: {\"base\":" + std::to_string(sent) +
           ",\"version\":" + std::to_string(snapshot.version) + ",\"patch\":" + snapshot.patch +
           "}\n\n";
  }
  return id + "event: snapshot\ndata: " + snapshot.json + "\n\n";
}

}  // namespace

std::filesystem::path default_error_log() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::filesystem::path folder;
  if (state && *state) {
    folder = state;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::filesystem::path(home && *home ? home : ".") / ".local" / "state";
  }
  return folder / "corvane" / "errors.jsonl";
}

host::Result<std::unique_ptr<PanelServer>> PanelServer::start(const ServeOptions& options) {
  std::unique_ptr<PanelServer> s(new PanelServer());
  s->options_ = options;
  if (options.pages < 1 || options.pages > kMostPages) {
    return host::Failure{host::errors::kInvalidArgument,
                         "--pages must lie between 1 and " + std::to_string(kMostPages) + ", not " +
                             std::to_string(options.pages),
                         "Panel"};
  }
  if (options.resolution != 0 && height_for(options.resolution) == 0) {
    return host::Failure{
        host::errors::kInvalidArgument,
        "--resolution must be 1280, 1024 or 800, not " + std::to_string(options.resolution),
        "Panel"};
  }
  auto assets = canonical_folder(options.assets.empty() ? default_asset_folder() : options.assets);
  if (!assets) return assets.failure();
  s->assets_ = assets.value();
  s->loopback_ = is_loopback_address(options.bind);
  if (!answers_without_token(options.bind) || options.require_token) {
    auto token = new_access_token();
    if (!token) return token.failure();
    s->token_ = token.value();
  }
  ::signal(SIGPIPE, SIG_IGN);
  // Each HTTP thread would keep a malloc arena of its own, which stays with the process
  // after the tab it served has gone; a few shared arenas are plenty for the panel's load.
  mallopt(M_ARENA_MAX, 2);
  // Snapshots, files and answers of tens of KiB come and go with each tab: mapped on their
  // own, they go back to the system when freed instead of splitting the heap.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024);

  if (!options.error_log.empty()) {
    std::error_code ignored;  // a folder that cannot be made shows as the log's own failure
    std::filesystem::create_directories(absolute_path(options.error_log).parent_path(), ignored);
    // The page appends to it on its own thread: a pipe there would hold the page for ever.
    auto type = std::filesystem::status(options.error_log, ignored).type();
    if (const char* why = framework::why_not_regular(type)) {
      return host::Failure{
          75, "Path/File access error: " + options.error_log.string() + ": the error log " + why,
          "Panel"};
    }
  }
  auto setup = open_page_setup(options, options.resolution, options.right_to_left);
  if (!setup) return setup.failure();
  auto folder = canonical_folder(setup.value().session->project().folder);
  if (!folder) return folder.failure();
  s->project_ = folder.value();
  s->project_name_ = setup.value().session->project().name;

  PageThreadOptions page_options;
  page_options.width_pixels = setup.value().width_pixels;
  page_options.height_pixels = setup.value().height_pixels;
  page_options.right_to_left = setup.value().right_to_left;
  page_options.presets = setup.value().presets;
  page_options.queue_limit = options.limits.queue;
  PanelServer* server = s.get();
  page_options.on_failure = [server](const std::string& message) {
    {
      std::lock_guard lock(server->failure_mutex_);
      server->page_failure_ = message;
    }
    ::kill(::getpid(), SIGTERM);  // serve_panel's sigwait ends the program with it
  };
  page_options.pages = options.pages;
  // A reload keeps what it is not told. Its check reads the project on disk only: a second
  // session would load the library once more while the page is alive, and a library with
  // live objects is not unloaded, so its module state would outlive the page.
  auto current = std::make_shared<std::pair<int, bool>>(options.resolution, options.right_to_left);
  page_options.reload_check = [options, current](int resolution,
                                                 std::optional<bool> rtl) -> host::Status {
    auto project = runtime::load_project(absolute_path(options.project));
    if (!project) return project.failure();
    auto declared = [&](const char* name) -> host::Status {
      for (const auto& v : project.value().variables) {
        if (v.name == name) return {};
      }
      return host::Failure{host::errors::kInvalidArgument,
                           std::string("cannot set \"") + name + "\": the project lacks it",
                           "Panel"};
    };
    if ((resolution ? resolution : current->first) != 0) HOST_TRY(declared(kResolutionVariable));
    if (rtl.value_or(current->second)) HOST_TRY(declared(kRightToLeftVariable));
    return {};
  };
  page_options.reopen = [options, current](int resolution, std::optional<bool> rtl) {
    auto reopened = open_page_setup(options, resolution ? resolution : current->first,
                                    rtl.value_or(current->second));
    if (reopened)
      *current = {resolution ? resolution : current->first, rtl.value_or(current->second)};
    return reopened;
  };

  HOST_TRY(s->listen());
  s->page_ =
      std::make_unique<PageThread>(std::move(setup.value().session), page_options, s->board_);
  httplib::Server* http = s->http_.get();
  s->listener_ = std::thread([http] { http->listen_after_bind(); });
  return s;
}

PanelServer::~PanelServer() {
  stop();
}

host::Status PanelServer::listen() {
  http_ = std::make_unique<httplib::Server>();
  const int threads = options_.limits.worker_threads;
  // Threads come with the requests and go again when they are idle, so that what a burst
  // of tabs took is given back when they close.
  http_->new_task_queue = [threads] {
    return new WorkerPool(static_cast<size_t>(threads), kKeptWorkers, kWorkerIdle);
  };
  http_->set_payload_max_length(options_.limits.body_bytes);
  // A client that is slow to send or to read holds one thread at most until these run out;
  // the others are served by the rest of the pool meanwhile.
  http_->set_keep_alive_timeout(2);
  http_->set_keep_alive_max_count(100);
  http_->set_read_timeout(options_.limits.read_timeout);
  http_->set_write_timeout(options_.limits.write_timeout);
  // Only SO_REUSEADDR (a restart may bind while old connections linger): the library's
  // default also sets SO_REUSEPORT, with which a second panel binds the same port and the
  // requests go to either at random.
  auto listening = std::make_shared<socket_t>(-1);
  http_->set_socket_options([listening](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    *listening = sock;
  });
  add_routes();
  std::string host = options_.bind == "localhost" ? "127.0.0.1" : options_.bind;
  if (options_.port == 0) {
    port_ = http_->bind_to_any_port(host);
  } else {
    port_ = http_->bind_to_port(host, options_.port) ? options_.port : -1;
  }
  // The library listens with a backlog of 5: a burst of connections beyond it would wait for
  // the kernel's retries (1 s, then 3 s). Listening again takes the system's backlog.
  if (port_ > 0 && *listening >= 0) ::listen(*listening, SOMAXCONN);
  if (port_ <= 0) {
    return host::Failure{75,
                         "cannot listen on " + options_.bind + ":" + std::to_string(options_.port) +
                             " (in use, or not an address of this machine)",
                         "Panel"};
  }
  return {};
}

std::string PanelServer::address() const {
  std::string host = options_.bind;
  if (host == "0.0.0.0" || host == "::") host = "127.0.0.1";
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  std::string url = "http://" + host + ":" + std::to_string(port_) + "/";
  if (!token_.empty()) url += "?token=" + token_;
  return url;
}

void PanelServer::stop() {
  if (stopped_) return;
  stopped_ = true;
  if (page_) page_->stop();
  board_.close();
  if (http_) http_->stop();
  if (listener_.joinable()) listener_.join();
  page_.reset();
}

void PanelServer::add_routes() {
  using httplib::Request;
  using httplib::Response;
  using httplib::Server;

  // Every request: the method, the Host, the token; and headers that every answer carries.
  http_->set_pre_routing_handler([this](const Request& req, Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
    // DELETE only where the workbench takes it: the planned faults.
    const bool deletable = req.method == "DELETE" && req.path == "/api/faults";
    if (req.method != "GET" && req.method != "HEAD" && req.method != "POST" && !deletable) {
      res.set_header("Allow", "GET, HEAD, POST");
      json_error(res, 405, "Method " + req.method + " is not allowed");
      return Server::HandlerResponse::Handled;
    }
    if (loopback_ && !is_panel_host(req.get_header_value("Host"), options_.bind, port_)) {
      json_error(res, 403,
                 "This panel answers only at " + options_.bind + " or localhost on port " +
                     std::to_string(port_));
      return Server::HandlerResponse::Handled;
    }
    if (auto refused = refusal_before_the_body(req)) {
      json_error(res, refused->status, refused->message);
      res.set_header("Connection", "close");  // what follows in the stream cannot be trusted
      return Server::HandlerResponse::Handled;
    }
    if (token_.empty()) return Server::HandlerResponse::Unhandled;

    bool by_query = req.has_param("token") && same_secret(req.get_param_value("token"), token_);
    std::string authorization = req.get_header_value("Authorization");
    bool by_header =
        authorization.rfind("Bearer ", 0) == 0 && same_secret(authorization.substr(7), token_);
    auto cookie = cookie_value(req.get_header_value("Cookie"), kTokenCookie);
    bool by_cookie = cookie && same_secret(*cookie, token_);
    if (!by_query && !by_header && !by_cookie) {
      json_error(res, 401,
                 "An access token is needed: open the address the panel printed at its start");
      return Server::HandlerResponse::Handled;
    }
    if (by_query) {
      res.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + token_ +
                                       "; HttpOnly; SameSite=Strict; Path=/");
      if (req.method == "GET" && req.path == "/") {
        res.set_redirect("/", 303);  // the token leaves the address bar
        return Server::HandlerResponse::Handled;
      }
    }
    return Server::HandlerResponse::Unhandled;
  });

  http_->set_error_handler([](const Request&, Response& res) {
    if (res.body.empty()) json_error(res, res.status, reason(res.status));
  });

  auto send_file = [this](Response& res, const std::filesystem::path& folder,
                          const std::string& relative) {
    auto file = file_inside(folder, relative);
    if (!file) return json_error(res, 404, file.failure().description);
    auto content = read_whole(file.value(), options_.limits.file_bytes);
    if (!content) return json_error(res, 404, content.failure().description);
    res.set_content(std::move(content).value(), content_type_for(file.value()).c_str());
  };

  http_->Get("/", [this, send_file](const Request&, Response& res) {
    send_file(res, assets_, "index.html");
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; img-src 'self' data:; style-src 'self'; "
                   "script-src 'self'; connect-src 'self'; frame-ancestors 'none'");
  });
  http_->Get(R"(/assets/(.+))", [this, send_file](const Request& req, Response& res) {
    send_file(res, assets_, req.matches[1]);
  });
  http_->Get(R"(/project/(.+))", [this, send_file](const Request& req, Response& res) {
    send_file(res, project_, req.matches[1]);
    // Whatever a project file holds, it runs nothing in the panel's origin.
    res.set_header("Content-Security-Policy", "sandbox; default-src 'none'; img-src 'self'");
  });

  http_->Get("/api/state", [this](const Request&, Response& res) {
    auto snapshot = board_.latest();
    if (!snapshot) return json_error(res, 503, "The page is starting");
    res.set_header("X-Snapshot-Version", std::to_string(snapshot->version));
    res.set_content(snapshot->json, "application/json");
  });

  http_->Get("/api/events", [this](const Request& req, Response& res) {
    if (streams_.fetch_add(1) >= options_.limits.event_streams) {
      streams_.fetch_sub(1);
      res.set_header("Retry-After", "5");
      return json_error(res, 503,
                        "Too many event streams are open (" +
                            std::to_string(options_.limits.event_streams) + ")");
    }
    auto sent = std::make_shared<uint64_t>(0);
    const bool patches = req.get_param_value("patches") == "1";
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, sent, patches](size_t, httplib::DataSink& sink) {
          auto snapshot = board_.wait_newer(*sent, options_.limits.keep_alive);
          if (snapshot && snapshot->version > *sent) {
            give_back_memory();
            std::string event = snapshot_event(*snapshot, patches ? *sent : 0);
            *sent = snapshot->version;
            return sink.write(event.data(), event.size());
          }
          if (board_.closed()) {
            sink.done();
            return true;
          }
          static constexpr char kComment[] = ": still here\n\n";
          return sink.write(kComment, sizeof kComment - 1);
        },
        [this](bool) { streams_.fetch_sub(1); });
  });

  add_workbench_routes();

  for (std::string_view endpoint : input_endpoints()) {
    std::string path = "/api/" + std::string(endpoint);
    http_->Get(path, [](const Request&, Response& res) {
      res.set_header("Allow", "POST");
      json_error(res, 405, "This input takes a POST with a JSON body");
    });
  }

  http_->Post(R"(/api/(.+))", [this](const Request& req, Response& res) {
    const std::string endpoint = req.matches[1];
    bool known = false;
    for (std::string_view e : input_endpoints()) known = known || e == endpoint;
    if (!known) return json_error(res, 404, "No such input: " + endpoint);
    if (!origin_matches_host(req.get_header_value("Origin"), req.get_header_value("Host"))) {
      return json_error(res, 403,
                        "A POST must carry an Origin header that names this panel's address");
    }
    // The JSON reader would stop at a NUL and take what stands before it for the body.
    if (req.body.find('\0') != std::string::npos) {
      return json_error(res, 400, "The body holds a NUL byte");
    }
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return json_error(res, 400, "The body is not valid JSON");
    auto input = parse_input(endpoint, body);
    if (!input) return json_error(res, 400, input.failure().description);
    answer_input(res, std::move(input).value());
  });
}

void PanelServer::answer_input(httplib::Response& res, PageInput input) {
  const bool confirm = std::holds_alternative<page_input::Confirm>(input);
  if (confirm) {
    uint64_t box = std::get<page_input::Confirm>(input).box;
    if (page_->open_box() != box) {
      return json_error(res, 409, "Message box " + std::to_string(box) + " is not open");
    }
  }
  auto ticket = page_->post(std::move(input));
  if (!ticket) {
    res.set_header("Retry-After", "1");
    return json_error(res, 503, ticket.failure().description);
  }
  // Behind an open message box an input waits for the person; the answer does not.
  bool held = !confirm && page_->open_box() != 0;
  if (held ||
      ticket.value().outcome.wait_for(options_.limits.answer_wait) != std::future_status::ready) {
    return json_answer(res, 202,
                       {{"seq", ticket.value().seq},
                        {"queued", true},
                        {"waiting_for", held ? "the message box" : "the page"}});
  }
  const InputOutcome& outcome = ticket.value().outcome.get();
  json answer = to_json(outcome);
  if (!outcome.failure) return json_answer(res, 200, answer);
  answer["error"] = outcome.failure->description;
  json_answer(res, status_of_failure(*outcome.failure), answer);
}

// ---- The command ------------------------------------------------------------------------

int serve_panel(const ServeOptions& options, std::ostream& out, std::ostream& err) {
  // Every thread started from here on leaves SIGINT and SIGTERM to sigwait below.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &stop_signals, &previous);

  auto started = PanelServer::start(options);
  if (!started) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    err << "corvane-panel: " << started.failure().description << "\n";
    return 2;
  }
  std::unique_ptr<PanelServer> server = std::move(started).value();
  out << "corvane-panel: serving \"" << server->project_name() << "\" from "
      << server->project_folder().string() << "\n";
  out << "corvane-panel: error log "
      << (options.error_log.empty() ? std::string("in memory only") : options.error_log.string())
      << "\n";
  if (!server->token().empty()) {
    out << "corvane-panel: access token " << server->token()
        << " (needed on every request; the address below sets it once)\n";
  }
  out << "corvane-panel: open " << server->address() << "\n" << std::flush;

  int received = 0;
  sigwait(&stop_signals, &received);
  if (auto failure = server->page_failure()) {
    err << "corvane-panel: the page's thread failed: " << *failure << "\n";
    server->stop();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return 2;
  }
  out << "corvane-panel: " << strsignal(received) << ", stopping\n" << std::flush;
  server->stop();
  out << "corvane-panel: stopped\n" << std::flush;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return 0;
}

void add_serve_command(CLI::App& app, int& exit_code) {
  auto options = std::make_shared<ServeOptions>();
  options->library = default_library();
  options->registry = platform::ClassRegistry::default_file();
  options->error_log = default_error_log();
  CLI::App* serve = app.add_subcommand(
      "serve", "runs the live panel in a browser, on the project's page (README: serve)");
  serve->add_option("--project", options->project, "the project folder")->capture_default_str();
  serve->add_option("--port", options->port, "the port (0: any free one)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  serve
      ->add_option("--bind", options->bind,
                   "the address to listen on; any but loopback needs the printed token")
      ->capture_default_str();
  serve
      ->add_option("--resolution", options->resolution,
                   "the panel's width: sets \"parameter<.aufloesung>\" before the page is "
                   "created (default: the project's value)")
      ->check(CLI::IsMember({1280, 1024, 800}));
  serve->add_option("--pages", options->pages, "how many pages of the project to show side by side")
      ->check(CLI::Range(1, kMostPages))
      ->capture_default_str();
  serve->add_flag("--rtl", options->right_to_left,
                  "right-to-left text: sets \"Ch-1.param_client<.arabisch>\" True");
  serve->add_flag("--require-token", options->require_token,
                  "asks for the printed access token also on a loopback address");
  serve
      ->add_option("--error-log", options->error_log,
                   "the error-log component's file (JSON lines); \"\" keeps reports in memory")
      ->capture_default_str();
  serve->add_option("--library", options->library, "the control library")->capture_default_str();
  serve->add_option("--registry", options->registry, "the class registry file")
      ->capture_default_str();
  auto broker = std::make_shared<line::BrokerArguments>();
  add_broker_options(*serve, *broker);
  serve->callback([options, broker, &exit_code] {
    auto chosen = line::broker_options(*broker);
    if (!chosen) {
      std::cerr << "corvane-panel: " << chosen.failure().description << "\n";
      exit_code = 2;
      return;
    }
    options->broker = chosen.value();
    exit_code = serve_panel(*options, std::cout, std::cerr);
  });
}

}  // namespace panel
