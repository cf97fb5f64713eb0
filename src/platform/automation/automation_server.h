// The automation interface: line-delimited JSON requests on a Unix socket, each carried out on
// the GUI thread against the desktop, answered with one JSON line. Requests and answers are
// described in docs/automation.md.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/api/automation_target.h"
#include "platform/api/desktop.h"

namespace marvis::platform {

class AutomationServer {
 public:
  // Listens at `socket_path` (a stale socket file there is replaced). Throws std::runtime_error
  // when the socket cannot be set up.
  AutomationServer(Desktop& desktop, AutomationTarget& target, std::filesystem::path socket_path);
  ~AutomationServer();  // stops serving and removes the socket file
  AutomationServer(const AutomationServer&) = delete;
  AutomationServer& operator=(const AutomationServer&) = delete;

  // One request line to one answer line, on the GUI thread. Public for tests.
  std::string HandleLine(const std::string& line);

 private:
  void Serve();
  void ServeClient(int client);

  Desktop& desktop_;
  AutomationTarget& target_;
  std::filesystem::path socket_path_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace marvis::platform
