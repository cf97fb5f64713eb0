// Which foreign windows count as browsers, which accessible frame is the window, and the
// handles of foreign windows.
#include "platform/qt/foreign_browser_rules.h"

#include <gtest/gtest.h>

#include <set>

namespace marvis::platform {
namespace {

TEST(BrowserKindOf, ReadsTheBrowsersFromTheirWindowClass) {
  struct Case {
    const char* instance;
    const char* wm_class;
    BrowserKind kind;
  };
  const Case cases[] = {
      {"Navigator", "firefox-esr", BrowserKind::Firefox},
      {"Navigator", "Firefox", BrowserKind::Firefox},
      {"firefox", "firefox", BrowserKind::Firefox},
      {"chromium", "Chromium", BrowserKind::Chromium},
      // Chromium names a profile folder other than the default in the instance.
      {"chromium (/tmp/profile-x)", "Chromium", BrowserKind::Chromium},
      {"google-chrome", "Google-chrome", BrowserKind::Chromium},
      {"xterm", "XTerm", BrowserKind::None},
      {"marvis", "marvis", BrowserKind::None},
      {"", "", BrowserKind::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BrowserKindOf(c.instance, c.wm_class), c.kind) << c.instance << "/" << c.wm_class;
}

TEST(AddressAttributes, AskTheKindsOwnAttributeFirst) {
  EXPECT_STREQ(AddressAttributes(BrowserKind::Firefox).front(), "DocURL");
  EXPECT_STREQ(AddressAttributes(BrowserKind::Chromium).front(), "URI");
}

TEST(PickFrame, PrefersTheExactRectangleThenTheLargestOverlap) {
  const Rect window = Rect::FromSize(10, 10, 1050, 780);
  // Chromium's bubbles are frames of their own that overlap the window.
  const Rect bubble = Rect::FromSize(109, 35, 720, 88);
  const Rect shifted = Rect::FromSize(14, 40, 1050, 780);  // a frame's decorations
  EXPECT_EQ(PickFrame(window, {bubble, window, shifted}), 1u);
  EXPECT_EQ(PickFrame(window, {bubble, shifted}), 1u);
  EXPECT_EQ(PickFrame(window, {Rect::FromSize(2000, 0, 100, 100)}), 0u)
      << "a program with one frame: its extents may be wrong (some sessions report none)";
  EXPECT_EQ(PickFrame(window, {Rect::FromSize(2000, 0, 100, 100), Rect{}}), std::nullopt);
  EXPECT_EQ(PickFrame(window, {}), std::nullopt);
}

TEST(RetryDelay, LeavesABrowserThatDidNotAnswerAloneLonger) {
  EXPECT_GE(RetryDelay(false).count(), 500);
  EXPECT_GT(RetryDelay(true), RetryDelay(false));
}

TEST(ForeignHandles, AreStablePerWindowAndBounded) {
  ForeignHandles handles(3);
  const WindowHandle first = handles.HandleOf({.x_window = 0x100, .wm_class = "a"});
  EXPECT_NE(first, kNoWindow);
  EXPECT_EQ(handles.HandleOf({.x_window = 0x100, .wm_class = "renamed"}), first);
  ASSERT_NE(handles.Find(first), nullptr);
  EXPECT_EQ(handles.Find(first)->wm_class, "renamed") << "the entry says what was read last";

  const WindowHandle second = handles.HandleOf({.x_window = 0x200});
  const WindowHandle third = handles.HandleOf({.x_window = 0x300});
  EXPECT_EQ(std::set<WindowHandle>({first, second, third}).size(), 3u);
  // 0x100 is used again, so 0x200 is now the one used longest ago and goes for a fourth.
  EXPECT_EQ(handles.HandleOf({.x_window = 0x100}), first);
  const WindowHandle fourth = handles.HandleOf({.x_window = 0x400});
  EXPECT_EQ(handles.Size(), 3u);
  EXPECT_EQ(handles.Find(second), nullptr);
  EXPECT_NE(handles.Find(first), nullptr);
  EXPECT_NE(handles.Find(third), nullptr);
  // A window seen again after its handle went gets a new one, never the old.
  const WindowHandle again = handles.HandleOf({.x_window = 0x200});
  EXPECT_NE(again, second);
  EXPECT_NE(again, fourth);
}

}  // namespace
}  // namespace marvis::platform
