/*
 * Mirrors the runtime's variables and alarms to retained topics on an MQTT broker and applies what
 * other clients publish there. Inward, message() queues on the network thread and apply_received()
 * checks each entry and changes the stores on the owner's thread. Outward, hooks hand payloads to
 * publish(), which sends them or parks them in held_. A connection counts as synced once the
 * panel's own sync message has come back, which also drains held_. mutex_ guards what both threads
 * share; applying_ keeps a received change from being published again. open() fixes the order:
 * connect, wait for the sync, apply, seed, hook.
 */
#include "line/broker_link.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <utility>

namespace line {

namespace {

constexpr int kKeepAliveSeconds = 10;
// In MQTT 5 a session without an expiry interval ends with its connection, so clean start off
// would keep nothing by itself. With 300 the broker may keep subscriptions and undelivered
// messages for five minutes after the link drops.
constexpr int kSessionExpirySeconds = 300;

// A login written into the address is never echoed.
host::Failure bad_address(std::string_view address, const std::string& why) {
  std::string shown(address);
  size_t at = shown.find('@');
  size_t scheme = shown.find("://");
  if (at != std::string::npos) {
    size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    shown.replace(from, at - from, "...");
  }
  return host::Failure{kBadBrokerAddress, "bad broker address '" + shown + "': " + why, "Line"};
}

// libmosquitto is set up once for the process and never cleaned up: other links may come.
void init_library_once() {
  static const bool ready = [] {
    mosquitto_lib_init();
    return true;
  }();
  (void)ready;
}

std::string default_client_id() {
  // The size passed is one less than the zeroed buffer, so a host name cut at 63 bytes still ends
  // in a zero. The process id keeps two panels on one host apart: a broker drops the older
  // connection when the same client id logs in again.
  char host[64] = {};
  gethostname(host, sizeof host - 1);
  return "corvane-" + std::string(host) + "-" + std::to_string(getpid());
}

}  // namespace

std::string BrokerOptions::address() const {
  return std::string(tls ? "mqtts://" : "mqtt://") + host + ":" + std::to_string(port) + "/" +
         topic_root;
}

host::Result<BrokerOptions> parse_broker_address(std::string_view address) {
  BrokerOptions options;
  std::string_view rest = address;
  if (rest.substr(0, 7) == "mqtt://") {
    rest.remove_prefix(7);
  } else if (rest.substr(0, 8) == "mqtts://") {
    rest.remove_prefix(8);
    options.tls = true;
    options.port = 8883;
  } else {
    return bad_address(address, "it must begin with mqtt:// or mqtts://");
  }
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) {
    std::string_view root = rest.substr(slash + 1);
    while (!root.empty() && root.back() == '/') root.remove_suffix(1);
    if (!root.empty()) options.topic_root = std::string(root);
  }
  if (authority.find('@') != std::string_view::npos) {
    return bad_address(address,
                       "no login in the address: give it in a credentials file or in "
                       "CORVANE_BROKER_USER and CORVANE_BROKER_PASSWORD");
  }
  // Both are MQTT wildcards: they are not allowed in a topic that is published to, and in a
  // subscription they would match other topics.
  if (options.topic_root.find_first_of("+#") != std::string::npos) {
    return bad_address(address, "the topic root must not hold + or #");
  }
  // HOST, HOST:PORT, [V6], [V6]:PORT.
  size_t host_end = authority.size();
  std::string_view host = authority;
  if (!authority.empty() && authority.front() == '[') {
    size_t bracket = authority.find(']');
    if (bracket == std::string_view::npos) return bad_address(address, "no ] after [");
    host = authority.substr(1, bracket - 1);
    host_end = bracket + 1;
  } else {
    // Without a colon find() gives npos, and min() turns that into the full length, so the port
    // branch below is skipped and the default port stays.
    host_end = std::min(authority.find(':'), authority.size());
    host = authority.substr(0, host_end);
  }
  if (host_end < authority.size()) {
    std::string_view port = authority.substr(host_end);
    // Only the bracket form can fail here: "[::1]1883" leaves "1883" without its colon.
    if (port.front() != ':') return bad_address(address, "a port follows a colon");
    port.remove_prefix(1);
    int n = 0;
    // from_chars stops at the first character that does not belong to the number, so end must
    // reach the end of the text: "1883x" stops early, "99999999999" sets error, and "70000" parses
    // but fails the range test.
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), n);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || n < 1 ||
        n > 65535) {
      return bad_address(address, "the port must be a number from 1 to 65535");
    }
    options.port = n;
  }
  if (host.empty()) return bad_address(address, "no host");
  options.host = std::string(host);
  return options;
}

