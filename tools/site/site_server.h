// The site's HTTP server: one listening socket answering every path of SiteRoutes, with the
// control paths under "/_site/" (faults, log, a new version or package) that the tests use.
#pragma once

#include <memory>
#include <string>

#include "site/site_data.h"

namespace marvis::site {

class SiteServer {
 public:
  // Binds `bind`:`port` at once (port 0: any free port). Throws std::runtime_error when the
  // address cannot be bound.
  SiteServer(SiteData data, std::string package, const std::string& bind, int port);
  ~SiteServer();
  SiteServer(const SiteServer&) = delete;
  SiteServer& operator=(const SiteServer&) = delete;

  int port() const;
  // "http://127.0.0.1:PORT": the address every absolute link of the site starts with.
  const std::string& home() const;

  // Serves on the calling thread until Stop.
  void Run();
  // From any thread; requests being served are cut short (delays and stalls end early).
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace marvis::site
