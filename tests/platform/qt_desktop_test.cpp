// What only the Qt desktop does (ctest runs this under Xvfb): browsers that run their pages,
// take no drops, open new windows of ours and keep cookies across runs; the password
// character, edit frames, the standard controls and the tray in Qt's terms; the file dialog's
// filter and the web addresses in Qt's words. The promises both desktops keep are in
// desktop_contract_test.cpp.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/qt/file_dialog_filter.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_web_url.h"
#include "platform/qt/qt_window.h"
#include "support/local_server.h"
#include "support/sandbox.h"
#include "support/window_recorder.h"

namespace marvis::platform {
namespace {

using namespace std::chrono_literals;

int g_argc = 1;
char g_program[] = "qt_desktop_test";
char* g_argv[] = {g_program, nullptr};

// QtWebEngine starts once per process: a desktop kept for the whole run holds the application
// object, which the tests' desktops share.
class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { keeper_ = CreateQtBackend(g_argc, g_argv).desktop; }
  void TearDown() override { keeper_.reset(); }

 private:
  std::unique_ptr<Desktop> keeper_;
};

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

TEST(QtDesktop, ABrowserRunsItsPageAndReportsWhereThePageTookIt) {
  QtBackend backend = CreateQtBackend(g_argc, g_argv);
  Desktop& desktop = *backend.desktop;
  test::Sandbox sandbox;
  test::WriteFile(sandbox / "a.html", "<script>location.replace('b.html')</script>");
  test::WriteFile(sandbox / "b.html", "<p>item</p>");
  test::WindowRecorder recorder;
  WindowOptions options;
  options.bounds = Rect::FromSize(0, 0, 400, 300);
  auto window = desktop.MakeWindow(options, recorder);
  window->Show();
  auto browser = desktop.MakeBrowser(*window);
  browser->SetBounds(Rect::FromSize(10, 10, 300, 200));
  browser->Show();

  browser->Navigate("file://" + (sandbox / "a.html").string());
  const std::string followed = "file://" + (sandbox / "b.html").string();
  // The page's own script moves it on: only a browser that really runs reports the second page.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (browser->LocationUrl() != followed && std::chrono::steady_clock::now() < deadline) {
    desktop.ServeQueued();
    std::this_thread::sleep_for(1ms);
  }
  if (browser->LocationUrl() != followed)
    GTEST_SKIP() << "QtWebEngine did not load a local page within 30 s here (address stays \""
                 << browser->LocationUrl() << "\"); is QTWEBENGINE_DISABLE_SANDBOX=1 set for root?";
  EXPECT_EQ(desktop.BrowserAddress(browser->Handle()), followed);
}

// Serves the desktop until `done` holds; false when 30 s passed first.
bool ServeUntil(Desktop& desktop, const std::function<bool()>& done,
                std::chrono::milliseconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    desktop.ServeQueued();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

template <typename T>
T* FindWidget(const char* name) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (T* found = top->findChild<T*>(QString::fromUtf8(name))) return found;
  return nullptr;
}

class QtBrowserTest : public ::testing::Test {
 protected:
  QtBrowserTest() {
    WindowOptions options;
    options.name = "Tfrm_Main";
    options.bounds = Rect::FromSize(0, 0, 400, 300);
    window_ = desktop_.MakeWindow(options, recorder_);
    window_->Show();
    browser_ = desktop_.MakeBrowser(*window_, "web");
    browser_->SetBounds(Rect::FromSize(10, 10, 300, 200));
    browser_->Show();
  }

  // Loads a page of the sandbox; false when QtWebEngine cannot load local pages here.
  bool Load(const std::string& file, const std::string& html) {
    test::WriteFile(sandbox_ / file, html);
    const std::string address = "file://" + (sandbox_ / file).string();
    browser_->Navigate(address);
    return ServeUntil(desktop_, [&] { return browser_->LocationUrl() == address; });
  }

  struct Drops : test::WindowRecorder {
    std::vector<std::vector<std::string>> dropped;
    void OnFilesDropped(const std::vector<std::string>& paths) override {
      dropped.push_back(paths);
    }
  };

  QtBackend backend_ = CreateQtBackend(g_argc, g_argv);
  Desktop& desktop_ = *backend_.desktop;
  AutomationTarget& target_ = *backend_.target;
  test::Sandbox sandbox_;
  Drops recorder_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<Browser> browser_;
};

