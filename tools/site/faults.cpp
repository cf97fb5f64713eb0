/*
 * Parses fault names, keeps per-path faults and a bounded request log, each behind its own mutex,
 * and builds the bodies that replace a normal answer. A fault set with FaultTable::Set is read by
 * each request to its path through Take, which bumps a redirect loop's count before returning it,
 * so successive answers differ. RequestLog::Add formats and trims a line before taking the lock,
 * then drops from the front once the ring is full, counting each drop.
 */
#include "site/faults.h"

#include <cctype>

namespace marvis::site {

std::optional<FaultKind> ParseFaultKind(std::string_view name) {
  static const std::map<std::string_view, FaultKind> kKinds = {
      {"delay", FaultKind::kDelay},
      {"status", FaultKind::kStatus},
      {"redirect-loop", FaultKind::kRedirectLoop},
      {"truncate", FaultKind::kTruncate},
      {"malformed-xml", FaultKind::kMalformedXml},
      {"html", FaultKind::kHtml},
      {"close", FaultKind::kClose},
      {"stall", FaultKind::kStall},
      {"empty", FaultKind::kEmpty},
  };
  auto it = kKinds.find(name);
  if (it == kKinds.end()) return std::nullopt;
  return it->second;
}

bool FaultNeedsValue(FaultKind kind) {
  return kind == FaultKind::kDelay || kind == FaultKind::kStatus || kind == FaultKind::kStall;
}

void FaultTable::Set(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  // Resetting here makes a redirect loop set again count from zero, whatever count the caller
  // passed in.
  fault.redirects = 0;
  faults_[path] = fault;
}

void FaultTable::Clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<Fault> FaultTable::Take(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto it = faults_.find(path);
  if (it == faults_.end()) return std::nullopt;
  // The increment is stored before the copy is returned, so the first request on the path sees 1,
  // the second 2.
  if (it->second.kind == FaultKind::kRedirectLoop) ++it->second.redirects;
  return it->second;
}

void RequestLog::Add(const SiteRequest& request) {
  std::string line = request.method + " " + request.target +
                     " cookie=" + (request.cookie.empty() ? "-" : request.cookie);
  // The result is exactly kMaxLineBytes long: with 4096, bytes from index 4093 on become "...",
  // giving 4093 + 3 bytes.
  if (line.size() > kMaxLineBytes) line.replace(kMaxLineBytes - 3, std::string::npos, "...");
  std::lock_guard lock(mutex_);
  // A zero capacity keeps no lines but still counts each request as dropped.
  if (capacity_ == 0) {
    ++dropped_;
    return;
  }
  if (lines_.size() == capacity_) {
    lines_.pop_front();
    ++dropped_;
  }
  lines_.push_back(std::move(line));
}

void RequestLog::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
  dropped_ = 0;
}

uint64_t RequestLog::Dropped() {
  std::lock_guard lock(mutex_);
  return dropped_;
}

std::string RequestLog::Text() {
  std::lock_guard lock(mutex_);
  std::string text;
  for (const std::string& line : lines_)
    text += line + "\n";
  return text;
}

std::string FaultStatusPage(int status) {
  std::string code = std::to_string(status);
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + code +
         "</title></head><body><h1>" + code +
         "</h1><p>服务器暂时无法处理这个请求。</p></body></html>\n";
}

std::string FaultHtmlPage() {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>系统维护</title></head>"
         "<body><h1>系统维护中</h1><p>网站正在维护，请稍后再来。</p></body></html>\n";
}

std::string MalformedXml(const std::string& normal) {
  if (normal.starts_with("<?xml")) {
    // The first tag after the middle, cut after two letters of its name.
    for (size_t at = normal.find('<', normal.size() / 2); at != std::string::npos;
         at = normal.find('<', at + 1)) {
      // A letter after '<' skips closing tags, comments and declarations; requiring at + 3 below
      // the size keeps the cut strictly inside the document, keeping '<' and two letters of the
      // name.
      if (at + 3 < normal.size() && std::isalpha(static_cast<unsigned char>(normal[at + 1])))
        return normal.substr(0, at + 3);
    }
  }
  // Reached when the answer does not start with an XML declaration or no tag after the middle
  // qualifies.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<response><item><ti";
}

}  // namespace marvis::site
