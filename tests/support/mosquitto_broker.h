#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/temp_directory.h"

namespace test_support {

// Debian's mosquitto, started by the test on a free loopback port with a configuration of
// its own (no system service): retained messages and sessions persist across stop() and
// start() in the broker's folder. With a user, only that login is let in.
class MosquittoBroker {
 public:
  static constexpr const char* kProgram = "/usr/sbin/mosquitto";

  explicit MosquittoBroker(std::string user = {}, std::string password = {})
      : user_(std::move(user)), password_(std::move(password)) {
    port_ = free_port();
    write_config();
    start();
  }
  ~MosquittoBroker() { stop(); }
  MosquittoBroker(const MosquittoBroker&) = delete;
  MosquittoBroker& operator=(const MosquittoBroker&) = delete;

  int port() const { return port_; }
  std::string address(const std::string& root = "line") const {
    return "mqtt://127.0.0.1:" + std::to_string(port_) + "/" + root;
  }

  // Starts the broker and waits until it takes connections.
  void start() {
    if (pid_ > 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      std::string log = (folder_ / "mosquitto.log").string();
      if (freopen(log.c_str(), "a", stdout) == nullptr ||
          freopen(log.c_str(), "a", stderr) == nullptr) {
        _exit(126);
      }
      std::string config = (folder_ / "mosquitto.conf").string();
      execl(kProgram, kProgram, "-c", config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!accepts() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(accepts()) << "mosquitto did not start on port " << port_;
  }

  // Stops the broker (it saves what it holds) and waits until it has gone.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  static int free_port() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
  }

  bool accepts() const {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
  }

  void write_config() {
    std::ofstream config(folder_ / "mosquitto.conf");
    config << "listener " << port_ << " 127.0.0.1\n"
           << "persistence true\n"
           << "persistence_location " << folder_.path().string() << "/\n";
    // Started as root, mosquitto would drop to its own user, who cannot write our folder.
    if (const passwd* me = getpwuid(geteuid())) config << "user " << me->pw_name << "\n";
    if (user_.empty()) {
      config << "allow_anonymous true\n";
      return;
    }
    std::filesystem::path passwords = folder_ / "passwords";
    std::string command = "/usr/bin/mosquitto_passwd -b -c '" + passwords.string() + "' '" + user_ +
                          "' '" + password_ + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "mosquitto_passwd";
    config << "allow_anonymous false\npassword_file " << passwords.string() << "\n";
  }

  TempDirectory folder_;
  std::string user_;
  std::string password_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace test_support