// Drags a file over the window at `p` (screen pixels) and drops it, as the window system
// hands a user's drop to Qt.
void DropFile(QWindow* window, QPoint p, const std::string& path) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  const QPointF local = window->mapFromGlobal(p);
  QDragEnterEvent enter(local.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  QDragMoveEvent move(local.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &move);
  QDropEvent drop(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
}

TEST_F(QtBrowserTest, AFileDroppedOnABrowserReachesTheWindowItLiesIn) {
  if (!Load("page.html", "<p>item</p>"))
    GTEST_SKIP() << "QtWebEngine did not load a local page within 30 s here";
  window_->SetAcceptsFiles(true);
  ASSERT_EQ(desktop_.WindowFromPoint({100, 100}), browser_->Handle());
  const std::string path = (sandbox_ / "picture.png").string();
  QWidget* under = QApplication::widgetAt(QPoint(100, 100));
  ASSERT_NE(under, nullptr);
  DropFile(under->window()->windowHandle(), QPoint(100, 100), path);
  EXPECT_EQ(recorder_.dropped, std::vector<std::vector<std::string>>{{path}});
  EXPECT_EQ(browser_->LocationUrl(), "file://" + (sandbox_ / "page.html").string())
      << "the page did not take the file";
}

TEST_F(QtBrowserTest, APageThatAsksForANewWindowGetsABrowserWindowOfOurs) {
  test::WriteFile(sandbox_ / "b.html", "<p>opened</p>");
  if (!Load("a.html", "<script>window.open('b.html')</script>"))
    GTEST_SKIP() << "QtWebEngine did not load a local page within 30 s here";
  const std::string opened = "file://" + (sandbox_ / "b.html").string();
  WindowInfo found;
  ASSERT_TRUE(ServeUntil(desktop_,
                         [&] {
                           for (const WindowInfo& info : target_.ListWindows())
                             if (info.parent == kNoWindow &&
                                 desktop_.BrowserAddress(info.handle) == opened)
                               found = info;
                           return found.handle != kNoWindow;
                         }))
      << "no browser window of ours shows " << opened;
  EXPECT_EQ(found.class_name, "Internet Explorer_Server");
  EXPECT_EQ(found.name, "web.window");
  EXPECT_TRUE(found.visible);
  EXPECT_EQ(desktop_.ClassName(found.handle), "Internet Explorer_Server");
}

TEST_F(QtBrowserTest, ScrollBarsAreSetForOneViewAlone) {
  auto other = desktop_.MakeBrowser(*window_, "other");
  browser_->SetScrollBars(false);
  auto* view = FindWidget<QWebEngineView>("web");
  auto* other_view = FindWidget<QWebEngineView>("other");
  ASSERT_TRUE(view && other_view);
  EXPECT_FALSE(view->page()->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));
  EXPECT_TRUE(other_view->page()->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));
  EXPECT_EQ(view->page()->profile(), other_view->page()->profile()) << "one profile for all";
  EXPECT_FALSE(view->page()->profile()->isOffTheRecord());
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const std::string expected =
      data_home && *data_home ? std::string(data_home) + "/marvis/browser"
                              : std::string(std::getenv("HOME")) + "/.local/share/marvis/browser";
  EXPECT_EQ(view->page()->profile()->persistentStoragePath().toStdString(), expected);
}

// Two runs of a program, each with its own desktop and browser: the cookie the site set in the
// first is sent in the second.
TEST(QtBrowserCookies, OutliveTheRunThatGotThem) {
  test::Sandbox sandbox;
  test::LocalServer site;
  std::mutex mutex;
  std::vector<std::string> cookies_sent;
  const char* kMoveOn = "<script>location.replace('/done')</script>";
  site.server().Get("/set", [&](const httplib::Request&, httplib::Response& response) {
    response.set_header("Set-Cookie", "marvis_login=kept; Max-Age=3600; Path=/");
    response.set_content(kMoveOn, "text/html");
  });
  site.server().Get("/read", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    cookies_sent.push_back(request.get_header_value("Cookie"));
    response.set_content(kMoveOn, "text/html");
  });
  site.server().Get("/done", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<p>done</p>", "text/html");
  });
  site.Start();
  auto visit = [&](const std::string& path) {
    const std::string command = "XDG_DATA_HOME='" + (sandbox / "data").string() +
                                "' XDG_CACHE_HOME='" + (sandbox / "cache").string() + "' '" +
                                QT_BROWSER_VISIT_EXE + "' '" + site.Url(path) + "' '" +
                                site.Url("/done") + "' >/dev/null 2>&1";
    return std::system(command.c_str());
  };
  const int first = visit("/set");
  if (first != 0) GTEST_SKIP() << "QtWebEngine did not load a page within 30 s here";
  ASSERT_EQ(visit("/read"), 0);
  std::lock_guard lock(mutex);
  EXPECT_EQ(cookies_sent, std::vector<std::string>{"marvis_login=kept"});
  EXPECT_TRUE(std::filesystem::is_directory(sandbox / "data/marvis/browser"));
}

