/*
 * Maps each request path to a handler that builds a Reply. The handlers cover pages rendered from
 * the site data, the published version text and update package, login and sessions, shopping
 * redirects, marketplace item pages, the gateway and generated item pictures. The constructor
 * draws each item's two pictures once and fills the route table. Answer looks the path up in that
 * table, then tries the picture store for paths under "/pic/", and otherwise answers 404. Logins
 * create random tokens that are kept in a map under their own lock and sent as a cookie. The
 * published files are swapped whole under a second lock while handlers take shared references to
 * them.
 */
#include "site/routes.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/common/codepage.h"
#include "platform/common/text.h"
#include "site/deployment.h"
#include "site/gateway.h"
#include "site/market_pages.h"
#include "site/pictures.h"
#include "site/site_pages.h"
#include "site/web_text.h"

namespace marvis::site {
namespace {

// These are the sizes passed to DrawItemPicture for the small grid picture and the large "_b.jpg"
// picture. They match the 160-pixel grid images and the 310-pixel share image in site_pages.cpp.
constexpr int kSmallPicture = 160;
constexpr int kLargePicture = 310;

// Both strings are taken by value and moved in, so a temporary body is not copied again.
Reply BytesReply(std::string content_type, std::string body) {
  Reply reply;
  reply.content_type = std::move(content_type);
  reply.body = std::move(body);
  return reply;
}

// Answers 302 with the target in a Location header. It also sends a small page that links to the
// same address, for clients that do not follow redirects. The address is escaped in the markup but
// sent as it stands in the header.
Reply Redirect(const std::string& location) {
  Reply reply = HtmlReply("<!DOCTYPE html>\n<html><body><a href=\"" + EscapeMarkup(location) +
                              "\">" + EscapeMarkup(location) + "</a></body></html>\n",
                          302);
  reply.headers.emplace_back("Location", location);
  return reply;
}

// A query field taken as it stands in the address, neither "+" nor "%XX" decoded.
std::string RawField(std::string_view query, std::string_view name) {
  // Splits the query on '&' one piece at a time and skips pieces without '='. The name is compared
  // ignoring case, and the first match wins. Example: the query "a=1&URL=x+y" with the name "url"
  // gives "x+y". An absent field and an empty value both give an empty string.
  while (!query.empty()) {
    size_t end = query.find('&');
    std::string_view piece = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    size_t equals = piece.find('=');
    if (equals != std::string_view::npos && EqualsIgnoringCase(piece.substr(0, equals), name))
      return std::string(piece.substr(equals + 1));
  }
  return {};
}

// Splits the header on ';' and trims the leading spaces of each piece. It returns what follows
// "name=" in the first piece that starts that way. Unlike RawField, the name must match exactly,
// case included. Example: "a=1; MARVISSESSION=ab12" gives "ab12". A missing cookie gives an empty
// string.
std::string CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    size_t end = header.find(';');
    std::string_view piece = platform::TrimLeft(header.substr(0, end));
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    if (piece.size() > name.size() && piece.starts_with(name) && piece[name.size()] == '=')
      return std::string(piece.substr(name.size() + 1));
  }
  return {};
}

