// The runtime's stores on a real broker: Debian's mosquitto, started by the tests.

#include "line/broker_link.h"

#include <gtest/gtest.h>
#include <mosquitto.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tests/panel/panel_fixture.h"
#include "tests/support/mosquitto_broker.h"

namespace {

using namespace std::chrono_literals;
using test_support::MosquittoBroker;

constexpr const char* kResolution = "parameter<.aufloesung>";

// A publisher of raw messages, as another program on the line might send them.
class RawClient {
 public:
  explicit RawClient(int port) {
    mosquitto_lib_init();
    client_ = mosquitto_new(nullptr, true, nullptr);
    EXPECT_EQ(mosquitto_connect(client_, "127.0.0.1", port, 10), MOSQ_ERR_SUCCESS);
    mosquitto_loop_start(client_);
  }
  ~RawClient() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
  }
  void publish(const std::string& topic, const std::string& payload, bool retain = false) {
    int mid = 0;
    ASSERT_EQ(mosquitto_publish(client_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                payload.data(), 1, retain),
              MOSQ_ERR_SUCCESS);
  }

 private:
  mosquitto* client_ = nullptr;
};

// One panel's runtime on the example of a small project, with its broker link.
struct Panel {
  framework::Instruments instruments;
  std::unique_ptr<runtime::Runtime> runtime;
  std::unique_ptr<line::BrokerLink> link;

  host::Status open(const std::filesystem::path& project, line::BrokerOptions options) {
    auto opened = runtime::Runtime::open(project, "", instruments);
    if (!opened) return opened.failure();
    runtime = std::move(opened).value();
    auto linked = line::BrokerLink::open(*runtime, std::move(options));
    if (!linked) return linked.failure();
    link = std::move(linked).value();
    return {};
  }
  int32_t resolution() { return runtime->variables().read(kResolution).value().to_long().value(); }
  bool active(int32_t alarm) {
    const runtime::Alarm* a = runtime->alarms().find(alarm);
    return a && a->active;
  }
};

class BrokerLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { panel_testing::write_small_project(folder / "project"); }

  line::BrokerOptions options(const std::string& client, bool seed = false) {
    auto parsed = line::parse_broker_address(broker->address());
    EXPECT_TRUE(parsed);
    line::BrokerOptions o = parsed.value();
    o.client_id = client;
    o.seed = seed;
    return o;
  }
  void open(Panel& panel, const std::string& client, bool seed = false) {
    auto opened = panel.open(folder / "project", options(client, seed));
    ASSERT_TRUE(opened) << opened.failure().description;
  }
  // Applies what the panel's broker brings until `done` holds; fails after five seconds.
  static void await(Panel& panel, const std::string& what, const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      panel.link->apply_received();
      if (done()) return;
      std::this_thread::sleep_for(5ms);
    }
    line::LinkStatus st = panel.link->status();
    ADD_FAILURE() << "timed out waiting for " << what << " (connected " << st.connected
                  << ", stale " << st.stale << ", received " << st.received << ", refused "
                  << st.refused << ", waiting " << st.waiting << ")";
  }

  panel_testing::TempFolder folder;
  std::unique_ptr<MosquittoBroker> broker = std::make_unique<MosquittoBroker>();
};

TEST(BrokerAddress, names_host_port_and_topic_root_and_never_a_login) {
  struct Row {
    const char* address;
    const char* host;
    int port;
    bool tls;
    const char* root;
  };
  const Row good[] = {
      {"mqtt://broker.plant", "broker.plant", 1883, false, "line"},
      {"mqtt://10.0.0.7:1884/plant/line4", "10.0.0.7", 1884, false, "plant/line4"},
      {"mqtts://broker:8884/line4/", "broker", 8884, true, "line4"},
      {"mqtts://broker", "broker", 8883, true, "line"},
      {"mqtt://[::1]:1883/l", "::1", 1883, false, "l"},
      {"mqtt://[::1]/l", "::1", 1883, false, "l"},
  };
  for (const Row& row : good) {
    SCOPED_TRACE(row.address);
    auto o = line::parse_broker_address(row.address);
    ASSERT_TRUE(o) << o.failure().description;
    EXPECT_EQ(o.value().host, row.host);
    EXPECT_EQ(o.value().port, row.port);
    EXPECT_EQ(o.value().tls, row.tls);
    EXPECT_EQ(o.value().topic_root, row.root);
  }
  for (const char* bad : {"tcp://broker", "mqtt://", "mqtt://broker:0", "mqtt://broker:x",
                          "mqtt://user:secret@broker", "mqtt://broker/line/#", "mqtt://[::1"}) {
    SCOPED_TRACE(bad);
    auto o = line::parse_broker_address(bad);
    ASSERT_FALSE(o);
    EXPECT_EQ(o.failure().number, line::kBadBrokerAddress);
    EXPECT_EQ(o.failure().description.find("secret"), std::string::npos);
  }
}