// A named file takes the place of the environment, which is then not read. An environment variable
// that is not set leaves its field in options as it was.
host::Status read_credentials(BrokerOptions& options, const std::filesystem::path& file) {
  if (file.empty()) {
    if (const char* user = std::getenv("CORVANE_BROKER_USER")) options.user = user;
    if (const char* password = std::getenv("CORVANE_BROKER_PASSWORD")) options.password = password;
    return {};
  }
  std::ifstream in(file);
  if (!in) {
    return host::Failure{host::errors::kFileNotFound,
                         "cannot read the broker credentials file " + file.string(), "Line"};
  }
  std::getline(in, options.user);
  std::getline(in, options.password);
  for (std::string* line : {&options.user, &options.password}) {
    // getline keeps the carriage return of a file with CRLF line ends, and the broker would see it
    // as part of the name or password.
    if (!line->empty() && line->back() == '\r') line->pop_back();
  }
  return {};
}

host::Result<std::optional<BrokerOptions>> broker_options(const BrokerArguments& arguments) {
  if (arguments.address.empty()) {
    if (arguments.seed || !arguments.ca_file.empty() || !arguments.credentials.empty()) {
      return host::Failure{kBadBrokerAddress,
                           "--seed, --broker-ca and --broker-credentials need --broker", "Line"};
    }
    // No address is a success with an empty optional, so the caller has to tell "no broker" from a
    // failure.
    return std::optional<BrokerOptions>();
  }
  auto options = parse_broker_address(arguments.address);
  if (!options) return options.failure();
  BrokerOptions o = std::move(options).value();
  o.ca_file = arguments.ca_file;
  o.seed = arguments.seed;
  HOST_TRY(read_credentials(o, arguments.credentials));
  return std::optional<BrokerOptions>(std::move(o));
}

// ---- The link --------------------------------------------------------------------------

BrokerLink::BrokerLink(runtime::Runtime& runtime, BrokerOptions options)
    : runtime_(runtime), options_(std::move(options)), topics_{options_.topic_root} {
  // The id goes out as the origin in payloads, and apply() drops messages whose origin equals it.
  // It must not stay empty: a message without an origin reads as "" and would be taken for our
  // own.
  if (options_.client_id.empty()) options_.client_id = default_client_id();
}

// Gives a complete link or none: on a failure the unique_ptr destroys it, and as hooked_ is still
// false, the destructor leaves the stores alone.
host::Result<std::unique_ptr<BrokerLink>> BrokerLink::open(runtime::Runtime& runtime,
                                                           BrokerOptions options) {
  std::unique_ptr<BrokerLink> link(new BrokerLink(runtime, std::move(options)));
  HOST_TRY(link->connect());
  {
    // The network thread sets synced_ or refusal_ and signals changed_. The block ends before
    // apply_received(), which locks the same non-recursive mutex.
    std::unique_lock lock(link->mutex_);
    bool ready = link->changed_.wait_for(lock, link->options_.start_wait, [&] {
      return link->synced_ || link->refusal_.has_value();
    });
    if (link->refusal_) {
      return host::Failure{
          kBrokerRefused,
          "the broker at " + link->options_.address() + " refused the login" +
              (link->options_.user.empty() ? std::string() : " of '" + link->options_.user + "'") +
              ": " + mosquitto_reason_string(*link->refusal_),
          "Line"};
    }
    if (!ready) {
      return host::Failure{kBrokerUnreachable,
                           "the broker at " + link->options_.address() + " did not answer within " +
                               std::to_string(link->options_.start_wait.count()) + " ms",
                           "Line"};
    }
  }
  // The retained state first, then what the broker lacks, then the hooks for what changes.
  link->apply_received();
  // Needs apply_received() first: apply() fills received_topics_, and with an empty set every
  // project value would be published over the broker's.
  if (link->options_.seed) link->seed(link->received_topics_);
  link->hook_stores();
  return link;
}

