// Test support: the reference site (marvis-site) as a child process on a free port, with its
// control paths for faults, the request log and publishing a new version or package.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace marvis::test {

class SiteProcess {
 public:
  // Starts the site with "--port 0" and `extra_args`, and waits a few seconds for its
  // "listening on" line; throws std::runtime_error with the reason when it does not come.
  explicit SiteProcess(const std::vector<std::string>& extra_args = {});
  ~SiteProcess();  // stops the site (SIGTERM, then SIGKILL) and reaps it
  SiteProcess(const SiteProcess&) = delete;
  SiteProcess& operator=(const SiteProcess&) = delete;

  int Port() const { return port_; }
  const std::string& Home() const { return home_; }  // "http://127.0.0.1:PORT"

  // A fault for one path (the site normalizes it as it does requests); `value` may be empty.
  void SetFault(const std::string& path, const std::string& kind, const std::string& value = {});
  // Removes every fault and empties the log.
  void ClearFaults();
  // The requests received since the last clear, one "METHOD TARGET cookie=..." each.
  std::vector<std::string> Log();
  // Beta.txt answers "text\r\ndate\r\n" from now on.
  void PublishVersion(const std::string& text, const std::string& date);
  // The update package is packed anew from `folder` (absolute).
  void PublishPackage(const std::string& folder);

 private:
  void Stop();

  pid_t pid_ = -1;
  int output_ = -1;
  int port_ = 0;
  std::string home_;
};

}  // namespace marvis::test
