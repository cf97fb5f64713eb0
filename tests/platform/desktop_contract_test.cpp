// The promises every desktop keeps, which the windows and workers rely on: run against the
// virtual desktop and against the Qt desktop on a real X server, each through its own harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/common/png_codec.h"
#include "platform/common/popup_menu.h"
#include "platform/desktop_harness.h"
#include "support/sandbox.h"
#include "support/window_recorder.h"

namespace marvis::platform {
namespace {

using namespace std::chrono_literals;
using test::WindowRecorder;

// The expectations read this id as 7, and kPing + 1 as 8, in the recorder's "message id/param"
// events. They also expect a send to return ten times its first parameter.
constexpr uint32_t kPing = 0x0400 + 7;

// True when `wanted` occurs in `events` in this order (other events may come between).
bool InOrder(const std::vector<std::string>& events, const std::vector<std::string>& wanted) {
  // Each wanted string is searched for from just past the previous match. A repeated wanted entry
  // therefore needs as many occurrences, and an empty wanted list is always true.
  auto at = events.begin();
  for (const std::string& w : wanted) {
    at = std::find(at, events.end(), w);
    if (at == events.end()) return false;
    ++at;
  }
  return true;
}

// Every contract test gets a harness, its desktop and automation target, and a watchdog thread
// that lives as long as the test.
class DesktopContract : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so harness_ exists before desktop_ and target_
  // bind to what it returns.
  DesktopContract()
      : harness_(test::MakeDesktopHarness()),
        desktop_(harness_->TheDesktop()),
        target_(harness_->Target()) {}
  // finished_ is set under the mutex before notifying, so the watchdog's predicate sees it even if
  // it has not begun waiting yet. The join then returns without an abort.
  ~DesktopContract() override {
    {
      std::lock_guard lock(watchdog_mutex_);
      finished_ = true;
    }
    watchdog_cv_.notify_all();
    watchdog_.join();
  }

  // The window is shown before it is returned. Tests that need it hit-testable still pump until
  // WindowFromPoint finds it, because the window system may place it later.
  std::unique_ptr<Window> OpenWindow(WindowRecorder& recorder, Rect bounds,
                                     const std::string& name = "w") {
    WindowOptions options;
    options.name = name;
    options.bounds = bounds;
    auto window = desktop_.MakeWindow(options, recorder);
    window->Show();
    return window;
  }

  // The harness serves the desktop until done returns true or limit passes. The result tells
  // whether done was reached.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    return harness_->PumpUntil(done, limit);
  }

  // Serves the desktop until everything deferred before this call has run.
  void RunDeferred() {
    // A marker deferred now runs after everything deferred earlier, because deferred work runs in
    // turn. Seeing it proves the queue has drained up to this call. ASSERT here returns only from
    // this helper.
    bool reached = false;
    desktop_.Defer([&] { reached = true; });
    ASSERT_TRUE(PumpUntil([&] { return reached; }));
  }

  // This does a linear search of the automation list. A missing handle records a failure and
  // yields a default WindowInfo, so the caller goes on.
  WindowInfo InfoOf(WindowHandle handle) {
    for (const WindowInfo& info : target_.ListWindows())
      if (info.handle == handle) return info;
    ADD_FAILURE() << "window " << handle << " is not listed";
    return {};
  }

  std::unique_ptr<test::DesktopHarness> harness_;
  Desktop& desktop_;
  AutomationTarget& target_;

 private:
  // A send that is never released hangs its test; this ends it instead.
  std::mutex watchdog_mutex_;
  std::condition_variable watchdog_cv_;
  bool finished_ = false;
  // The thread starts during member initialisation, after the mutex, condition and flag declared
  // above it exist. wait_for returns true as soon as the destructor sets finished_. Otherwise,
  // after 60 s, it prints the running test's name and aborts the whole process.
  std::thread watchdog_{[this] {
    std::unique_lock lock(watchdog_mutex_);
    if (watchdog_cv_.wait_for(lock, 60s, [this] { return finished_; })) return;
    std::fprintf(stderr, "%s: still running after 60 s, hung\n",
                 testing::UnitTest::GetInstance()->current_test_info()->name());
    std::abort();
  }};
};

// The worker's Send blocks until the GUI thread, pumped here, handles the message. The handler's
// answer, 40 for parameter 4, comes back to the worker.
TEST_F(DesktopContract, ASendFromAWorkerRunsOnTheGuiThreadWhileTheWorkerWaits) {
  WindowRecorder recorder;
  auto window = OpenWindow(recorder, Rect::FromSize(0, 0, 100, 100));
  std::atomic<bool> returned{false};
  intptr_t result = 0;
  std::thread worker([&] {
    result = desktop_.Send(window->Handle(), kPing, 4, 0);
    returned = true;
  });
  // This gives the worker time to be inside Send. Nothing pumps yet, so it must still be blocked.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned) << "the worker must wait until the GUI thread has handled the message";
  ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(result, 40);
  // From the GUI thread itself a send is a direct call: no loop needs to run.
  EXPECT_EQ(desktop_.Send(window->Handle(), kPing, 5, 0), 50);
  // Both handlers ran on this thread, including the first one, which a worker had sent.
  ASSERT_EQ(recorder.message_threads.size(), 2u);
  EXPECT_EQ(recorder.message_threads[0], std::this_thread::get_id());
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"message 7/4", "message 7/5"}));
}

// Send must return 0 instead of blocking in three cases: the window was gone before the call, the
// window is destroyed during the wait, or a quit is requested during the wait.
TEST_F(DesktopContract, SendReturnsAtOnceForAGoneWindowOrAfterQuit) {
  WindowRecorder recorder;
  auto window = OpenWindow(recorder, Rect::FromSize(0, 0, 10, 10));
  WindowHandle gone = window->Handle();
  window.reset();
  // The call runs on another thread so that Send takes its cross-thread path; on this thread it
  // would be a direct call.
  EXPECT_EQ(std::async(std::launch::async, [&] { return desktop_.Send(gone, kPing, 1, 0); }).get(),
            0);
  EXPECT_FALSE(desktop_.Post(gone, kPing, 1, 0));

  // A worker waiting in a send when its window goes away is released.
  auto other = OpenWindow(recorder, Rect::FromSize(0, 0, 10, 10));
  const WindowHandle other_handle = other->Handle();
  auto waiting =
      std::async(std::launch::async, [&] { return desktop_.Send(other_handle, kPing, 2, 0); });
  std::this_thread::sleep_for(30ms);
  // Destroying the window here must release the worker, which has waited about 30 ms with nothing
  // pumping.
  other.reset();
  EXPECT_EQ(waiting.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), 0);

  // And so is one waiting when the loop ends; after that nothing waits and the loop is over.
  auto third = OpenWindow(recorder, Rect::FromSize(0, 0, 10, 10));
  auto stuck =
      std::async(std::launch::async, [&] { return desktop_.Send(third->Handle(), kPing, 3, 0); });
  std::this_thread::sleep_for(30ms);
  // The quit request releases the waiting send even though Run has not been called. After it,
  // sends return 0 at once.
  desktop_.RequestQuit(7);
  EXPECT_EQ(stuck.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(stuck.get(), 0);
  EXPECT_EQ(
      std::async(std::launch::async, [&] { return desktop_.Send(third->Handle(), kPing, 4, 0); })
          .get(),
      0);
  // Once quit is requested, Synchronize reports false from another thread instead of running its
  // function.
  EXPECT_FALSE(std::async(std::launch::async, [&] { return desktop_.Synchronize([] {}); }).get());
  // Run returns the code given to RequestQuit, 7, without serving further work.
  EXPECT_EQ(desktop_.Run(), 7);
  desktop_.ServeQueued();  // what was queued before the quit is dropped, not handled late
  EXPECT_TRUE(recorder.events.empty());
}

