// The rebate site's HTML pages (UTF-8) and its announcement feed. The user centre pages hold
// the markers the client's account worker cuts its values from, so their text around the
// values is fixed; everything else is layout.
#pragma once

#include <string>
#include <string_view>

#include "site/exchange.h"

namespace marvis::site {

// A page of the site's own look.
std::string SitePage(const SiteContext& context, std::string_view title, std::string_view body);
// A short page for errors and notices.
std::string NoticePage(const SiteContext& context, std::string_view title, std::string_view text);

std::string HomePage(const SiteContext& context);
// The answers to the login form: only the accepted one mentions "center.php", which is how the
// client tells them apart.
std::string LoginAcceptedPage(const SiteContext& context, const SiteUser& user);
std::string LoginRefusedPage(const SiteContext& context, std::string_view reason);
std::string LoginRequiredPage(const SiteContext& context);
std::string UserCenterPage(const SiteContext& context, const SiteUser& user);
// home + "/?rec=" + id
std::string RecommendationLink(const SiteContext& context, const SiteUser& user);
std::string RecommendationPage(const SiteContext& context, const SiteUser& user);
std::string RegisterPage(const SiteContext& context);
std::string PasswordRecoveryPage(const SiteContext& context);

// The account pages opened through GetLogin.php: "dingdan", "member", "tixian", "zhmx"
// (compared without regard to case). Empty for another type.
std::string AccountPage(const SiteContext& context, const SiteUser& user, std::string_view type);
std::string SearchPage(const SiteContext& context, const SiteUser& user, std::string_view keyword);
std::string LoginFailedPage(const SiteContext& context);

// The three browser tabs, the message window's page, an announcement's own page.
std::string HotShopPage(const SiteContext& context);
std::string MallShopPage(const SiteContext& context);
std::string HelpPage(const SiteContext& context);
std::string MessagePage(const SiteContext& context);
std::string AnnouncementPage(const SiteContext& context, const SiteAnnouncement& announcement);
// "gg.xml": "ggList" with one "ggItem" ("type", "Url") per announcement.
std::string AnnouncementFeed(const SiteContext& context);

// fx.php: `sharer` may be null (unknown user id).
std::string SharePage(const SiteContext& context, const SiteUser* sharer, const SiteItem& item);

}  // namespace marvis::site
