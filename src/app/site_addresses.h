// The addresses the client opens in a browser: the rebate site's account pages, search and
// go-shopping page, and the microblog share pages. Texts are GBK as the program holds them;
// what the Parts put into an address unescaped stays unescaped.
#pragma once

#include <string>
#include <string_view>

namespace marvis {

class TCommon;

// The account pages: "tixian", "member", "zhmx", "dingdan". The name goes in as it is, the
// password as its MD5 digest.
std::string AccountPageUrl(std::string_view home, std::string_view user_name,
                           std::string_view password, std::string_view type);
// The search: the text as UTF-8, every byte percent-encoded, blanks as "+".
std::string SearchUrl(std::string_view home, std::string_view user_name, std::string_view password,
                      std::string_view text_gbk);
// The rebate site's redirect page for an affiliate link, in Base64 (not escaped further);
// empty when the link is blank.
std::string GoShopUrl(std::string_view home, std::string_view click_url);

enum class TShareService { Sina, Tencent };

// The share page's "appkey" of each service.
std::string_view ShareAppKey(TShareService service);
// The service's share page (its scheme and host from the deployment, "/share/share.php").
std::string SharePage(const TCommon& common, TShareService service);
// The product's own recommendation, shared from the login window.
std::string ShareProductUrl(const TCommon& common, TShareService service);
// The share page for the current item: its title (UTF-8, percent-encoded) directly followed
// by the item's link on the rebate site (user id and item id), and its picture address; empty
// when no item has been looked up.
std::string ShareItemUrl(const TCommon& common, TShareService service);
// The help article on the product's web site.
std::string HelpArticleUrl(const TCommon& common);

}  // namespace marvis
