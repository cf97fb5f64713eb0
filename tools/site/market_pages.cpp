/*
 * Builds the demo marketplace's addresses and pages from a SiteContext. Every address starts with
 * context.home followed by a host-like first path segment made from the market names of the data,
 * so one local server stands in for several hosts. The page builders escape each inserted text and
 * link and wrap their body in MarketLayout, which adds the shared style and a bar linking back to
 * the front host. RebateAmount derives the shown rebate from the item's commission and the
 * shop-wide factor.
 */
#include "site/market_pages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "site/web_text.h"

namespace marvis::site {
namespace {

constexpr std::string_view kMarketStyle =
    "body{margin:0;font:14px/1.6 \"Microsoft YaHei\",\"WenQuanYi Zen Hei\",sans-serif;"
    "color:#3c3c3c;background:#fafafa}"
    ".bar{background:#ff5000;color:#fff;padding:10px 24px;font-size:20px;font-weight:bold}"
    ".bar a{color:#fff;text-decoration:none}"
    ".main{max-width:820px;margin:18px auto;padding:0 12px}"
    ".grid{display:flex;flex-wrap:wrap;gap:14px;list-style:none;padding:0}"
    ".grid li{width:180px;background:#fff;border:1px solid #eee;padding:8px}"
    ".grid img{width:160px;height:160px;display:block;margin:0 auto 6px}"
    ".grid a{color:#3c3c3c;text-decoration:none}"
    ".price{color:#ff5000;font-size:16px}"
    ".detail{display:flex;gap:24px;background:#fff;padding:18px;border:1px solid #eee}"
    ".detail h1{font-size:20px;margin:0 0 12px}"
    ".buy{display:inline-block;margin-top:14px;padding:8px 26px;background:#ff5000;color:#fff;"
    "text-decoration:none;border-radius:3px}";

std::string MarketLayout(const SiteContext& context, std::string_view title,
                         std::string_view body) {
  // The front host becomes a path segment under home, ending in "/".
  std::string front = context.home + "/" + context.data.market.front_host + "/";
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" +
         EscapeMarkup(title) + "</title><style>" + std::string(kMarketStyle) +
         "</style></head>\n<body><div class=\"bar\"><a href=\"" + EscapeMarkup(front) +
         "\">演示商城</a></div>\n<div class=\"main\">" + std::string(body) +
         "</div></body></html>\n";
}

}  // namespace

std::string EntryLink(const SiteContext& context, std::string_view item_id) {
  // The item id and PID go in without URL encoding; markup escaping is up to the caller, as the
  // pages here and the gateway's Element do.
  return context.home + "/s.click." + context.data.market.domain + "/t?e=" + std::string(item_id) +
         "&pid=" + context.data.pid;
}

std::string TrackedItemLink(const SiteContext& context, std::string_view item_id,
                            std::string_view pid) {
  // The tracking parameter wraps the PID as "2:<pid>:1".
  return context.home + "/item." + context.data.market.domain +
         "/item.htm?id=" + std::string(item_id) + "&ali_trackid=2:" + std::string(pid) + ":1";
}

std::string ItemLink(const SiteContext& context, const SiteItem& item) {
  // Mall items use the mall domain with a "detail." prefix and an extra spm parameter before the
  // id.
  if (item.mall)
    return context.home + "/detail." + context.data.market.mall_domain +
           "/item.htm?spm=a1z10&id=" + item.id;
  return context.home + "/item." + context.data.market.domain + "/item.htm?id=" + item.id;
}

std::string PictureLink(const SiteContext& context, std::string_view item_id) {
  return context.home + "/pic/" + std::string(item_id) + ".jpg";
}

std::string RebateAmount(const SiteContext& context, const SiteItem& item) {
  // No commission gives empty text rather than "0.00".
  if (item.commission.empty()) return {};
  // strtod reads a leading number and gives 0 for text that is not one, so an unreadable factor
  // shows "0.00"; commission 8 with factor 0.25 gives "2.00".
  double amount = std::strtod(item.commission.c_str(), nullptr) *
                  std::strtod(context.data.shop_fan.c_str(), nullptr);
  char text[32];
  // Rounding to cents first makes halves go away from zero instead of depending on how printf
  // rounds the binary value.
  std::snprintf(text, sizeof text, "%.2f", std::round(amount * 100) / 100);
  return text;
}

std::string MarketFrontPage(const SiteContext& context) {
  std::string body = "<ul class=\"grid\">";
  // Every item of the data is listed in data order, each linking to its page without the PID.
  for (const SiteItem& item : context.data.items) {
    std::string link = EscapeMarkup(ItemLink(context, item));
    body += "<li><a href=\"" + link + "\"><img src=\"" +
            EscapeMarkup(PictureLink(context, item.id)) + "\" alt=\"\">" +
            EscapeMarkup(item.title) + "</a><div class=\"price\">￥" + EscapeMarkup(item.price) +
            "</div></li>";
  }
  body += "</ul>";
  return MarketLayout(context, "演示商城首页", body);
}

std::string MarketItemPage(const SiteContext& context, const SiteItem& item) {
  // The large picture is the listed picture's address with "_b.jpg" appended, the form the client
  // asks for.
  std::string body =
      "<div class=\"detail\"><img src=\"" + EscapeMarkup(PictureLink(context, item.id) + "_b.jpg") +
      "\" width=\"310\" height=\"310\" alt=\"\"><div><h1>" + EscapeMarkup(item.title) +
      "</h1><div>价格：<span class=\"price\">￥" + EscapeMarkup(item.price) + "</span></div>" +
      "<div>" + (item.mall ? "演示商城旗舰店" : "演示集市店铺") + "</div>" +
      "<a class=\"buy\" href=\"#\">立即购买</a></div></div>";
  return MarketLayout(context, item.title, body);
}

}  // namespace marvis::site