bool IsWebAddress(std::string_view address) {
  std::string lower = AsciiLower(address.substr(0, 8));
  if (!lower.starts_with("http://") && !lower.starts_with("https://")) return false;
  for (char c : address)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

// Members are initialized in declaration order, so data_ is moved in before context_ and
// key_configuration_ read it. random_ is seeded once from std::random_device, and every session
// token is drawn from it.
SiteRoutes::SiteRoutes(SiteData data, std::string home, std::string package)
    : data_(std::move(data)),
      context_{data_, std::move(home)},
      key_configuration_(KeyConfigurationBytes(data_)),
      version_text_(std::make_shared<const std::string>(
          VersionFileText(data_.version_text, data_.version_date))),
      package_(std::make_shared<const std::string>(std::move(package))),
      random_(std::random_device{}()) {
  // Each item gets two pictures keyed by its lowercased id: "<id>.jpg" at the small size and
  // "<id>.jpg_b.jpg" at the large size. SharePage asks for the large one by appending "_b.jpg" to
  // the small picture's link.
  for (const SiteItem& item : data_.items) {
    std::string name = AsciiLower(item.id) + ".jpg";
    pictures_[name] = DrawItemPicture(item.id, kSmallPicture);
    pictures_[name + "_b.jpg"] = DrawItemPicture(item.id, kLargePicture);
  }
  AddRoutes();
}

void SiteRoutes::AddRoutes() {
  // Wraps a page function that needs only the context into a handler that ignores the request. The
  // function pointer is captured by value.
  auto page = [this](std::string (*make)(const SiteContext&)) {
    return [this, make](const SiteRequest&) { return HtmlReply(make(context_)); };
  };
  // Announcements first, so that one pointing at a page of the site gets that page.
  for (const SiteAnnouncement& announcement : data_.announcements)
    routes_[NormalizePath(announcement.path)] = [this, &announcement](const SiteRequest&) {
      // The handler keeps a reference to an element of data_. data_ is const and lives as long as
      // this object, so the element never moves.
      return HtmlReply(AnnouncementPage(context_, announcement));
    };

  routes_["/"] = page(HomePage);
  // Published copies the shared pointer under the lock, so a concurrent PublishVersion cannot free
  // the text while this reply is being built. The text is then copied into the reply body.
  routes_["/softconfig/renova/beta.txt"] = [this](const SiteRequest&) {
    return BytesReply("text/plain", *Published(version_text_));
  };
  routes_["/softconfig/renova/renova.zip"] = [this](const SiteRequest&) {
    return BytesReply("application/zip", *Published(package_));
  };
  // The key configuration is built once in the constructor and is labelled GBK, unlike the UTF-8
  // feed below, which is rebuilt on every request.
  routes_["/softconfig/key.ini"] = [this](const SiteRequest&) {
    return BytesReply("text/plain; charset=gbk", key_configuration_);
  };
  routes_["/softconfig/sysmsg/gg.xml"] = [this](const SiteRequest&) {
    return BytesReply("text/xml; charset=utf-8", AnnouncementFeed(context_));
  };
  routes_["/softconfig/sysmsg/msg.html"] = page(MessagePage);
  routes_["/softconfig/hotshop/hotshop1.html"] = page(HotShopPage);
  routes_["/softconfig/hgshop/index.html"] = page(MallShopPage);
  routes_["/softconfig/help/help.html"] = page(HelpPage);
  routes_["/user/register.php"] = page(RegisterPage);
  routes_["/user/getpassword.php"] = page(PasswordRecoveryPage);

  // These handlers are non-const because logging in or reading a session goes through the session
  // map and its lock.
  routes_["/user/checklogin.php"] = [this](const SiteRequest& r) { return CheckLogin(r); };
  routes_["/user/center.php"] = [this](const SiteRequest& r) {
    return UserPage(r, UserCenterPage);
  };
  routes_["/user/tuiguang_url.php"] = [this](const SiteRequest& r) {
    return UserPage(r, RecommendationPage);
  };
  routes_["/user/getlogin.php"] = [this](const SiteRequest& r) { return GetLogin(r); };
  routes_["/kgoitem.php"] = [this](const SiteRequest& r) { return GoItem(r); };
  routes_["/fx.php"] = [this](const SiteRequest& r) { return Share(r); };
  // The gateway gets the current time in whole seconds since the epoch, as std::time returns it.
  routes_["/router/rest"] = [this](const SiteRequest& r) {
    return AnswerGateway(context_, r.query, std::time(nullptr));
  };

  // The marketplace's hosts are folded into the path as "/" plus the lowercased host plus the
  // path. With the default domain "demo-market.test", for example, the item page is
  // "/item.demo-market.test/item.htm".
  const MarketNames& market = data_.market;
  // The front host is routed both with and without a trailing slash.
  routes_["/" + AsciiLower(market.front_host)] = page(MarketFrontPage);
  routes_["/" + AsciiLower(market.front_host) + "/"] = page(MarketFrontPage);
  routes_["/item." + AsciiLower(market.domain) + "/item.htm"] = [this](const SiteRequest& r) {
    return MarketItem(r);
  };
  // Mall detail pages and marketplace item pages share one handler; MarketItem looks only at the
  // id.
  routes_["/detail." + AsciiLower(market.mall_domain) + "/item.htm"] =
      [this](const SiteRequest& r) { return MarketItem(r); };
  routes_["/s.click." + AsciiLower(market.domain) + "/t"] = [this](const SiteRequest& r) {
    return EntryRedirect(r);
  };
}

// Exact routes are tried before the "/pic/" prefix, so a route starting with "/pic/" would win
// over a picture.
Reply SiteRoutes::Answer(const SiteRequest& request) {
  if (auto route = routes_.find(request.path); route != routes_.end())
    return route->second(request);
  if (request.path.starts_with("/pic/")) return Picture(request);
  return NotFound();
}

// Returns a copy taken under the lock. The caller's copy keeps that version alive even if it is
// replaced at once.
std::shared_ptr<const std::string> SiteRoutes::Published(
    const std::shared_ptr<const std::string>& file) {
  std::lock_guard lock(published_mutex_);
  return file;
}

// The new text is built before the lock is taken, so the lock covers only the pointer swap. The
// old text is freed when the last request still holding it is done.
void SiteRoutes::PublishVersion(std::string_view text, std::string_view date) {
  auto published = std::make_shared<const std::string>(VersionFileText(text, date));
  std::lock_guard lock(published_mutex_);
  version_text_ = std::move(published);
}

void SiteRoutes::PublishPackage(std::string package) {
  auto published = std::make_shared<const std::string>(std::move(package));
  std::lock_guard lock(published_mutex_);
  package_ = std::move(published);
}

Reply SiteRoutes::NotFound() const {
  return HtmlReply(NoticePage(context_, "页面不存在", "您访问的页面不存在或已经删除。"), 404);
}

// The stored password is UTF-8 from the data file, so it is converted to GBK before the
// comparison. A missing password field is an empty optional, which compares unequal to any string,
// so the form is refused even for a user whose password is empty.
const SiteUser* SiteRoutes::CheckForm(const std::string& form) const {
  Fields fields = ParseFields(form, true);
  // The name arrives in UTF-8 and the password in the client's code page.
  const SiteUser* user = data_.FindUser(FieldValue(fields, "username").value_or(""));
  if (!user || platform::Utf8ToGbk(user->password) != FieldValue(fields, "password"))
    return nullptr;
  return user;
}

Reply SiteRoutes::CheckLogin(const SiteRequest& request) {
  // Only a POST carries the form; any other method gets the refusal page without a lookup.
  if (request.method != "POST")
    return HtmlReply(LoginRefusedPage(context_, "请在客户端中输入用户名和密码登录。"));
  const SiteUser* user = CheckForm(request.body);
  if (!user) return HtmlReply(LoginRefusedPage(context_, "用户名或密码不正确。"));
  Reply reply = HtmlReply(LoginAcceptedPage(context_, *user));
  // The cookie path is "/", so later requests to center.php and tuiguang_url.php send it back to
  // SessionUser. Each successful login makes a new token.
  reply.headers.emplace_back("Set-Cookie",
                             std::string(kSessionCookie) + "=" + NewSession(*user) + "; Path=/");
  return reply;
}

// A valid session cookie comes first. Without one, a POST with a valid login form signs the user
// in on the spot, and the page goes out together with a fresh cookie. Anything else gets the
// login-required page.
Reply SiteRoutes::UserPage(const SiteRequest& request,
                           std::string (*page)(const SiteContext&, const SiteUser&)) {
  const SiteUser* user = SessionUser(request.cookie);
  std::string new_session;
  // A client that follows a redirect after the login form sends the form again.
  if (!user && request.method == "POST" && (user = CheckForm(request.body)))
    new_session = NewSession(*user);
  if (!user) return HtmlReply(LoginRequiredPage(context_));
  Reply reply = HtmlReply(page(context_, *user));
  if (!new_session.empty())
    reply.headers.emplace_back("Set-Cookie",
                               std::string(kSessionCookie) + "=" + new_session + "; Path=/");
  return reply;
}

Reply SiteRoutes::GetLogin(const SiteRequest& request) const {
  Fields fields = ParseFields(request.query, true);
  // The client puts the name into the address as it holds it; browsers escape it as UTF-8.
  std::string name = FieldValue(fields, "username").value_or("");
  const SiteUser* user = data_.FindUser(name);
  // A name that matches no user as decoded is read as GBK bytes and converted. This way both
  // encodings of a non-ASCII name find the same user.
  if (!user) user = data_.FindUser(platform::GbkToUtf8(name));
  // The password field is the hex MD5 of the password's GBK bytes, compared ignoring case, so
  // upper- and lower-case hex digits both match.
  if (!user || !EqualsIgnoringCase(Md5Hex(platform::Utf8ToGbk(user->password)),
                                   FieldValue(fields, "password").value_or("")))
    return HtmlReply(LoginFailedPage(context_));

  // Type chooses the page. "Sreach", in any case, gives a search. Any other value goes to
  // AccountPage, and its empty result for an unknown type becomes a 404.
  std::string type = FieldValue(fields, "Type").value_or("");
  if (EqualsIgnoringCase(type, "Sreach"))
    return HtmlReply(SearchPage(context_, *user, FieldValue(fields, "keyword").value_or("")));
  std::string page = AccountPage(context_, *user, type);
  if (page.empty()) return NotFound();
  return HtmlReply(std::move(page));
}

Reply SiteRoutes::GoItem(const SiteRequest& request) const {
  // Base64 stands in the address unescaped: "+" is part of it, not a space.
  std::string encoded = PercentDecode(RawField(request.query, "url"), false);
  std::optional<std::string> address = Base64Decode(encoded);
  if (!address || !IsWebAddress(*address))
    return HtmlReply(NoticePage(context_, "链接无效", "这个购物链接无法识别。"), 400);
  return Redirect(*address);
}

Reply SiteRoutes::Share(const SiteRequest& request) const {
  std::string tag = FieldValue(ParseFields(request.query, true), "fTag").value_or("");
  // fTag has the form "<user id>_<item id>". The item id is everything after the first '_', and
  // atoi reads the leading digits as the sharer. Example: "12_abc" names user 12 and item "abc".
  // "x_abc" gives 0, which matches no user from ParseSiteData because it admits only positive ids,
  // so the page speaks of an unnamed friend.
  size_t split = tag.find('_');
  const SiteItem* item =
      split == std::string::npos ? nullptr : data_.FindItem(tag.substr(split + 1));
  // Shared links live on in microblogs after their item is gone: still a page, not an error.
  if (!item)
    return HtmlReply(
        NoticePage(context_, "商品已下架", "好友分享的商品已经下架，看看别的热卖商品吧。"));
  return HtmlReply(SharePage(context_, data_.FindUserById(std::atoi(tag.c_str())), *item));
}

Reply SiteRoutes::MarketItem(const SiteRequest& request) const {
  const SiteItem* item =
      data_.FindItem(FieldValue(ParseFields(request.query, true), "id").value_or(""));
  // A missing or unknown id gets a 404 notice here, unlike Share, which answers with a normal
  // page.
  if (!item) return HtmlReply(NoticePage(context_, "商品不存在", "这件商品已经下架。"), 404);
  return HtmlReply(MarketItemPage(context_, *item));
}

Reply SiteRoutes::EntryRedirect(const SiteRequest& request) const {
  Fields fields = ParseFields(request.query, true);
  const SiteItem* item = data_.FindItem(FieldValue(fields, "e").value_or(""));
  if (!item) return NotFound();
  std::string pid = FieldValue(fields, "pid").value_or("");
  // An absent or empty pid falls back to the pid from the site data before the tracked link is
  // built.
  return Redirect(TrackedItemLink(context_, item->id, pid.empty() ? data_.pid : pid));
}

Reply SiteRoutes::Picture(const SiteRequest& request) const {
  // Everything after "/pic/" is looked up exactly in pictures_, whose keys come from lowercased
  // ids.
  auto picture = pictures_.find(request.path.substr(std::string_view("/pic/").size()));
  if (picture == pictures_.end()) return NotFound();
  return BytesReply("image/jpeg", picture->second);
}

const SiteUser* SiteRoutes::SessionUser(const std::string& cookie) {
  std::string token = CookieValue(cookie, kSessionCookie);
  // The lookup is made under sessions_mutex_ because NewSession may insert at the same time. A
  // missing cookie looks up an empty token.
  std::lock_guard lock(sessions_mutex_);
  auto session = sessions_.find(token);
  return session == sessions_.end() ? nullptr : data_.FindUserById(session->second);
}

std::string SiteRoutes::NewSession(const SiteUser& user) {
  std::lock_guard lock(sessions_mutex_);
  // Two 64-bit draws are each printed as 16 zero-padded hex digits, giving a 32-character token.
  // The 33-byte buffer holds that plus the terminating null. random_ is advanced under the lock
  // because the engine has no synchronization of its own.
  char token[33];
  std::snprintf(token, sizeof token, "%016llx%016llx", static_cast<unsigned long long>(random_()),
                static_cast<unsigned long long>(random_()));
  sessions_[token] = user.id;
  return token;
}

}  // namespace marvis::site
