/*
 * Renders the rebate site's HTML pages, and the announcement feed in XML, as strings built from a
 * SiteContext and its data. Most pages pass a body fragment to SitePage, which adds the shared
 * header, style and footer. MessagePage writes its own smaller document. Text from the data goes
 * through EscapeMarkup before it enters markup, while numbers and fixed text are inserted
 * directly. Two fragments keep an exact shape because the client cuts values out of them: the user
 * center's red EM elements and the recommendation input's attribute text.
 */
#include "site/site_pages.h"

#include <algorithm>
#include <vector>

#include "site/market_pages.h"
#include "site/web_text.h"

namespace marvis::site {
namespace {

// Shared by every SitePage. It also styles the upper-case H4 and EM tags that UserCenterPage
// writes, and shows grid pictures at the small picture size of 160.
constexpr std::string_view kSiteStyle =
    "body{margin:0;font:14px/1.7 \"Microsoft YaHei\",\"WenQuanYi Zen Hei\",sans-serif;"
    "color:#333;background:#f4f5f7}"
    ".top{background:#c8102e;color:#fff;padding:12px 24px;font-size:18px}"
    ".top a{color:#fff;text-decoration:none}"
    ".main{max-width:780px;margin:20px auto;background:#fff;padding:18px 28px;"
    "border-radius:6px;box-shadow:0 1px 3px rgba(0,0,0,.12)}"
    "h1{font-size:20px;margin:0 0 12px}H4{font-size:17px;margin:0 0 10px}"
    "table{border-collapse:collapse;width:100%;margin:8px 0}"
    "th,td{border-bottom:1px solid #eee;padding:6px 8px;text-align:left}"
    "th{background:#fafafa;font-weight:normal;color:#666}"
    "EM{font-style:normal}.red{color:#c8102e;font-weight:bold}"
    ".items{display:flex;flex-wrap:wrap;gap:12px;list-style:none;padding:0}"
    ".items li{width:172px;border:1px solid #eee;border-radius:4px;padding:6px}"
    ".items img{width:160px;height:160px;display:block;margin:0 auto 4px}"
    ".items a{color:#333;text-decoration:none}"
    ".price{color:#c8102e}.rebate{color:#1a8f3c}.none{color:#999}"
    ".text{width:420px;padding:4px}"
    ".foot{text-align:center;color:#999;font-size:12px;margin:16px}";

// The recommendation link sits in an input field. The client cuts it from 13 bytes after the
// end of the opening text up to the closing text, so the attribute text between them must keep
// exactly that length.
constexpr std::string_view kRecomOpening = "<input id=\"recom_qq\" class=\"text\"";
constexpr std::string_view kRecomValue = " value   =  \"";
constexpr std::string_view kRecomClosing = "\" type=\"text\" style=\" float:none\" />";
// The build fails if any of the three texts changes length, since the client's cut depends on all
// three.
static_assert(kRecomOpening.size() == 33 && kRecomValue.size() == 13 && kRecomClosing.size() == 36);

// Any level other than 2 or 3, including 1, gets the basic member name.
std::string_view LevelName(int level) {
  switch (level) {
    case 3:
      return "金牌会员";
    case 2:
      return "银牌会员";
    default:
      return "普通会员";
  }
}

// Both the address and the text are escaped, so callers pass them raw.
std::string Link(std::string_view href, std::string_view text) {
  return "<a href=\"" + EscapeMarkup(href) + "\">" + EscapeMarkup(text) + "</a>";
}

std::string RebateCell(const SiteContext& context, const SiteItem& item) {
  std::string rebate = RebateAmount(context, item);
  // An empty rebate from RebateAmount is shown as a grey "no rebate" note instead of an amount.
  if (rebate.empty()) return "<span class=\"none\">暂无返利</span>";
  return "<span class=\"rebate\">返 " + rebate + " 元</span>";
}

// A grid of items, each with picture, title, price and rebate, leading to `link(item)`.
template <typename LinkOf>
std::string ItemGrid(const SiteContext& context, const std::vector<const SiteItem*>& items,
                     LinkOf link) {
  std::string out = "<ul class=\"items\">";
  for (const SiteItem* item : items) {
    // The address returned by link is escaped here, so callers return it raw. Each picture is the
    // small one from PictureLink.
    std::string href = EscapeMarkup(link(*item));
    out += "<li><a href=\"" + href + "\"><img src=\"" +
           EscapeMarkup(PictureLink(context, item->id)) + "\" alt=\"\">" +
           EscapeMarkup(item->title) + "</a><div class=\"price\">￥" + EscapeMarkup(item->price) +
           "</div><div>" + RebateCell(context, *item) + "</div></li>";
  }
  return out + "</ul>";
}

// Keeps the items in their order in the data file.
std::vector<const SiteItem*> ItemsWhere(const SiteContext& context, bool mall) {
  std::vector<const SiteItem*> items;
  for (const SiteItem& item : context.data.items)
    if (item.mall == mall) items.push_back(&item);
  return items;
}

std::string AnnouncementLink(const SiteContext& context, const SiteAnnouncement& announcement) {
  return context.home + (announcement.path.starts_with("/") ? "" : "/") + announcement.path;
}

std::string ItemTitle(const SiteContext& context, const std::string& item_id) {
  const SiteItem* item = context.data.FindItem(item_id);
  // An order whose item is gone still shows a title made from its id, so the row does not vanish.
  return item ? item->title : "商品 " + item_id;
}

std::string OrderRebate(const SiteContext& context, const std::string& item_id) {
  const SiteItem* item = context.data.FindItem(item_id);
  std::string rebate = item ? RebateAmount(context, *item) : std::string();
  // Gives "0.00" both when the item is unknown and when it earns no rebate.
  return rebate.empty() ? "0.00" : rebate;
}

std::string MemberTable(const SiteContext& context, const SiteUser& user) {
  // The id and the level name go in unescaped because they are a number and fixed text. The other
  // fields come from the data and are escaped.
  return "<table><tr><th>用户名</th><td>" + EscapeMarkup(user.name) + "</td></tr><tr><th>" +
         "会员编号</th><td>" + std::to_string(user.id) + "</td></tr><tr><th>会员等级</th><td>" +
         std::string(LevelName(user.level)) + "</td></tr><tr><th>账户余额</th><td>" +
         EscapeMarkup(user.balance) + " 元</td></tr><tr><th>累计提现</th><td>" +
         EscapeMarkup(user.withdrawn) + " 元</td></tr><tr><th>推广链接</th><td>" +
         EscapeMarkup(RecommendationLink(context, user)) + "</td></tr></table>";
}

std::string OrdersTable(const SiteContext& context, const SiteUser& user) {
  // With no orders, a grey note replaces the table.
  if (user.orders.empty()) return "<p class=\"none\">还没有通过返利购买的订单。</p>";
  std::string out = "<table><tr><th>日期</th><th>商品</th><th>返利（元）</th><th>状态</th></tr>";
  for (const SiteOrder& order : user.orders)
    out += "<tr><td>" + EscapeMarkup(order.date) + "</td><td>" +
           EscapeMarkup(ItemTitle(context, order.item_id)) + "</td><td>" +
           OrderRebate(context, order.item_id) + "</td><td>" + EscapeMarkup(order.state) +
           "</td></tr>";
  return out + "</table>";
}

std::string WithdrawalsTable(const SiteUser& user) {
  // With no withdrawals, a grey note replaces the table.
  if (user.withdrawals.empty()) return "<p class=\"none\">还没有提现记录。</p>";
  std::string out = "<table><tr><th>日期</th><th>金额（元）</th><th>状态</th></tr>";
  for (const SiteWithdrawal& withdrawal : user.withdrawals)
    out += "<tr><td>" + EscapeMarkup(withdrawal.date) + "</td><td>" +
           EscapeMarkup(withdrawal.amount) + "</td><td>" + EscapeMarkup(withdrawal.state) +
           "</td></tr>";
  return out + "</table>";
}

// Rebates in and withdrawals out, by date.
std::string LedgerTable(const SiteContext& context, const SiteUser& user) {
  struct Entry {
    std::string date, what, amount;
  };
  // Rebates are added with "+" and withdrawals with "-". Each withdrawal's amount is its text from
  // the file, unchanged.
  std::vector<Entry> entries;
  for (const SiteOrder& order : user.orders)
    entries.push_back({order.date, "返利：" + ItemTitle(context, order.item_id),
                       "+" + OrderRebate(context, order.item_id)});
  for (const SiteWithdrawal& withdrawal : user.withdrawals)
    entries.push_back({withdrawal.date, "提现", "-" + withdrawal.amount});
  if (entries.empty()) return "<p class=\"none\">暂无账户变动。</p>";
  // Dates are compared as strings, so they sort by time only when all are written in one
  // zero-padded year-month-day form. stable_sort keeps orders ahead of withdrawals on the same
  // date.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.date < b.date; });
  std::string out = "<table><tr><th>日期</th><th>摘要</th><th>金额（元）</th></tr>";
  for (const Entry& entry : entries)
    out += "<tr><td>" + EscapeMarkup(entry.date) + "</td><td>" + EscapeMarkup(entry.what) +
           "</td><td>" + EscapeMarkup(entry.amount) + "</td></tr>";
  return out + "</table>";
}

}  // namespace

std::string SitePage(const SiteContext& context, std::string_view title, std::string_view body) {
  // The body is inserted unescaped, so every caller escapes its own fragments. The title shows the
  // page title, then the product name.
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" +
         EscapeMarkup(title) + " - " + EscapeMarkup(context.data.product) + "</title><style>" +
         std::string(kSiteStyle) + "</style></head>\n<body><div class=\"top\"><a href=\"" +
         EscapeMarkup(context.home) + "/\">" + EscapeMarkup(context.data.product) +
         "</a></div>\n<div class=\"main\">" + std::string(body) +
         "</div>\n<div class=\"foot\">演示站点，仅供测试使用</div></body></html>\n";
}

std::string NoticePage(const SiteContext& context, std::string_view title, std::string_view text) {
  // Title and text are escaped here, so callers pass plain text.
  return SitePage(context, title,
                  "<h1>" + EscapeMarkup(title) + "</h1><p>" + EscapeMarkup(text) + "</p>");
}

std::string HomePage(const SiteContext& context) {
  std::string body =
      "<h1>购物先领返利</h1><p>登录客户端后逛商城，看到的商品会自动显示返利金额，"
      "通过返利链接购买即可获得返利。</p><p>" +
      Link(context.home + "/SoftConfig/hotshop/hotshop1.html", "热卖商品") + " | " +
      Link(context.home + "/softconfig/hgshop/index.html", "商城精选") + " | " +
      Link(context.home + "/softconfig/help/help.html", "使用帮助") + " | " +
      Link(context.home + "/user/register.php", "免费注册") + "</p>";
  // The announcements heading appears only when there is at least one announcement.
  if (!context.data.announcements.empty()) {
    body += "<h1>网站公告</h1><ul>";
    for (const SiteAnnouncement& announcement : context.data.announcements)
      body += "<li>" + Link(AnnouncementLink(context, announcement), announcement.title) + "</li>";
    body += "</ul>";
  }
  return SitePage(context, "首页", body);
}

std::string LoginAcceptedPage(const SiteContext& context, const SiteUser& user) {
  // "center.php" is relative, so from /user/checklogin.php it leads to /user/center.php.
  return SitePage(context, "登录成功",
                  "<h1>登录成功</h1><p>" + EscapeMarkup(user.show_name) +
                      "，欢迎回来。</p><p><a href=\"center.php\">进入会员中心</a></p>");
}

std::string LoginRefusedPage(const SiteContext& context, std::string_view reason) {
  return SitePage(context, "登录失败",
                  "<h1>登录失败</h1><p>" + EscapeMarkup(reason) + "</p><p>" +
                      Link(context.home + "/user/getpassword.php", "找回密码") + " | " +
                      Link(context.home + "/user/register.php", "免费注册") + "</p>");
}

std::string LoginRequiredPage(const SiteContext& context) {
  return SitePage(context, "请先登录",
                  "<h1>请先登录</h1><p>您还没有登录或登录已过期，请在客户端中重新登录。</p><p>" +
                      Link(context.home + "/user/register.php", "免费注册") + "</p>");
}

std::string UserCenterPage(const SiteContext& context, const SiteUser& user) {
  // The greeting, level picture, balance and withdrawn amount are cut out of this page by the
  // client: the balance must be the page's first <EM class=red>.
  std::string level = std::to_string(user.level);
  // The level picture is relative to /user/, so level 2 loads /images/v2.gif. The balance's EM
  // comes before the withdrawn amount's, so it is the first red EM on the page.
  std::string body =
      "<H4>您好：" + EscapeMarkup(user.show_name) + "，欢迎您回来!　</H4>\n" +
      "<p>会员等级：<img src=\"../images/v" + level + ".gif\" alt=\"" +
      std::string(LevelName(user.level)) + "\"> " + std::string(LevelName(user.level)) +
      "</p>\n<table><tr><td>账户余额：<EM class=red>" + EscapeMarkup(user.balance) +
      "</EM> 元</td></tr>\n<tr><td>您已经提现：<EM class=red>" + EscapeMarkup(user.withdrawn) +
      "</EM> 元&nbsp;(提现一般在三个工作日内到账)</td></tr></table>\n<p>" +
      Link("tuiguang_url.php", "我的推广链接") + "</p>\n";
  return SitePage(context, "会员中心", body);
}

std::string RecommendationLink(const SiteContext& context, const SiteUser& user) {
  return context.home + "/?rec=" + std::to_string(user.id);
}

std::string RecommendationPage(const SiteContext& context, const SiteUser& user) {
  // The link between the fixed texts may be any length; only the texts around it must keep their
  // sizes.
  std::string body =
      "<h1>推广赚钱</h1><p>把下面的链接发给好友，好友通过链接注册并购物，"
      "您可以获得额外奖励。</p>\n<p>" +
      std::string(kRecomOpening) + std::string(kRecomValue) +
      EscapeMarkup(RecommendationLink(context, user)) + std::string(kRecomClosing) + "</p>\n";
  return SitePage(context, "推广链接", body);
}

std::string RegisterPage(const SiteContext& context) {
  return NoticePage(context, "免费注册", "演示站点不开放注册，请使用演示数据中的账号登录。");
}

std::string PasswordRecoveryPage(const SiteContext& context) {
  return NoticePage(context, "找回密码", "演示站点不发送邮件，请在演示数据中查看账号的密码。");
}

// Types are compared ignoring case. An unknown type returns an empty string, which GetLogin turns
// into a 404.
std::string AccountPage(const SiteContext& context, const SiteUser& user, std::string_view type) {
  std::string title, body;
  if (EqualsIgnoringCase(type, "dingdan")) {
    title = "我的订单";
    body = OrdersTable(context, user);
  } else if (EqualsIgnoringCase(type, "member")) {
    title = "会员资料";
    body = MemberTable(context, user);
  } else if (EqualsIgnoringCase(type, "tixian")) {
    title = "提现记录";
    body = "<p>可提现余额：<span class=\"red\">" + EscapeMarkup(user.balance) + "</span> 元</p>" +
           WithdrawalsTable(user);
  } else if (EqualsIgnoringCase(type, "zhmx")) {
    title = "账户明细";
    body = LedgerTable(context, user);
  } else {
    return {};
  }
  // The title is fixed text, so it goes in unescaped. The user's name is escaped.
  return SitePage(context, title,
                  "<h1>" + title + "</h1><p>" + EscapeMarkup(user.show_name) + "</p>" + body);
}

std::string SearchPage(const SiteContext& context, const SiteUser& user, std::string_view keyword) {
  // Every word of the keyword must occur in the title.
  std::vector<std::string> words;
  // Splits on single spaces and skips empty pieces, so "a  b" yields "a" and "b". An empty or
  // all-space keyword yields no words, and all_of over no words is true, so every item is found.
  std::string lower = AsciiLower(keyword);
  for (size_t start = 0; start < lower.size();) {
    size_t end = std::min(lower.find(' ', start), lower.size());
    if (end > start) words.push_back(lower.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const SiteItem*> found;
  for (const SiteItem& item : context.data.items) {
    // Both the title and the keyword pass through AsciiLower before the substring test.
    std::string title = AsciiLower(item.title);
    if (std::all_of(words.begin(), words.end(),
                    [&](const std::string& word) { return title.find(word) != std::string::npos; }))
      found.push_back(&item);
  }
  std::string body =
      "<h1>搜索结果</h1><p>" + EscapeMarkup(user.show_name) + "，共找到 " +
      std::to_string(found.size()) + " 件与“" + EscapeMarkup(keyword) + "”有关的商品。</p>" +
      ItemGrid(context, found, [&](const SiteItem& item) { return EntryLink(context, item.id); });
  return SitePage(context, "搜索结果", body);
}

std::string LoginFailedPage(const SiteContext& context) {
  return NoticePage(context, "登录失败", "用户名或密码不正确，请在客户端中重新登录。");
}

// Lists only items outside the mall, each leading to its entry link.
std::string HotShopPage(const SiteContext& context) {
  return SitePage(context, "热卖商品",
                  "<h1>今日热卖</h1>" +
                      ItemGrid(context, ItemsWhere(context, false),
                               [&](const SiteItem& item) { return EntryLink(context, item.id); }));
}

std::string MallShopPage(const SiteContext& context) {
  // Straight to the mall's item pages, carrying the PID as a tracked visit does.
  return SitePage(
      context, "商城精选",
      "<h1>商城精选</h1>" + ItemGrid(context, ItemsWhere(context, true), [&](const SiteItem& item) {
        // The site data's pid goes into the appended tracking field. No separate click-through
        // link is made.
        return ItemLink(context, item) + "&ali_trackid=2:" + context.data.pid + ":1";
      }));
}

std::string HelpPage(const SiteContext& context) {
  return SitePage(context, "使用帮助",
                  "<h1>使用帮助</h1>"
                  "<p><b>一、登录</b>：在客户端输入网站的用户名和密码，登录后显示您的余额。</p>"
                  "<p><b>二、查看返利</b>：从热卖商品或商城精选进入商品页面，把鼠标移到页面上，"
                  "客户端会显示商品的价格和返利金额。</p>"
                  "<p><b>三、购物</b>：点击“去购物”按钮，通过返利链接下单，返利会记入您的账户。</p>"
                  "<p><b>四、提现</b>：在会员中心查看余额，余额可以申请提现。</p>");
}

std::string MessagePage(const SiteContext& context) {
  std::string body;
  // Every announcement is shown in full. Only those of type "1" also get a link to their page.
  for (const SiteAnnouncement& announcement : context.data.announcements) {
    body += "<h1>" + EscapeMarkup(announcement.title) + "</h1><p>" +
            EscapeMarkup(announcement.text) + "</p>";
    if (announcement.type == "1")
      body += "<p>" + Link(AnnouncementLink(context, announcement), "查看详情") + "</p>";
  }
  if (body.empty()) body = "<p class=\"none\">暂无公告。</p>";
  // Writes its own smaller document without SitePage's header and footer.
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>公告</title>"
         "<style>body{margin:8px;font:12px/1.6 \"Microsoft YaHei\",\"WenQuanYi Zen Hei\","
         "sans-serif;color:#333}h1{font-size:14px;margin:4px 0;color:#c8102e}p{margin:4px 0}"
         ".none{color:#999}</style></head>\n<body>" +
         body + "</body></html>\n";
}

std::string AnnouncementPage(const SiteContext& context, const SiteAnnouncement& announcement) {
  return NoticePage(context, announcement.title, announcement.text);
}

// Writes one ggItem per announcement with its escaped type and full address. With no
// announcements, it sends an empty ggList.
std::string AnnouncementFeed(const SiteContext& context) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ggList>\n";
  for (const SiteAnnouncement& announcement : context.data.announcements)
    out += "  <ggItem><type>" + EscapeMarkup(announcement.type) + "</type><Url>" +
           EscapeMarkup(AnnouncementLink(context, announcement)) + "</Url></ggItem>\n";
  return out + "</ggList>\n";
}

std::string SharePage(const SiteContext& context, const SiteUser* sharer, const SiteItem& item) {
  // Without a known sharer, the page speaks of an unnamed friend.
  std::string who = sharer ? EscapeMarkup(sharer->show_name) : std::string("您的好友");
  // The large picture's address is the small picture's link plus "_b.jpg", the form under which
  // SiteRoutes stores the large picture.
  std::string body = "<h1>" + who +
                     " 向您推荐</h1><table><tr><td style=\"width:330px\"><img src=\"" +
                     EscapeMarkup(PictureLink(context, item.id) + "_b.jpg") +
                     "\" width=\"310\" height=\"310\" alt=\"\"></td><td><p><b>" +
                     EscapeMarkup(item.title) + "</b></p><p class=\"price\">价格：￥" +
                     EscapeMarkup(item.price) + "</p><p>" + RebateCell(context, item) + "</p><p>" +
                     Link(EntryLink(context, item.id), "去看看") + "</p></td></tr></table>";
  return SitePage(context, "好友推荐", body);
}

}  // namespace marvis::site
