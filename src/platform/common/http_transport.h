// Moves HTTP requests and responses over the network: the one place that uses libcurl.
//
// It sends exactly one request per Perform() and never follows redirects; redirect policy,
// form encoding and status handling belong to the callers. A connection owns one curl handle,
// so connections to the same host and port are reused and, when enabled, cookies set by
// responses are kept and sent by this connection only. A connection is used by one thread at a
// time; Abort() and AbortAllTransfers() may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace marvis::platform {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;             // an "http://" address
  bool http10 = false;         // request line version 1.0 instead of 1.1
  std::vector<HttpHeader> headers;
  std::string body;  // sent with a POST
  bool fresh_connection = false;
  int default_port = 80;  // used when the address names no port
  long connect_timeout_ms = 15000;
  // The transfer fails when less than one byte a second arrives for this long: a server that
  // stops answering cannot hang the caller.
  long stall_timeout_s = 30;
};

struct HttpResponseHead {
  int status = 0;
  std::string status_line;  // "HTTP/1.1 404 Not Found", without the line end
  std::vector<HttpHeader> headers;

  // The first header of that name (ignoring case), if any.
  std::optional<std::string> Header(std::string_view name) const;
};

class HttpTransportError : public std::runtime_error {
 public:
  enum class Kind { Network, Aborted };
  HttpTransportError(Kind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  Kind ErrorKind() const { return kind_; }

 private:
  Kind kind_;
};

class HttpConnection {
 public:
  // Called with each piece of the body as it arrives, after the head is complete.
  using BodySink = std::function<void(const HttpResponseHead& head, std::string_view chunk)>;
  // Called repeatedly with bytes received so far and the announced total (0 if none); returning
  // false stops the transfer (it then fails with Kind::Aborted).
  using ProgressSink = std::function<bool(uint64_t received, uint64_t total)>;

  explicit HttpConnection(bool keep_cookies);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Sends the request and reads the whole response. Throws HttpTransportError when the
  // exchange fails (name resolution, connection, transfer, time-out, abort).
  HttpResponseHead Perform(const HttpRequest& request, const BodySink& body,
                           const ProgressSink& progress = {});

  // Makes the running and every later transfer of this connection fail as aborted.
  void Abort() { aborted_ = true; }

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::atomic<bool> aborted_{false};
};

// GETs `url`, following up to `max_redirects` 3xx answers that name a Location. The body sink
// sees only the body of the answer that is not followed; the last answer's head is returned.
HttpResponseHead GetFollowingRedirects(HttpConnection& connection, std::string_view url,
                                       int max_redirects, const HttpConnection::BodySink& body,
                                       const HttpConnection::ProgressSink& progress = {});

// At program exit: every running transfer of every connection fails as aborted at its next
// progress check, and every later one at once.
void AbortAllTransfers();
bool TransfersAborted();

// The absolute address `relative` names when found in a response to `base`.
std::string ResolveUrl(std::string_view base, std::string_view relative);

// Addresses built by the program may hold bytes a request line cannot carry (a blank inside a
// value, GBK bytes of a nick). They travel percent-encoded: every byte outside printable ASCII,
// the blank, '"', '<', '>', '\', '^', '`', '{', '|' and '}' becomes "%XX". Everything else,
// "%" included, is sent as it stands, so an address that is already encoded stays unchanged.
std::string SendableUrl(std::string_view url);

}  // namespace marvis::platform