// A post made inside a handler is queued behind that handler. The expected events show "message
// 8/0" only after the first "handler end".
TEST_F(DesktopContract, PostedMessagesRunAfterTheCurrentHandler) {
  WindowRecorder recorder;
  auto window = OpenWindow(recorder, Rect::FromSize(0, 0, 10, 10));
  // on_message runs after the recorder has logged the message, which is why "message 7/1" comes
  // before "handler end".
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

// RunModal serves messages itself, so a post or a worker's send reaches the handler that ends it.
// The window is hidden again once RunModal returns the result given to EndModal.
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

  // A 10 ms timer ticks inside Run. The third tick asks to quit with 5, and the expectations allow
  // no fourth tick before Run returns.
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
  // The test waits until wb is placed, so that the release at 250,50 lands over b and can show
  // that it still goes to a.
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({250, 50}) == wb->Handle(); }));
  // This drops b's events from showing and activation, so the counts below see only what the drag
  // sends.
  b.events.clear();
  target_.MouseDown({10, 20}, MouseButton::Left);
  target_.MouseMove({250, 50});
  target_.MouseUp({250, 50}, MouseButton::Left);
  // The press activates its window first, as a click does.
  EXPECT_TRUE(InOrder(a.events, {"active", "down 10,20", "drag 250,50", "up 250,50"}))
      << testing::PrintToString(a.events);
  // Only a deterministic harness promises no other events in between; a real X server may add
  // some.
  if (harness_->Deterministic()) {
    EXPECT_EQ(a.events,
              (std::vector<std::string>{"active", "down 10,20", "drag 250,50", "up 250,50"}));
  }
  // 250,50 lies over b at its own point 50,50, and none of the press, drag or release may reach it
  // there.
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
  // The region is in window pixels, and the loop below asks region.Contains for each corner pixel,
  // so the test needs no knowledge of the curve's shape.
  const Region region = Region::RoundRect(0, 0, 101, 101, 9, 9);
  shaped->SetRegion(region);
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({150, 150}) == shaped->Handle(); }));
  // Every pixel of the four corners: the window system's shape is the region, pixel for pixel.
  std::vector<std::string> wrong;
  // Each corner is a 10 by 10 block at 0 or 90, 400 pixels in all. Window pixel x,y is screen 100
  // + x, 100 + y, and it must hit the shaped window exactly where the region contains it.
  for (Point corner : {Point{0, 0}, Point{90, 0}, Point{0, 90}, Point{90, 90}})
    for (int y = corner.y; y < corner.y + 10; ++y)
      for (int x = corner.x; x < corner.x + 10; ++x) {
        WindowHandle expected = region.Contains({x, y}) ? shaped->Handle() : behind->Handle();
        if (desktop_.WindowFromPoint({100 + x, 100 + y}) != expected)
          wrong.push_back(std::to_string(x) + "," + std::to_string(y));
      }
  EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
  // Window pixel 0,0 lies outside the rounded region, while 4,0 lies inside it.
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
  // A move of a shown window must be reported at once as "moved 30,40".
  window->SetBounds(Rect::FromSize(30, 40, 50, 50));
  window->Hide();
  window->SetBounds(Rect::FromSize(50, 60, 50, 50));  // a hidden window hears of it at once too
  window->SetBounds(Rect::FromSize(50, 60, 80, 80));  // a resize is not a move
  window->Show();
  // The window system's own notices of these moves (and Qt's deferred ones) come later.
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({120, 130}) == window->Handle(); }));
  // Extra serving lets the window system's late notices of these moves arrive, so a duplicate
  // report would show up in the events.
  for (int i = 0; i < 20; ++i)
    desktop_.ServeQueued();
  // Exactly two moves are expected: the resize to 80 by 80 at the same place adds none, and the
  // window system's own notices add no duplicates.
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
  // b was shown last, so it is first. a's edit box follows directly after a rather than at the
  // end.
  EXPECT_EQ(handles(), (std::vector<WindowHandle>{b->Handle(), a->Handle(), edit->Handle()}));
  // Bringing a to the front moves a and its child together ahead of b.
  a->BringToFront();
  EXPECT_EQ(handles(), (std::vector<WindowHandle>{a->Handle(), edit->Handle(), b->Handle()}));
  EXPECT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({80, 80}) == a->Handle(); }));
  // Index 1 is the edit box, right after its parent a.
  const WindowInfo child = target_.ListWindows()[1];
  EXPECT_EQ(child.parent, a->Handle());
  EXPECT_EQ(child.class_name, "Edit");
  // a sits at 0,0, so the edit box's window pixels and screen pixels are the same here.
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
  // Before Show, the automated double click must not reach the listener.
  target_.TrayDoubleClick();
  EXPECT_EQ(clicks.double_clicks, 0) << "an icon not shown cannot be clicked";
  tray->Show();
  EXPECT_EQ(tray->IsVisible(), tray->IsAvailable()) << "shown exactly where a tray exists";
  target_.TrayDoubleClick();
  target_.TrayContextMenu();
  EXPECT_EQ(clicks.double_clicks, 1);
  EXPECT_EQ(clicks.menus, 1);
  // After Hide the listener hears nothing more, so the double-click count stays at 1.
  tray->Hide();
  target_.TrayDoubleClick();
  EXPECT_EQ(clicks.double_clicks, 1);
}

// ScreenshotWindow gives the window's own pixels at its size, zero outside its region, and throws
// invalid_argument for a handle that names no window.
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
  // The test takes a live handle plus 100000 to name no window.
  EXPECT_THROW(target_.ScreenshotWindow(window->Handle() + 100000), std::invalid_argument);
}

TEST_F(DesktopContract, AReparentedWindowGetsANewHandle) {
  WindowRecorder host_events, moved_events;
  auto host = OpenWindow(host_events, Rect::FromSize(0, 0, 400, 400), "host");
  auto moved = OpenWindow(moved_events, Rect::FromSize(500, 500, 50, 50), "main");
  WindowHandle old_handle = moved->Handle();
  // A window inside the moved one is made anew with it.
  WindowRecorder inner_events;
  WindowOptions inner_options;
  inner_options.name = "inner";
  // inner is a child of moved, so moving moved to a new parent must remake inner with a new handle
  // as well.
  inner_options.parent = moved.get();
  inner_options.bounds = Rect::FromSize(0, 0, 20, 20);
  auto inner = desktop_.MakeWindow(inner_options, inner_events);
  const WindowHandle old_inner = inner->Handle();
  // After SetParent, bounds are relative to host. host sits at 0,0, so 10,10 is also screen 10,10,
  // and screen 20,20 falls inside moved.
  moved->SetParent(host.get());
  moved->SetBounds(Rect::FromSize(10, 10, 50, 50));
  EXPECT_NE(moved->Handle(), old_handle);
  EXPECT_NE(inner->Handle(), old_inner);
  // An empty class name is how these tests tell that a handle no longer exists.
  EXPECT_EQ(desktop_.ClassName(old_inner), "");
  EXPECT_EQ(desktop_.Send(inner->Handle(), kPing, 3, 0), 30) << "the inner window's new handle";
  EXPECT_EQ(moved->Parent(), host.get());
  EXPECT_EQ(desktop_.ClassName(old_handle), "") << "the old handle no longer exists";
  // A cross-thread Send to the old handle returns 0 at once rather than waiting.
  EXPECT_EQ(
      std::async(std::launch::async, [&] { return desktop_.Send(old_handle, kPing, 1, 0); }).get(),
      0);
  ASSERT_TRUE(PumpUntil([&] {
    return desktop_.WindowFromPoint({20, 20}) == moved->Handle();
  })) << "now inside its host";
  WindowHandle child_handle = moved->Handle();
  // Back at the top level the window gets yet another handle, which still takes messages
  // (parameter 2 gives 20).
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
    // The listener gets each key as a char it may change, and setting it to 0 swallows the key, as
    // here for Enter and '#'. The cast to unsigned char stores 0xD6 as 214 instead of a negative
    // number.
    void OnKeyPress(char& key) override {
      pressed.push_back(static_cast<unsigned char>(key));
      if (key == kKeyEnter || key == '#') key = 0;
    }
    void OnClick() override { ++clicks; }
  } keys;
  auto edit = desktop_.MakeEditBox(*window, keys);
  edit->SetBounds(Rect::FromSize(10, 10, 100, 20));
  edit->Show();
  // The edit box's origin is 10,10 inside a window at 60,60, so screen 80,75 is the edit box's
  // point 10,5.
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({80, 75}) == edit->Handle(); }));
  EXPECT_EQ(desktop_.ClassName(edit->Handle()), "Edit");
  target_.MouseDown({80, 75}, MouseButton::Left);
  target_.MouseUp({80, 75}, MouseButton::Left);
  EXPECT_EQ(keys.clicks, 1);
  EXPECT_TRUE(PumpUntil([&] { return edit->HasFocus(); }));
  // Typed text reaches the key handler byte by byte: the pressed list below shows two bytes for
  // the last character.
  target_.TypeText("a#b\xD6\xD0");  // a#b中
  target_.PressKey(kKeyBackspace);
  target_.PressKey(kKeyEnter);
  // Two key presses made that character, yet one Backspace removes both of its bytes.
  EXPECT_EQ(edit->Text(), "ab") << "'#' swallowed, and backspace removes the whole character";
  EXPECT_EQ(target_.EditText(edit->Handle()), "ab");
  EXPECT_EQ(keys.pressed, (std::vector<int>{'a', '#', 'b', 0xD6, 0xD0, kKeyBackspace, kKeyEnter}));
  edit->SetPasswordChar('*');
  EXPECT_EQ(edit->Text(), "ab") << "a password box still gives its text";
  // Disabling the edit box takes the keyboard focus away from it.
  edit->SetEnabled(false);
  EXPECT_FALSE(edit->HasFocus());
  // The click would be 20,15 in the window (80,75 minus 60,60), and none reached the window behind
  // the edit box.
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
  // Only a browser handle has an address; BrowserAddress gives nullopt for an ordinary window.
  EXPECT_EQ(desktop_.ClassName(browser->Handle()), "Internet Explorer_Server");
  EXPECT_EQ(desktop_.BrowserAddress(window->Handle()), std::nullopt) << "not a browser";
  EXPECT_EQ(browser->LocationUrl(), "") << "nothing before the first navigation";

  const std::string address = "file://" + (sandbox / "b.html").string();
  browser->Navigate(address);
  // Loading a local file depends on the host's browser engine, so failing to reach the address
  // within 30 s skips the test rather than failing it.
  if (!PumpUntil([&] { return browser->LocationUrl() == address; }, 30s))
    GTEST_SKIP() << "the browser did not load a local page within 30 s here (address stays \""
                 << browser->LocationUrl() << "\")";
  EXPECT_EQ(desktop_.BrowserAddress(browser->Handle()), address);
}

