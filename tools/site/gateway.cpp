/*
 * Answers the gateway's rebate lookup. AnswerGateway parses the raw query and checks method,
 * version, format, timestamp, app key and signature in that order, returning an XML error answer
 * for the first check that fails; otherwise it looks the item up in the demo data. The signature
 * is recomputed from the same parameters with the app's secret and compared as text with the
 * "sign" value. Every answer goes through XmlReply, and every element's text through EscapeMarkup.
 */
#include "site/gateway.h"

#include <algorithm>
#include <cstdlib>

#include "platform/common/codepage.h"
#include "site/market_pages.h"

namespace marvis::site {
namespace {

constexpr std::string_view kMethod = "taobao.taobaoke.items.convert";
// Ten minutes either way, in seconds.
constexpr std::time_t kClockTolerance = 10 * 60;
constexpr std::string_view kXmlHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

void RemoveAll(std::string& text, std::string_view what) {
  // The search resumes at the erase point rather than after it, so the text that slides into place
  // is checked too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
    text.erase(at, what.size());
}

// Only ASCII letters are lowered, and bytes compare unsigned, so any byte above 127 sorts after
// every ASCII byte.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
    return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
  });
}

// "yyyy-mm-dd hh:mm:ss", two-digit fields, read as local time.
bool ParseLocalTime(std::string_view text, std::time_t& out) {
  constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
  // The shape check leaves atoi only digits to read; mktime normalises out-of-range fields, so a
  // month 13 becomes January of the next year.
  if (text.size() != kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  auto number = [&](size_t at, size_t length) {
    return std::atoi(std::string(text.substr(at, length)).c_str());
  };
  std::tm fields{};
  fields.tm_year = number(0, 4) - 1900;
  fields.tm_mon = number(5, 2) - 1;
  fields.tm_mday = number(8, 2);
  fields.tm_hour = number(11, 2);
  fields.tm_min = number(14, 2);
  fields.tm_sec = number(17, 2);
  // -1 lets mktime decide whether daylight saving applies at that local time.
  fields.tm_isdst = -1;
  out = std::mktime(&fields);
  // mktime returns -1 for a time it cannot represent.
  return out != -1;
}

Reply XmlReply(std::string body) {
  Reply reply;
  reply.content_type = "text/xml; charset=utf-8";
  reply.body = std::move(body);
  return reply;
}

Reply ErrorAnswer(GatewayError code, std::string_view message) {
  return XmlReply(std::string(kXmlHeader) + "<error_response><code>" +
                  std::to_string(static_cast<int>(code)) + "</code><msg>" + EscapeMarkup(message) +
                  "</msg></error_response>");
}

// The first field with the name wins when it repeats; an absent name reads as empty.
std::string Value(const Fields& fields, std::string_view name) {
  for (const auto& [field_name, value] : fields)
    if (field_name == name) return value;
  return {};
}

std::string Element(std::string_view name, std::string_view text) {
  return "<" + std::string(name) + ">" + EscapeMarkup(text) + "</" + std::string(name) + ">";
}

// The text the signature digests.
std::string DigestedText(const Fields& parameters, std::string_view secret) {
  // Name and value are joined before the removals, so a match can span them: name "si" with value
  // "=gn" becomes "sign" once "=" is removed, and then is removed entirely.
  std::vector<std::string> pieces;
  for (const auto& [name, value] : parameters) {
    // Only a parameter named exactly "sign" is left out; other names containing it stay, with that
    // text removed.
    if (name == "sign") continue;
    std::string piece = name + value;
    RemoveAll(piece, "=");
    RemoveAll(piece, "&");
    RemoveAll(piece, "sign");
    pieces.push_back(std::move(piece));
  }
  // Stable sorting keeps pieces that are equal apart from case in their query order.
  std::stable_sort(pieces.begin(), pieces.end(), LessIgnoringCase);
  // The secret leads the text unchanged and takes no part in the sort or the removals.
  std::string text(secret);
  for (const std::string& piece : pieces)
    text += piece;
  return text;
}

}  // namespace

std::string GatewaySignature(const Fields& parameters, std::string_view secret) {
  return Md5Hex(DigestedText(parameters, secret));
}

Reply AnswerGateway(const SiteContext& context, std::string_view raw_query, std::time_t now) {
  Fields parameters = ParseFields(raw_query, false);
  if (Value(parameters, "method") != kMethod)
    return ErrorAnswer(GatewayError::kMethod, "Invalid method");
  if (Value(parameters, "v") != "2.0")
    return ErrorAnswer(GatewayError::kVersion, "Unsupported version");
  if (Value(parameters, "format") != "xml")
    return ErrorAnswer(GatewayError::kFormat, "Invalid format");
  std::time_t stamp = 0;
  // The tolerance is inclusive: a stamp 600 seconds off passes, one 601 seconds off fails.
  if (!ParseLocalTime(Value(parameters, "timestamp"), stamp) ||
      std::abs(static_cast<long long>(stamp - now)) > kClockTolerance)
    return ErrorAnswer(GatewayError::kTimestamp, "Invalid timestamp");
  const SiteApp* app = context.data.FindApp(Value(parameters, "app_key"));
  if (!app) return ErrorAnswer(GatewayError::kAppKey, "Invalid app key");
  // The signature covers the values as decoded from the query, before num_iids is converted from
  // the client's code page below.
  if (Value(parameters, "sign") != GatewaySignature(parameters, app->secret))
    return ErrorAnswer(GatewayError::kSignature, "Invalid signature");

  // Values arrive in the client's code page.
  std::string item_id = platform::GbkToUtf8(Value(parameters, "num_iids"));
  const SiteItem* item = context.data.FindItem(item_id);
  // An unknown item and an item without commission both get the same empty response element, not
  // an error.
  if (!item || item->commission.empty())
    return XmlReply(std::string(kXmlHeader) +
                    "<taobaoke_items_convert_response></taobaoke_items_convert_response>");
  return XmlReply(std::string(kXmlHeader) +
                  "<taobaoke_items_convert_response><taobaoke_items list=\"true\">"
                  "<taobaoke_item>" +
                  Element("click_url", EntryLink(context, item->id)) +
                  Element("commission", item->commission) + Element("num_iid", item->id) +
                  Element("pic_url", PictureLink(context, item->id)) +
                  Element("price", item->price) + Element("title", item->title) +
                  "</taobaoke_item></taobaoke_items></taobaoke_items_convert_response>");
}

}  // namespace marvis::site