// Sets the client up completely before the network thread starts, since callbacks can arrive from
// then on. Success means that the connection was opened and the thread started; whether the login
// is accepted comes later, through connected().
host::Status BrokerLink::connect() {
  init_library_once();
  client_ = mosquitto_new(options_.client_id.c_str(), /*clean_session=*/false, this);
  if (!client_) {
    return host::Failure{kBrokerUnreachable, "cannot make an MQTT client", "Line"};
  }
  mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  // The wait between attempts grows in equal steps from 1 s and then stays at 4 s.
  mosquitto_reconnect_delay_set(client_, 1, 4, false);
  if (!options_.user.empty()) {
    mosquitto_username_pw_set(client_, options_.user.c_str(),
                              options_.password.empty() ? nullptr : options_.password.c_str());
  }
  if (options_.tls) {
    // libmosquitto needs a CA file or a CA directory, so without a file the system's certificate
    // directory is given.
    int tls = mosquitto_tls_set(
        client_, options_.ca_file.empty() ? nullptr : options_.ca_file.c_str(),
        options_.ca_file.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
    if (tls != MOSQ_ERR_SUCCESS) {
      return host::Failure{kBadBrokerAddress,
                           std::string("cannot use the CA file: ") + mosquitto_strerror(tls),
                           "Line"};
    }
  }
  // The lambdas capture nothing, so they convert to the C function pointers the library takes. The
  // link comes back through self, the pointer given to mosquitto_new.
  mosquitto_connect_v5_callback_set(
      client_, [](mosquitto*, void* self, int reason, int, const mosquitto_property*) {
        static_cast<BrokerLink*>(self)->connected(reason);
      });
  mosquitto_disconnect_v5_callback_set(
      client_, [](mosquitto*, void* self, int reason, const mosquitto_property*) {
        static_cast<BrokerLink*>(self)->disconnected(reason);
      });
  mosquitto_message_v5_callback_set(
      client_, [](mosquitto*, void* self, const mosquitto_message* m, const mosquitto_property*) {
        static_cast<BrokerLink*>(self)->message(*m);
      });
  mosquitto_publish_v5_callback_set(
      client_, [](mosquitto*, void* self, int mid, int, const mosquitto_property*) {
        static_cast<BrokerLink*>(self)->acknowledged(mid);
      });

  mosquitto_property* properties = nullptr;
  mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                               kSessionExpirySeconds);
  int rc = mosquitto_connect_bind_v5(client_, options_.host.c_str(), options_.port,
                                     kKeepAliveSeconds, nullptr, properties);
  // The property list stays ours, so it is freed before rc is looked at and no return path leaks
  // it.
  mosquitto_property_free_all(&properties);
  if (rc != MOSQ_ERR_SUCCESS) {
    return host::Failure{kBrokerUnreachable,
                         "cannot reach the broker at " + options_.address() + ": " +
                             (rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno))
                                                   : std::string(mosquitto_strerror(rc))),
                         "Line"};
  }
  mosquitto_loop_start(client_);
  return {};
}