TEST_F(BrokerLinkTest, two_panels_on_one_broker_see_each_others_variables_and_alarms) {
  Panel a, b;
  open(a, "panel-a", /*seed=*/true);
  ASSERT_TRUE(a.runtime->variables().write(kResolution, int32_t{1024}));
  ASSERT_TRUE(a.runtime->alarms().raise(1));
  ASSERT_TRUE(a.link->flush(5s));

  // The second panel takes the line's state from the retained topics at its start.
  open(b, "panel-b");
  EXPECT_EQ(b.resolution(), 1024);
  EXPECT_TRUE(b.active(1));
  EXPECT_FALSE(b.link->status().stale);

  // From then on, live in both directions, ad-hoc alarms included.
  ASSERT_TRUE(b.runtime->alarms().clear(1));
  ASSERT_TRUE(b.runtime->variables().write(kResolution, int32_t{800}));
  auto ad_hoc =
      b.runtime->alarms().raise_ad_hoc(1107, 3, runtime::AlarmColour::Yellow, "Door open");
  ASSERT_TRUE(ad_hoc);
  await(a, "b's changes",
        [&] { return a.resolution() == 800 && !a.active(1) && a.active(ad_hoc.value()); });
  EXPECT_EQ(a.runtime->alarms().find(ad_hoc.value())->text, "Door open");

  // A cleared ad-hoc alarm goes in every panel, and a panel that comes later never sees it.
  ASSERT_TRUE(b.runtime->alarms().clear(ad_hoc.value()));
  await(a, "the ad-hoc alarm gone", [&] { return !a.runtime->alarms().find(ad_hoc.value()); });
  Panel c;
  open(c, "panel-c");
  EXPECT_FALSE(c.runtime->alarms().find(ad_hoc.value()));
  EXPECT_EQ(a.link->status().refused + c.link->status().refused, 0u);
}

TEST_F(BrokerLinkTest, bad_messages_are_refused_with_one_line_each_and_change_nothing) {
  Panel a;
  open(a, "panel-a", true);
  RawClient raw(broker->port());
  const std::string var = "line/var/" + std::string(kResolution);
  struct Row {
    const char* why;
    std::string topic;
    std::string payload;
  };
  const Row rows[] = {
      {"not JSON", var, "1024"},
      {"wrong type", var, R"({"type":"String","value":"1024"})"},
      {"a number as text", var, R"({"type":"Integer","value":"1024"})"},
      {"does not fit", var, R"({"type":"Integer","value":70000})"},
      {"no value", var, R"({"type":"Integer"})"},
      {"unknown variable", "line/var/nowhere", R"({"type":"Integer","value":1})"},
      {"unknown alarm", "line/alarm/99", R"({"active":true})"},
      {"alarm without active", "line/alarm/1", R"({"group":1104})"},
      {"another group", "line/alarm/1",
       R"({"group":1105,"class":1,"colour":"red","text":"x","active":true})"},
      {"blue", "line/alarm/77",
       R"({"group":1,"class":1,"colour":"blue","text":"x","active":true})"},
      {"group 0", "line/alarm/77",
       R"({"group":0,"class":1,"colour":"red","text":"x","active":true})"},
      {"too big", var, R"({"type":"Integer","value":1,"pad":")" + std::string(5000, 'x') + "\"}"},
  };
  testing::internal::CaptureStderr();
  for (const Row& row : rows) raw.publish(row.topic, row.payload);
  const uint64_t expected = std::size(rows);
  await(a, "every refusal", [&] { return a.link->status().refused >= expected; });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(a.link->status().refused, expected);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), static_cast<long>(expected)) << err;
  EXPECT_NE(err.find("unknown alarm"), std::string::npos) << err;
  EXPECT_NE(err.find("does not fit Integer"), std::string::npos) << err;
  EXPECT_EQ(a.resolution(), 1280);
  EXPECT_FALSE(a.active(1));
  EXPECT_FALSE(a.runtime->alarms().find(99));
  EXPECT_FALSE(a.runtime->alarms().find(77));
}

TEST_F(BrokerLinkTest, a_broker_that_goes_and_comes_back_loses_nothing) {
  Panel a, b;
  open(a, "panel-a", true);
  open(b, "panel-b");
  broker->stop();
  await(a, "a marks its values stale", [&] { return a.link->status().stale; });
  EXPECT_EQ(a.resolution(), 1280) << "the last values stay";

  // Changes while the broker is away are held, and go out after the reconnect.
  ASSERT_TRUE(a.runtime->variables().write(kResolution, int32_t{1024}));
  ASSERT_TRUE(a.runtime->alarms().raise(2));
  EXPECT_GE(a.link->status().waiting, 2u);
  broker->start();
  await(b, "b gets a's changes", [&] { return b.resolution() == 1024 && b.active(2); });
  await(a, "a is live again", [&] { return !a.link->status().stale; });
  EXPECT_TRUE(a.link->flush(5s));

  // A panel that was away takes the state again from the retained topics.
  ASSERT_TRUE(b.runtime->alarms().clear(2));
  ASSERT_TRUE(b.link->flush(5s));
  Panel c;
  open(c, "panel-c");
  EXPECT_EQ(c.resolution(), 1024);
  EXPECT_FALSE(c.active(2));
}

TEST_F(BrokerLinkTest, a_broker_that_refuses_the_login_is_a_failure_that_names_no_password) {
  broker = std::make_unique<MosquittoBroker>("panel", "right-password");
  Panel a;
  line::BrokerOptions o = options("panel-a");
  o.user = "panel";
  o.password = "wrong-password";
  auto refused = a.open(folder / "project", o);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.failure().number, line::kBrokerRefused);
  EXPECT_NE(refused.failure().description.find("refused the login of 'panel'"), std::string::npos)
      << refused.failure().description;
  EXPECT_EQ(refused.failure().description.find("wrong-password"), std::string::npos)
      << refused.failure().description;

  Panel b;
  o.password = "right-password";
  auto let_in = b.open(folder / "project", o);
  EXPECT_TRUE(let_in) << let_in.failure().description;
}

TEST_F(BrokerLinkTest, a_broker_that_is_not_there_is_a_failure_at_the_start) {
  line::BrokerOptions o = options("panel-a");
  broker.reset();
  Panel a;
  auto opened = a.open(folder / "project", o);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.failure().number, line::kBrokerUnreachable);
}

}  // namespace