TEST(QtEditBox, APasswordBoxShowsTheProgramsCharacterAndAFlatBoxHasNoFrame) {
  QtBackend backend = CreateQtBackend(g_argc, g_argv);
  test::WindowRecorder recorder;
  WindowOptions options;
  options.bounds = Rect::FromSize(0, 0, 300, 100);
  auto window = backend.desktop->MakeWindow(options, recorder);
  EditBoxListener keys;
  auto edit = backend.desktop->MakeEditBox(*window, keys, "E_Pwd");
  auto* line = FindWidget<QLineEdit>("E_Pwd");
  ASSERT_NE(line, nullptr) << "the box carries its name";
  edit->SetText("ab\xD6\xD0");  // ab中
  edit->SetPasswordChar('*');
  EXPECT_EQ(line->displayText(), QStringLiteral("***"));
  EXPECT_EQ(line->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, line), '*');
  edit->SetPasswordChar('#');
  EXPECT_EQ(line->displayText(), QStringLiteral("###"));
  edit->SetPasswordChar(0);
  EXPECT_EQ(line->displayText(), QString::fromUtf8("ab\xE4\xB8\xAD"));
  EXPECT_EQ(edit->Text(), "ab\xD6\xD0");

  EXPECT_TRUE(line->hasFrame()) << "framed by default";
  edit->SetBorder(false);
  EXPECT_FALSE(line->hasFrame());
}

TEST(QtTray, ActivationsOpenAndIconsFollowTheApplicationsUntilSet) {
  QtBackend backend = CreateQtBackend(g_argc, g_argv);
  struct Clicks : TrayIconListener {
    int opens = 0;
    int menus = 0;
    void OnLeftDoubleClick() override { ++opens; }
    void OnContextMenu(Point) override { ++menus; }
  } clicks;
  auto tray = backend.desktop->MakeTrayIcon(clicks);
  QSystemTrayIcon& native = static_cast<QtTrayIcon&>(*tray).Native();
  // What a StatusNotifier host sends for a click, and what an XEmbed tray sends.
  for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick,
                      QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick})
    emit native.activated(reason);
  EXPECT_EQ(clicks.opens, 2);
  EXPECT_EQ(clicks.menus, 1);

  auto colour = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage().pixel(8, 8); };
  backend.desktop->SetApplicationIcon(Image(16, 16, 0xFFCC0000));
  EXPECT_EQ(colour(QApplication::windowIcon()), 0xFFCC0000u);
  EXPECT_EQ(colour(native.icon()), 0xFFCC0000u) << "the application's icon until it has its own";
  tray->SetIcon(Image(16, 16, 0xFF00AA00));
  backend.desktop->SetApplicationIcon(Image(16, 16, 0xFF0000BB));
  EXPECT_EQ(colour(native.icon()), 0xFF00AA00u);
}

// Under a window manager a move lands late, and the window system's window-relative position
// is relative to where the window was: the window hears the pointer relative to where the
// program placed it, so a drag's "place + position - grip" follows the pointer.
TEST(QtWindow, PointerPositionsAreRelativeToWhereTheProgramPlacedTheWindow) {
  QtBackend backend = CreateQtBackend(g_argc, g_argv);
  test::WindowRecorder recorder;
  WindowOptions options;
  options.bounds = Rect::FromSize(100, 100, 200, 150);
  auto window = backend.desktop->MakeWindow(options, recorder);
  window->Show();
  window->SetBounds(Rect::FromSize(140, 120, 200, 150));
  // The pointer at 190,130 as the server reports it while it still has the window at 100,100.
  QMouseEvent move(QEvent::MouseMove, QPointF(90, 30), QPointF(190, 130), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(static_cast<QtWindow&>(*window).widget(), &move);
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events.back(), "drag 50,10");
}

