// The rebate road on the virtual desktop against the reference site and its gateway: a
// browser window of another program shows the affiliate's entry page, then an item page under
// the pointer; the hover timer recognises it, one signed lookup goes to the gateway, and the
// main window and the popup show the item, its picture and its rebate.
#include <gtest/gtest.h>

#include "forms/client_fixture.h"
#include "forms/main_window.h"
#include "forms/takeshop_window.h"
#include "skin/raster.h"

namespace marvis::test {
namespace {

using nlohmann::json;

const std::string kUser = "张三";
const std::string kPassword = "密码123";
const std::string kEarbuds = "36620918427";  // commission 12.34: a rebate of 9.26
const std::string kMug = "40917736602";      // no commission: the gateway answers nothing

void LogIn(ClientDriver& d) {
  ASSERT_TRUE(d.Until([&] { return d.Visible("Tfrm_Login"); }));
  d.Login(kUser, kPassword);
  ASSERT_TRUE(d.WaitFor([&] {
    Tfrm_Main* main = d.Frame().MainWindow();
    return main && main->Takeshop() != nullptr;  // made once the key configuration came
  }));
}

class RebateRoadTest : public ClientTest {
 protected:
  size_t GatewayRequests() {
    size_t count = 0;
    for (const std::string& line : site_.Log())
      count += line.find("/router/rest?") != std::string::npos;
    return count;
  }
  size_t PictureRequests(const std::string& id) {
    size_t count = 0;
    for (const std::string& line : site_.Log())
      count += line.find("/pic/" + id + ".jpg_b.jpg") != std::string::npos;
    return count;
  }