// The hooks go first, so they publish nothing new while flush() waits for what is left. The
// network thread is stopped before the client and the members its callbacks use go away. If the
// broker stays away, flush() uses up its second and what is still held is lost with the link.
BrokerLink::~BrokerLink() {
  if (!client_) return;
  if (hooked_) {
    variable_changes_.cancel();
    runtime_.alarms().on_change = std::move(earlier_alarm_hook_);
    runtime_.alarm_service()->on_screen_request = std::move(earlier_screen_hook_);
    runtime_.variable_service()->on_write = nullptr;
    flush(std::chrono::seconds(1));
  }
  mosquitto_disconnect_v5(client_, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
  mosquitto_loop_stop(client_, true);
  mosquitto_destroy(client_);
}

// The callbacks copy wake_ under the lock and call it after unlocking, so it may itself call
// status() or on_received().
void BrokerLink::on_received(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

LinkStatus BrokerLink::status() const {
  std::lock_guard lock(mutex_);
  LinkStatus s = counts_;
  s.connected = connected_;
  // Right after a reconnect the link is connected and still stale, until the sync message arrives.
  // waiting adds both stages: 2 held and 3 unacknowledged give 5.
  s.stale = !connected_ || !synced_;
  s.waiting = held_.size() + unacknowledged_.size();
  return s;
}

// Held publications count too, and these leave only after the next sync, so with something held
// and no broker it runs to the timeout and returns false. Don't call it on the network thread: the
// acknowledgements it waits for are delivered there.
bool BrokerLink::flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return held_.empty() && unacknowledged_.empty(); });
}

// ---- What changes here ---------------------------------------------------------------------

void BrokerLink::hook_stores() {
  // Tells the destructor that there are hooks to take back.
  hooked_ = true;
  variable_changes_ = runtime_.variables().subscribe([this](const runtime::VariableChange& c) {
    // apply() is writing a value that came from the broker; publishing it again would send it back
    // and forth between panels.
    if (applying_) return;
    if (const auto* v = runtime_.variables().find(c.name)) {
      publish({topics_.variable(c.name), variable_payload(*v, options_.client_id)});
    }
  });
  earlier_alarm_hook_ = std::move(runtime_.alarms().on_change);
  runtime_.alarms().on_change = [this](const runtime::Alarm& alarm) {
    // The earlier hook runs for a received alarm as well; only the publishing is skipped.
    if (earlier_alarm_hook_) earlier_alarm_hook_(alarm);
    if (applying_) return;
    publish({topics_.alarm(alarm.id), alarm_payload(alarm, options_.client_id)});
  };
  earlier_screen_hook_ = std::move(runtime_.alarm_service()->on_screen_request);
  runtime_.alarm_service()->on_screen_request = [this](int32_t screen) {
    if (earlier_screen_hook_) earlier_screen_hook_(screen);
    // Not retained: a request is an event, and a panel that subscribes later must not be sent an
    // old one. The same goes for the writes below.
    publish({topics_.screen(), screen_payload(screen, options_.client_id), false});
  };
  runtime_.variable_service()->on_write = [this](const runtime::VariableWrite& w) {
    if (w.failure) return;
    publish({topics_.write(), write_payload(w.name, w.value, options_.client_id), false});
  };
}

// What the project holds and the broker did not: the start of the line's state.
void BrokerLink::seed(const std::set<std::string>& present) {
  for (const auto& v : runtime_.variables().variables()) {
    std::string topic = topics_.variable(v.name);
    if (!present.count(topic)) publish({topic, variable_payload(v, options_.client_id)});
  }
  for (const auto& a : runtime_.alarms().alarms()) {
    std::string topic = topics_.alarm(a.id);
    if (!present.count(topic)) publish({topic, alarm_payload(a, options_.client_id)});
  }
}

// Once something is held, everything later queues behind it, even while connected, until the next
// sync message drains held_. A speed of 2 sent past a held speed of 1 would leave 1 as the
// retained value.
void BrokerLink::publish(Publication publication) {
  std::lock_guard lock(mutex_);
  // Behind what is held, so that the broker gets every topic's changes in their order.
  if (connected_ && synced_ && held_.empty()) {
    send_locked(publication);
  } else {
    held_.push_back(std::move(publication));
  }
}

// The caller must hold mutex_, here and in send_locked(): std::mutex is not recursive, so neither
// locks it for itself.
bool BrokerLink::held_locked(const std::string& topic) const {
  return std::any_of(held_.begin(), held_.end(),
                     [&](const Publication& p) { return p.topic == topic; });
}

