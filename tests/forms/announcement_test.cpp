// The announcement after the login on the virtual clock: ten seconds after the feed's answer
// the message window fades in at the bottom right; "B_Look" opens its page and fades it out,
// "BClose" removes it at once.
#include <gtest/gtest.h>

#include "forms/client_fixture.h"
#include "forms/main_window.h"
#include "forms/msg_window.h"

namespace marvis::test {
namespace {

using nlohmann::json;

// Logs in and waits until the feed's answer has been handled (the delay then runs).
void LogInAndWaitForTheFeed(ClientDriver& d, const SiteProcess& site) {
  ASSERT_TRUE(d.Until([&] { return d.Visible("Tfrm_Login"); }));
  d.Login("张三", "密码123");
  ASSERT_TRUE(d.WaitFor([&] {
    Tfrm_Main* main = d.Frame().MainWindow();
    return main && main->MessageWindow() && main->trm_Sleep().IsRunning();
  })) << "the feed at "
      << site.Home() << " answered";
}

int Opacity(ClientDriver& d) {
  const std::optional<json> w = d.Window("Tfrm_Msg");
  return w ? (*w)["opacity"].get<int>() : -1;
}

class AnnouncementTest : public ClientTest {};

TEST_F(AnnouncementTest, TenSecondsLaterItFadesInInTwentyFourSteps) {
  RunClient([&](ClientDriver& d) {
    LogInAndWaitForTheFeed(d, site_);
    const json window = *d.Window("Tfrm_Msg");
    EXPECT_EQ(window["bounds"], json::array({1024 - 218 - 1, 768 - 30 - 168, 218, 168}));
    EXPECT_FALSE(window["visible"].get<bool>());
    d.Call({{"op", "advance"}, {"ms", 9999}});
    EXPECT_FALSE(d.Visible("Tfrm_Msg")) << "not before ten seconds";
    d.Call({{"op", "advance"}, {"ms", 1}});
    ASSERT_TRUE(d.Visible("Tfrm_Msg"));
    EXPECT_EQ(Opacity(d), 0);
    d.Screenshot("Tfrm_Msg", Artefacts() / "client" / "Tfrm_Msg-0-virtual.png");
    std::vector<int> seen;
    for (int tick = 0; tick < 24; ++tick) {
      d.Call({{"op", "advance"}, {"ms", 80}});
      seen.push_back(Opacity(d));
      if (seen.back() == 120)
        d.Screenshot("Tfrm_Msg", Artefacts() / "client" / "Tfrm_Msg-120-virtual.png");
    }
    std::vector<int> expected;
    for (int o = 10; o <= 230; o += 10)
      expected.push_back(o);
    expected.push_back(255);
    EXPECT_EQ(seen, expected);
    d.Call({{"op", "advance"}, {"ms", 800}});
    EXPECT_EQ(Opacity(d), 255) << "the fade-in has stopped";
    d.Gui([&] {
      EXPECT_EQ(d.Frame().MainWindow()->MessageWindow()->web_msg().LocationUrl(),
                site_.Home() + "/SoftConfig/SysMsg/Msg.html");
    });
    d.Screenshot("Tfrm_Msg", Artefacts() / "client" / "Tfrm_Msg-virtual.png");

    // The first announcement is of type 1: its page opens, then the window fades out.
    d.Click("Tfrm_Msg", "B_Look");
    EXPECT_EQ(d.ShellLog().back()["target"],
              site_.Home() + "/SoftConfig/SysMsg/notice-2026-12.html");
    for (int tick = 0; tick < 23; ++tick)
      d.Call({{"op", "advance"}, {"ms", 80}});
    EXPECT_EQ(Opacity(d), 25);
    d.Call({{"op", "advance"}, {"ms", 80}});
    EXPECT_TRUE(d.Until([&] { return !d.Window("Tfrm_Msg"); })) << "gone after 24 ticks";
  });
}

// Looking at or closing the window while it fades in: the fade-in stops, never fights the
// fade-out, and nothing touches the window once it is gone.
TEST_F(AnnouncementTest, LookOrCloseDuringTheFadeIn) {
  for (const char* button : {"B_Look", "BClose"}) {
    SCOPED_TRACE(button);
    RunClient([&](ClientDriver& d) {
      LogInAndWaitForTheFeed(d, site_);
      d.Call({{"op", "advance"}, {"ms", 10000 + 80 * 6}});
      ASSERT_EQ(Opacity(d), 60);
      d.Click("Tfrm_Msg", button);
      if (std::string(button) == "BClose") {
        EXPECT_TRUE(d.Until([&] { return !d.Window("Tfrm_Msg"); })) << "at once";
      } else {
        d.Call({{"op", "advance"}, {"ms", 80}});
        EXPECT_EQ(Opacity(d), 50) << "fading out from where the fade-in was";
        d.Call({{"op", "advance"}, {"ms", 80 * 4}});
        EXPECT_TRUE(d.Until([&] { return !d.Window("Tfrm_Msg"); }));
      }
      d.Call({{"op", "advance"}, {"ms", 80 * 30}});  // the fade-in's timer, if it still ran
      d.Gui([&] { EXPECT_FALSE(d.Frame().MainWindow()->trm_Showgg().IsRunning()); });
    });
  }
}

// The type decides whether "B_Look" opens a page: "1" with blanks around does, "2" does not.
TEST_F(AnnouncementTest, OnlyATypeOneAnnouncementOpensItsPage) {
  for (const char* type : {" 1 ", "2"}) {
    SCOPED_TRACE(type);
    RunClient([&](ClientDriver& d) {
      LogInAndWaitForTheFeed(d, site_);
      d.Call({{"op", "advance"}, {"ms", 10000 + 80 * 24}});
      d.Gui([&] {
        Tfrm_Msg& msg = *d.Frame().MainWindow()->MessageWindow();
        msg.gType = type;
        msg.gUrl = "http://announcement.test/page";
      });
      const size_t opened = d.ShellLog().size();
      d.Click("Tfrm_Msg", "B_Look");
      EXPECT_EQ(d.ShellLog().size(), opened + (std::string(type) == "2" ? 0 : 1));
      d.Call({{"op", "advance"}, {"ms", 80 * 24}});
      EXPECT_TRUE(d.Until([&] { return !d.Window("Tfrm_Msg"); })) << "faded out either way";
    });
  }
}

TEST_F(AnnouncementTest, AnUnreadableFeedShowsNothing) {
  site_.SetFault("/softconfig/SysMsg/gg.xml", "status", "404");
  RunClient([&](ClientDriver& d) {
    ASSERT_TRUE(d.Until([&] { return d.Visible("Tfrm_Login"); }));
    d.Login("张三", "密码123");
    ASSERT_TRUE(d.WaitFor([&] {
      Tfrm_Main* main = d.Frame().MainWindow();
      return main && main->MessageWindow();
    }));
    d.Call({{"op", "advance"}, {"ms", 20000}});
    EXPECT_FALSE(d.Visible("Tfrm_Msg")) << "an unreadable feed: nothing shown, all run long";
    d.Gui([&] { EXPECT_TRUE(d.Common().Announcements.empty()); });
  });
}

TEST_F(AnnouncementTest, WithEnableMsgTheWindowIsMadeButNeverShown) {
  WriteConfig("[Setting]\r\nEnableMsg=1\r\n");
  RunClient([&](ClientDriver& d) {
    ASSERT_TRUE(d.Until([&] { return d.Visible("Tfrm_Login"); }));
    d.Login("张三", "密码123");
    ASSERT_TRUE(d.WaitFor([&] {
      Tfrm_Main* main = d.Frame().MainWindow();
      return main && main->MessageWindow();
    }));
    d.Gui([&] {
      EXPECT_EQ(d.Frame().MainWindow()->MessageWindow()->web_msg().LocationUrl(),
                site_.Home() + "/SoftConfig/SysMsg/Msg.html")
          << "the page is loaded";
    });
    d.Call({{"op", "advance"}, {"ms", 20000}});
    EXPECT_FALSE(d.Visible("Tfrm_Msg"));
  });
  for (const std::string& line : site_.Log())
    EXPECT_EQ(line.find("gg.xml"), std::string::npos) << "the feed is not even fetched";
}

}  // namespace
}  // namespace marvis::test
