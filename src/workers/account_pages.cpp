/*
 * Reads account fields out of the site's pages by searching for marker text, using 1-based
 * positions where 0 means not found. Between takes the text after one marker and before another.
 * ReadUserCenterPage fills the display name, level picture, balance and withdrawn amount.
 * ReadRecomUrlPage fills the recommendation link and the user id that follows "?rec=".
 */
#include "workers/account_pages.h"

#include "platform/common/text.h"

namespace marvis {
namespace {

// Markers as the site writes them, in GBK.
constexpr std::string_view kGreetingStart = "<H4>\xC4\xFA\xBA\xC3\xA3\xBA";  // <H4>您好：
constexpr std::string_view kGreetingEnd =
    "\xBB\xB6\xD3\xAD\xC4\xFA\xBB\xD8\xC0\xB4!\xA1\xA1</H4>";  // 欢迎您回来!　</H4>
constexpr std::string_view kFullWidthComma = "\xA3\xAC";       // ，
constexpr std::string_view kLevelStart =
    "\xBB\xE1\xD4\xB1\xB5\xC8\xBC\xB6\xA3\xBA<img src=\"..";  // 会员等级：<img src="..
constexpr std::string_view kBalanceStart = "<EM class=red>";
constexpr std::string_view kBalanceEnd = "</EM> \xD4\xAA";  // </EM> 元
constexpr std::string_view kWithdrawnStart =
    "\xC4\xFA\xD2\xD1\xBE\xAD\xCC\xE1\xCF\xD6\xA3\xBA<EM class=red>";  // 您已经提现：<EM class=red>
constexpr std::string_view kWithdrawnEnd = "</EM> \xD4\xAA&";          // </EM> 元&
constexpr std::string_view kRecomStart = "<input id=\"recom_qq\" class=\"text\"";
constexpr std::string_view kRecomEnd = "\" type=\"text\" style=\" float:none\" />";
constexpr long kRecomSkip = 46;  // the link starts 13 bytes after the end of its start marker

// Cut(Pos(A) + len(A), Pos(B) - Pos(A) - len(A)).
std::string Between(std::string_view page, std::string_view start, std::string_view end) {
  // For example, in "xAyyBz" with start "A" and end "B", a is 2, b is 5 and skip is 1, so
  // CutPage(page, 3, 2) gives "yy". If the end marker lies before the start marker's end, the
  // count is at most 0 and the result is empty.
  long a = PagePos(page, start), b = PagePos(page, end);
  long skip = static_cast<long>(start.size());
  return CutPage(page, a + skip, b - a - skip);
}

std::string RemoveAll(std::string text, std::string_view what) {
  for (size_t at; (at = text.find(what)) != std::string::npos;)
    text.erase(at, what.size());
  return text;
}

}  // namespace

// start is 1-based. A count that runs past the page's end is cut short by substr. A count of zero
// or less, or a start below 1 or beyond the page, gives empty text.
std::string CutPage(std::string_view page, long start, long count) {
  if (count <= 0 || start < 1 || static_cast<size_t>(start) > page.size()) return {};
  return std::string(page.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

// Gives the first occurrence's 1-based position, or 0 when the marker is absent.
long PagePos(std::string_view page, std::string_view marker) {
  size_t at = page.find(marker);
  return at == std::string_view::npos ? 0 : static_cast<long>(at + 1);
}

void ReadUserCenterPage(std::string_view page, TUserInfo& info) {
  info.ShowName = RemoveAll(Between(page, kGreetingStart, kGreetingEnd), kFullWidthComma);
  // Takes the 14 bytes that directly follow the level marker.
  info.LevelPic =
      CutPage(page, PagePos(page, kLevelStart) + static_cast<long>(kLevelStart.size()), 14);
  info.Balance = Between(page, kBalanceStart, kBalanceEnd);
  info.Withdrawn = Between(page, kWithdrawnStart, kWithdrawnEnd);
}

void ReadRecomUrlPage(std::string_view page, TUserInfo& info) {
  // kRecomSkip is the start marker's 33 bytes plus 13, so the link begins 46 bytes after the
  // marker's first byte, and the count ends it just before the end marker.
  long a = PagePos(page, kRecomStart), b = PagePos(page, kRecomEnd);
  std::string link = CutPage(page, a + kRecomSkip, b - a - kRecomSkip);
  long r = PagePos(link, "?rec=");
  // r + 5 steps over the 5 bytes of "?rec="; the link's whole length is enough as a count because
  // substr stops at the end.
  std::string tail = CutPage(link, r + 5, static_cast<long>(link.size()));
  // When ParseInteger gives no value, UserId is 0.
  info.UserId = platform::ParseInteger(platform::Trim(tail)).value_or(0);
  info.RecomUrl = "http://" + RemoveAll(link, "http://");
}

}  // namespace marvis