TEST_F(DesktopContract, AnsweredDialogsAreNotShownAndErrorsInHandlersAreReported) {
  // Each AnswerNextDialog answers the next standard dialog instead of showing it. The calls below
  // give an answer word, then optional text, then a colour.
  target_.AnswerNextDialog({"yes"});
  EXPECT_EQ(desktop_.StandardDialogs().ShowMessage(kNoWindow, "t", "c", DialogButtons::YesNo),
            DialogResult::Yes);
  target_.AnswerNextDialog({"ok", "typed"});
  EXPECT_EQ(desktop_.StandardDialogs().InputBox("c", "p", "x"), "typed");
  target_.AnswerNextDialog({"ok", "", 0x336699});
  EXPECT_EQ(desktop_.StandardDialogs().ChooseColor(0), 0x336699u);
  target_.AnswerNextDialog({"cancel"});
  EXPECT_EQ(desktop_.StandardDialogs().ChooseColor(0), std::nullopt);
  target_.AnswerNextDialog({"ok", "/pictures/a b.png"});
  EXPECT_EQ(desktop_.StandardDialogs().OpenFile("", "Pictures|*.png"), "/pictures/a b.png");
  target_.AnswerNextDialog({"cancel"});
  EXPECT_EQ(desktop_.StandardDialogs().OpenFile("", "Pictures|*.png"), std::nullopt);

  // A dialog already open takes the answer that comes while it is shown.
  auto answer_later = desktop_.MakeTimer([&] { target_.AnswerNextDialog({"retry"}); });
  answer_later->SetInterval(50);
  answer_later->Start();
  EXPECT_EQ(
      desktop_.StandardDialogs().ShowMessage(kNoWindow, "t", "c", DialogButtons::AbortRetryIgnore),
      DialogResult::Retry);
  // The timer is stopped before the error dialog below, whose answer is given directly.
  answer_later->Stop();

  // An exception out of a handler is shown to the user, and the loop goes on.
  WindowRecorder recorder;
  auto window = OpenWindow(recorder, Rect::FromSize(0, 0, 10, 10));
  recorder.on_message = [](uint32_t id) {
    if (id == kPing) throw std::runtime_error("boom");
  };
  // This answers the error dialog that the throwing handler brings up; without it that dialog
  // would wait.
  target_.AnswerNextDialog({"ok"});
  ASSERT_TRUE(desktop_.Post(window->Handle(), kPing, 1, 0));
  ASSERT_TRUE(desktop_.Post(window->Handle(), kPing + 1, 2, 0));
  // Eight dialogs in all: the seven above plus the error dialog. So log index 6 is the retry and
  // index 7 is the error.
  ASSERT_TRUE(PumpUntil([&] { return target_.DialogLog().size() == 8; }));
  ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() == 2; }));
  // The second post is still handled after the first handler threw.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"message 7/1", "message 8/2"}));
  std::vector<DialogRecord> log = target_.DialogLog();
  EXPECT_EQ(log[0].answer, "yes");
  // An answer that carries text is logged as word:text.
  EXPECT_EQ(log[1].answer, "ok:typed");
  EXPECT_EQ(log[6].answer, "retry");
  EXPECT_EQ(log[7].caption, "Error");
  EXPECT_EQ(log[7].text, "boom");
}

TEST_F(DesktopContract, DeferredWorkRunsAfterTheHandlerInTurnWithPostsAndNeverAfterTheLoop) {
  WindowRecorder recorder;
  auto window = OpenWindow(recorder, Rect::FromSize(0, 0, 10, 10));
  recorder.on_message = [&](uint32_t id) {
    if (id != kPing) return;
    // The work is deferred before the post is made, and the expected order puts it after "handler
    // end" and before the posted message: deferred work and posts run in one order.
    desktop_.Defer([&] { recorder.events.push_back("deferred"); });
    EXPECT_TRUE(desktop_.Post(window->Handle(), kPing + 1, 0, 0));
    recorder.events.push_back("handler end");
  };
  ASSERT_TRUE(desktop_.Post(window->Handle(), kPing, 1, 0));
  ASSERT_TRUE(PumpUntil([&] { return recorder.events.size() >= 4; }));
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"message 7/1", "handler end", "deferred", "message 8/0"}));

  // From another thread, the work still runs on the GUI thread.
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  // The thread defers and ends at once; the work runs only when this thread, the GUI thread,
  // pumps.
  std::thread([&] {
    desktop_.Defer([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  }).join();
  ASSERT_TRUE(PumpUntil([&] { return ran.load(); }));
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  bool late = false;
  desktop_.Defer([&] { late = true; });
  // One deferral comes before the quit and one after. Run returns 0, and the serving after it must
  // run neither.
  desktop_.RequestQuit(0);
  desktop_.Defer([&] { late = true; });
  EXPECT_EQ(desktop_.Run(), 0);
  desktop_.ServeQueued();
  EXPECT_FALSE(late) << "work deferred before or after the end of the loop is dropped";
}

// A form that owns its window and is freed by its owner; its close button asks for that from
// the form's own mouse-up handler.
class SelfClosingForm final : public WindowRecorder {
 public:
  // The form keeps a reference to the unique_ptr that will own it, so a later reset through it
  // frees this form. The form is also its own window's listener.
  SelfClosingForm(Desktop& desktop, std::unique_ptr<SelfClosingForm>& owner, Rect bounds)
      : desktop_(desktop), owner_(owner) {
    WindowOptions options;
    options.name = "closing";
    options.bounds = bounds;
    window_ = desktop.MakeWindow(options, *this);
    window_->Show();
  }
  WindowHandle Handle() const { return window_->Handle(); }

  void OnMouseUp(MouseButton button, ShiftState shift, Point p) override {
    // A direct reset here would destroy the form and its window while this handler is still
    // running. The lambda captures the owner reference, not this.
    desktop_.Defer([&owner = owner_] { owner.reset(); });
    // The form is still whole until this handler has returned: it goes on using itself.
    WindowRecorder::OnMouseUp(button, shift, p);
    window_->Hide();
    // Logging the handle after Hide shows the window is still alive inside the handler.
    events.push_back("closed " + std::to_string(window_->Handle()));
  }

 private:
  Desktop& desktop_;
  // Resetting this unique_ptr frees the form and, with it, window_.
  std::unique_ptr<SelfClosingForm>& owner_;
  // It is destroyed with the form, which is how the window goes away once the deferred reset runs.
  std::unique_ptr<Window> window_;
};

TEST_F(DesktopContract, AFormFreesItselfAndItsWindowFromItsOwnHandlerThroughDefer) {
  std::unique_ptr<SelfClosingForm> form;
  // form is passed by reference before it holds the object, so the form can later reset the very
  // pointer that owns it.
  form = std::make_unique<SelfClosingForm>(desktop_, form, Rect::FromSize(20, 20, 100, 80));
  const WindowHandle handle = form->Handle();
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({60, 60}) == handle; }));
  target_.MouseMove({60, 60});
  target_.MouseDown({60, 60}, MouseButton::Left);
  target_.MouseUp({60, 60}, MouseButton::Left);
  // The pointer is still non-null right after the click, because the reset waits in the deferred
  // queue.
  ASSERT_NE(form, nullptr) << "freed inside its own handler";
  EXPECT_EQ(form->Count("closed " + std::to_string(handle)), 1u);
  ASSERT_TRUE(PumpUntil([&] { return form == nullptr; }));
  EXPECT_EQ(desktop_.ClassName(handle), "") << "the window went with the form";
  // The pointer goes on over the place where the window was.
  target_.MouseMove({61, 61});
  target_.MouseDown({61, 61}, MouseButton::Left);
  target_.MouseUp({61, 61}, MouseButton::Left);
  // The window no longer occupies 60,60, and the clicks above must not have reached the freed
  // form.
  EXPECT_NE(desktop_.WindowFromPoint({60, 60}), handle);
}