void BrokerLink::send_locked(const Publication& p) {
  int mid = 0;
  // Success means that libmosquitto has taken the message, not that the broker has it. The id goes
  // into unacknowledged_ under the mutex that acknowledged() also takes, so an acknowledgement
  // that comes at once cannot be handled before its id is there.
  int rc = mosquitto_publish_v5(client_, &mid, p.topic.c_str(), static_cast<int>(p.payload.size()),
                                p.payload.data(), 1, p.retain, nullptr);
  if (rc == MOSQ_ERR_SUCCESS) {
    unacknowledged_.insert(mid);
    ++counts_.published;
  } else {
    // The connection went meanwhile: held for the next one.
    held_.push_back(p);
  }
}

// ---- What others publish -------------------------------------------------------------------

size_t BrokerLink::apply_received() {
  std::deque<Received> messages;
  {
    std::lock_guard lock(mutex_);
    // Taking the whole queue in one swap keeps the lock short and lets apply() and refuse() lock
    // mutex_ themselves. What arrives during the loop waits for the next call.
    messages.swap(inbox_);
  }
  size_t changes = 0;
  for (const Received& m : messages) {
    bool changed = false;
    apply(m, changed);
    // Counts messages, not topics: a variable taken from 0 to 1 and then to 2 counts twice.
    if (changed) ++changes;
  }
  return changes;
}

// Must be called without mutex_ held, since it takes the mutex for the count.
void BrokerLink::refuse(const std::string& topic, const std::string& why) {
  std::cerr << "corvane-panel: line: refused " << topic << ": " << why << "\n";
  std::lock_guard lock(mutex_);
  ++counts_.refused;
}

void BrokerLink::apply(const Received& m, bool& changed) {
  // Noted before any check, so that seed() treats a topic as present even when its message is
  // refused.
  received_topics_.insert(m.topic);
  // Has to come before the test for an empty payload: message() stores an oversized payload as
  // empty, and it would pass for a removal.
  if (m.bytes > kMostPayloadBytes) {
    return refuse(m.topic, std::to_string(m.bytes) + " bytes, more than " +
                               std::to_string(kMostPayloadBytes));
  }
  if (m.payload.empty()) return;  // a retained message being removed
  // The destructor clears the flag on every way out of apply(), so that an early return cannot
  // leave later local changes unpublished.
  struct Applying {
    bool& flag;
    explicit Applying(bool& f) : flag(f) { flag = true; }
    ~Applying() { flag = false; }
  };

  {
    // What changed here while the broker was away wins over what the broker held then.
    std::lock_guard lock(mutex_);
    if (held_locked(m.topic)) return;
  }
  if (auto name = topics_.variable_of(m.topic)) {
    const auto* variable = runtime_.variables().find(*name);
    if (!variable) return refuse(m.topic, "unknown variable");
    auto message = read_variable_message(*variable, m.payload);
    if (!message) return refuse(m.topic, message.failure().description);
    // The subscriptions also deliver what this panel sent. After writing 1 and then 2 here, the
    // returning 1 would set the store back.
    if (message.value().origin == options_.client_id) return;  // our own, come back
    // Compared before the write, since afterwards the two would be equal.
    changed = !(variable->value == message.value().value);
    Applying applying(applying_);
    runtime_.variables().write(*name, message.value().value).ignore_failure();  // converted
    return;
  }
  if (auto id = topics_.alarm_of(m.topic)) {
    auto message = read_alarm_message(*id, m.payload);
    if (!message) return refuse(m.topic, message.failure().description);
    const AlarmMessage& a = message.value();
    if (a.origin == options_.client_id) return;
    runtime::AlarmStore& alarms = runtime_.alarms();
    const runtime::Alarm* known = alarms.find(*id);
    Applying applying(applying_);
    if (!known) {
      // Without a definition there is no group, class or text to add the alarm with.
      if (!a.definition) return refuse(m.topic, "unknown alarm");
      if (!a.active) return;  // an ad-hoc alarm of another panel, cleared and gone
      changed = true;
      alarms.add_line_alarm(*a.definition).ignore_failure();  // checked by the reader
      return;
    }
    // A known alarm keeps its own definition. Group, class and colour have to agree; a different
    // text or symbol is neither compared nor taken over. A message without a definition skips this
    // test and just moves the state.
    if (a.definition &&
        (a.definition->group != known->group || a.definition->alarm_class != known->alarm_class ||
         a.definition->colour != known->colour)) {
      return refuse(m.topic, "alarm " + std::to_string(*id) + " is group " +
                                 std::to_string(known->group) + ", class " +
                                 std::to_string(known->alarm_class) + " of another colour here");
    }
    changed = known->active != a.active;
    (a.active ? alarms.raise(*id) : alarms.clear(*id)).ignore_failure();  // known
    return;
  }
}

