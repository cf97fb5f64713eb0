// A client of the automation interface, for tests and for marvis-automate.
#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace marvis::platform {

class AutomationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AutomationClient {
 public:
  // Connects, retrying until `wait` has passed (the program may still be starting).
  explicit AutomationClient(const std::filesystem::path& socket_path,
                            std::chrono::milliseconds wait = std::chrono::seconds(10));
  ~AutomationClient();
  AutomationClient(const AutomationClient&) = delete;
  AutomationClient& operator=(const AutomationClient&) = delete;

  // Sends one request and returns the answer. Throws AutomationError when the answer says
  // "ok": false (with its error text) or the connection fails.
  nlohmann::json Call(const nlohmann::json& request);
  // The answer as it came, "ok" false included.
  nlohmann::json CallRaw(const nlohmann::json& request);

  // How long a call waits for its answer; after a time-out the call throws AutomationError and
  // the connection is not used again. Zero (the default): as long as the program takes.
  void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

 private:
  int fd_ = -1;
  std::string pending_;
  std::chrono::milliseconds timeout_{0};
};

}  // namespace marvis::platform