TEST_F(DesktopContract, AnEndModalThatCameFirstEndsTheNextShowingAtOnce) {
  WindowRecorder recorder;
  WindowOptions options;
  options.name = "login";
  options.bounds = Rect::FromSize(50, 50, 80, 60);
  auto login = desktop_.MakeWindow(options, recorder);
  // EndModal with no modal loop running is kept, and it ends the next RunModal at once.
  desktop_.EndModal(*login, kModalResultOk);
  // Were the answer lost, this would wait for an EndModal that never comes (the watchdog).
  EXPECT_EQ(desktop_.RunModal(*login), kModalResultOk);
  EXPECT_FALSE(login->IsVisible());
  // The answer served one showing: the next one waits for its own.
  recorder.on_message = [&](uint32_t) { desktop_.EndModal(*login, kModalResultCancel); };
  ASSERT_TRUE(desktop_.Post(login->Handle(), kPing, 0, 0));
  EXPECT_EQ(desktop_.RunModal(*login), kModalResultCancel);
  // Exactly one message was handled: the first RunModal returned without handling any.
  EXPECT_EQ(recorder.Count("message 7/0"), 1u);
}

TEST_F(DesktopContract, AMinimizedWindowStaysVisibleAndShowBringsItBack) {
  WindowRecorder recorder;
  auto window = OpenWindow(recorder, Rect::FromSize(10, 10, 100, 100), "mini");
  EXPECT_FALSE(window->IsMinimized());
  // Minimizing reaches the window system asynchronously, hence the pump. The window still counts
  // as visible both here and to automation.
  window->Minimize();
  EXPECT_TRUE(PumpUntil([&] { return window->IsMinimized(); }));
  EXPECT_TRUE(window->IsVisible());
  EXPECT_TRUE(InfoOf(window->Handle()).minimized);
  EXPECT_TRUE(InfoOf(window->Handle()).visible);
  // Show restores a minimized window, and it is hit-testable again at its old place.
  window->Show();
  EXPECT_TRUE(PumpUntil([&] { return !window->IsMinimized(); }));
  EXPECT_FALSE(InfoOf(window->Handle()).minimized);
  EXPECT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({50, 50}) == window->Handle(); }));
}

TEST_F(DesktopContract, AWindowThatDoesNotActivateLeavesTheKeyboardWhereItWas) {
  WindowRecorder main_events, note_events, other_events;
  auto main = OpenWindow(main_events, Rect::FromSize(0, 0, 300, 200), "main");
  EditBoxListener keys;
  auto edit = desktop_.MakeEditBox(*main, keys, "E_Sreach");
  edit->SetBounds(Rect::FromSize(10, 10, 150, 20));
  edit->Show();
  edit->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return edit->HasFocus(); }));

  WindowOptions options;
  options.name = "note";
  options.bounds = Rect::FromSize(500, 400, 200, 120);
  // no_activate keeps both showing and clicking this window from taking the keyboard; topmost
  // keeps it above main.
  options.no_activate = true;
  options.topmost = true;
  auto note = desktop_.MakeWindow(options, note_events);
  note->Show();
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({600, 460}) == note->Handle(); }));
  EXPECT_TRUE(edit->HasFocus()) << "showing the window took the keyboard";
  target_.MouseDown({600, 460}, MouseButton::Left);
  target_.MouseUp({600, 460}, MouseButton::Left);
  // 600,460 is 100,60 inside the note at 500,400.
  EXPECT_EQ(note_events.Count("down 100,60"), 1u) << "clicks still reach it";
  EXPECT_TRUE(edit->HasFocus()) << "a click on the window took the keyboard";
  // Typing still reaches the edit box, so the keyboard stayed there.
  target_.TypeText("ab");
  EXPECT_EQ(edit->Text(), "ab");

  // A click on an ordinary window does take the keyboard.
  auto other = OpenWindow(other_events, Rect::FromSize(400, 0, 100, 100), "other");
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({450, 50}) == other->Handle(); }));
  target_.MouseDown({450, 50}, MouseButton::Left);
  target_.MouseUp({450, 50}, MouseButton::Left);
  EXPECT_TRUE(PumpUntil([&] { return !edit->HasFocus(); }));
}

TEST_F(DesktopContract, APopupWindowTakesThePointerAndTheKeysUntilAClickOutsideDismissesIt) {
  struct PopupEvents : WindowRecorder {
    int dismissed = 0;
    std::vector<int> keys;
    void OnDismiss() override { ++dismissed; }
    void OnKeyDown(int key, ShiftState) override { keys.push_back(key); }
  } popup_events;
  WindowRecorder behind;
  auto window = OpenWindow(behind, Rect::FromSize(0, 0, 400, 300), "behind");
  WindowOptions options;
  options.name = "popup";
  options.bounds = Rect::FromSize(100, 100, 80, 60);
  // A popup takes the pointer and the keys while it is shown, until a click outside dismisses it.
  options.popup = true;
  auto popup = desktop_.MakeWindow(options, popup_events);
  popup->Show();
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint({120, 120}) == popup->Handle(); }));

  target_.MouseMove({120, 120});
  target_.MouseMove({300, 250});
  // 120,120 is 20,20 in the popup at 100,100. 300,250, outside it, still arrives at the popup as
  // 200,150, relative to the popup.
  EXPECT_GE(popup_events.Count("move 20,20"), 1u);
  EXPECT_GE(popup_events.Count("move 200,150"), 1u) << "moves outside it reach it too";
  EXPECT_EQ(behind.Count("move 300,250"), 0u);
  target_.PressKey(kKeyDown);
  EXPECT_EQ(popup_events.keys, std::vector<int>{kKeyDown});

  // The click outside dismisses the popup, and neither the window behind nor the popup gets the
  // press or the release.
  target_.MouseDown({300, 250}, MouseButton::Left);
  target_.MouseUp({300, 250}, MouseButton::Left);
  EXPECT_EQ(popup_events.dismissed, 1);
  EXPECT_FALSE(popup->IsVisible());
  EXPECT_EQ(behind.Count("down 300,250") + behind.Count("up 300,250"), 0u)
      << "the click that dismissed the popup goes nowhere else";
  EXPECT_EQ(popup_events.Count("down 200,150"), 0u);
  // The pointer belongs to the windows under it again.
  target_.MouseMove({310, 250});
  // After dismissal, moves go to the window under the pointer. The test polls because a real
  // server delivers them later.
  EXPECT_TRUE(PumpUntil([&] { return behind.Count("move 310,250") >= 1; }));
}

// Measures an item by its caption; paints items white (selected blue) with a block per
// character, and a dark frame with a grey margin around them.
class BlockMenuPainter final : public PopupMenuPainter {
 public:
  // The colours carry full alpha, and the screenshot test below looks for each of them at a chosen
  // pixel.
  static constexpr uint32_t kItem = 0xFFFFFFFF;
  static constexpr uint32_t kSelected = 0xFF3366CC;
  static constexpr uint32_t kText = 0xFF000000;
  static constexpr uint32_t kGreyText = 0xFF909090;
  static constexpr uint32_t kMargin = 0xFFD4D0C8;
  static constexpr uint32_t kFrame = 0xFF404040;

