// The automation interface over its socket, against a virtual desktop run by this test.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/automation/automation_client.h"
#include "platform/automation/automation_server.h"
#include "platform/common/popup_menu.h"
#include "platform/virtual/virtual_desktop.h"
#include "support/sandbox.h"

namespace marvis::platform {
namespace {

using nlohmann::json;

// A window listener that counts mouse-ups landing inside one fixed button rect and keeps the paths
// of the last drop. It reports that rect as a single control whose state carries the click count,
// so a script reads back what the listener saw.
class Clicks : public WindowListener {
 public:
  int clicks = 0;
  std::vector<std::string> dropped;
  // The point is tested against Button() as it stands, so a mouse-up counts only when
  // click_control lands inside the rect the control reported. Any mouse button counts.
  void OnMouseUp(MouseButton, ShiftState, Point p) override {
    if (Button().Contains(p)) ++clicks;
  }
  // Each drop replaces the previous list rather than adding to it.
  void OnFilesDropped(const std::vector<std::string>& paths) override { dropped = paths; }
  // State values are strings, which is why the test compares the click count with "1" and not with
  // the number 1.
  std::vector<ControlInfo> DescribeControls() const override {
    return {{"B_\xB5\xC7\xC2\xBC",
             "button",
             Button(),
             {{"clicks", std::to_string(clicks)}}}};  // B_登录
  }
  // Left 40, top 40, width 60, height 20, in the same order as the bounds array the server reports
  // for windows.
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
  // The script runs on its own thread because desktop.Run() blocks the main thread serving
  // requests until the quit op. The json results are captured by reference and are read only after
  // join().
  std::thread script([&] {
    AutomationClient client(sandbox / "a.sock");
    windows = client.Call({{"op", "windows"}});
    client.Call({{"op", "click_control"}, {"window", "Tfrm_Test"}, {"name", "B_登录"}});
    controls = client.Call({{"op", "controls"}, {"window", "Tfrm_Test"}});
    client.Call({{"op", "drop_files"}, {"window", "Tfrm_Test"}, {"paths", {"/tmp/a.png"}}});
    // CallRaw is used for the two requests expected to fail, so their answers come back as the
    // server wrote them, including ok and error.
    bad = client.CallRaw({{"op", "press"}, {"x", "not a number"}, {"y", 1}});
    missing = client.CallRaw({{"op", "controls"}, {"window", "NoSuchWindow"}});
    shot = client.Call(
        {{"op", "screenshot"}, {"window", "Tfrm_Test"}, {"path", (sandbox / "w.png").string()}});
    // The chosen answer is held until a standard dialog is shown; the final check opens one after
    // the loop has ended and expects Yes.
    client.Call({{"op", "answer_dialog"}, {"result", "yes"}});
    client.Call({{"op", "quit"}});
  });
  // Returns once the script's quit request is served; everything the script asked for has been
  // handled on this thread by then.
  desktop.Run();
  script.join();

