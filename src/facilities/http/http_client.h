// THttpClient: plain-HTTP requests for both programs (version text, key configuration, item
// pictures, the rebate site's login and account pages).
//
// The rules are ours: the form encoding, the redirect loop (same method and body, a bounded
// number of requests per call), which statuses are errors, cookies kept per instance. The
// platform transport only moves the bytes. An instance is used by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/stream.h"

namespace marvis {

namespace platform {
class HttpConnection;
}

// The facility's one error type.
//   Protocol:    an answer whose status is not 2xx and not a followed redirect; ErrorCode() is
//                the status, what() the status line ("HTTP/1.1 404 Not Found"), ErrorBody()
//                the answer's body.
//   Network:     name resolution, connection, transfer or time-out failure; what() says which.
//   Unsupported: an address the client cannot serve: "IOHandler value is not valid" for https.
//   Aborted:     the program stopped every transfer (at exit) or the instance was aborted.
class EHttpError : public std::runtime_error {
 public:
  enum class Kind { Protocol, Network, Unsupported, Aborted };
  EHttpError(Kind kind, const std::string& message, int code = 0, std::string body = {})
      : std::runtime_error(message), kind_(kind), code_(code), body_(std::move(body)) {}

  Kind ErrorKind() const { return kind_; }
  int ErrorCode() const { return code_; }
  const std::string& ErrorBody() const { return body_; }

 private:
  Kind kind_;
  int code_;
  std::string body_;
};

enum class THttpVersion { Http10, Http11 };

class THttpClient {
 public:
  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // Settings, with the values every instance starts with.
  int Port = 80;                                        // when the address names no port
  THttpVersion ProtocolVersion = THttpVersion::Http11;  // for GET; a POST goes as HTTP/1.0
  std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
  std::string Accept = "text/html, */*";
  std::string ContentType = "text/html";
  bool HandleRedirects = false;
  int RedirectMaximum = 15;  // requests sent for one call, the first included
  bool AllowCookies = true;
  bool ForceEncodeParams = true;  // encode the values of form fields
  // Additions of ours: neither exists in the settings the callers were written against, and
  // every caller treats a failure as a missing answer, so bounding the waits is safe.
  long ConnectTimeoutMs = 15000;  // a host that does not accept the connection
  long StallTimeoutS = 30;        // an answer that stops arriving (less than 1 byte/s)
  long TotalTimeoutMs = 0;        // a whole call, redirects included; 0: no bound
  uint64_t MaxBodyBytes = 0;      // an answer's body; 0: no bound

  std::string GetText(std::string_view url);
  // Writes the final answer's body into `stream` from its position; after a failure the part
  // received stays in the stream.
  void GetToStream(std::string_view url, platform::Stream& stream);
  // `fields` are "name=value" lines. Returns the final answer's body.
  std::string PostForm(std::string_view url, const std::vector<std::string>& fields);

  // Makes the running and every later request of this instance fail (Kind::Aborted). Any
  // thread: a worker's owner stops the worker's transfer this way.
  void Abort() { aborted_ = true; }

  // The body a form post sends: values encoded, lines joined by "&" (with two or more lines a
  // final "&" too), blanks and control characters trimmed.
  static std::string EncodeForm(const std::vector<std::string>& fields, bool encode_values);

 private:
  struct Call;
  void Run(Call& call);

  std::unique_ptr<platform::HttpConnection> connection_;
  bool cookies_enabled_ = false;
  std::atomic<bool> aborted_{false};
};

// At program exit: every transfer of every instance stops at its next progress check and
// every later request fails at once.
void AbortAllHttpTransfers();

}  // namespace marvis