// ---- libmosquitto's thread -----------------------------------------------------------------

void BrokerLink::connected(int reason) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    if (reason != 0) {
      // open() waits for this and turns it into kBrokerRefused. Returning here leaves connected_
      // as it was and subscribes to nothing.
      refusal_ = reason;
      changed_.notify_all();
      return;
    }
    connected_ = true;
    // Makes publish() hold until the sync message is back, although the connection is up.
    synced_ = false;
    // Subscribing again on each connection makes the broker send the retained messages again, even
    // when it still has the session. The sync topic is subscribed before it is published to, or
    // the message would not come back.
    mosquitto_subscribe_v5(client_, nullptr, topics_.variables().c_str(), 1, 0, nullptr);
    mosquitto_subscribe_v5(client_, nullptr, topics_.alarms().c_str(), 1, 0, nullptr);
    std::string sync = topics_.sync(options_.client_id);
    mosquitto_subscribe_v5(client_, nullptr, sync.c_str(), 1, 0, nullptr);
    int mid = 0;
    if (mosquitto_publish_v5(client_, &mid, sync.c_str(), 0, nullptr, 1, false, nullptr) ==
        MOSQ_ERR_SUCCESS) {
      // Tracked like any other publication, so flush() waits for the sync message and
      // status().waiting counts it.
      unacknowledged_.insert(mid);
    }
    wake = wake_;
  }
  if (wake) wake();
}

void BrokerLink::disconnected(int) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    // Publications not acknowledged yet stay so: libmosquitto sends them again within the
    // session after the reconnect.
    connected_ = false;
    synced_ = false;
    changed_.notify_all();
    wake = wake_;
  }
  if (wake) wake();
}

void BrokerLink::message(const mosquitto_message& m) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    std::string topic = m.topic ? m.topic : "";
    if (topic == topics_.sync(options_.client_id)) {
      // The retained state has arrived, after whatever libmosquitto sent again of the last
      // connection: now what changed here while away, newer than both.
      synced_ = true;
      // Has to happen while held_ is still filled, as held_locked() looks there. With a speed of 5
      // held and a 3 from the broker in the inbox, the 3 is dropped and the 5 goes out below.
      std::erase_if(inbox_, [&](const Received& r) { return held_locked(r.topic); });
      std::deque<Publication> held;
      // send_locked() puts a failed publication back into held_, so the loop must run over a
      // separate queue.
      held.swap(held_);
      for (const Publication& p : held) send_locked(p);
      changed_.notify_all();
    } else {
      ++counts_.received;
      // A message too big is kept as its size only.
      size_t bytes = m.payloadlen > 0 ? static_cast<size_t>(m.payloadlen) : 0;
      std::string payload;
      // The library frees the message after the callback, so the payload is copied. bytes keeps
      // the true size for the refusal in apply().
      if (bytes <= kMostPayloadBytes) payload.assign(static_cast<const char*>(m.payload), bytes);
      inbox_.push_back({std::move(topic), std::move(payload), bytes});
    }
    wake = wake_;
  }
  if (wake) wake();
}

// An id that is not in the set is ignored. Each call wakes flush() to test its condition again.
void BrokerLink::acknowledged(int mid) {
  std::lock_guard lock(mutex_);
  unacknowledged_.erase(mid);
  changed_.notify_all();
}

}  // namespace line