  ASSERT_EQ(windows["windows"].size(), 1u);
  EXPECT_EQ(windows["windows"][0]["caption"], "测试");
  // Bounds come back as [left, top, width, height], matching Rect::FromSize(100, 50, 200, 120).
  EXPECT_EQ(windows["windows"][0]["bounds"], json({100, 50, 200, 120}));
  EXPECT_EQ(windows["windows"][0]["minimized"], false);
  EXPECT_EQ(listener.clicks, 1);
  EXPECT_EQ(controls["controls"][0]["state"]["clicks"], "1");
  EXPECT_EQ(listener.dropped, std::vector<std::string>{"/tmp/a.png"});
  EXPECT_FALSE(bad["ok"]);
  EXPECT_FALSE(bad["error"].get<std::string>().empty());
  EXPECT_EQ(missing["error"], "no window named \"NoSuchWindow\"");
  EXPECT_EQ(shot["width"], 200);
  // A PNG file starts with one signature byte followed by the letters PNG, so bytes 1 to 3 show a
  // real image was written.
  EXPECT_EQ(test::ReadFile(sandbox / "w.png").substr(1, 3), "PNG");
  EXPECT_EQ(desktop.StandardDialogs().ShowMessage(kNoWindow, "?", "?", DialogButtons::YesNo),
            DialogResult::Yes);
}

// The tray's menu as a script sees it: a window of its own name whose items are controls.
TEST(Automation, ChoosesAMenuItemByName) {
  test::Sandbox sandbox;
  VirtualDesktop desktop;
  // Sizes are fixed at 80 wide, with separators 5 tall and other items 20. Nothing is drawn, since
  // only names and indices matter here.
  struct Blank : PopupMenuPainter {
    Size MeasureItem(const PopupMenuItem& item, const std::vector<PopupMenuItem>&) override {
      return {80, item.IsSeparator() ? 5 : 20};
    }
    void DrawItem(PixelView, const PopupMenuItem&, Rect, bool) override {}
    void DrawFrame(PixelView) override {}
  } painter;
  PopupMenu menu(desktop, "TrayMenu", painter);
  // Items are name and caption pairs. The separator takes an index too, so N_Quit is index 2, the
  // value the chosen callback must record.
  menu.SetItems({{"N_Show", "Show"}, {"N_Sep", "-"}, {"N_Quit", "Quit"}});
  std::vector<int> chosen;
  struct Tray : TrayIconListener {
    std::function<void(Point)> on_menu;
    void OnContextMenu(Point p) override { on_menu(p); }
  } tray_listener;
  // The tray's context menu pops the menu at the point it was given. The callback appends the
  // chosen index, so an empty vector means nothing was chosen.
  tray_listener.on_menu = [&](Point p) {
    menu.Popup(p, [&](int index) { chosen.push_back(index); });
  };
  auto tray = desktop.MakeTrayIcon(tray_listener);
  tray->Show();
  AutomationServer server(desktop, desktop, sandbox / "a.sock");

  json controls, windows;
  std::thread script([&] {
    AutomationClient client(sandbox / "a.sock");
    // This request has to raise OnContextMenu; otherwise no TrayMenu window would exist for the
    // next request.
    client.Call({{"op", "tray_menu"}});
    controls = client.Call({{"op", "controls"}, {"window", "TrayMenu"}});
    client.Call({{"op", "click_control"}, {"window", "TrayMenu"}, {"name", "N_Quit"}});
    windows = client.Call({{"op", "windows"}});
    client.Call({{"op", "quit"}});
  });
  desktop.Run();
  script.join();

  // The separator is listed as a control as well, giving three.
  ASSERT_EQ(controls["controls"].size(), 3u);
  EXPECT_EQ(controls["controls"][2]["name"], "N_Quit");
  EXPECT_EQ(controls["controls"][2]["type"], "menu-item");
  EXPECT_EQ(controls["controls"][2]["state"]["caption"], "Quit");
  EXPECT_EQ(chosen, std::vector<int>{2});
  ASSERT_EQ(windows["windows"].size(), 1u);
  EXPECT_EQ(windows["windows"][0]["class"], "#32768");
  // After a choice the menu window is still listed, only no longer visible.
  EXPECT_FALSE(windows["windows"][0]["visible"]) << "closed by the choice";
}

// A framed window's standard button as a script sees it: its caption in UTF-8, its rect in the
// window's pixels, and click_control finds it from the window's bounds, which leave the frame
// out.
TEST(Automation, ClicksAStandardButtonOfAFramedWindowByName) {
  test::Sandbox sandbox;
  VirtualDesktop desktop;
  WindowListener listener;
  WindowOptions options;
  options.name = "TfrmUpdate";
  options.borderless = false;
  options.bounds = Rect::FromSize(200, 150, 439, 302);
  auto window = desktop.MakeWindow(options, listener);
  auto button = desktop.MakePushButton(*window, "B_Exit");
  button->SetBounds(Rect::FromSize(361, 277, 75, 22));
  button->SetCaption("\xCD\xCB\xB3\xF6");  // 退出
  int clicks = 0;
  // Disabling the button inside its own handler lets the second controls query show whether the
  // handler ran: enabled reads "0" only afterwards.
  button->SetOnClick([&] {
    ++clicks;
    button->SetEnabled(false);
  });
  window->Show();
  AutomationServer server(desktop, desktop, sandbox / "a.sock");

  json controls, after;
  std::thread script([&] {
    AutomationClient client(sandbox / "a.sock");
    controls = client.Call({{"op", "controls"}, {"window", "TfrmUpdate"}});
    client.Call({{"op", "click_control"}, {"window", "TfrmUpdate"}, {"name", "B_Exit"}});
    // The handler has run before the script's next request is served.
    after = client.Call({{"op", "controls"}, {"window", "TfrmUpdate"}});
    client.Call({{"op", "quit"}});
  });
  desktop.Run();
  script.join();

  ASSERT_EQ(controls["controls"].size(), 1u);
  EXPECT_EQ(controls["controls"][0]["type"], "button");
  // Equal to the rect given to SetBounds, so control rects are not shifted by the window's
  // position or frame.
  EXPECT_EQ(controls["controls"][0]["rect"], json({361, 277, 75, 22}));
  EXPECT_EQ(controls["controls"][0]["state"]["caption"], "退出");
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(after["controls"][0]["state"]["enabled"], "0");
}

// The lines are, in order: not JSON at all, no op, an op that is not a string, and advance without
// its ms. HandleLine is called directly, with no client or Run loop, and returns the answer text.
TEST(Automation, MalformedRequestsAnswerWithAnError) {
  test::Sandbox sandbox;
  VirtualDesktop desktop;
  AutomationServer server(desktop, desktop, sandbox / "a.sock");
  for (const char* line : {"not json", "{}", "{\"op\": 5}", "{\"op\": \"advance\"}"}) {
    json answer = json::parse(server.HandleLine(line));
    EXPECT_FALSE(answer["ok"]) << line;
    EXPECT_TRUE(answer.contains("error")) << line;
  }
  // A good request after the bad ones still succeeds, so errors leave the server usable.
  EXPECT_TRUE(json::parse(server.HandleLine("{\"op\": \"ping\"}"))["ok"]);
}

TEST(Automation, NumbersOutOfRangeAnswerWithAnError) {
  test::Sandbox sandbox;
  VirtualDesktop desktop;  // a 1024 x 768 screen
  AutomationServer server(desktop, desktop, sandbox / "a.sock");
  struct Case {
    const char* request;
    const char* error;  // nullptr: accepted
  };
  // Coordinates are limited to ±32767, widths to the 1024-pixel screen, and each field to its own
  // range. Values beyond any integer type, fractions such as 10.5, and huge doubles are all
  // reported with the same message rather than being wrapped or truncated.
  const Case kCases[] = {
      {R"({"op": "add_foreign", "rect": [2147483647, 0, 10, 10]})",
       "rect left must be a whole number from -32767 to 32767"},
      {R"({"op": "add_foreign", "rect": [0, 0, 100000, 10]})",
       "rect width must be a whole number from 0 to 1024"},
      {R"({"op": "add_foreign", "rect": [0, 0, 10.5, 10]})",
       "rect width must be a whole number from 0 to 1024"},
      {R"({"op": "move", "x": -2147483648, "y": 0})",
       "x must be a whole number from -32767 to 32767"},
      {R"({"op": "move", "x": 1e10, "y": 0})", "x must be a whole number from -32767 to 32767"},
      {R"({"op": "advance", "ms": -1e300})", "ms must be a whole number from 0 to 86400000"},
      {R"({"op": "key", "key": 18446744073709551615})", "key must be a whole number from 0 to 255"},
      {R"({"op": "remove_foreign", "handle": -1})",
       "handle must be a whole number from 0 to 9223372036854775807"},
      {R"({"op": "answer_dialog", "result": "ok", "color": -1e300})",
       "color must be a whole number from 0 to 4294967295"},
      {R"({"op": "move", "x": 32767, "y": -32767.0})", nullptr},
      {R"({"op": "add_foreign", "rect": [-32767, 32767, 1024, 768]})", nullptr},
      {R"({"op": "advance", "ms": 86400000})", nullptr},
  };
  for (const Case& c : kCases) {
    json answer = json::parse(server.HandleLine(c.request));
    // A null error marks a request that must be accepted. Whole-valued doubles such as -32767.0
    // pass, and a width of 1024 is allowed even at left -32767.
    if (!c.error) {
      EXPECT_TRUE(answer["ok"]) << c.request << ": " << answer.dump();
      continue;
    }
    EXPECT_FALSE(answer["ok"]) << c.request;
    // value() yields "" when error is absent, so an accepted request here fails the comparison
    // instead of throwing.
    EXPECT_EQ(answer.value("error", ""), c.error) << c.request;
  }
}

// A screen-sized foreign window is accepted. Growing it to 1025 wide is refused, and the
// screenshot, still 1024 wide, shows the refused change left the rect as it was.
TEST(Automation, AForeignWindowLargerThanTheScreenIsNeverDrawn) {
  test::Sandbox sandbox;
  VirtualDesktop desktop;
  AutomationServer server(desktop, desktop, sandbox / "a.sock");
  json added = json::parse(
      server.HandleLine(R"({"op": "add_foreign", "rect": [0, 0, 1024, 768], "address": "x"})"));
  ASSERT_TRUE(added["ok"]);
  // The handle goes into the later request texts as a bare JSON number.
  std::string handle = std::to_string(added["handle"].get<WindowHandle>());
  json grown = json::parse(server.HandleLine(R"({"op": "change_foreign", "handle": )" + handle +
                                             R"(, "rect": [0, 0, 1025, 10]})"));
  EXPECT_EQ(grown.value("error", ""), "rect width must be a whole number from 0 to 1024");
  json shot =
      json::parse(server.HandleLine(R"({"op": "screenshot", "window": )" + handle +
                                    R"(, "path": ")" + (sandbox / "f.png").string() + R"("})"));
  EXPECT_EQ(shot["width"], 1024);
}

// Connects to `socket` as user and group 65534 (nobody) from a child process, which exits with:
// 0 when the server answered an error line and hung up, 1 when the socket's permissions kept
// it out, more for anything else. Only calls that are safe after fork run in the child.
int ConnectAsNobody(const std::filesystem::path& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying at most size minus one bytes into the zeroed address keeps sun_path terminated even
  // for a long path.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  pid_t pid = fork();
  if (pid == 0) {
    // Supplementary groups and the group id are dropped while still root; once setuid succeeds the
    // process could no longer change them. Exit 10 marks a failed switch.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) _exit(11);
    // EACCES is what connect gives when the socket file's mode denies the new user, reported as 1.
    // Any other failure is 12.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      _exit(errno == EACCES ? 1 : 12);
    // Nothing to send: the server answers a refused peer as soon as it has accepted it.
    char answer[256];
    size_t total = 0;
    // Reads until the buffer is full, the server hangs up (read returns 0), or read fails.
    for (ssize_t got;
         total < sizeof answer && (got = read(fd, answer + total, sizeof answer - total)) > 0;)
      total += static_cast<size_t>(got);
    // The terminator is left out of the search length, so only the text itself is looked for.
    const char refused[] = "\"ok\":false";
    _exit(memmem(answer, total, refused, sizeof refused - 1) ? 0 : 13);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal reports -1, which no expectation accepts.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Automation, OnlyItsOwnUserMayConnect) {
  test::Sandbox sandbox;
  VirtualDesktop desktop;
  // With umask 0 any restriction on the socket's mode must come from the server itself; the old
  // mask is restored right after.
  const mode_t saved = umask(0);  // the socket's mode must not depend on the umask
  AutomationServer server(desktop, desktop, sandbox / "a.sock");
  umask(saved);
  struct stat st {};
  ASSERT_EQ(stat((sandbox / "a.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sandbox.root()), {}), 1)
      << "the private folder the socket was made in is gone";

  if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  // Opening the sandbox folder to everyone leaves the socket's own mode as the only barrier for
  // the first attempt.
  std::filesystem::permissions(sandbox.root(), std::filesystem::perms::all);
  EXPECT_EQ(ConnectAsNobody(sandbox / "a.sock"), 1) << "the socket's mode keeps others out";
  // Where the file's mode does not protect it, the peer's user id still does.
  std::filesystem::permissions(sandbox / "a.sock", std::filesystem::perms::all);
  EXPECT_EQ(ConnectAsNobody(sandbox / "a.sock"), 0) << "the server refuses another user";
}

TEST(Automation, AClientThatSaysNothingHoldsUpNobody) {
  test::Sandbox sandbox;
  VirtualDesktop desktop;
  AutomationServer server(desktop, desktop, sandbox / "a.sock");
  json answer;
  std::thread script([&] {
    // Connected first and silent throughout; the request of the second client is answered.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (sandbox / "a.sock").c_str());
    // This connection is made before the client's and never writes anything, so a server that
    // waited on it would never answer the ping.
    int idle = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    AutomationClient client(sandbox / "a.sock");
    client.SetTimeout(std::chrono::seconds(30));  // only a failure waits this long
    try {
      answer = client.Call({{"op", "ping"}});
    } catch (const AutomationError& e) {
      ADD_FAILURE() << e.what();
    }
    (void)desktop.Synchronize([&] { desktop.RequestQuit(0); });
    // The idle socket is closed only after the ping, so it stayed open and silent the whole time.
    close(idle);
  });
  desktop.Run();
  script.join();
  EXPECT_TRUE(answer.value("ok", false));
}

TEST(Automation, AnOverlongLineIsRefusedWithAClearError) {
  test::Sandbox sandbox;
  VirtualDesktop desktop;
  AutomationServer server(desktop, desktop, sandbox / "a.sock");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (sandbox / "a.sock").c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // More than the limit and no line end: the server answers without waiting for the rest.
  std::string line =
      "{\"op\": \"type\", \"text\": \"" + std::string(AutomationServer::kMaxLineBytes, 'a');
  std::string answer;
  // The reader drains answers while the writer is still sending, and it stops when the server
  // closes the connection.
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
      answer.append(buffer, static_cast<size_t>(got));
  });
  for (size_t sent = 0; sent < line.size();) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE and
    // ending the test.
    ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may hang up before it has read everything
    sent += static_cast<size_t>(n);
  }
  reader.join();
  close(fd);
  // Exactly one error line, with keys in the order dump() writes them, followed by the hang-up
  // that ends the reader.
  EXPECT_EQ(answer, "{\"error\":\"request line longer than 1048576 bytes\",\"ok\":false}\n");
}

TEST(Automation, TheClientGivesUpWhenNoAnswerComes) {
  test::Sandbox sandbox;
  // A socket that takes connections into its backlog and never reads or answers.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (sandbox / "mute.sock").c_str());
  int mute = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Connections wait in the backlog of 4 and are never accepted, so the client's connect succeeds
  // but no reply ever comes.
  ASSERT_EQ(listen(mute, 4), 0);
  AutomationClient client(sandbox / "mute.sock");
  client.SetTimeout(std::chrono::milliseconds(50));
  try {
    client.Call({{"op", "ping"}});
    ADD_FAILURE() << "an answer came from nowhere";
  } catch (const AutomationError& e) {
    EXPECT_STREQ(e.what(), "no answer from the program within 50 ms");
  }
  // After a timeout the client drops its connection, so a later call fails as well rather than
  // reading a stale answer.
  EXPECT_THROW(client.Call({{"op", "ping"}}), AutomationError) << "the connection is given up";
  close(mute);
}

}  // namespace
}  // namespace marvis::platform
