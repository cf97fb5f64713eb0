// The promises every desktop keeps, which the windows and workers rely on: run against the
// virtual desktop and against the Qt desktop on a real X server, each through its own harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/desktop_harness.h"
#include "support/sandbox.h"
#include "support/window_recorder.h"

namespace marvis::platform {
namespace {

using namespace std::chrono_literals;
using test::WindowRecorder;

constexpr uint32_t kPing = 0x0400 + 7;

// True when `wanted` occurs in `events` in this order (other events may come between).
bool InOrder(const std::vector<std::string>& events, const std::vector<std::string>& wanted) {
  auto at = events.begin();
  for (const std::string& w : wanted) {
    at = std::find(at, events.end(), w);
    if (at == events.end()) return false;
    ++at;
  }
  return true;
}

class DesktopContract : public ::testing::Test {
 protected:
  DesktopContract()
      : harness_(test::MakeDesktopHarness()),
        desktop_(harness_->TheDesktop()),
        target_(harness_->Target()) {}
  ~DesktopContract() override {
    {
      std::lock_guard lock(watchdog_mutex_);
      finished_ = true;
    }
    watchdog_cv_.notify_all();
    watchdog_.join();
  }

  std::unique_ptr<Window> OpenWindow(WindowRecorder& recorder, Rect bounds,
                                     const std::string& name = "w") {
    WindowOptions options;
    options.name = name;
    options.bounds = bounds;
    auto window = desktop_.MakeWindow(options, recorder);
    window->Show();
    return window;
  }

  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    return harness_->PumpUntil(done, limit);
  }

  std::unique_ptr<test::DesktopHarness> harness_;
  Desktop& desktop_;
  AutomationTarget& target_;

 private:
  // A send that is never released hangs its test; this ends it instead.
  std::mutex watchdog_mutex_;
  std::condition_variable watchdog_cv_;
  bool finished_ = false;
  std::thread watchdog_{[this] {
    std::unique_lock lock(watchdog_mutex_);
    if (watchdog_cv_.wait_for(lock, 60s, [this] { return finished_; })) return;
    std::fprintf(stderr, "%s: still running after 60 s, hung\n",
                 testing::UnitTest::GetInstance()->current_test_info()->name());
    std::abort();
  }};
};

TEST_F(DesktopContract, ASendFromAWorkerRunsOnTheGuiThreadWhileTheWorkerWaits) {
  WindowRecorder recorder;
  auto window = OpenWindow(recorder, Rect::FromSize(0, 0, 100, 100));
  std::atomic<bool> returned{false};
  intptr_t result = 0;
  std::thread worker([&] {
    result = desktop_.Send(window->Handle(), kPing, 4, 0);
    returned = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned) << "the worker must wait until the GUI thread has handled the message";
  ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(result, 40);
  // From the GUI thread itself a send is a direct call: no loop needs to run.
  EXPECT_EQ(desktop_.Send(window->Handle(), kPing, 5, 0), 50);
  ASSERT_EQ(recorder.message_threads.size(), 2u);
  EXPECT_EQ(recorder.message_threads[0], std::this_thread::get_id());
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"message 7/4", "message 7/5"}));
}