  // An item is 8 pixels per caption character plus 24, and 20 high; a separator is 10 by 7. The
  // tests expect every item to be as wide as the widest, since a separator's rect is 104 wide too.
  Size MeasureItem(const PopupMenuItem& item, const std::vector<PopupMenuItem>&) override {
    if (item.IsSeparator()) return {10, 7};
    return {static_cast<int>(item.caption.size()) * 8 + 24, 20};
  }
  // The whole item rect is filled first, so a selected item's background is kSelected everywhere
  // outside its blocks. Each caption character is a 6 by 8 block starting 16 pixels in, grey when
  // disabled, and a 6 by 6 block at 4,7 marks a checked item.
  void DrawItem(PixelView menu, const PopupMenuItem& item, Rect r, bool selected) override {
    Fill(menu, r, selected ? kSelected : kItem);
    if (item.IsSeparator()) {
      Fill(menu, {r.left + 2, r.top + 3, r.right - 2, r.top + 4}, kMargin);
      return;
    }
    if (item.checked) Fill(menu, {r.left + 4, r.top + 7, r.left + 10, r.top + 13}, kText);
    for (size_t i = 0; i < item.caption.size(); ++i) {
      const int x = r.left + 16 + static_cast<int>(i) * 8;
      Fill(menu, {x, r.top + 6, x + 6, r.top + 14}, item.enabled ? kText : kGreyText);
    }
  }
  // This draws a kBorder-wide margin on all four sides, then a one-pixel frame over its outermost
  // ring, so the corners end up kFrame.
  void DrawFrame(PixelView menu) override {
    const int b = PopupMenu::kBorder;
    Fill(menu, {0, 0, menu.width, b}, kMargin);
    Fill(menu, {0, menu.height - b, menu.width, menu.height}, kMargin);
    Fill(menu, {0, 0, b, menu.height}, kMargin);
    Fill(menu, {menu.width - b, 0, menu.width, menu.height}, kMargin);
    Fill(menu, {0, 0, menu.width, 1}, kFrame);
    Fill(menu, {0, menu.height - 1, menu.width, menu.height}, kFrame);
    Fill(menu, {0, 0, 1, menu.height}, kFrame);
    Fill(menu, {menu.width - 1, 0, menu.width, menu.height}, kFrame);
  }

 private:
  // r is clipped to the view, so a rectangle partly outside draws only its inner part and one
  // wholly outside draws nothing.
  static void Fill(PixelView view, Rect r, uint32_t argb) {
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, view.height); ++y)
      for (int x = std::max(r.left, 0); x < std::min(r.right, view.width); ++x)
        view.Row(y)[x] = argb;
  }
};

// Widest "Options..." (10 characters): 104 pixels; heights 20 + 7 + 20 + 20 + 20.
std::vector<PopupMenuItem> TrayMenuItems() {
  // Fields are name and caption, then enabled and checked. N_Off is disabled, and N_Quit is
  // enabled and checked. The "-" item measures and behaves as the separator in the tests.
  return {{"N_Show", "Show"},
          {"N_Sep", "-"},
          {"N_Off", "Disabled", false},
          {"N_Options", "Options..."},
          {"N_Quit", "Quit", true, true}};
}
// The expectations below, with the first item at 3,3 and the frame at 109,92, make kBorder 3,
// which gives a menu of 110 by 93.
constexpr Size kTrayMenuSize{104 + 2 * PopupMenu::kBorder, 87 + 2 * PopupMenu::kBorder};

// The menu is built over desktop_ with the block painter, and painter_ is declared before menu_ so
// that it exists when the menu is constructed.
class MenuContract : public DesktopContract {
 protected:
  MenuContract() { menu_.SetItems(TrayMenuItems()); }

  // The choice callback appends to chosen_. IsOpen is true at once, but the helper waits until the
  // window system shows the menu at its bounds.
  void Open(Point at) {
    menu_.Popup(at, [this](int index) { chosen_.push_back(index); });
    ASSERT_TRUE(menu_.IsOpen());
    const Rect b = menu_.Bounds();
    ASSERT_TRUE(PumpUntil([&] {
      return desktop_.WindowFromPoint({b.left + 5, b.top + 5}) == menu_.Handle();
    })) << "the menu never showed";
  }
  // The centre of an item, in screen pixels.
  Point ItemPoint(int index) {
    // DescribeControls gives item rects relative to the menu, and at() fails loudly on an index
    // past the list.
    const Rect item = target_.DescribeControls(menu_.Handle()).at(static_cast<size_t>(index)).rect;
    const Rect b = menu_.Bounds();
    return {b.left + (item.left + item.right) / 2, b.top + (item.top + item.bottom) / 2};
  }

  BlockMenuPainter painter_;
  PopupMenu menu_{desktop_, "TrayMenu", painter_};
  std::vector<int> chosen_;
};

TEST_F(MenuContract, ItsPainterSizesItAndAClickChoosesAfterTheMenuHasClosed) {
  Open({100, 100});
  EXPECT_EQ(menu_.Bounds(), Rect::FromSize(100, 100, kTrayMenuSize.width, kTrayMenuSize.height));
  EXPECT_EQ(desktop_.ClassName(menu_.Handle()), "#32768");
  std::vector<ControlInfo> items = target_.DescribeControls(menu_.Handle());
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].rect, Rect::FromSize(3, 3, 104, 20));
  EXPECT_EQ(items[1].rect, Rect::FromSize(3, 23, 104, 7));
  EXPECT_EQ(items[4].rect, Rect::FromSize(3, 70, 104, 20));
  EXPECT_EQ(items[4].name, "N_Quit");
  EXPECT_EQ(items[4].type, "menu-item");
  using State = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(items[4].state,
            (State{{"caption", "Quit"}, {"selected", "0"}, {"enabled", "1"}, {"checked", "1"}}));
  // State entries come in the order caption, selected, enabled, checked, so [2] is enabled.
  EXPECT_EQ(items[2].state[2], (std::pair<std::string, std::string>{"enabled", "0"}));

  // The pointer selects the choosable item under it, and nothing elsewhere.
  struct Case {
    Point at;
    int selected;
  };
  // Hovering the separator (1), the disabled item (2), or 50,50 outside the menu selects nothing
  // (-1).
  for (const Case& c : {Case{ItemPoint(0), 0}, Case{ItemPoint(1), -1}, Case{ItemPoint(3), 3},
                        Case{ItemPoint(2), -1}, Case{ItemPoint(4), 4}, Case{{50, 50}, -1}}) {
    target_.MouseMove(c.at);
    EXPECT_TRUE(PumpUntil([&] { return menu_.Selected() == c.selected; }))
        << c.at.x << "," << c.at.y << ": " << menu_.Selected();
  }
  // Once the pointer has left, item 0's selected state reads 0 again.
  EXPECT_EQ(target_.DescribeControls(menu_.Handle())[0].state[1].second, "0");

  const Point options = ItemPoint(3);
  target_.MouseMove(options);
  target_.MouseDown(options, MouseButton::Left);
  target_.MouseUp(options, MouseButton::Left);
  // The menu closes inside the click's own event, while the chosen index waits in the deferred
  // queue.
  EXPECT_FALSE(menu_.IsOpen());
  EXPECT_TRUE(chosen_.empty()) << "the choice is deferred past the event that made it";
  ASSERT_TRUE(PumpUntil([&] { return !chosen_.empty(); }));
  EXPECT_EQ(chosen_, std::vector<int>{3});
}

TEST_F(MenuContract, EscapeOrAClickOutsideClosesItWithoutAChoice) {
  WindowRecorder behind;
  auto window = OpenWindow(behind, Rect::FromSize(0, 0, 400, 400), "behind");
  // The loop runs once for Escape and once for a click outside, each after selecting item 0, which
  // must then not be chosen.
  for (bool by_escape : {true, false}) {
    SCOPED_TRACE(by_escape ? "Esc" : "click outside");
    Open({200, 200});
    target_.MouseMove(ItemPoint(0));
    ASSERT_TRUE(PumpUntil([&] { return menu_.Selected() == 0; }));
    if (by_escape) {
      target_.PressKey(kKeyEscape);
    } else {
      target_.MouseDown({20, 20}, MouseButton::Left);
      target_.MouseUp({20, 20}, MouseButton::Left);
    }
    EXPECT_FALSE(menu_.IsOpen());
    // Draining deferred work makes a choice that was wrongly queued show up in chosen_.
    RunDeferred();
    EXPECT_TRUE(chosen_.empty());
    EXPECT_EQ(menu_.Selected(), -1);
  }
  // A closed menu opens again and still chooses.
  Open({200, 200});
  // Down from no selection goes to the first choosable item, 0, and Enter chooses it.
  target_.PressKey(kKeyDown);
  target_.PressKey(kKeyEnter);
  ASSERT_TRUE(PumpUntil([&] { return !chosen_.empty(); }));
  EXPECT_EQ(chosen_, std::vector<int>{0});
}

TEST_F(MenuContract, TheArrowKeysSkipSeparatorsAndDisabledItemsAndEnterChooses) {
  Open({100, 100});
  struct Step {
    int key;
    int selected;
  };
  // Down from nothing selects 0, skips the separator and the disabled item to reach 3, then goes
  // to 4 and wraps to 0. Up wraps from 0 to 4 and skips from 3 back to 0.
  for (Step step : {Step{kKeyDown, 0}, Step{kKeyDown, 3}, Step{kKeyDown, 4}, Step{kKeyDown, 0},
                    Step{kKeyUp, 4}, Step{kKeyUp, 3}, Step{kKeyUp, 0}, Step{kKeyDown, 3}}) {
    target_.PressKey(step.key);
    EXPECT_EQ(menu_.Selected(), step.selected) << "after key " << step.key;
  }
  target_.PressKey(kKeyEnter);
  EXPECT_FALSE(menu_.IsOpen());
  ASSERT_TRUE(PumpUntil([&] { return !chosen_.empty(); }));
  EXPECT_EQ(chosen_, std::vector<int>{3});
}

