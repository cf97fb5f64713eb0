// Faults the tests switch on per path, and the log of the requests received. Both are shared
// by the server's worker threads and guard themselves.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site/exchange.h"

namespace marvis::site {

enum class FaultKind {
  kDelay,         // wait `value` ms, then answer normally
  kStatus,        // answer status `value` with a short page
  kRedirectLoop,  // 302 back to the same target, body "redirect N"
  kTruncate,      // full Content-Length, about half the body, then close
  kMalformedXml,  // the start of the XML answer, cut inside an element
  kHtml,          // an HTML page with status 200 where something else is expected
  kEmpty,         // status 200 with an empty body
  kClose,         // close the connection without any answer
  kStall,         // headers and part of the body, `value` ms of silence, then the rest
};

// "delay", "status", "redirect-loop", "truncate", "malformed-xml", "html", "close", "stall".
std::optional<FaultKind> ParseFaultKind(std::string_view name);
// Whether the kind needs a value (milliseconds or a status).
bool FaultNeedsValue(FaultKind kind);

struct Fault {
  FaultKind kind = FaultKind::kDelay;
  int value = 0;
  int redirects = 0;  // redirects served since the fault was set
};

class FaultTable {
 public:
  // `path` is a normalized path; a new fault replaces the path's old one and its count.
  void Set(const std::string& path, Fault fault);
  void Clear();
  // The path's fault, if any; a redirect loop's count includes this request.
  std::optional<Fault> Take(const std::string& path);

 private:
  std::mutex mutex_;
  std::map<std::string, Fault> faults_;
};

// The requests received, most recent last: a ring that keeps the last `capacity` of them and
// counts the ones it let go, so a long run never grows it without end.
class RequestLog {
 public:
  static constexpr size_t kDefaultCapacity = 10000;
  static constexpr size_t kMaxLineBytes = 4096;  // a longer line is cut and marked "..."

  explicit RequestLog(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // One line "METHOD TARGET cookie=VALUE", "-" for a request without cookie.
  void Add(const SiteRequest& request);
  void Clear();
  std::string Text();
  // Requests dropped from the front of the ring since the last Clear.
  uint64_t Dropped();

 private:
  const size_t capacity_;
  std::mutex mutex_;
  std::deque<std::string> lines_;
  uint64_t dropped_ = 0;
};

// Bodies of the faults that replace the answer.
std::string FaultStatusPage(int status);
std::string FaultHtmlPage();
// `normal` cut inside an element after about half of it; a made-up start of a document when
// the normal answer is not XML.
std::string MalformedXml(const std::string& normal);

}  // namespace marvis::site