TEST_F(DesktopContract, SendReturnsAtOnceForAGoneWindowOrAfterQuit) {
  WindowRecorder recorder;
  auto window = OpenWindow(recorder, Rect::FromSize(0, 0, 10, 10));
  WindowHandle gone = window->Handle();
  window.reset();
  EXPECT_EQ(std::async(std::launch::async, [&] { return desktop_.Send(gone, kPing, 1, 0); }).get(),
            0);
  EXPECT_FALSE(desktop_.Post(gone, kPing, 1, 0));

  // A worker waiting in a send when its window goes away is released.
  auto other = OpenWindow(recorder, Rect::FromSize(0, 0, 10, 10));
  const WindowHandle other_handle = other->Handle();
  auto waiting =
      std::async(std::launch::async, [&] { return desktop_.Send(other_handle, kPing, 2, 0); });
  std::this_thread::sleep_for(30ms);
  other.reset();
  EXPECT_EQ(waiting.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), 0);

  // And so is one waiting when the loop ends; after that nothing waits and the loop is over.
  auto third = OpenWindow(recorder, Rect::FromSize(0, 0, 10, 10));
  auto stuck =
      std::async(std::launch::async, [&] { return desktop_.Send(third->Handle(), kPing, 3, 0); });
  std::this_thread::sleep_for(30ms);
  desktop_.RequestQuit(7);
  EXPECT_EQ(stuck.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(stuck.get(), 0);
  EXPECT_EQ(
      std::async(std::launch::async, [&] { return desktop_.Send(third->Handle(), kPing, 4, 0); })
          .get(),
      0);
  EXPECT_FALSE(std::async(std::launch::async, [&] { return desktop_.Synchronize([] {}); }).get());
  EXPECT_EQ(desktop_.Run(), 7);
  desktop_.ServeQueued();  // what was queued before the quit is dropped, not handled late
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(DesktopContract, PostedMessagesRunAfterTheCurrentHandler) {
  WindowRecorder recorder;
  auto window = OpenWindow(recorder, Rect::FromSize(0, 0, 10, 10));
  recorder.on_message = [&](uint32_t id) {
    if (id == kPing) {
      EXPECT_TRUE(desktop_.Post(window->Handle(), kPing + 1, 0, 0));
    }
    recorder.events.push_back("handler end");
  };
  EXPECT_TRUE(desktop_.Post(window->Handle(), kPing, 1, 0));
  EXPECT_TRUE(recorder.events.empty()) << "a post is queued, not handled inside the call";
  ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() >= 4; }));
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"message 7/1", "handler end", "message 8/0", "handler end"}));
}

TEST_F(DesktopContract, TheLoopRunsTimersAndModalLoopsUntilTheyAreEnded) {
  WindowRecorder recorder;
  WindowOptions options;
  options.name = "login";
  options.bounds = Rect::FromSize(50, 50, 80, 60);
  auto login = desktop_.MakeWindow(options, recorder);
  // A posted message is handled inside the modal loop, and its handler ends the loop.
  recorder.on_message = [&](uint32_t) { desktop_.EndModal(*login, kModalResultOk); };
  ASSERT_TRUE(desktop_.Post(login->Handle(), kPing, 0, 0));
  EXPECT_EQ(desktop_.RunModal(*login), kModalResultOk);
  EXPECT_FALSE(login->IsVisible());
  // So is a worker's send.
  std::thread worker([&] { desktop_.Send(login->Handle(), kPing, 0, 0); });
  EXPECT_EQ(desktop_.RunModal(*login), kModalResultOk);
  worker.join();
  EXPECT_FALSE(login->IsVisible());

  int ticks = 0;
  auto timer = desktop_.MakeTimer([&] {
    if (++ticks == 3) desktop_.RequestQuit(5);
  });
  timer->SetInterval(10);
  timer->Start();
  EXPECT_EQ(desktop_.Run(), 5);
  EXPECT_EQ(ticks, 3);
}

TEST_F(DesktopContract, APressAndItsReleaseReachTheSameWindow) {
  WindowRecorder a, b;
  a.record_activation = b.record_activation = true;
  auto wa = OpenWindow(a, Rect::FromSize(0, 0, 100, 100));
  auto wb = OpenWindow(b, Rect::FromSize(200, 0, 100, 100));
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({250, 50}) == wb->Handle(); }));
  b.events.clear();
  target_.MouseDown({10, 20}, MouseButton::Left);
  target_.MouseMove({250, 50});
  target_.MouseUp({250, 50}, MouseButton::Left);
  // The press activates its window first, as a click does.
  EXPECT_TRUE(InOrder(a.events, {"active", "down 10,20", "drag 250,50", "up 250,50"}))
      << testing::PrintToString(a.events);
  if (harness_->Deterministic()) {
    EXPECT_EQ(a.events,
              (std::vector<std::string>{"active", "down 10,20", "drag 250,50", "up 250,50"}));
  }
  EXPECT_EQ(b.Count("down 50,50") + b.Count("up 50,50") + b.Count("drag 50,50"), 0u);
  // With the button up the pointer belongs to whatever is under it again.
  const size_t held_moves = a.Count("move 250,50") + a.Count("drag 250,50");
  target_.MouseMove({250, 50});
  EXPECT_EQ(a.Count("move 250,50") + a.Count("drag 250,50"), held_moves)
      << "no capture after the release";
  EXPECT_GE(b.Count("move 50,50"), 1u);
  if (harness_->Deterministic()) {
    EXPECT_EQ(b.events, std::vector<std::string>{"move 50,50"}) << "no capture after the release";
  }
  EXPECT_EQ(desktop_.CursorPos(), (Point{250, 50})) << "the pointer follows automation";
}

