// The main window after the login: tabs, account pages and search through the shell, the tray
// icon and its menu drawn by the program, minimising and restoring, and the end of the program
// from the window, also while the site stalls.
#include "forms/main_window.h"

#include <gtest/gtest.h>

#include "facilities/crypto/md5.h"
#include "forms/client_fixture.h"
#include "forms/draw_menu.h"
#include "platform/api/types.h"
#include "platform/common/codepage.h"
#include "skin/canvas.h"

namespace marvis::test {
namespace {

using nlohmann::json;

const std::string kUser = "张三";
const std::string kPassword = "密码123";

// Logs in with the demo account and waits until the main window shows the user's data.
void LogIn(ClientDriver& d) {
  ASSERT_TRUE(d.WaitFor([&] { return d.Frame().Common() != nullptr; }));
  ASSERT_TRUE(d.Until([&] { return d.Visible("Tfrm_Login"); }));
  d.Login(kUser, kPassword);
  ASSERT_TRUE(d.WaitFor([&] {
    Tfrm_Main* main = d.Frame().MainWindow();
    return main && main->UserLabel->Caption() == Gbk("用户名：张三");
  }));
}

std::vector<std::string> Opened(ClientDriver& d) {
  std::vector<std::string> targets;
  for (const json& entry : d.ShellLog())
    if (entry["verb"] == "open") targets.push_back(entry["target"]);
  return targets;
}

using MainWindowTest = ClientTest;

TEST_F(MainWindowTest, AccountPagesAndSearchOpenTheSiteInTheUsersBrowser) {
  RunClient([&](ClientDriver& d) {
    LogIn(d);
    for (const char* control : {"L_Tixian", "B_Member", "B_zhmx", "B_Dingdan"})
      d.Click("Tfrm_Main", control);
    d.Gui([&] { d.Frame().MainWindow()->E_Sreach().SetText(Gbk("a b 中")); });
    d.Click("Tfrm_Main", "B_Sreach");
    const std::string login =
        site_.Home() + "\\User\\GetLogin.php?username=张三&password=" + MD5Hex(Gbk(kPassword)) +
        "&Type=";
    EXPECT_EQ(Opened(d), (std::vector<std::string>{login + "tixian", login + "member",
                                                   login + "zhmx", login + "dingdan",
                                                   login + "Sreach&keyword=%61+%62+%E4%B8%AD"}))
        << "the name unescaped, the password as its digest, the search text as UTF-8 escapes";
  });
}

TEST_F(MainWindowTest, EachTabShowsItsBrowserAndLoadsItsPageOnce) {
  RunClient([&](ClientDriver& d) {
    LogIn(d);
    auto browsers = [&] {
      json state;
      const json answer = d.Call({{"op", "controls"}, {"window", "Tfrm_Main.Surface"}});
      for (const json& c : answer["controls"])
        if (c["type"] == "browser") state[c["name"].get<std::string>()] = c["state"];
      return state;
    };
    d.Click("Tfrm_Main", "Tab_Mall");
    json state = browsers();
    EXPECT_EQ(state["web_hgshop"]["visible"], "1");
    EXPECT_EQ(state["web_hotshang"]["visible"], "0");
    EXPECT_EQ(state["Web_Help"]["visible"], "0");
    EXPECT_EQ(state["web_hgshop"]["address"], site_.Home() + "/softconfig/hgshop/index.html")
        << "the backslash path goes to the browser with slashes";
    // A link followed in the tab, then the tab pressed again: the page is not loaded again.
    d.Call({{"op", "navigate"}, {"browser", "web_hgshop"}, {"address", site_.Home() + "/x"}});
    d.Click("Tfrm_Main", "Tab_Taobao");
    d.Click("Tfrm_Main", "Tab_Mall");
    EXPECT_EQ(browsers()["web_hgshop"]["address"], site_.Home() + "/x");
    d.Click("Tfrm_Main", "Tab_Temp");
    state = browsers();
    EXPECT_EQ(state["Web_Help"]["visible"], "1");
    EXPECT_EQ(state["Web_Help"]["address"], site_.Home() + "/softconfig/help/help.html");
    EXPECT_EQ(state["web_hgshop"]["visible"], "0");
  });
}

TEST_F(MainWindowTest, TheTrayMenuIsDrawnByTheProgramAndItsItemsWork) {
  RunClient([&](ClientDriver& d) {
    LogIn(d);
    d.Click("Tfrm_Main", "BMin");
    EXPECT_FALSE(d.Visible("Tfrm_Main")) << "hidden: the tray icon brings it back";
    d.Call({{"op", "tray_menu"}});
    ASSERT_TRUE(d.Until([&] { return d.Visible("Pop_Tray"); }));
    json menu = *d.Window("Pop_Tray");
    const json& bounds = menu["bounds"];
    EXPECT_LE(bounds[0].get<int>() + bounds[2].get<int>(), 1024) << "on the screen";
    EXPECT_LE(bounds[1].get<int>() + bounds[3].get<int>(), 768);
    d.Screenshot("Pop_Tray", Artefacts() / "client" / "Pop_Tray-virtual.png");
    d.Click("Pop_Tray", "N_OpenMain");
    EXPECT_TRUE(d.Until([&] { return d.Visible("Tfrm_Main") && !d.Visible("Pop_Tray"); }));

    d.Call({{"op", "tray_menu"}});
    ASSERT_TRUE(d.Until([&] { return d.Visible("Pop_Tray"); }));
    d.Click("Pop_Tray", "N_Quit");
    EXPECT_TRUE(d.Until([&] { return d.Ended(); })) << "Quit closes the main window, which ends";
  });
  EXPECT_EQ(Frame().MainWindow(), nullptr);
}

TEST_F(MainWindowTest, TheTrayIconBringsTheWindowBackOnlyAfterTheLogin) {
  RunClient([&](ClientDriver& d) {
    ASSERT_TRUE(d.Until([&] { return d.Visible("Tfrm_Login"); }));
    d.Gui([&] {
      EXPECT_FALSE(d.Frame().MainWindow()->RzTrayIcon1().IsVisible()) << "hidden before login";
    });
    LogIn(d);
    d.Click("Tfrm_Main", "BMin");
    ASSERT_TRUE(d.Until([&] { return !d.Visible("Tfrm_Main"); }));
    d.Call({{"op", "tray_double_click"}});
    EXPECT_TRUE(d.Until([&] { return d.Visible("Tfrm_Main"); }));
  });
}

// The close box frees the main window from inside its own click handler (the sanitizer
// build would see the surface touched after it is gone) and ends the program.
TEST_F(MainWindowTest, TheCloseBoxEndsTheProgram) {
  EXPECT_TRUE(RunClient([&](ClientDriver& d) {
    LogIn(d);
    d.Click("Tfrm_Main", "BClose");
    EXPECT_TRUE(d.Until([&] { return d.Ended(); }));
  }));
  EXPECT_EQ(Frame().MainWindow(), nullptr);
}

// A site that stalls must not hold the program at its end: closing while the login or the key
// configuration waits for the site ends it at once, the transfers aborted.
TEST_F(MainWindowTest, ClosingWhileTheSiteStallsEndsTheProgramPromptly) {
  struct Case {
    const char* label;
    const char* path;
    const char* window;
  };
  for (Case c : {Case{"login in flight", "/user/checklogin.php", "Tfrm_Login"},
                 Case{"key configuration in flight", "/SoftConfig/key.ini", "Tfrm_Main"}}) {
    SCOPED_TRACE(c.label);
    site_.ClearFaults();
    site_.SetFault(c.path, "delay", "60000");
    const auto started = std::chrono::steady_clock::now();
    const bool released = RunClient([&](ClientDriver& d) {
      ASSERT_TRUE(d.Until([&] { return d.Visible("Tfrm_Login"); }));
      d.Login(kUser, kPassword);
      if (std::string(c.window) == "Tfrm_Main") {
        ASSERT_TRUE(d.Until([&] { return d.Visible("Tfrm_Main"); }));
      }
      ASSERT_TRUE(d.Until([&] {
        for (const std::string& line : site_.Log())
          if (line.find(std::string(c.path).substr(1)) != std::string::npos) return true;
        return false;
      })) << "the request reached the site";
      d.Click(c.window, "BClose");
      EXPECT_TRUE(d.Until([&] { return d.Ended(); }));
    });
    EXPECT_TRUE(released) << "every worker ended within the wait";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30))
        << "not the site's 60 s";
  }
}

