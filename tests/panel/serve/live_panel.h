#pragma once

// The live panel on the loopback for the serve tests: a copy of the example project, its
// own registry and error log, and helpers to post inputs and wait for the snapshot.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "panel/serve/serve.h"
#include "tests/panel/panel_fixture.h"

namespace panel_testing {

using namespace std::chrono_literals;
using nlohmann::json;

// A copy of the example project, a registry and an error log of its own, and the panel
// serving them on a free loopback port.
class LivePanel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(std::filesystem::path(CORVANE_SOURCE_DIR) / "examples" / "line-unit",
                          project(), std::filesystem::copy_options::recursive);
    options_.project = project();
    options_.port = 0;
    options_.library = CORVANE_CONTROL_LIBRARY;
    options_.registry = temp_ / "registry.json";
    options_.error_log = temp_ / "errors.jsonl";
  }
  void TearDown() override {
    if (server_) server_->stop();
  }

  std::filesystem::path project() const { return temp_ / "project"; }

  void start() {
    auto started = panel::PanelServer::start(options_);
    ASSERT_TRUE(started) << started.failure().description;
    server_ = std::move(started).value();
    host_ = "127.0.0.1:" + std::to_string(server_->port());
    wait_for("the page shown", [](const json& s) { return s["state"]["page"]["visible"] == true; });
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_connection_timeout(2);
    c.set_read_timeout(10);
    return c;
  }

  httplib::Headers origin() const { return {{"Origin", "http://" + host_}}; }

  httplib::Result post(const std::string& endpoint, const json& body) const {
    return client().Post(("/api/" + endpoint).c_str(), origin(), body.dump(), "application/json");
  }

  json state() const {
    auto res = client().Get("/api/state");
    if (!res || res->status != 200) return json::object();
    return json::parse(res->body);
  }

  // Polls the state until `ready` holds; fails the test after five seconds.
  json wait_for(const std::string& what, const std::function<bool(const json&)>& ready) const {
    auto until = std::chrono::steady_clock::now() + 5s;
    json s;
    while (std::chrono::steady_clock::now() < until) {
      s = state();
      if (!s.empty() && ready(s)) return s;
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "timed out waiting for " << what;
    return s;
  }

  // Confirms every message box the page shows until none is open for half a second;
  // returns their texts.
  std::vector<std::string> confirm_boxes() const {
    std::vector<std::string> texts;
    json last_confirmed;
    auto quiet_since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - quiet_since < 500ms) {
      json s = state();
      // The snapshot after a confirm may still show that box for a moment.
      if (s.contains("message_box") && s["message_box"].is_object() &&
          s["message_box"]["id"] != last_confirmed) {
        last_confirmed = s["message_box"]["id"];
        texts.push_back(s["message_box"]["text"]);
        auto res = post("confirm", {{"box", s["message_box"]["id"]}});
        EXPECT_TRUE(res && res->status == 200);
        quiet_since = std::chrono::steady_clock::now();
      }
      std::this_thread::sleep_for(20ms);
    }
    return texts;
  }

  // Opens a message box: an ad-hoc alarm whose symbol picture is missing, then key 3,
  // whose walk-through asks the page for that symbol first. Returns the box.
  json open_symbol_box() {
    auto raised = post("alarms/raise", {{"group", 1104},
                                        {"class", 1},
                                        {"colour", "red"},
                                        {"text", "Symbol gone"},
                                        {"symbol", "Symbols\\Gone.bmp"}});
    EXPECT_TRUE(raised && raised->status == 200);
    wait_for("key 3 active",
             [](const json& s) { return s["state"]["footer"]["keys"][2]["active"] == true; });
    auto clicked = post("click", {{"key", 3}});
    EXPECT_TRUE(clicked && clicked->status == 202) << (clicked ? clicked->body : "no answer");
    json s =
        wait_for("the message box", [](const json& st) { return st["message_box"].is_object(); });
    return s["message_box"];
  }

  TempFolder temp_;
  panel::ServeOptions options_;
  std::unique_ptr<panel::PanelServer> server_;
  std::string host_;
};

}  // namespace panel_testing