TEST_F(DesktopContract, ARegionsCutCornersAreNeitherHitNorShown) {
  WindowRecorder back, front;
  back.colour = 0xFFFF0000;
  front.colour = 0xFF00FF00;
  auto behind = OpenWindow(back, Rect::FromSize(0, 0, 300, 300));
  auto shaped = OpenWindow(front, Rect::FromSize(100, 100, 100, 100));
  const Region region = Region::RoundRect(0, 0, 101, 101, 9, 9);
  shaped->SetRegion(region);
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({150, 150}) == shaped->Handle(); }));
  // Every pixel of the four corners: the window system's shape is the region, pixel for pixel.
  std::vector<std::string> wrong;
  for (Point corner : {Point{0, 0}, Point{90, 0}, Point{0, 90}, Point{90, 90}})
    for (int y = corner.y; y < corner.y + 10; ++y)
      for (int x = corner.x; x < corner.x + 10; ++x) {
        WindowHandle expected = region.Contains({x, y}) ? shaped->Handle() : behind->Handle();
        if (desktop_.WindowFromPoint({100 + x, 100 + y}) != expected)
          wrong.push_back(std::to_string(x) + "," + std::to_string(y));
      }
  EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
  EXPECT_EQ(desktop_.WindowFromPoint({100, 100}), behind->Handle()) << "the corner is cut";
  EXPECT_EQ(desktop_.WindowFromPoint({104, 100}), shaped->Handle());
  // The screen shows the window behind through a cut corner.
  ASSERT_TRUE(PumpUntil([&] {
    Image screen = desktop_.CaptureScreen();
    return screen.At(150, 150) == 0xFF00FF00u && screen.At(20, 20) == 0xFFFF0000u;
  })) << "the windows were never painted on the screen";
  Image screen = desktop_.CaptureScreen();
  EXPECT_EQ(screen.At(100, 100), 0xFFFF0000u);
  EXPECT_EQ(screen.At(104, 100), 0xFF00FF00u);
}

TEST_F(DesktopContract, AMoveIsReportedOnceWhereverItComesFrom) {
  WindowRecorder recorder;
  auto window = OpenWindow(recorder, Rect::FromSize(10, 10, 50, 50));
  window->SetBounds(Rect::FromSize(30, 40, 50, 50));
  window->Hide();
  window->SetBounds(Rect::FromSize(50, 60, 50, 50));  // a hidden window hears of it at once too
  window->SetBounds(Rect::FromSize(50, 60, 80, 80));  // a resize is not a move
  window->Show();
  // The window system's own notices of these moves (and Qt's deferred ones) come later.
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({120, 130}) == window->Handle(); }));
  for (int i = 0; i < 20; ++i)
    desktop_.ServeQueued();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"moved 30,40", "moved 50,60"}));
  // Under load Qt may pass on a late notice of the earlier size first; the window still ends
  // at the size asked for.
  EXPECT_TRUE(PumpUntil([&] { return window->Bounds() == Rect::FromSize(50, 60, 80, 80); }))
      << testing::PrintToString(window->Bounds());
}

TEST_F(DesktopContract, TheWindowListHasTheFrontWindowFirstAndChildrenAfterTheirParent) {
  WindowRecorder ra, rb;
  auto a = OpenWindow(ra, Rect::FromSize(0, 0, 100, 100), "a");
  auto b = OpenWindow(rb, Rect::FromSize(50, 50, 100, 100), "b");
  EditBoxListener keys;
  auto edit = desktop_.MakeEditBox(*a, keys);
  edit->SetBounds(Rect::FromSize(5, 5, 50, 20));
  edit->Show();
  auto handles = [&] {
    std::vector<WindowHandle> list;
    for (const WindowInfo& info : target_.ListWindows())
      list.push_back(info.handle);
    return list;
  };
  EXPECT_EQ(handles(), (std::vector<WindowHandle>{b->Handle(), a->Handle(), edit->Handle()}));
  a->BringToFront();
  EXPECT_EQ(handles(), (std::vector<WindowHandle>{a->Handle(), edit->Handle(), b->Handle()}));
  EXPECT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({80, 80}) == a->Handle(); }));
  const WindowInfo child = target_.ListWindows()[1];
  EXPECT_EQ(child.parent, a->Handle());
  EXPECT_EQ(child.class_name, "Edit");
  EXPECT_EQ(child.bounds, Rect::FromSize(5, 5, 50, 20)) << "in screen pixels";
  EXPECT_TRUE(child.visible);
}

