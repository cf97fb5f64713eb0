/*
 * Implements a blocking client for the line-delimited JSON automation socket. The constructor
 * retries socket and connect every 20 ms until the wait deadline passes. CallRaw writes one
 * request line, then reads until a newline appears in pending_, keeping any bytes after that line
 * for the next call. Call adds the check of the answer's "ok" field. With a time-out set, a call
 * that runs out of time closes the descriptor, and every later call then throws at once.
 */
#include "platform/automation/automation_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace marvis::platform {

AutomationClient::AutomationClient(const std::filesystem::path& socket_path,
                                   std::chrono::milliseconds wait) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the terminating NUL that strcpy writes, which is why the test is >=
  // rather than >.
  if (socket_path.string().size() >= sizeof address.sun_path)
    throw AutomationError("socket path too long");
  std::strcpy(address.sun_path, socket_path.c_str());
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // Each attempt makes a fresh socket, because one whose connect failed is closed below rather
    // than reused.
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      return;
    // The error text is taken before close, which may change errno.
    std::string error = std::strerror(errno);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (std::chrono::steady_clock::now() >= deadline)
      throw AutomationError("cannot connect to " + socket_path.string() + ": " + error);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

AutomationClient::~AutomationClient() {
  if (fd_ >= 0) ::close(fd_);
}

nlohmann::json AutomationClient::CallRaw(const nlohmann::json& request) {
  if (fd_ < 0) throw AutomationError("the automation connection is closed");
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  // Waits for `events` on the connection until the deadline; throws when it has passed.
  auto wait = [&](short events) {
    // A zero or negative timeout skips polling entirely, so send and read block for as long as the
    // program takes.
    if (timeout_.count() <= 0) return;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{fd_, events, 0};
      // Once the deadline has passed, poll is not called and rc is 0, which leads to the time-out
      // branch below.
      int rc = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
      if (rc > 0) return;
      if (rc < 0 && errno == EINTR) continue;
      ::close(fd_);  // a late answer must not be taken for the next call's
      fd_ = -1;
      throw AutomationError("no answer from the program within " +
                            std::to_string(timeout_.count()) + " ms");
    }
  };
  std::string line = request.dump() + "\n";
  for (size_t sent = 0; sent < line.size();) {
    wait(POLLOUT);
    ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw AutomationError("the program closed the automation connection");
    sent += static_cast<size_t>(n);
  }
  char buffer[4096];
  size_t end;
  // An answer may already be buffered from an earlier read, so pending_ is searched before reading
  // again. A single read can also bring more than one line.
  while ((end = pending_.find('\n')) == std::string::npos) {
    wait(POLLIN);
    ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) throw AutomationError("the program closed the automation connection");
    pending_.append(buffer, static_cast<size_t>(got));
  }
  std::string answer = pending_.substr(0, end);
  // Erasing through the newline leaves only the bytes that belong to later answers.
  pending_.erase(0, end + 1);
  return nlohmann::json::parse(answer);
}

nlohmann::json AutomationClient::Call(const nlohmann::json& request) {
  nlohmann::json answer = CallRaw(request);
  // A missing "ok" counts as a failure, and a missing "error" gives the text "request failed".
  if (!answer.value("ok", false)) throw AutomationError(answer.value("error", "request failed"));
  return answer;
}

}  // namespace marvis::platform
