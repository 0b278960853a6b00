#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"
#include "line/topics.h"
#include "runtime/runtime.h"

struct mosquitto;
struct mosquitto_message;

namespace line {

// The failure numbers of a broker that cannot be used.
inline constexpr int32_t kBrokerUnreachable = static_cast<int32_t>(0x80041040u);
inline constexpr int32_t kBrokerRefused = static_cast<int32_t>(0x80041041u);
inline constexpr int32_t kBadBrokerAddress = static_cast<int32_t>(0x80041042u);

// Where the line's broker is and how the panel logs in.
struct BrokerOptions {
  std::string host;
  int port = 1883;
  bool tls = false;                 // mqtts://
  std::filesystem::path ca_file;    // the CA certificates that sign the broker's (mqtts)
  std::string topic_root = "line";  // the URL's path
  std::string user;                 // empty: no login
  std::string password;             // never logged
  std::string client_id;            // empty: "corvane-HOST-PID"
  bool seed = false;                // publishes the project's variables and alarms the broker lacks
  std::chrono::milliseconds start_wait{5000};  // for the connection and the retained state

  // "mqtt://HOST:PORT/ROOT", without the login.
  std::string address() const;
};

// Takes "mqtt://HOST[:PORT][/ROOT]" (port 1883) or "mqtts://..." (port 8883); returns the
// options. Fails with kBadBrokerAddress for anything else, and for a user or password in
// the address: the command line is no place for them.
host::Result<BrokerOptions> parse_broker_address(std::string_view address);

// Takes the options and a credentials file (empty: none); fills in the login: the file's
// first line is the user name and its second the password; without a file, the
// environment's CORVANE_BROKER_USER and CORVANE_BROKER_PASSWORD. Fails with 53 for a file
// that cannot be read.
host::Status read_credentials(BrokerOptions& options, const std::filesystem::path& file);

// The broker as a command line names it: --broker ADDRESS, --broker-ca FILE,
// --broker-credentials FILE, --seed.
struct BrokerArguments {
  std::string address;  // empty: no broker
  std::filesystem::path ca_file;
  std::filesystem::path credentials;
  bool seed = false;
};

// Takes the arguments; returns the options (none without an address). Fails as
// parse_broker_address and read_credentials fail, and with kBadBrokerAddress for --seed,
// --broker-ca or --broker-credentials without --broker.
host::Result<std::optional<BrokerOptions>> broker_options(const BrokerArguments& arguments);

// What the panel shows of its broker.
struct LinkStatus {
  bool connected = false;
  bool stale = true;  // not connected, or the retained state not taken again yet
  uint64_t received = 0;
  uint64_t refused = 0;
  uint64_t published = 0;
  size_t waiting = 0;  // publications not yet acknowledged, or held while disconnected
};

// The runtime's variable and alarm stores connected to the line's broker, beside the YAML
// project: what changes here is published, what others publish changes the stores here.
//
// MQTT 5, QoS 1, a persistent session (clean start off, session expiry 300 s). Variables
// and alarms are retained topics; on every connection the panel subscribes and takes the
// retained state, marked complete by a message to its own sync topic. Broker loss: the
// stores keep their last values (status().stale) and what changes meanwhile is held; after
// the reconnect the retained state is taken again, except for the topics changed here
// meanwhile, whose held changes then go out and win. A bad message is refused with one line on
// standard error and changes nothing.
//
// Threads: libmosquitto's network thread receives into a queue and calls on_received();
// the stores change only in apply_received(), on the thread that owns the runtime, which
// is also the only thread whose store changes publish.
class BrokerLink {
 public:
  // Takes the runtime (which must outlive the link) and the options; connects, waits for
  // the retained state and applies it, and seeds the broker when asked. Fails with
  // kBrokerUnreachable when no connection comes within start_wait, with kBrokerRefused
  // (the broker's reason in the description) when the broker refuses the login.
  static host::Result<std::unique_ptr<BrokerLink>> open(runtime::Runtime& runtime,
                                                        BrokerOptions options);
  // Publishes what is still held (up to a second), disconnects and unhooks the stores.
  ~BrokerLink();
  BrokerLink(const BrokerLink&) = delete;
  BrokerLink& operator=(const BrokerLink&) = delete;

  // Applies the messages received so far to the stores; returns how many changed
  // something. Owner's thread only.
  size_t apply_received();

  // Called on the network thread when a message or a change of the connection arrives:
  // the owner's thread should call apply_received() soon.
  void on_received(std::function<void()> wake);

  // Waits until every publication has been acknowledged, at most `timeout`; returns
  // whether it was.
  bool flush(std::chrono::milliseconds timeout);

  LinkStatus status() const;
  const BrokerOptions& options() const { return options_; }

 private:
  struct Received {
    std::string topic;
    std::string payload;  // empty when it was too big
    size_t bytes = 0;
  };
  struct Publication {
    std::string topic;
    std::string payload;
    bool retain = true;
  };

  BrokerLink(runtime::Runtime& runtime, BrokerOptions options);
  host::Status connect();
  void hook_stores();
  void seed(const std::set<std::string>& present);
  void apply(const Received& message, bool& changed);
  void refuse(const std::string& topic, const std::string& why);
  void publish(Publication publication);
  void send_locked(const Publication& publication);
  bool held_locked(const std::string& topic) const;

  // libmosquitto's callbacks, on its network thread.
  void connected(int reason);
  void disconnected(int reason);
  void message(const mosquitto_message& message);
  void acknowledged(int mid);

  runtime::Runtime& runtime_;
  BrokerOptions options_;
  Topics topics_;
  mosquitto* client_ = nullptr;
  runtime::Subscription variable_changes_;
  std::function<void(const runtime::Alarm&)> earlier_alarm_hook_;
  std::function<void(int32_t)> earlier_screen_hook_;
  bool hooked_ = false;
  bool applying_ = false;                  // the stores change by a message: nothing to publish
  std::set<std::string> received_topics_;  // since the connection, until the sync

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  std::deque<Received> inbox_;
  std::deque<Publication> held_;  // while disconnected
  std::set<int> unacknowledged_;  // message ids sent, not yet acknowledged
  std::function<void()> wake_;
  bool connected_ = false;
  bool synced_ = false;         // the retained state of this connection is in the inbox
  std::optional<int> refusal_;  // the broker's reason for refusing the login
  LinkStatus counts_;
};

}  // namespace line
