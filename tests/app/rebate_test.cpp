// Recognising item pages from browser addresses, the rebate text, and the addresses the
// client opens for an item.
#include "app/rebate.h"

#include <gtest/gtest.h>

#include "app/common.h"
#include "app/site_addresses.h"
#include "support/sandbox.h"

namespace marvis {
namespace {

const TMarketNames kMarket{"taobao.com", "tmall.com", "www.taobao.com"};
constexpr std::string_view kPid = "mm_47109365_0_0";

// Addresses seen one after another, with the state each leaves and the id it yields (looked
// up only in state 1).
TEST(Recognition, ReferStateFollowsTheAddressesSeen) {
  struct Step {
    const char* address;
    int state;
    const char* id;  // what recognition gives in that state
  };
  const Step kSteps[] = {
      {"http://item.taobao.com/item.htm?id=123&ali=1", 0, ""},  // no PID seen yet: no lookup
      {"http://s.click.taobao.com/t?pid=mm_47109365_0_0", 1, ""},
      {"http://item.taobao.com/item.htm?id=123&ali=1", 1, "123"},
      {"http://www.taobao.com/", 2, ""},  // the front page without the PID
      {"http://item.taobao.com/item.htm?id=456", 2, ""},
      {"http://www.taobao.com/?pid=mm_47109365_0_0", 1, ""},  // the front page with it
      {"http://item.taobao.com/item.htm?id=456", 1, "456"},
  };
  TReferState state;
  for (const Step& step : kSteps) {
    UpdateReferState(state, step.address, kPid, kMarket);
    EXPECT_EQ(state.Value, step.state) << step.address;
    const std::string id = state.Value == 1 ? ExtractItemId(step.address, kMarket) : "";
    EXPECT_EQ(id, step.id) << step.address;
  }
  TReferState unknown_pid;
  UpdateReferState(unknown_pid, "http://s.click.taobao.com/t?pid=", "", kMarket);
  EXPECT_EQ(unknown_pid.Value, 0) << "an empty PID is never seen";
}

TEST(Recognition, ItemIdsByTheFiveMarkers) {
  struct Case {
    const char* address;
    const char* id;
  };
  const Case kCases[] = {
      {"http://item.taobao.com/item.htm?id=123&ali=1", "123"},
      {"http://item.taobao.com/item.htm?id=789", "789"},
      {"http://detail.tmall.com/item.htm?spm=x&id=456&b=2", "456"},
      {"http://item.taobao.com/item.htm?item_id=77&x=1", "77"},
      {"http://a.taobao.com/x?ItemId=55&x=1", "55"},
      {"http://a.taobao.com/x.htm?item_num_id=66", "66"},
      // The first "&" of the address stands before the marker's end: nothing.
      {"http://s.taobao.com/s?a=1&u=item.htm?id=5", ""},
      // Neither domain name: nothing, whatever markers the address holds.
      {"http://example.com/item.htm?id=1", ""},
      // The id is taken as it stands, a leading blank included (the lookup trims it).
      {"http://item.taobao.com/item.htm?id= 42", " 42"},
      {"http://item.taobao.com/list.htm", ""},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(ExtractItemId(c.address, kMarket), c.id) << c.address;
}

TEST(RebateText, TwoThirtyTwoBitStepsAndTheShortestForm) {
  struct Case {
    const char* commission;
    float factor;
    const char* text;
  };
  const Case kCases[] = {
      {"12.34", 0.75f, "9.26"},  // 9.25 in 64-bit arithmetic throughout
      {"3.33", 0.75f, "2.5"},   {"7.77", 0.75f, "5.83"}, {"10", 0.75f, "7.5"},
      {"1.00", 0.75f, "0.75"},  {"1.23", 0.75f, "0.92"}, {"00.00", 0.75f, "0"},
      {"", 0.75f, "0"},         {"abc", 0.5f, "0"},      {" 12.34 ", 0.5f, "6.17"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(RebateText(c.commission, c.factor), c.text) << c.commission << " x " << c.factor;
}

TEST(SiteAddresses, GoShoppingCarriesTheLinkInBase64) {
  EXPECT_EQ(GoShopUrl("http://site", "x"), "http://site/kGoItem.php?url=eA==");
  EXPECT_EQ(GoShopUrl("http://site", " a+b/c "), "http://site/kGoItem.php?url=IGErYi9jIA==")
      << "the untrimmed link, not escaped further";
  EXPECT_EQ(GoShopUrl("http://site", "   "), "") << "a blank link goes nowhere";
}

TEST(SiteAddresses, SharingAnItem) {
  test::Sandbox sandbox;
  TCommon common(sandbox.root().string() + "/", nullptr);
  common.HomePage = "http://site";
  common.SinaShareBase = "http://sina";
  common.QQShareBase = "http://qq";
  EXPECT_EQ(ShareItemUrl(common, TShareService::Sina), "") << "nothing looked up yet";
  common.SetCurrentItem({"77", "A b", "1.00", "9.00", "http://pic/1.jpg", "click"});
  EXPECT_EQ(ShareItemUrl(common, TShareService::Sina),
            "http://sina/share/share.php?appkey=518263904&title=%41+%62"
            "http://site/fx.php?fTag=0_77&pic=http://pic/1.jpg")
      << "user id 0 before any account data";
  common.UserInfo.UserId = 1234;
  EXPECT_EQ(ShareItemUrl(common, TShareService::Tencent),
            "http://qq/share/share.php?appkey=3c7e91a04fd2586b0e6a9c13d47f2b85&title=%41+%62"
            "http://site/fx.php?fTag=1234_77&pic=http://pic/1.jpg");
}

}  // namespace
}  // namespace marvis
