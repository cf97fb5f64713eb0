// The client's start and login on the virtual desktop against the reference site: the login
// window, the account worker, the saved credentials and automatic login, and what the main
// window shows after it.
#include <gtest/gtest.h>

#include "facilities/password/saved_password.h"
#include "forms/client_fixture.h"
#include "forms/main_window.h"
#include "platform/api/types.h"
#include "platform/common/profile.h"

namespace marvis::test {
namespace {

using nlohmann::json;

// The demo account of the reference site.
const std::string kUser = "张三";
const std::string kPassword = "密码123";

bool LoginShown(ClientDriver& d) {
  return d.WaitFor([&] { return d.Frame().Common() != nullptr; }) &&
         d.Until([&] { return d.Visible("Tfrm_Login"); });
}

bool LoggedIn(ClientDriver& d) {
  return d.WaitFor([&] {
    Tfrm_Main* main = d.Frame().MainWindow();
    return main && main->LoggedIn && main->Form().IsVisible();
  });
}

// The user's data is filled in once the key configuration has come.
bool UserDataShown(ClientDriver& d) {
  return d.WaitFor([&] {
    Tfrm_Main* main = d.Frame().MainWindow();
    return main && main->UserLabel->Caption() == Gbk("用户名：张三");
  });
}

std::string Saved(const std::string& config, const char* key) {
  return platform::Profile::FromText(config).ReadString("UserInfo", key, "<missing>");
}

std::string SavedPlain(const std::string& config, const char* key) {
  return Utf8(DesDecryptFromHex(Saved(config, key), kSavedPasswordKeyText));
}

using LoginTest = ClientTest;

TEST_F(LoginTest, TheDemoAccountLogsInAndTheMainWindowShowsItsData) {
  RunClient([&](ClientDriver& d) {
    ASSERT_TRUE(LoginShown(d));
    EXPECT_FALSE(d.Visible("Tfrm_Main")) << "the main window waits for the login";
    json login = *d.Window("Tfrm_Login");
    EXPECT_EQ(login["caption"], "Kpxtdhke6220tj");
    EXPECT_EQ(login["bounds"], json::array({352, 249, 320, 270})) << "centred on 1024 x 768";
    d.Screenshot("Tfrm_Login", Artefacts() / "client" / "Tfrm_Login-virtual.png");

    d.Login(kUser, kPassword);
    ASSERT_TRUE(LoggedIn(d));
    EXPECT_FALSE(d.Window("Tfrm_Login")) << "the login window is gone";
    ASSERT_TRUE(UserDataShown(d));
    json main = *d.Window("Tfrm_Main");
    EXPECT_EQ(main["caption"], "dedar");
    EXPECT_EQ(main["bounds"], json::array({704, 34, 310, 660}));
    d.Gui([&] {
      TCommon& common = d.Common();
      Tfrm_Main& window = *d.Frame().MainWindow();
      EXPECT_EQ(window.BalanceLabel->Caption(), Gbk("账户总余额：￥12.50"));
      EXPECT_EQ(window.E_Sreach().Text(), Gbk("连衣裙")) << "the key configuration's keyword";
      EXPECT_EQ(common.OuterCode, "1234");
      EXPECT_EQ(common.AppKeys.size(), 2u);
      EXPECT_EQ(common.UserName, Gbk(kUser)) << "the trimmed text of the box";
      EXPECT_EQ(common.UserPass, Gbk(kPassword));
      EXPECT_TRUE(window.RzTrayIcon1().IsVisible());
      EXPECT_EQ(window.RzTrayIcon1().Hint(), Gbk("用户:张三 余额:12.50"));
      EXPECT_EQ(window.web_hotshang().LocationUrl(),
                site_.Home() + "/SoftConfig/hotshop/hotshop1.html");
    });
    d.Screenshot("Tfrm_Main", Artefacts() / "client" / "Tfrm_Main-virtual.png");
  });
}

TEST_F(LoginTest, AWrongPasswordSaysSoAndTheWindowCanBeUsedAgain) {
  RunClient([&](ClientDriver& d) {
    ASSERT_TRUE(LoginShown(d));
    d.Login(kUser, "wrong");
    // The failure box waits for its answer; the button stays greyed out meanwhile.
    ASSERT_TRUE(d.Until([&] { return d.State("Tfrm_Login", "B_Login", "enabled") == "1"; }));
    d.Call({{"op", "answer_dialog"}, {"result", "ok"}});
    ASSERT_TRUE(d.Until([&] { return d.DialogLog().size() == 1; }));
    EXPECT_EQ(d.DialogLog()[0]["text"], "登录失败");
    ASSERT_TRUE(d.Until([&] { return d.State("Tfrm_Login", "B_Login", "enabled") == "0"; }))
        << "active again (the skinned button's flag is inverted)";
    EXPECT_EQ(d.State("Tfrm_Login", "E_UserID", "enabled"), "1");
    EXPECT_EQ(d.State("Tfrm_Login", "E_UserPass", "enabled"), "1");
    // Corrected, the same window logs in, this time with Enter in the password box.
    d.Click("Tfrm_Login", "E_UserPass");
    for (int i = 0; i < 5; ++i)
      d.Key(platform::kKeyBackspace);
    d.Call({{"op", "type"}, {"text", kPassword}});
    d.Key(platform::kKeyEnter);
    EXPECT_TRUE(LoggedIn(d));
  });
}

TEST_F(LoginTest, OnlyTheBoxesGivenAndEnterInThePasswordBoxStartALogin) {
  RunClient([&](ClientDriver& d) {
    ASSERT_TRUE(LoginShown(d));
    d.Type("Tfrm_Login", "E_UserID", "  ");
    d.Type("Tfrm_Login", "E_UserPass", kPassword);
    d.Click("Tfrm_Login", "B_Login");
    EXPECT_EQ(d.State("Tfrm_Login", "B_Login", "enabled"), "0") << "a blank name: nothing";
    d.Type("Tfrm_Login", "E_UserID", kUser);
    d.Key(platform::kKeyEnter);
    EXPECT_EQ(d.State("Tfrm_Login", "B_Login", "enabled"), "0") << "Enter in the name box: nothing";
    EXPECT_TRUE(d.DialogLog().empty()) << "and no message either";
  });
  for (const std::string& line : site_.Log())
    EXPECT_EQ(line.find("checklogin"), std::string::npos) << line;
}

TEST_F(LoginTest, ASiteThatIsDownFailsTheLogin) {
  WriteStdat("http://127.0.0.1:1");
  RunClient([&](ClientDriver& d) {
    ASSERT_TRUE(LoginShown(d));
    d.Call({{"op", "answer_dialog"}, {"result", "ok"}});
    d.Login(kUser, kPassword);
    ASSERT_TRUE(d.Until([&] { return d.DialogLog().size() == 1; }));
    EXPECT_EQ(d.DialogLog()[0]["text"], "登录失败");
  });
}

TEST_F(LoginTest, CancellingTheLoginEndsTheProgram) {
  for (const char* button : {"B_Cancel", "BClose"}) {
    SCOPED_TRACE(button);
    EXPECT_TRUE(RunClient([&](ClientDriver& d) {
      ASSERT_TRUE(LoginShown(d));
      d.Click("Tfrm_Login", button);
      EXPECT_TRUE(d.Until([&] { return d.Ended(); })) << "the loop ended by itself";
    }));
    EXPECT_EQ(Frame().MainWindow(), nullptr);
  }
}

// What "Config.ini" holds after a successful login, by the two boxes.
TEST_F(LoginTest, TheCredentialsAreSavedAsTypedEncryptedOrCleared) {
  struct Case {
    const char* label;
    bool save, auto_login;
    const char* user_typed;
  };
  for (Case c : {Case{"saved as typed", true, false, " 张三 "},
                 Case{"saved with automatic login", true, true, "张三"},
                 Case{"not saved", false, true, "张三"}}) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(Folder() / "Config.ini");
    RunClient([&](ClientDriver& d) {
      ASSERT_TRUE(LoginShown(d));
      if (c.save) d.Click("Tfrm_Login", "C_SavePass");
      if (c.auto_login) d.Click("Tfrm_Login", "C_AutoLogin");
      d.Login(c.user_typed, kPassword);
      ASSERT_TRUE(LoggedIn(d));
      d.Gui([&] { EXPECT_EQ(d.Common().UserName, Gbk("张三")) << "held trimmed"; });
    });
    const std::string config = ReadConfig();
    if (c.save) {
      EXPECT_EQ(SavedPlain(config, "UserName"), c.user_typed);
      EXPECT_EQ(SavedPlain(config, "UserPass"), kPassword);
      EXPECT_EQ(Saved(config, "AutoLogin"), c.auto_login ? "1" : "0");
    } else {
      EXPECT_EQ(Saved(config, "UserName"), "");
      EXPECT_EQ(Saved(config, "UserPass"), "");
      EXPECT_EQ(Saved(config, "AutoLogin"), "0") << "automatic login needs saved credentials";
    }
    EXPECT_EQ(std::filesystem::status(Folder() / "Config.ini").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "made readable by the user alone: it holds the credentials";
  }
}

TEST_F(LoginTest, AnExistingSettingsFileKeepsItsModeAndItsOtherSections) {
  WriteConfig("[SkinConfig]\r\nSkinType=1\r\nSkinColor=255\r\n");
  std::filesystem::permissions(Folder() / "Config.ini", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write |
                                                            std::filesystem::perms::group_read);
  RunClient([&](ClientDriver& d) {
    ASSERT_TRUE(LoginShown(d));
    d.Login(kUser, kPassword);
    ASSERT_TRUE(LoggedIn(d));
  });
  const std::string config = ReadConfig();
  EXPECT_NE(config.find("[SkinConfig]\r\nSkinType=1\r\nSkinColor=255\r\n"), std::string::npos);
  EXPECT_EQ(Saved(config, "AutoLogin"), "0");
  EXPECT_EQ(std::filesystem::status(Folder() / "Config.ini").permissions() &
                std::filesystem::perms::group_read,
            std::filesystem::perms::group_read);
}

// Saved credentials fill the boxes; with automatic login the window logs in by itself, and an
// answer that comes before the window is shown still counts.
TEST_F(LoginTest, SavedCredentialsAndAutomaticLogin) {
  auto config = [](const std::string& user, const std::string& pass, bool auto_login) {
    return "[UserInfo]\r\nUserName=" + DesEncryptToHex(Gbk(user), kSavedPasswordKeyText) +
           "\r\nUserPass=" + DesEncryptToHex(Gbk(pass), kSavedPasswordKeyText) +
           "\r\nAutoLogin=" + (auto_login ? "1" : "0") + "\r\n";
  };

  WriteConfig(config(kUser, kPassword, false));
  RunClient([&](ClientDriver& d) {
    ASSERT_TRUE(LoginShown(d));
    EXPECT_EQ(d.State("Tfrm_Login", "E_UserID", "text"), kUser);
    EXPECT_EQ(d.State("Tfrm_Login", "E_UserPass", "text"), kPassword);
    EXPECT_EQ(d.State("Tfrm_Login", "C_SavePass", "checked"), "1");
    EXPECT_EQ(d.State("Tfrm_Login", "C_AutoLogin", "checked"), "0");
  });

  WriteConfig(config(kUser, kPassword, true));
  RunClient([&](ClientDriver& d) {
    EXPECT_TRUE(LoggedIn(d)) << "without any click";
    EXPECT_TRUE(d.DialogLog().empty());
  });

  WriteConfig(config(kUser, "wrong", true));
  RunClient([&](ClientDriver& d) {
    d.Call({{"op", "answer_dialog"}, {"result", "ok"}});
    ASSERT_TRUE(d.Until([&] { return d.DialogLog().size() == 1; }));
    EXPECT_EQ(d.DialogLog()[0]["text"], "登录失败");
    EXPECT_TRUE(d.Until([&] { return d.Visible("Tfrm_Login"); })) << "shown for a correction";
  });

  // Saved values that do not decrypt fill nothing; the box is still checked.
  WriteConfig("[UserInfo]\r\nUserName=XYZ\r\nUserPass=\r\nAutoLogin=1\r\n");
  RunClient([&](ClientDriver& d) {
    ASSERT_TRUE(LoginShown(d));
    EXPECT_EQ(d.State("Tfrm_Login", "E_UserID", "text"), "");
    EXPECT_EQ(d.State("Tfrm_Login", "C_SavePass", "checked"), "1");
  });

  // An empty saved name fills nothing and checks nothing.
  WriteConfig("[UserInfo]\r\nUserName=\r\nUserPass=" + DesEncryptToHex("x", kSavedPasswordKeyText) +
              "\r\n");
  RunClient([&](ClientDriver& d) {
    ASSERT_TRUE(LoginShown(d));
    EXPECT_EQ(d.State("Tfrm_Login", "E_UserPass", "text"), "");
    EXPECT_EQ(d.State("Tfrm_Login", "C_SavePass", "checked"), "0");
  });
}

// A settings file that is garbage, huge or not a file at all starts the client as if it were
// missing.
TEST_F(LoginTest, ABrokenSettingsFileStartsTheClientAnyway) {
  struct Case {
    const char* label;
    std::function<void()> make;
  };
  const Case kCases[] = {
      {"garbage", [&] { WriteConfig(RandomBytes(4096, 7)); }},
      {"huge", [&] { WriteConfig(std::string(20 << 20, '[') + "\n[Setting]\nFanShow=1\n"); }},
      {"a folder", [&] { std::filesystem::create_directories(Folder() / "Config.ini"); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(Folder() / "Config.ini");
    c.make();
    RunClient([&](ClientDriver& d) {
      ASSERT_TRUE(LoginShown(d));
      EXPECT_EQ(d.State("Tfrm_Login", "E_UserID", "text"), "");
    });
  }
  std::filesystem::remove_all(Folder() / "Config.ini");
}

}  // namespace
}  // namespace marvis::test
