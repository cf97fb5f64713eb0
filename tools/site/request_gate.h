// The site's front door: accepts connections and holds each, on one thread for all of them,
// until a whole request (head and body) has arrived; only then does one of the workers serve
// it. A client that sends its request a byte at a time (or not at all) therefore occupies no
// worker, and one whose request is not whole within the request time is answered 408 and let
// go. Between requests a kept-alive connection waits here too.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Stream;
}

namespace marvis::site {

struct GateLimits {
  size_t max_head = 64 * 1024;                    // request line and headers; more is answered 431
  size_t max_body = 1024 * 1024;                  // a larger declared body is answered 413
  std::chrono::milliseconds request_time{10000};  // from the request's first byte to its last
  std::chrono::milliseconds idle_time{2000};      // a kept-alive connection waiting for more
  size_t max_waiting = 512;                       // connections held at once; the oldest goes first
  size_t workers = 32;
  size_t max_requests_per_connection = 100;
};

class RequestGate {
 public:
  // Serves the one whole request that `stream` holds. `close_connection` asks for it to be the
  // last; `connection_closed` comes back true when the request or the answer ends the
  // connection. Returns false when the connection must not be used again.
  using Serve =
      std::function<bool(httplib::Stream& stream, bool close_connection, bool& connection_closed)>;

  // Binds `bind`:`port` (port 0: any free port) and listens with a backlog for bursts. Throws
  // std::runtime_error when the address cannot be bound.
  RequestGate(const std::string& bind, int port, GateLimits limits, Serve serve);
  ~RequestGate();
  RequestGate(const RequestGate&) = delete;
  RequestGate& operator=(const RequestGate&) = delete;

  int port() const;
  int listening_socket() const;
  // Serves on the calling thread until Stop.
  void Run();
  // From any thread; waits for nothing.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace marvis::site
