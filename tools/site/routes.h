// Everything the site answers, by path: the rebate site, the marketplace, its pictures and the
// gateway. Paths are matched in their normalized form (web_text.h). Thread-safe: the sessions
// are the only state that changes, and they guard themselves.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>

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

 private:
  using Handler = std::function<Reply(const SiteRequest&)>;

  void AddRoutes();
  Reply NotFound() const;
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
  const std::string version_text_;
  const std::string key_configuration_;
  const std::string package_;
  std::map<std::string, std::string> pictures_;  // "<id>.jpg" and "<id>.jpg_b.jpg", lower case
  std::map<std::string, Handler> routes_;        // by normalized path

  std::mutex sessions_mutex_;
  std::map<std::string, int> sessions_;  // cookie value -> user id
  std::mt19937_64 random_;               // under sessions_mutex_
};

}  // namespace marvis::site