// Near the bottom right corner (a tray icon) the menu opens above and left of the point, which
// stays just outside it: the release of the click that opened it chooses nothing.
TEST_F(MenuContract, OpenedNearTheBottomRightCornerItOpensAboveAndLeftOfThePoint) {
  // The menu is opened 5 pixels inside the corner. Its right and bottom edges are exclusive and
  // end at that point, so it lies above and left of the point and the point stays just outside it.
  const Size screen = desktop_.ScreenSize();
  Open({screen.width - 5, screen.height - 5});
  const Rect bounds = menu_.Bounds();
  EXPECT_EQ(bounds, Rect::FromSize(screen.width - 5 - kTrayMenuSize.width,
                                   screen.height - 5 - kTrayMenuSize.height, kTrayMenuSize.width,
                                   kTrayMenuSize.height));
  target_.PressKey(kKeyDown);
  target_.PressKey(kKeyDown);  // "Options..." selected, for the picture
  // The picture is saved as a PNG named after the harness before any check, so it exists even when
  // the checks fail.
  Image shot = target_.ScreenshotWindow(menu_.Handle());
  const auto path = std::filesystem::path(MARVIS_ARTEFACTS_DIR) / "platform" /
                    ("popup_menu_" + harness_->Name() + ".png");
  std::filesystem::create_directories(path.parent_path());
  WritePng(path, shot);
  ASSERT_EQ(shot.width, kTrayMenuSize.width);
  ASSERT_EQ(shot.height, kTrayMenuSize.height);
  using P = BlockMenuPainter;
  struct Pixel {
    Point at;
    uint32_t argb;
  };
  // Pixels are in menu coordinates: frame at both outer corners, margin at 1,1, item background at
  // 5,5, a caption block at 19,12, the separator line at 8,26, the grey disabled caption at 19,39,
  // the selected Options item at 5,55 and Quit's check block at 9,80.
  const Pixel kPixels[] = {{{0, 0}, P::kFrame},      {{109, 92}, P::kFrame},  {{1, 1}, P::kMargin},
                           {{5, 5}, P::kItem},       {{19, 12}, P::kText},    {{8, 26}, P::kMargin},
                           {{19, 39}, P::kGreyText}, {{5, 55}, P::kSelected}, {{9, 80}, P::kText}};
  for (const Pixel& p : kPixels)
    EXPECT_EQ(shot.At(p.at.x, p.at.y), p.argb) << p.at.x << "," << p.at.y;
  // And the screen shows it there, not cut off.
  EXPECT_TRUE(PumpUntil([&] {
    // The whole screen is checked, to show that the menu is neither shifted nor clipped at the
    // screen's edge.
    Image screen_shot = desktop_.CaptureScreen();
    return screen_shot.At(bounds.right - 1, bounds.bottom - 1) == P::kFrame &&
           screen_shot.At(bounds.left + 5, bounds.top + 55) == P::kSelected;
  })) << "the menu is not on the screen where it says it is";
}

TEST_F(DesktopContract, NativeControlsCarryTheirNamesAndBrowsersTakeWebAddresses) {
  WindowRecorder recorder;
  auto window = OpenWindow(recorder, Rect::FromSize(0, 0, 400, 300), "Tfrm_Main");
  EditBoxListener keys;
  auto edit = desktop_.MakeEditBox(*window, keys, "E_Sreach");
  auto browser = desktop_.MakeBrowser(*window, "web_hotshang");
  edit->SetBounds(Rect::FromSize(5, 5, 100, 20));
  browser->SetBounds(Rect::FromSize(5, 40, 300, 200));
  edit->Show();
  browser->Show();
  std::vector<std::pair<std::string, std::string>> named;
  for (const ControlInfo& control : target_.DescribeControls(window->Handle()))
    named.emplace_back(control.name, control.type);
  // Each control is listed with the name given at creation and a type string for its kind.
  EXPECT_EQ(named, (std::vector<std::pair<std::string, std::string>>{{"E_Sreach", "native-edit"},
                                                                     {"web_hotshang", "browser"}}));
  EXPECT_EQ(InfoOf(edit->Handle()).name, "E_Sreach");
  EXPECT_EQ(InfoOf(browser->Handle()).name, "web_hotshang");

  // An address built with "\" goes to the page with "/" (nothing listens on port 1).
  browser->Navigate("http://127.0.0.1:1\\User\\GetLogin.php?username=a&password=b");
  const std::string expected = "http://127.0.0.1:1/User/GetLogin.php?username=a&password=b";
  // Only the reported location is checked, and it must show the backslashes turned into slashes
  // even though the load itself cannot succeed.
  EXPECT_TRUE(PumpUntil([&] { return browser->LocationUrl() == expected; }))
      << browser->LocationUrl();
}

// The updater's window, laid out from the standard controls: framed, 439 x 302 client pixels.
// The group box is made last, so that only its own stacking keeps it below the controls inside
// it.
class StandardControls : public DesktopContract {
 protected:
  // This is the recorder's colour for the window; window pixels that no control covers must show
  // it.
  static constexpr uint32_t kFace = 0xFFF0F0F0;
  // These are the client-area bounds in screen pixels, and Centre adds this corner to control
  // rects.
  static inline const Rect kBounds = Rect::FromSize(100, 100, 439, 302);
  static inline const std::string kCaption = "\xD7\xD4\xB6\xAF\xC9\xFD\xBC\xB6";  // 自动升级
  static inline const std::string kGroupCaption = "\xB8\xFC\xD0\xC2\xBD\xF8\xB6\xC8";  // 更新进度
  static inline const std::string kDownloading = "\xCF\xC2\xD4\xD8\xCE\xC4\xBC\xFE";  // 下载文件
  static inline const std::string kExit = "\xCD\xCB\xB3\xF6";                         // 退出
  static inline const std::string kNewSongTi = "\xD0\xC2\xCB\xCE\xCC\xE5";            // 新宋体
  static inline const std::string kChecking =
      "\xD5\xFD\xD4\xDA\xBC\xEC\xB2\xE9\xB8\xFC\xD0\xC2";  // 正在检查更新

  // A banner larger than its box, every pixel telling where it lies, so that a scaled or
  // shifted picture shows.
  static uint32_t BannerPixel(int x, int y) {
    // Bits 16 to 23 hold x mod 256 and bits 8 to 15 hold 3y mod 256 over a fixed low byte, so
    // pixels inside the 433 by 55 box all differ. For example, 200,30 gives 0xFFC85A40.
    return 0xFF000000u | static_cast<uint32_t>(x & 0xFF) << 16 |
           static_cast<uint32_t>(y * 3 & 0xFF) << 8 | 0x40;
  }
  static Image Banner() {
    // The banner is 500 by 70, larger than its 433 by 55 box, so cutting at the box's edge can be
    // seen.
    Image banner(500, 70);
    for (int y = 0; y < banner.height; ++y)
      for (int x = 0; x < banner.width; ++x)
        banner.pixels[static_cast<size_t>(y) * banner.width + x] = BannerPixel(x, y);
    return banner;
  }