// The drawer's measures: the widest caption of the menu (at least 30) plus 30, 20 high, a
// separator 3 high.
TEST(TDrawMenu, MeasuresItemsByTheWidestCaption) {
  TDrawMenu drawer;
  const TFont font{"\xD0\xC2\xCB\xCE\xCC\xE5", 9, 0};
  const std::vector<platform::PopupMenuItem> short_items{{"a", "ab"}, {"s", "-"}, {"c", "abc"}};
  ASSERT_LE(TextExtent("abc", font).width, 30);
  for (const auto& item : short_items) {
    platform::Size size = drawer.MeasureItem(item, short_items);
    EXPECT_EQ(size.width, 60) << item.caption;
    EXPECT_EQ(size.height, item.IsSeparator() ? 3 : 20) << item.caption;
  }
  const std::vector<platform::PopupMenuItem> tray{{"a", Gbk("打开主面板")}, {"b", Gbk("退出")}};
  const int widest = TextExtent(Gbk("打开主面板"), font).width;
  ASSERT_GT(widest, 30);
  EXPECT_EQ(drawer.MeasureItem(tray[1], tray).width, widest + 30);
}

// The drawing of one item and of the frame, pixel by pixel on a small menu.
TEST(TDrawMenu, DrawsTheStripTheGroundTheSelectionAndTheFrame) {
  TDrawMenu drawer;
  drawer.FrameColor = 60 | 60 << 8 | 60 << 16;
  drawer.LineColor = 170 | 170 << 8 | 170 << 16;
  platform::Image menu(100, 26, 0);
  const platform::Rect item{3, 3, 97, 23};
  drawer.DrawItem(menu.View(), {"x", "-"}, item, false);
  EXPECT_EQ(menu.At(3 + 10, 10), 0xFFA6CAF0u) << "the light-blue strip";
  EXPECT_EQ(menu.At(3 + 26, 4), 0xFF7F7F7Fu) << "the separator's grey";
  EXPECT_EQ(menu.At(3 + 24, 10), 0xFFFFFFFFu) << "the white ground before it";
  drawer.DrawItem(menu.View(), {"x", "ab"}, item, true);
  EXPECT_NE(menu.At(3 + 40, 21), 0xFFFFFFFFu) << "the selection box's outline";
  drawer.DrawFrame = false;
  drawer.DrawMenuFrame(menu.View());
  EXPECT_EQ(menu.At(0, 10), 0xFFFFFFFFu) << "no frame: the edge is the menu's ground";
  drawer.DrawFrame = true;
  drawer.DrawMenuFrame(menu.View());
  EXPECT_EQ(menu.At(0, 10), 0xFF3C3C3Cu) << "the outer line, left";
  EXPECT_EQ(menu.At(1, 10), 0xFFFFFFFFu) << "the white line inside it";
  EXPECT_EQ(menu.At(99, 10), 0xFFAAAAAAu) << "the right edge line";
  EXPECT_EQ(menu.At(50, 25), 0xFFAAAAAAu) << "the bottom edge line";
  EXPECT_EQ(menu.At(50, 0), 0xFFAAAAAAu) << "the top edge line";
}

}  // namespace
}  // namespace marvis::test
