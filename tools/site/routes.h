// Everything the site answers, by path: the rebate site, the marketplace, its pictures and the
// gateway. Paths are matched in their normalized form (web_text.h). Thread-safe: the sessions
// and the published version and package are the only state that changes, each under its lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#include "site/exchange.h"
#include "site/site_data.h"

namespace marvis::site {

inline constexpr std::string_view kSessionCookie = "MARVISSESSION";

class SiteRoutes {
 public:
  // `home` is the address the site is reached at, `package` the update package's bytes.
  SiteRoutes(SiteData data, std::string home, std::string package);
  SiteRoutes(const SiteRoutes&) = delete;
  SiteRoutes& operator=(const SiteRoutes&) = delete;

  Reply Answer(const SiteRequest& request);

  // From now on "Beta.txt" answers this version text and date.
  void PublishVersion(std::string_view text, std::string_view date);
  // From now on "renova.zip" answers these bytes.
  void PublishPackage(std::string package);

 private:
  using Handler = std::function<Reply(const SiteRequest&)>;

  void AddRoutes();
  Reply NotFound() const;
  // The file as published when called.
  std::shared_ptr<const std::string> Published(const std::shared_ptr<const std::string>& file);
  Reply CheckLogin(const SiteRequest& request);
  Reply UserPage(const SiteRequest& request,
                 std::string (*page)(const SiteContext&, const SiteUser&));
  Reply GetLogin(const SiteRequest& request) const;
  Reply GoItem(const SiteRequest& request) const;
  Reply Share(const SiteRequest& request) const;
  Reply MarketItem(const SiteRequest& request) const;
  Reply EntryRedirect(const SiteRequest& request) const;
  Reply Picture(const SiteRequest& request) const;

  // The user whose login form fields are in `form` and whose password matches, or null.
  const SiteUser* CheckForm(const std::string& form) const;
  const SiteUser* SessionUser(const std::string& cookie);
  std::string NewSession(const SiteUser& user);

  const SiteData data_;
  const SiteContext context_;
  const std::string key_configuration_;
  // Replaced whole while requests are served: a request takes a reference under the lock and
  // sends what it took, never a half-replaced file.
  std::mutex published_mutex_;
  std::shared_ptr<const std::string> version_text_;  // under published_mutex_
  std::shared_ptr<const std::string> package_;       // under published_mutex_
  std::map<std::string, std::string> pictures_;      // "<id>.jpg" and "<id>.jpg_b.jpg", lower case
  std::map<std::string, Handler> routes_;            // by normalized path

  std::mutex sessions_mutex_;
  std::map<std::string, int> sessions_;  // cookie value -> user id
  std::mt19937_64 random_;               // under sessions_mutex_
};

}  // namespace marvis::site