  // Every control is built before Show, with the group box last. The final pump waits until the
  // memo is hit-testable, which means the window is on the screen.
  StandardControls() {
    recorder_.colour = kFace;
    WindowOptions options;
    options.name = "TfrmUpdate";
    options.caption = kCaption;
    options.bounds = kBounds;
    options.borderless = false;
    window_ = desktop_.MakeWindow(options, recorder_);
    const FontInfo window_font{.face = "MS Sans Serif", .size_pixels = 11};
    const FontInfo label_font{.face = kNewSongTi, .size_pixels = 12};

    banner_ = desktop_.MakePictureBox(*window_, "Image1");
    banner_->SetBounds(Rect::FromSize(3, 1, 433, 55));
    banner_->SetPicture(Banner());
    log_ = desktop_.MakeMemo(*window_, "M_log");
    log_->SetBounds(Rect::FromSize(3, 60, 433, 156));
    log_->SetFont(window_font);
    log_->AppendLine(kChecking);
    log_->AppendLine("1.2.0 -> 1.3.0");
    // Inside the group box: its origin (2, 219) plus their places in it.
    what_ = desktop_.MakeLabel(*window_, "L_Progress");
    what_->SetFont(label_font);
    // The sizes asked for the labels here are not what the tests expect back: a label takes its
    // caption's size.
    what_->SetBounds(Rect::FromSize(2 + 6, 219 + 16, 50, 12));
    what_->SetCaption(kDownloading);
    where_ = desktop_.MakeLabel(*window_, "L_Pos");
    where_->SetFont(label_font);
    where_->SetBounds(Rect::FromSize(2 + 59, 219 + 16, 20, 12));
    where_->SetCaption("512KB /2048KB");
    bar_ = desktop_.MakeProgressBar(*window_, "Live_Progress");
    bar_->SetBounds(Rect::FromSize(2 + 8, 219 + 32, 419, 16));
    // The maximum is set first, since a position is kept within whatever maximum is in force when
    // it is set.
    bar_->SetMax(2048);
    bar_->SetPosition(512);
    exit_ = desktop_.MakePushButton(*window_, "B_Exit");
    exit_->SetBounds(Rect::FromSize(361, 277, 75, 22));
    exit_->SetFont(window_font);
    exit_->SetCaption(kExit);
    // The button starts disabled, so the first click test begins with a button that lets clicks
    // through to the window.
    exit_->SetEnabled(false);
    group_ = desktop_.MakeGroupBox(*window_, "GroupBox1");
    group_->SetBounds(Rect::FromSize(2, 219, 435, 55));
    group_->SetFont(window_font);
    group_->SetCaption(kGroupCaption);
    window_->Show();
    EXPECT_TRUE(PumpUntil([&] {
      return desktop_.WindowFromPoint(Centre(log_->Bounds())) == log_->Handle();
    })) << "the window never showed";
  }

  // The screen point at the middle of a control's rectangle (window pixels).
  static Point Centre(Rect r) {
    // For example, the exit button at 361,277, 75 by 22, gives 398,288 in the window and 498,388
    // on the screen. 398,288 is what the recorder logs when a click passes through to the window.
    return {kBounds.left + (r.left + r.right) / 2, kBounds.top + (r.top + r.bottom) / 2};
  }
  // The pointer moves first so that it is already there when the button goes down.
  void Click(Point p) {
    target_.MouseMove(p);
    target_.MouseDown(p, MouseButton::Left);
    target_.MouseUp(p, MouseButton::Left);
  }
  // The named control is taken from a fresh automation listing; a missing one records a failure
  // and yields a default ControlInfo.
  ControlInfo Control(const std::string& name) {
    for (const ControlInfo& control : target_.DescribeControls(window_->Handle()))
      if (control.name == name) return control;
    ADD_FAILURE() << "no control " << name;
    return {};
  }
  // "(none)" stands for a missing key, so a comparison fails readably instead of matching an empty
  // value.
  static std::string State(const ControlInfo& control, const std::string& key) {
    for (const auto& [k, v] : control.state)
      if (k == key) return v;
    return "(none)";
  }
  Image Shot() { return target_.ScreenshotWindow(window_->Handle()); }
  // With window_first the window goes before its controls and leaves them without a window for a
  // moment. Either way window_ ends up null; the final reset does nothing when it already went
  // first.
  void DestroyWindow(bool window_first) {
    if (window_first) window_.reset();
    banner_.reset();
    log_.reset();
    what_.reset();
    where_.reset();
    bar_.reset();
    exit_.reset();
    group_.reset();
    window_.reset();
  }

  WindowRecorder recorder_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<PictureBox> banner_;
  std::unique_ptr<Memo> log_;
  std::unique_ptr<Label> what_, where_;
  std::unique_ptr<ProgressBar> bar_;
  std::unique_ptr<PushButton> exit_;
  std::unique_ptr<GroupBox> group_;
};

TEST_F(StandardControls, AutomationListsThemWithTheirPlacesAndStatesAndTheWindowShowsThem) {
  RunDeferred();  // what the showing queued (a scroll bar that goes) is done
  const Image shot = Shot();
  const auto path = std::filesystem::path(MARVIS_ARTEFACTS_DIR) / "platform" /
                    ("standard_controls_" + harness_->Name() + ".png");
  std::filesystem::create_directories(path.parent_path());
  WritePng(path, shot);

  // The window's bounds are its client area, the frame's place aside.
  const WindowInfo info = InfoOf(window_->Handle());
  // The window's bounds are its client rectangle, so they equal kBounds exactly.
  EXPECT_EQ(info.bounds, kBounds);
  EXPECT_EQ(info.caption, kCaption);
  EXPECT_EQ(InfoOf(exit_->Handle()).name, "B_Exit");
  EXPECT_EQ(InfoOf(exit_->Handle()).parent, window_->Handle());

  // Back to front: the group box below the rest.
  using States = std::vector<std::pair<std::string, std::string>>;
  const std::vector<ControlInfo> controls = target_.DescribeControls(window_->Handle());
  std::vector<std::string> names;
  for (const ControlInfo& control : controls)
    names.push_back(control.name + ":" + control.type);
  // The listing runs back to front, so the group box, made last, comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"GroupBox1:group", "Image1:picture", "M_log:memo",
                                             "L_Progress:label", "L_Pos:label",
                                             "Live_Progress:progress", "B_Exit:button"}));
  ASSERT_EQ(controls.size(), 7u);
  EXPECT_EQ(controls[0].rect, Rect::FromSize(2, 219, 435, 55));
  EXPECT_EQ(controls[0].state, (States{{"caption", kGroupCaption}, {"visible", "1"}}));
  EXPECT_EQ(controls[1].rect, Rect::FromSize(3, 1, 433, 55));
  // A picture reports the size of its image, 500x70, not the size of its box.
  EXPECT_EQ(controls[1].state, (States{{"picture", "500x70"}, {"visible", "1"}}));
  EXPECT_EQ(controls[2].rect, Rect::FromSize(3, 60, 433, 156));
  // The memo's lines are joined with \n, along with the index of its last visible line and whether
  // a scroll bar shows.
  EXPECT_EQ(controls[2].state, (States{{"lines", kChecking + "\n1.2.0 -> 1.3.0"},
                                       {"last_visible", "1"},
                                       {"scroll_bar", "0"},
                                       {"visible", "1"}}));
  EXPECT_EQ(controls[5].rect, Rect::FromSize(10, 251, 419, 16));
  EXPECT_EQ(controls[5].state, (States{{"max", "2048"}, {"position", "512"}, {"visible", "1"}}));
  EXPECT_EQ(controls[6].rect, Rect::FromSize(361, 277, 75, 22));
  EXPECT_EQ(controls[6].state, (States{{"caption", kExit}, {"enabled", "0"}, {"visible", "1"}}));
  // A label is as large as its caption: placed where it was put, not as large as it was told.
  for (const auto& [control, caption] : {std::pair{controls[3], kDownloading},
                                         std::pair{controls[4], std::string("512KB /2048KB")}}) {
    SCOPED_TRACE(control.name);
    EXPECT_EQ(State(control, "caption"), caption);
    EXPECT_GE(control.rect.Height(), 12);
    EXPECT_LE(control.rect.Height(), 20);
  }
  EXPECT_EQ((Point{controls[3].rect.left, controls[3].rect.top}), (Point{8, 235}));
  EXPECT_EQ((Point{controls[4].rect.left, controls[4].rect.top}), (Point{61, 235}));
  EXPECT_GT(controls[3].rect.Width(), 40) << "four characters of 12 pixels";
  EXPECT_GT(controls[4].rect.Width(), 60) << "thirteen characters";

  ASSERT_EQ(shot.width, kBounds.Width());
  ASSERT_EQ(shot.height, kBounds.Height());
  // The banner 1:1 from its box's corner, and cut at its box's edge.
  for (Point p : {Point{0, 0}, Point{200, 30}, Point{432, 54}})
    EXPECT_EQ(shot.At(3 + p.x, 1 + p.y), BannerPixel(p.x, p.y)) << p.x << "," << p.y;
  // Just right of the box (x 436) and just below it (y 56) the window face shows instead of the
  // banner.
  EXPECT_EQ(shot.At(3 + 433, 1 + 20), kFace) << "the banner runs past its box";
  EXPECT_EQ(shot.At(3 + 200, 1 + 55), kFace) << "the banner runs past its box";
  // The labels' captions are drawn: dark pixels on the face.
  for (const ControlInfo& label : {controls[3], controls[4]}) {
    int dark = 0;
    for (int y = label.rect.top; y < label.rect.bottom; ++y)
      for (int x = label.rect.left; x < label.rect.right; ++x)
        if ((shot.At(x, y) & 0xFF) < 0x80) ++dark;
    EXPECT_GT(dark, 10) << label.name << " shows no caption";
  }
}

