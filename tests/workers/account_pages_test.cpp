/*
 * Tests the readers that turn the user-centre and recommendation pages into TUserInfo, and the cut
 * and search helpers they build on. CutPage and PagePos count from 1 and return empty or zero
 * instead of failing. The readers leave fields empty when markers are missing, and they put a
 * scheme in front of a recommendation link that lacks one.
 */
#include "workers/account_pages.h"

#include <gtest/gtest.h>

#include "platform/common/codepage.h"

namespace marvis {
namespace {

using platform::Utf8ToGbk;

TEST(AccountPages, CutRule) {
  // Positions count from 1, so start 2 with length 3 gives "bcd". A length running past the end is
  // shortened, and a start past the end or a length of zero or less gives an empty string.
  EXPECT_EQ(CutPage("abcdef", 2, 3), "bcd");
  EXPECT_EQ(CutPage("abcdef", 5, 10), "ef") << "shortened at the end";
  EXPECT_EQ(CutPage("abcdef", 7, 1), "") << "beyond the end";
  EXPECT_EQ(CutPage("abcdef", 1, 0), "");
  EXPECT_EQ(CutPage("abcdef", 1, -4), "");
  // PagePos gives the 1-based position of the first match, or 0 when there is none.
  EXPECT_EQ(PagePos("abcabc", "ca"), 3);
  EXPECT_EQ(PagePos("abc", "x"), 0);
}

TEST(AccountPages, UserCentreValues) {
  std::string page = Utf8ToGbk(
      "<html><H4>您好：张三，欢迎您回来!　</H4><p>会员等级：<img src=\"../images/v2.gif\"></p>"
      "<p>余额：<EM class=red>12.50</EM> 元</p><p>您已经提现：<EM class=red>3.00</EM> "
      "元&nbsp;</p>");
  TUserInfo info;
  ReadUserCenterPage(page, info);
  EXPECT_EQ(info.ShowName, Utf8ToGbk("张三"));
  EXPECT_EQ(info.LevelPic, "/images/v2.gif");
  EXPECT_EQ(info.Balance, "12.50");
  EXPECT_EQ(info.Withdrawn, "3.00");

  TUserInfo none;
  ReadUserCenterPage(Utf8ToGbk("<html>请先登录</html>"), none);
  EXPECT_EQ(none.ShowName, "");
  EXPECT_EQ(none.Balance, "");
  // A missing start marker starts the cut at the byte whose position is the marker's length.
  EXPECT_EQ(none.LevelPic, CutPage(Utf8ToGbk("<html>请先登录</html>"), 22, 14));
}

TEST(AccountPages, RecommendationLink) {
  struct Case {
    const char* link;
    int32_t user_id;
    const char* recom_url;
  };
  const Case kCases[] = {
      {"http://site/?rec=1234", 1234, "http://site/?rec=1234"},
      {"site/?rec=", 0, "http://site/?rec="},
      {"http://site/?rec=12x", 0, "http://site/?rec=12x"},
  };
  for (const Case& c : kCases) {
    std::string page = std::string("<p><input id=\"recom_qq\" class=\"text\" value   =  \"") +
                       c.link + "\" type=\"text\" style=\" float:none\" /></p>";
    TUserInfo info;
    ReadRecomUrlPage(page, info);
    EXPECT_EQ(info.UserId, c.user_id) << c.link;
    EXPECT_EQ(info.RecomUrl, c.recom_url) << c.link;
  }
  TUserInfo empty;
  ReadRecomUrlPage("", empty);
  EXPECT_EQ(empty.RecomUrl, "http://");
  EXPECT_EQ(empty.UserId, 0);
}

}  // namespace
}  // namespace marvis