TEST_F(DesktopContract, TheTrayIconIsShownOnlyWhereATrayExistsAndOnlyAShownIconIsClicked) {
  struct Clicks : TrayIconListener {
    int double_clicks = 0;
    int menus = 0;
    void OnLeftDoubleClick() override { ++double_clicks; }
    void OnContextMenu(Point) override { ++menus; }
  } clicks;
  auto tray = desktop_.MakeTrayIcon(clicks);
  target_.TrayDoubleClick();
  EXPECT_EQ(clicks.double_clicks, 0) << "an icon not shown cannot be clicked";
  tray->Show();
  EXPECT_EQ(tray->IsVisible(), tray->IsAvailable()) << "shown exactly where a tray exists";
  target_.TrayDoubleClick();
  target_.TrayContextMenu();
  EXPECT_EQ(clicks.double_clicks, 1);
  EXPECT_EQ(clicks.menus, 1);
  tray->Hide();
  target_.TrayDoubleClick();
  EXPECT_EQ(clicks.double_clicks, 1);
}

TEST_F(DesktopContract, AScreenshotOfAWindowHasItsPaintedPixels) {
  WindowRecorder recorder;
  recorder.colour = 0xFF336699;
  auto window = OpenWindow(recorder, Rect::FromSize(40, 40, 60, 30));
  window->SetRegion(Region::RoundRect(0, 0, 61, 31, 9, 9));
  Image image = target_.ScreenshotWindow(window->Handle());
  ASSERT_EQ(image.width, 60);
  ASSERT_EQ(image.height, 30);
  EXPECT_EQ(image.At(30, 15), 0xFF336699u);
  EXPECT_EQ(image.At(0, 0), 0u) << "outside the region there are no pixels";
  EXPECT_THROW(target_.ScreenshotWindow(window->Handle() + 100000), std::invalid_argument);
}

TEST_F(DesktopContract, AReparentedWindowGetsANewHandle) {
  WindowRecorder host_events, moved_events;
  auto host = OpenWindow(host_events, Rect::FromSize(0, 0, 400, 400), "host");
  auto moved = OpenWindow(moved_events, Rect::FromSize(500, 500, 50, 50), "main");
  WindowHandle old_handle = moved->Handle();
  moved->SetParent(host.get());
  moved->SetBounds(Rect::FromSize(10, 10, 50, 50));
  EXPECT_NE(moved->Handle(), old_handle);
  EXPECT_EQ(moved->Parent(), host.get());
  EXPECT_EQ(desktop_.ClassName(old_handle), "") << "the old handle no longer exists";
  EXPECT_EQ(
      std::async(std::launch::async, [&] { return desktop_.Send(old_handle, kPing, 1, 0); }).get(),
      0);
  ASSERT_TRUE(PumpUntil([&] {
    return desktop_.WindowFromPoint({20, 20}) == moved->Handle();
  })) << "now inside its host";
  WindowHandle child_handle = moved->Handle();
  moved->SetParent(nullptr);
  EXPECT_EQ(moved->Parent(), nullptr);
  EXPECT_NE(moved->Handle(), child_handle);
  EXPECT_EQ(desktop_.Send(moved->Handle(), kPing, 2, 0), 20) << "the new handle takes messages";
}