TEST_F(StandardControls, ADisabledButtonIgnoresClicksAndAnEnabledOneCallsItsHandlerOnce) {
  int clicks = 0;
  exit_->SetOnClick([&] { ++clicks; });
  const Point centre = Centre(exit_->Bounds());
  // The button is disabled, so the click goes to the window beneath and is logged there as "down
  // 398,288".
  Click(centre);
  RunDeferred();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(recorder_.Count("down 398,288"), 1u) << "a disabled button lets the click through";

  exit_->SetEnabled(true);
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint(centre) == exit_->Handle(); }));
  Click(centre);
  EXPECT_EQ(clicks, 0) << "the handler runs once the click's event is over, not inside it";
  ASSERT_TRUE(PumpUntil([&] { return clicks == 1; }));
  RunDeferred();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(recorder_.Count("down 398,288"), 1u) << "an enabled button keeps its clicks";
  EXPECT_EQ(State(Control("B_Exit"), "enabled"), "1");

  // Pressed on it but released beside it: no click.
  target_.MouseDown(centre, MouseButton::Left);
  // The press is at the centre and the release 40 pixels above it, outside the 22-pixel-high
  // button.
  target_.MouseMove({centre.x, centre.y - 40});
  target_.MouseUp({centre.x, centre.y - 40}, MouseButton::Left);
  RunDeferred();
  EXPECT_EQ(clicks, 1);

  // The click gave it the keyboard: Space and Enter click it as well.
  for (int key : {kKeySpace, kKeyEnter}) {
    const int before = clicks;
    target_.PressKey(key);
    EXPECT_TRUE(PumpUntil([&] { return clicks == before + 1; })) << "key " << key;
  }
  // Disabled again, the button gains neither from Space nor from a click, and the count stays at
  // 3.
  exit_->SetEnabled(false);
  target_.PressKey(kKeySpace);
  Click(centre);
  RunDeferred();
  EXPECT_EQ(clicks, 3);
}

// The handler frees the window before its controls, the button included, from inside the button's
// own click.
TEST_F(StandardControls, AButtonsHandlerMayDestroyItsWindow) {
  const Point centre = Centre(exit_->Bounds());
  exit_->SetEnabled(true);
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint(centre) == exit_->Handle(); }));
  const WindowHandle window = window_->Handle(), button = exit_->Handle();
  // The window first, leaving its controls behind for a moment, as a form may free them.
  exit_->SetOnClick([this] { DestroyWindow(/*window_first=*/true); });
  Click(centre);
  // Both pointers become null only once the handler has run after the click's event.
  ASSERT_TRUE(PumpUntil([&] { return window_ == nullptr && exit_ == nullptr; }));
  EXPECT_EQ(desktop_.ClassName(window), "");
  EXPECT_EQ(desktop_.ClassName(button), "");
  // The pointer goes on over the place where the window was.
  Click(centre);
  RunDeferred();
  EXPECT_NE(desktop_.WindowFromPoint(centre), button);
}

TEST_F(StandardControls, AButtonsHandlerMayDestroyTheButtonBeforeItsWindow) {
  const Point centre = Centre(exit_->Bounds());
  exit_->SetEnabled(true);
  ASSERT_TRUE(PumpUntil([&] { return desktop_.WindowFromPoint(centre) == exit_->Handle(); }));
  const WindowHandle window = window_->Handle();
  // Here the controls go first and the window last, the reverse of the test before.
  exit_->SetOnClick([this] { DestroyWindow(/*window_first=*/false); });
  Click(centre);
  ASSERT_TRUE(PumpUntil([&] { return window_ == nullptr; }));
  EXPECT_EQ(desktop_.ClassName(window), "");
}

TEST_F(StandardControls, AMemoKeepsItsLinesInOrderAndShowsTheLastOne) {
  // Just inside the memo's right edge: the field, until a scroll bar is needed.
  const Point edge{3 + 433 - 9, 60 + 78};
  RunDeferred();
  const uint32_t field = Shot().At(edge.x, edge.y);
  std::vector<std::string> expected{kChecking, "1.2.0 -> 1.3.0"};
  log_->AppendLine("a\r\nb");  // two lines
  expected.insert(expected.end(), {"a", "b"});
  // Thirty more lines overflow the 156-pixel-high memo, and the test expects a scroll bar to
  // appear.
  for (int i = 1; i <= 30; ++i) {
    log_->AppendLine("step " + std::to_string(i));
    expected.push_back("step " + std::to_string(i));
  }
  EXPECT_EQ(log_->Lines(), expected);
  // This is the index of the last line, 33 for 34 lines, which last_visible must report once the
  // memo has scrolled to the end.
  const std::string last = std::to_string(expected.size() - 1);
  EXPECT_TRUE(PumpUntil([&] {
    const ControlInfo memo = Control("M_log");
    return State(memo, "last_visible") == last && State(memo, "scroll_bar") == "1";
  })) << testing::PrintToString(Control("M_log").state);
  EXPECT_TRUE(State(Control("M_log"), "lines").ends_with("\nstep 29\nstep 30"));
  RunDeferred();
  EXPECT_NE(Shot().At(edge.x, edge.y), field) << "no scroll bar drawn";

  // Clear empties the lines, and the scroll bar must then go away again.
  log_->Clear();
  EXPECT_TRUE(log_->Lines().empty());
  log_->AppendLine("");
  EXPECT_EQ(log_->Lines(), std::vector<std::string>{""}) << "an empty line is a line";
  log_->AppendLine("again");
  EXPECT_EQ(log_->Lines(), (std::vector<std::string>{"", "again"}));
  // With two lines, last_visible is 1 and no scroll bar shows.
  EXPECT_TRUE(PumpUntil([&] {
    const ControlInfo memo = Control("M_log");
    return State(memo, "last_visible") == "1" && State(memo, "scroll_bar") == "0";
  })) << testing::PrintToString(Control("M_log").state);
}

TEST_F(StandardControls, AProgressBarKeepsItsPositionWithinItsMaximumAndFillsInProportion) {
  // Where the bar shows filled: near its left end and near its right end, on its middle row.
  const Rect bar = bar_->Bounds();
  const int row = (bar.top + bar.bottom) / 2;
  const int near_left = bar.left + bar.Width() / 10, near_right = bar.right - bar.Width() / 10;
  // At position 0 both points show the same empty colour.
  bar_->SetPosition(0);
  const uint32_t empty = Shot().At(near_left, row);
  ASSERT_EQ(Shot().At(near_right, row), empty);

  struct Case {
    int max;
    int position;
    int kept;
    bool left_filled;
    bool right_filled;
  };
  // Each case gives the maximum, the position set, the position kept, and whether each end is
  // filled. Positions are clamped to 0..max; a maximum of 0 or -5 keeps position 0 while Max still
  // reports what was set.
  const Case kCases[] = {
      {2048, 512, 512, true, false}, {2048, 4096, 2048, true, true}, {2048, -1, 0, false, false},
      {100, 95, 95, true, true},     {100, 50, 50, true, false},     {0, 10, 0, false, false},
      {-5, 3, 0, false, false},
  };
  for (const Case& c : kCases) {
    bar_->SetMax(c.max);
    bar_->SetPosition(c.position);
    SCOPED_TRACE(std::to_string(c.max) + "/" + std::to_string(c.position));
    EXPECT_EQ(bar_->Max(), c.max);
    EXPECT_EQ(bar_->Position(), c.kept);
    EXPECT_EQ(State(Control("Live_Progress"), "position"), std::to_string(c.kept));
    const Image shot = Shot();
    EXPECT_EQ(shot.At(near_left, row) != empty, c.left_filled);
    EXPECT_EQ(shot.At(near_right, row) != empty, c.right_filled);
  }
  // A lower maximum takes the position down with it, and a higher one leaves it there.
  bar_->SetMax(100);
  bar_->SetPosition(80);
  bar_->SetMax(40);
  EXPECT_EQ(bar_->Position(), 40);
  bar_->SetMax(100);
  EXPECT_EQ(bar_->Position(), 40);
}

TEST_F(StandardControls, ALabelsSizeFollowsItsFontInPixels) {
  const Rect small = what_->Bounds();
  // Doubling the font from 12 to 24 pixels must grow the label by at least half in each direction
  // while its corner stays put.
  what_->SetFont({.face = kNewSongTi, .size_pixels = 24});
  const Rect large = what_->Bounds();
  EXPECT_EQ((Point{large.left, large.top}), (Point{small.left, small.top}));
  EXPECT_GE(large.Height(), small.Height() * 3 / 2);
  EXPECT_GE(large.Width(), small.Width() * 3 / 2);
  // Its place moves; its size stays its caption's.
  what_->SetBounds(Rect::FromSize(20, 30, 300, 100));
  EXPECT_EQ(what_->Bounds(), Rect::FromSize(20, 30, large.Width(), large.Height()));
}

}  // namespace
}  // namespace marvis::platform
