// The automation interface: line-delimited JSON requests on a Unix socket, each carried out on
// the GUI thread against the desktop, answered with one JSON line. Requests and answers are
// described in docs/automation.md.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/api/automation_target.h"
#include "platform/api/desktop.h"

namespace marvis::platform {

// The interface drives the program (it clicks, types, writes files where it is told), so only
// the program's own user may use it: the socket file has mode 0600, and a connection whose peer
// runs as another user is refused. Each client is served on a thread of its own, so a client
// that connects and says nothing holds up nobody; requests still run one at a time on the GUI
// thread.
class AutomationServer {
 public:
  // The longest request line; a longer one is answered with an error and the connection ends.
  static constexpr size_t kMaxLineBytes = 1 << 20;
  static constexpr size_t kMaxClients = 32;

  // Listens at `socket_path` (a stale socket file there is replaced). Throws std::runtime_error
  // when the socket cannot be set up.
  AutomationServer(Desktop& desktop, AutomationTarget& target, std::filesystem::path socket_path);
  ~AutomationServer();  // stops serving and removes the socket file
  AutomationServer(const AutomationServer&) = delete;
  AutomationServer& operator=(const AutomationServer&) = delete;

  // One request line to one answer line, on the GUI thread. Once the program's loop has ended,
  // "ping", "shell_log", "dialog_log" and "let_go" are still answered. Public for tests.
  std::string HandleLine(const std::string& line);

  // Waits until a client sends "let_go" after the loop has ended, or `limit` passes.
  void WaitForRelease(std::chrono::milliseconds limit);

 private:
  struct Client;

  void Serve();
  void ServeClient(int client);
  // Waits until `fd` has one of `events`; false once the server stops.
  bool WaitFor(int fd, short events) const;
  bool SendAll(int fd, const std::string& text) const;

  Desktop& desktop_;
  AutomationTarget& target_;
  std::filesystem::path socket_path_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
  std::vector<std::unique_ptr<Client>> clients_;  // the accepting thread's
  std::mutex release_mutex_;
  std::condition_variable release_cv_;
  bool released_ = false;
};

}  // namespace marvis::platform
