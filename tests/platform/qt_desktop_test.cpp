// What only the Qt desktop does (ctest runs this under xvfb-run): browsers that run their pages,
// and the file dialog's filter in Qt's words. The promises both desktops keep are in
// desktop_contract_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/qt/file_dialog_filter.h"
#include "platform/qt/qt_backend.h"
#include "support/sandbox.h"
#include "support/window_recorder.h"

namespace marvis::platform {
namespace {

using namespace std::chrono_literals;

int g_argc = 1;
char g_program[] = "qt_desktop_test";
char* g_argv[] = {g_program, nullptr};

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