  bool PopupShows(ClientDriver& d, const std::string& price_text) {
    return d.Until([&] {
      return d.Visible("Tfrm_Takeshop") &&
             d.State("Tfrm_Takeshop", "L_JiaGe", "caption") == price_text;
    });
  }
};

TEST_F(RebateRoadTest, AnItemPageUnderThePointerShowsItsRebateInBothWindows) {
  RunClient([&](ClientDriver& d) {
    LogIn(d);
    const uint64_t browser = ForeignBrowserOnTheEntryPage(d);
    site_.ClearFaults();  // and the log: from here on only the lookup's requests
    ShowPage(d, browser, ItemPage(kEarbuds));
    ASSERT_TRUE(PopupShows(d, "价格：199.00 RMB"));
    EXPECT_EQ(GatewayRequests(), 1u) << "exactly one signed lookup";
    EXPECT_EQ(d.State("Tfrm_Takeshop", "ShopLabel", "caption"), "无线蓝牙耳机 主动降噪 长续航");
    EXPECT_EQ(d.State("Tfrm_Takeshop", "L_Fanxian", "caption"), "返现：9.26 RMB");
    EXPECT_EQ(d.State("Tfrm_Main", "ShopLabel", "caption"), "无线蓝牙耳机 主动降噪 长续航");
    EXPECT_EQ(d.State("Tfrm_Main", "L_JiaGe", "caption"), "价格：￥199.00");
    EXPECT_EQ(d.State("Tfrm_Main", "L_Fanxian", "caption"), "返现：￥9.26");
    // The picture: one request for the reduced variant, then both windows show the file.
    const std::string picture = (Folder() / "temp" / (kEarbuds + ".jpg")).string();
    ASSERT_TRUE(d.Until([&] {
      return d.State("Tfrm_Main", "RI_Shop", "skin_file") == picture &&
             d.State("Tfrm_Takeshop", "Img_Shop", "skin_file") == picture;
    }));
    EXPECT_EQ(PictureRequests(kEarbuds), 1u);
    EXPECT_TRUE(d.Window("Tfrm_Takeshop")->at("topmost").get<bool>());
    d.Screenshot("Tfrm_Takeshop", Artefacts() / "client" / "Tfrm_Takeshop-virtual.png");
    d.Screenshot("Tfrm_Main", Artefacts() / "client" / "Tfrm_Main-item-virtual.png");

    // The same id again, and the pointer resting: no further request.
    d.Call({{"op", "advance"}, {"ms", 800}});
    ShowPage(d, browser, ItemPage(kEarbuds) + "&spm=1");
    d.Call({{"op", "advance"}, {"ms", 800}});
    EXPECT_EQ(GatewayRequests(), 1u);

    // Going shopping opens the rebate site's redirect page and hides the popup.
    d.Click("Tfrm_Takeshop", "B_GoShop");
    EXPECT_FALSE(d.Visible("Tfrm_Takeshop"));
    const std::vector<json> log = d.ShellLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back()["target"].get<std::string>().rfind(site_.Home() + "/kGoItem.php?url=", 0),
              0u);
  });
}

TEST_F(RebateRoadTest, TheFrontPageWithoutThePidStopsRecognition) {
  RunClient([&](ClientDriver& d) {
    LogIn(d);
    const uint64_t browser = ForeignBrowserOnTheEntryPage(d);
    ShowPage(d, browser, site_.Home() + "/www.demo-market.test/");
    // An item page reached without the affiliate's link: not recognised, no lookup starts.
    ShowPage(d, browser, site_.Home() + "/item.demo-market.test/item.htm?id=" + kEarbuds);
    d.Gui([&] {
      EXPECT_EQ(d.Frame().MainWindow()->ReferState.Value, 2);
      EXPECT_EQ(d.Frame().MainWindow()->LastItemId, "");
    });
    ShowPage(d, browser, Entry());
    ShowPage(d, browser, site_.Home() + "/item.demo-market.test/item.htm?id=" + kEarbuds);
    EXPECT_TRUE(PopupShows(d, "价格：199.00 RMB")) << "recognised again after the PID";
  });
}

TEST_F(RebateRoadTest, AnItemWithoutRebateShowsTheNoRebatePicture) {
  RunClient([&](ClientDriver& d) {
    LogIn(d);
    const uint64_t browser = ForeignBrowserOnTheEntryPage(d);
    ShowPage(d, browser, ItemPage(kMug));
    ASSERT_TRUE(PopupShows(d, "价格：00.00 RMB"));
    EXPECT_EQ(d.State("Tfrm_Main", "ShopLabel", "caption"), "对不起，该商品没有返现信息");
    EXPECT_EQ(d.State("Tfrm_Main", "L_Fanxian", "caption"), "返现：￥0");
    const std::string not_fan = (Folder() / "skin" / "Img_NotFan.jpg").string();
    EXPECT_EQ(d.State("Tfrm_Main", "RI_Shop", "skin_file"), not_fan);
    EXPECT_EQ(d.State("Tfrm_Takeshop", "Img_Shop", "skin_file"), not_fan);
    EXPECT_EQ(site_.Log().back().find("/pic/"), std::string::npos) << "no picture download";
    // Sharing it still opens the share page: the no-rebate title, item id 0.
    d.Click("Tfrm_Main", "B_Xweibo");
    const std::string target = d.ShellLog().back()["target"];
    EXPECT_NE(target.find("/fx.php?fTag=1234_0&pic="), std::string::npos) << target;
  });
}

TEST_F(RebateRoadTest, WithFanShowTheItemBoxFillsButThePopupStaysHidden) {
  WriteConfig("[Setting]\r\nFanShow=1\r\n");
  RunClient([&](ClientDriver& d) {
    LogIn(d);
    const uint64_t browser = ForeignBrowserOnTheEntryPage(d);
    ShowPage(d, browser, ItemPage(kEarbuds));
    ASSERT_TRUE(
        d.Until([&] { return d.State("Tfrm_Main", "L_Fanxian", "caption") == "返现：￥9.26"; }));
    EXPECT_FALSE(d.Visible("Tfrm_Takeshop"));
  });
}

// What the user sees when the gateway or the picture server fails: no crash, no message, the
// item box as it was (or the no-rebate text for an empty answer).
TEST_F(RebateRoadTest, GatewayAndPictureFaultsLeaveTheItemBoxAsItWas) {
  struct Case {
    const char* label;
    const char* path;
    const char* kind;
    const char* value;
  };
  const Case kCases[] = {
      {"gateway down", "/router/rest", "close", ""},
      {"gateway slower than the lookup's time-out", "/router/rest", "delay", "15000"},
      {"malformed answer", "/router/rest", "malformed-xml", ""},
      {"error status", "/router/rest", "status", "500"},
  };
  RunClient([&](ClientDriver& d) {
    LogIn(d);
    const uint64_t browser = ForeignBrowserOnTheEntryPage(d);
    ShowPage(d, browser, ItemPage(kEarbuds));
    ASSERT_TRUE(PopupShows(d, "价格：199.00 RMB"));
    const std::string picture = (Folder() / "temp" / (kEarbuds + ".jpg")).string();
    ASSERT_TRUE(d.Until([&] { return d.State("Tfrm_Main", "RI_Shop", "skin_file") == picture; }));
    d.Gui([&] { d.Frame().MainWindow()->Takeshop()->Hide(); });
    int item = 0;
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.label);
      site_.ClearFaults();
      site_.SetFault(c.path, c.kind, c.value);
      // Each case a new id, so each starts a lookup.
      ShowPage(d, browser, ItemPage(std::to_string(1000 + item++)));
      ASSERT_TRUE(d.Until([&] { return GatewayRequests() == 1; }));
      // The completion message comes in every case, and the item shown is the one before.
      EXPECT_TRUE(d.Until([&] { return d.Visible("Tfrm_Takeshop"); }, std::chrono::seconds(30)));
      EXPECT_EQ(d.State("Tfrm_Main", "ShopLabel", "caption"), "无线蓝牙耳机 主动降噪 长续航");
      d.Gui([&] { d.Frame().MainWindow()->Takeshop()->Hide(); });
    }
    EXPECT_TRUE(d.DialogLog().empty()) << "no message box";

    // A picture server that answers with an HTML page: no file, the picture unchanged.
    const std::string bag = "37759014286";
    site_.ClearFaults();
    site_.SetFault("/pic/" + bag + ".jpg_b.jpg", "html");
    ShowPage(d, browser, ItemPage(bag));
    ASSERT_TRUE(PopupShows(d, "价格：358.00 RMB"));
    ASSERT_TRUE(d.Until([&] { return PictureRequests(bag) == 1; }));
    d.Call({{"op", "advance"}, {"ms", 80}});
    EXPECT_FALSE(std::filesystem::exists(Folder() / "temp" / (bag + ".jpg")));
    EXPECT_EQ(d.State("Tfrm_Main", "RI_Shop", "skin_file"), picture)
        << "the earlier item's picture stays";
  });
}