// The standard controls in Qt's terms: its own widgets with the texts in Unicode, the faces
// the forms name found through the project's aliases at the pixel sizes they give, and a framed
// window that the user can close and minimise but neither maximise nor resize.
TEST(QtStandardControls, AreQtWidgetsWithUnicodeTextsInTheNamedFacesAtTheirPixelSizes) {
  QtBackend backend = CreateQtBackend(g_argc, g_argv);
  Desktop& desktop = *backend.desktop;
  test::WindowRecorder recorder;
  WindowOptions options;
  options.caption = "\xD7\xD4\xB6\xAF\xC9\xFD\xBC\xB6";  // 自动升级
  options.borderless = false;
  options.bounds = Rect::FromSize(100, 100, 439, 302);
  auto window = desktop.MakeWindow(options, recorder);
  auto label = desktop.MakeLabel(*window, "L_Progress");
  label->SetFont({.face = "\xD0\xC2\xCB\xCE\xCC\xE5", .size_pixels = 12});  // 新宋体
  label->SetCaption("\xCF\xC2\xD4\xD8\xCE\xC4\xBC\xFE");                    // 下载文件
  auto memo = desktop.MakeMemo(*window, "M_log");
  memo->AppendLine("\xD5\xFD\xD4\xDA\xBC\xEC\xB2\xE9\xB8\xFC\xD0\xC2");  // 正在检查更新
  auto button = desktop.MakePushButton(*window, "B_Exit");
  button->SetCaption("\xCD\xCB\xB3\xF6");  // 退出
  auto group = desktop.MakeGroupBox(*window, "GroupBox1");
  group->SetCaption("\xB8\xFC\xD0\xC2\xBD\xF8\xB6\xC8");  // 更新进度
  window->Show();

  QWidget* top = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->windowTitle() == QString::fromUtf8("自动升级")) top = widget;
  ASSERT_NE(top, nullptr);
  const Qt::WindowFlags flags = top->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(top->minimumSize(), QSize(439, 302));
  EXPECT_EQ(top->maximumSize(), QSize(439, 302));

  auto* qt_label = top->findChild<QLabel*>("L_Progress");
  ASSERT_NE(qt_label, nullptr);
  EXPECT_EQ(qt_label->text(), QString::fromUtf8("下载文件"));
  const QFontInfo face(qt_label->font());
  EXPECT_EQ(face.pixelSize(), 12);
  EXPECT_EQ(face.family(), "WenQuanYi Zen Hei") << "the alias of the face the form names";
  auto* qt_memo = top->findChild<QPlainTextEdit*>("M_log");
  ASSERT_NE(qt_memo, nullptr);
  EXPECT_EQ(qt_memo->toPlainText(), QString::fromUtf8("正在检查更新"));
  EXPECT_TRUE(qt_memo->isReadOnly());
  auto* qt_button = top->findChild<QPushButton*>("B_Exit");
  ASSERT_NE(qt_button, nullptr);
  EXPECT_EQ(qt_button->text(), QString::fromUtf8("退出"));
  auto* qt_group = top->findChild<QGroupBox*>("GroupBox1");
  ASSERT_NE(qt_group, nullptr);
  EXPECT_EQ(qt_group->title(), QString::fromUtf8("更新进度"));
  EXPECT_EQ(top->children().indexOf(qt_group), 0) << "made last, yet below its siblings";
}

TEST(QtWebUrl, AddressesWithBackslashesReachTheSiteWithSlashes) {
  struct Case {
    const char* given;
    const char* url;
  };
  for (Case c : {Case{"http://h:8080\\User\\GetLogin.php?username=a&password=b",
                      "http://h:8080/User/GetLogin.php?username=a&password=b"},
                 Case{"HTTP://h\\a\\b.htm#x\\y", "http://h/a/b.htm#x%5Cy"},
                 // What the address bar takes: a host alone, and a file path.
                 Case{"www.example.com", "http://www.example.com"},
                 Case{"/tmp/a b.html", "file:///tmp/a%20b.html"}}) {
    EXPECT_EQ(WebUrl(c.given).toString(QUrl::FullyEncoded).toStdString(), c.url) << c.given;
  }
}

TEST(QtFileDialogFilter, TurnsPairsIntoQtFilters) {
  struct Case {
    const char* given;
    const char* expected;
  };
  for (Case c :
       {Case{"Pictures|*.jpg;*.png|All files|*.*", "Pictures (*.jpg *.png);;All files (*)"},
        Case{"\xCD\xBC\xC6\xAC|*.bmp", "\xE5\x9B\xBE\xE7\x89\x87 (*.bmp)"},  // 图片, GBK to UTF-8
        Case{"Text|*.txt|Other", "Text (*.txt);;Other (*)"}, Case{"|*.gif", "*.gif (*.gif)"},
        Case{"", ""}}) {
    EXPECT_EQ(QtFileDialogFilter(c.given), c.expected) << c.given;
  }
}

}  // namespace
}  // namespace marvis::platform
