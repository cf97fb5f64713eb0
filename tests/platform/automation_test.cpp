// The automation interface over its socket, against a virtual desktop run by this test.
#include <gtest/gtest.h>

#include "platform/automation/automation_client.h"
#include "platform/automation/automation_server.h"
#include "platform/common/popup_menu.h"
#include "platform/virtual/virtual_desktop.h"
#include "support/sandbox.h"

namespace marvis::platform {
namespace {

using nlohmann::json;

class Clicks : public WindowListener {
 public:
  int clicks = 0;
  std::vector<std::string> dropped;
  void OnMouseUp(MouseButton, ShiftState, Point p) override {
    if (Button().Contains(p)) ++clicks;
  }
  void OnFilesDropped(const std::vector<std::string>& paths) override { dropped = paths; }
  std::vector<ControlInfo> DescribeControls() const override {
    return {{"B_\xB5\xC7\xC2\xBC",
             "button",
             Button(),
             {{"clicks", std::to_string(clicks)}}}};  // B_登录
  }
  static Rect Button() { return Rect::FromSize(40, 40, 60, 20); }
};

TEST(Automation, DrivesTheDesktopOverItsSocket) {
  test::Sandbox sandbox;
  VirtualDesktop desktop;
  Clicks listener;
  WindowOptions options;
  options.name = "Tfrm_Test";
  options.caption = "\xB2\xE2\xCA\xD4";  // 测试
  options.bounds = Rect::FromSize(100, 50, 200, 120);
  auto window = desktop.MakeWindow(options, listener);
  window->SetAcceptsFiles(true);
  window->Show();
  AutomationServer server(desktop, desktop, sandbox / "a.sock");

  json windows, controls, bad, missing, shot, dialogs;
  std::thread script([&] {
    AutomationClient client(sandbox / "a.sock");
    windows = client.Call({{"op", "windows"}});
    client.Call({{"op", "click_control"}, {"window", "Tfrm_Test"}, {"name", "B_登录"}});
    controls = client.Call({{"op", "controls"}, {"window", "Tfrm_Test"}});
    client.Call({{"op", "drop_files"}, {"window", "Tfrm_Test"}, {"paths", {"/tmp/a.png"}}});
    bad = client.CallRaw({{"op", "press"}, {"x", "not a number"}, {"y", 1}});
    missing = client.CallRaw({{"op", "controls"}, {"window", "NoSuchWindow"}});
    shot = client.Call(
        {{"op", "screenshot"}, {"window", "Tfrm_Test"}, {"path", (sandbox / "w.png").string()}});
    client.Call({{"op", "answer_dialog"}, {"result", "yes"}});
    client.Call({{"op", "quit"}});
  });
  desktop.Run();
  script.join();

  ASSERT_EQ(windows["windows"].size(), 1u);
  EXPECT_EQ(windows["windows"][0]["caption"], "测试");
  EXPECT_EQ(windows["windows"][0]["bounds"], json({100, 50, 200, 120}));
  EXPECT_EQ(windows["windows"][0]["minimized"], false);
  EXPECT_EQ(listener.clicks, 1);
  EXPECT_EQ(controls["controls"][0]["state"]["clicks"], "1");
  EXPECT_EQ(listener.dropped, std::vector<std::string>{"/tmp/a.png"});
  EXPECT_FALSE(bad["ok"]);
  EXPECT_FALSE(bad["error"].get<std::string>().empty());
  EXPECT_EQ(missing["error"], "no window named \"NoSuchWindow\"");
  EXPECT_EQ(shot["width"], 200);
  EXPECT_EQ(test::ReadFile(sandbox / "w.png").substr(1, 3), "PNG");
  EXPECT_EQ(desktop.StandardDialogs().ShowMessage(kNoWindow, "?", "?", DialogButtons::YesNo),
            DialogResult::Yes);
}

// The tray's menu as a script sees it: a window of its own name whose items are controls.
TEST(Automation, ChoosesAMenuItemByName) {
  test::Sandbox sandbox;
  VirtualDesktop desktop;
  struct Blank : PopupMenuPainter {
    Size MeasureItem(const PopupMenuItem& item, const std::vector<PopupMenuItem>&) override {
      return {80, item.IsSeparator() ? 5 : 20};
    }
    void DrawItem(PixelView, const PopupMenuItem&, Rect, bool) override {}
    void DrawFrame(PixelView) override {}
  } painter;
  PopupMenu menu(desktop, "TrayMenu", painter);
  menu.SetItems({{"N_Show", "Show"}, {"N_Sep", "-"}, {"N_Quit", "Quit"}});
  std::vector<int> chosen;
  struct Tray : TrayIconListener {
    std::function<void(Point)> on_menu;
    void OnContextMenu(Point p) override { on_menu(p); }
  } tray_listener;
  tray_listener.on_menu = [&](Point p) {
    menu.Popup(p, [&](int index) { chosen.push_back(index); });
  };
  auto tray = desktop.MakeTrayIcon(tray_listener);
  tray->Show();
  AutomationServer server(desktop, desktop, sandbox / "a.sock");

  json controls, windows;
  std::thread script([&] {
    AutomationClient client(sandbox / "a.sock");
    client.Call({{"op", "tray_menu"}});
    controls = client.Call({{"op", "controls"}, {"window", "TrayMenu"}});
    client.Call({{"op", "click_control"}, {"window", "TrayMenu"}, {"name", "N_Quit"}});
    windows = client.Call({{"op", "windows"}});
    client.Call({{"op", "quit"}});
  });
  desktop.Run();
  script.join();

  ASSERT_EQ(controls["controls"].size(), 3u);
  EXPECT_EQ(controls["controls"][2]["name"], "N_Quit");
  EXPECT_EQ(controls["controls"][2]["type"], "menu-item");
  EXPECT_EQ(controls["controls"][2]["state"]["caption"], "Quit");
  EXPECT_EQ(chosen, std::vector<int>{2});
  ASSERT_EQ(windows["windows"].size(), 1u);
  EXPECT_EQ(windows["windows"][0]["class"], "#32768");
  EXPECT_FALSE(windows["windows"][0]["visible"]) << "closed by the choice";
}

TEST(Automation, MalformedRequestsAnswerWithAnError) {
  test::Sandbox sandbox;
  VirtualDesktop desktop;
  AutomationServer server(desktop, desktop, sandbox / "a.sock");
  for (const char* line : {"not json", "{}", "{\"op\": 5}", "{\"op\": \"advance\"}"}) {
    json answer = json::parse(server.HandleLine(line));
    EXPECT_FALSE(answer["ok"]) << line;
    EXPECT_TRUE(answer.contains("error")) << line;
  }
  EXPECT_TRUE(json::parse(server.HandleLine("{\"op\": \"ping\"}"))["ok"]);
}

}  // namespace
}  // namespace marvis::platform
