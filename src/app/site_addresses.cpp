/*
 * Builds the addresses the client opens in a browser from the rebate site's home page and the
 * deployment's share bases held in TCommon. The account and search addresses take the home, user
 * name and password as arguments, while the share and help addresses read TCommon's fixed
 * configuration. The item share reads the current item through CurrentItem, so it gets a copy even
 * while a lookup is changing it. Texts held as GBK become UTF-8 before they are percent-encoded.
 */
#include "app/site_addresses.h"

#include "app/common.h"
#include "app/request_signing.h"
#include "facilities/crypto/base64.h"
#include "facilities/crypto/md5.h"
#include "platform/common/codepage.h"
#include "platform/common/text.h"

namespace marvis {
namespace {

// The site's address when the deployment names no site of the product's own.
std::string OrHome(const std::string& address, const TCommon& common) {
  // An address of blanks only counts as unset: "  " gives HomePage. A non-blank address comes back
  // untrimmed.
  return platform::Trim(address).empty() ? common.HomePage : address;
}

}  // namespace

std::string AccountPageUrl(std::string_view home, std::string_view user_name,
                           std::string_view password, std::string_view type) {
  // The name and type go in unescaped. Only the password is changed, into its MD5 hex digest.
  return std::string(home) + "\\User\\GetLogin.php?username=" + std::string(user_name) +
         "&password=" + MD5Hex(password) + "&Type=" + std::string(type);
}

std::string SearchUrl(std::string_view home, std::string_view user_name, std::string_view password,
                      std::string_view text_gbk) {
  // UrlEncode escapes every byte but the space, so "a b" becomes "%61+%62".
  return AccountPageUrl(home, user_name, password, "Sreach") +
         "&keyword=" + UrlEncode(platform::GbkToUtf8(text_gbk), true);
}

std::string GoShopUrl(std::string_view home, std::string_view click_url) {
  // A blank link gives an empty address, which marks that there is nothing to open.
  if (platform::Trim(click_url).empty()) return {};
  return std::string(home) + "/kGoItem.php?url=" + Base64Encode(click_url);
}

std::string_view ShareAppKey(TShareService service) {
  // Any service other than Sina takes the second key.
  return service == TShareService::Sina ? "518263904" : "3c7e91a04fd2586b0e6a9c13d47f2b85";
}

std::string SharePage(const TCommon& common, TShareService service) {
  return (service == TShareService::Sina ? common.SinaShareBase : common.QQShareBase) +
         "/share/share.php";
}

std::string ShareProductUrl(const TCommon& common, TShareService service) {
  // The promotional sentence, held as UTF-8 (the source's own encoding): it goes on the wire
  // as UTF-8.
  const std::string title = "我用Marvisto购物省钱软件(下载地址: " +
                            platform::GbkToUtf8(OrHome(common.DownloadPage, common)) +
                            " ) 在淘宝网上购物立即省3~50%,Marvisto提现无门槛(1分钱都可以提现哦，"
                            "无需累积)、提现24小时内到账、用过的都说爽。Marvisto在线返利商城 " +
                            platform::GbkToUtf8(common.HomePage);
  // The whole title is encoded once, with its blanks as "+".
  std::string address = SharePage(common, service) +
                        "?appkey=" + std::string(ShareAppKey(service)) +
                        "&title=" + UrlEncode(title, true);
  return std::string(platform::Trim(address));
}

std::string ShareItemUrl(const TCommon& common, TShareService service) {
  // The copy is taken under the item lock, so an overlapping lookup cannot change the fields while
  // the address is built.
  const TGetXmlShopInfo item = common.CurrentItem();
  // Only a blank id counts as "no item": "0", an answer without a result, still yields an address.
  if (platform::Trim(item.num_iid).empty()) return {};
  // The user id is the value the account worker last wrote, and 0 before any login.
  const std::string link = common.HomePage +
                           "/fx.php?fTag=" + std::to_string(common.UserInfo.UserId) + "_" +
                           item.num_iid;
  const std::string address =
      SharePage(common, service) + "?appkey=" + std::string(ShareAppKey(service)) +
      "&title=" + UrlEncode(platform::GbkToUtf8(item.title), true) + link + "&pic=" + item.pic_url;
  return std::string(platform::Trim(address));
}

std::string HelpArticleUrl(const TCommon& common) {
  return OrHome(common.ProductSite, common) + "/blog/article/mvswz/sysm.html";
}

}  // namespace marvis