// Closing while a lookup or a picture waits on a stalled server ends the program at once.
TEST_F(RebateRoadTest, ClosingWhileALookupOrAPictureStallsEndsPromptly) {
  for (const char* path : {"/router/rest", "/pic/36620918427.jpg_b.jpg"}) {
    SCOPED_TRACE(path);
    const auto started = std::chrono::steady_clock::now();
    const bool released = RunClient([&](ClientDriver& d) {
      LogIn(d);
      site_.ClearFaults();
      site_.SetFault(path, "delay", "60000");
      const uint64_t browser = ForeignBrowserOnTheEntryPage(d);
      ShowPage(d, browser, ItemPage(kEarbuds));
      ASSERT_TRUE(d.Until([&] {
        for (const std::string& line : site_.Log())
          if (line.find(path) != std::string::npos) return true;
        return false;
      }));
      d.Click("Tfrm_Main", "BClose");
      EXPECT_TRUE(d.Until([&] { return d.Ended(); }));
    });
    EXPECT_TRUE(released);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  }
}

// The popup at the bottom right above the taskbar, its bottom-right corner square.
TEST_F(RebateRoadTest, ThePopupSitsAboveTheTaskbarWithASquareCorner) {
  RunClient([&](ClientDriver& d) {
    LogIn(d);
    const json popup = *d.Window("Tfrm_Takeshop");
    EXPECT_EQ(popup["bounds"], json::array({1024 - 336 - 1, 768 - 30 - 128, 336, 128}))
        << "a 30-pixel taskbar at the bottom of a 1024 x 768 screen";
    d.Gui([&] { d.Frame().MainWindow()->Takeshop()->Show(); });
    const std::filesystem::path shot = Artefacts() / "client" / "Tfrm_Takeshop-corner.png";
    d.Screenshot("Tfrm_Takeshop", shot);
    TRaster32 image;
    LoadPngWithAlpha(image, shot);
    EXPECT_NE(image.Pixel(335, 127) >> 24, 0u) << "bottom right: square";
    EXPECT_EQ(image.Pixel(0, 127) >> 24, 0u) << "bottom left: rounded";
    EXPECT_EQ(image.Pixel(335, 0) >> 24, 0u) << "top right: rounded";
  });
}

}  // namespace
}  // namespace marvis::test