TEST_F(DesktopContract, AnEditBoxTakesTypedTextThroughItsKeyHandler) {
  WindowRecorder recorder;
  auto window = OpenWindow(recorder, Rect::FromSize(60, 60, 300, 100));
  struct Keys : EditBoxListener {
    std::vector<int> pressed;
    int clicks = 0;
    void OnKeyPress(char& key) override {
      pressed.push_back(static_cast<unsigned char>(key));
      if (key == kKeyEnter || key == '#') key = 0;
    }
    void OnClick() override { ++clicks; }
  } keys;
  auto edit = desktop_.MakeEditBox(*window, keys);
  edit->SetBounds(Rect::FromSize(10, 10, 100, 20));
  edit->Show();
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({80, 75}) == edit->Handle(); }));
  EXPECT_EQ(desktop_.ClassName(edit->Handle()), "Edit");
  target_.MouseDown({80, 75}, MouseButton::Left);
  target_.MouseUp({80, 75}, MouseButton::Left);
  EXPECT_EQ(keys.clicks, 1);
  EXPECT_TRUE(PumpUntil([&] { return edit->HasFocus(); }));
  target_.TypeText("a#b\xD6\xD0");  // a#b中
  target_.PressKey(kKeyBackspace);
  target_.PressKey(kKeyEnter);
  EXPECT_EQ(edit->Text(), "ab") << "'#' swallowed, and backspace removes the whole character";
  EXPECT_EQ(target_.EditText(edit->Handle()), "ab");
  EXPECT_EQ(keys.pressed, (std::vector<int>{'a', '#', 'b', 0xD6, 0xD0, kKeyBackspace, kKeyEnter}));
  edit->SetPasswordChar('*');
  EXPECT_EQ(edit->Text(), "ab") << "a password box still gives its text";
  edit->SetEnabled(false);
  EXPECT_FALSE(edit->HasFocus());
  EXPECT_EQ(recorder.Count("down 20,15"), 0u) << "the click went to the edit box, not the window";
}

TEST_F(DesktopContract, ABrowserIsTheWindowUnderThePointAndReportsItsAddress) {
  test::Sandbox sandbox;
  test::WriteFile(sandbox / "b.html", "<p>item</p>");
  WindowRecorder recorder;
  auto window = OpenWindow(recorder, Rect::FromSize(0, 0, 400, 300));
  auto browser = desktop_.MakeBrowser(*window);
  browser->SetBounds(Rect::FromSize(10, 10, 300, 200));
  browser->Show();
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({100, 100}) == browser->Handle(); }));
  EXPECT_EQ(desktop_.ClassName(browser->Handle()), "Internet Explorer_Server");
  EXPECT_EQ(desktop_.BrowserAddress(window->Handle()), std::nullopt) << "not a browser";
  EXPECT_EQ(browser->LocationUrl(), "") << "nothing before the first navigation";

  const std::string address = "file://" + (sandbox / "b.html").string();
  browser->Navigate(address);
  if (!PumpUntil([&] { return browser->LocationUrl() == address; }, 30s))
    GTEST_SKIP() << "the browser did not load a local page within 30 s here (address stays \""
                 << browser->LocationUrl() << "\")";
  EXPECT_EQ(desktop_.BrowserAddress(browser->Handle()), address);
}

TEST_F(DesktopContract, AnsweredDialogsAreNotShownAndErrorsInHandlersAreReported) {
  target_.AnswerNextDialog({"yes"});
  EXPECT_EQ(desktop_.StandardDialogs().ShowMessage(kNoWindow, "t", "c", DialogButtons::YesNo),
            DialogResult::Yes);
  target_.AnswerNextDialog({"ok", "typed"});
  EXPECT_EQ(desktop_.StandardDialogs().InputBox("c", "p", "x"), "typed");

  // A dialog already open takes the answer that comes while it is shown.
  auto answer_later = desktop_.MakeTimer([&] { target_.AnswerNextDialog({"retry"}); });
  answer_later->SetInterval(50);
  answer_later->Start();
  EXPECT_EQ(
      desktop_.StandardDialogs().ShowMessage(kNoWindow, "t", "c", DialogButtons::AbortRetryIgnore),
      DialogResult::Retry);
  answer_later->Stop();

  // An exception out of a handler is shown to the user, and the loop goes on.
  WindowRecorder recorder;
  auto window = OpenWindow(recorder, Rect::FromSize(0, 0, 10, 10));
  recorder.on_message = [](uint32_t id) {
    if (id == kPing) throw std::runtime_error("boom");
  };
  target_.AnswerNextDialog({"ok"});
  ASSERT_TRUE(desktop_.Post(window->Handle(), kPing, 1, 0));
  ASSERT_TRUE(desktop_.Post(window->Handle(), kPing + 1, 2, 0));
  ASSERT_TRUE(PumpUntil([&] { return target_.DialogLog().size() == 4; }));
  ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() == 2; }));
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"message 7/1", "message 8/2"}));
  std::vector<DialogRecord> log = target_.DialogLog();
  EXPECT_EQ(log[0].answer, "yes");
  EXPECT_EQ(log[1].answer, "ok:typed");
  EXPECT_EQ(log[2].answer, "retry");
  EXPECT_EQ(log[3].caption, "Error");
  EXPECT_EQ(log[3].text, "boom");
}

}  // namespace
}  // namespace marvis::platform
