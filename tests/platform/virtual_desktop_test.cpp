// What only the virtual desktop offers: its own clock, its compositing, the frame it draws,
// windows of other programs, dialogs that wait for automation, and the worker registry on top
// of it. The
// promises both desktops keep are in desktop_contract_test.cpp.
#include "platform/virtual/virtual_desktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/common/png_codec.h"
#include "platform/common/worker_thread.h"
#include "platform/virtual/virtual_node.h"
#include "skin/canvas.h"
#include "support/window_recorder.h"

namespace marvis::platform {
namespace {

// Message number used by the tests' sends; the recorder logs it as "message 7" followed by the
// first argument.
constexpr uint32_t kPing = 0x0400 + 7;

using WindowRecorder = test::WindowRecorder;

// Makes a shown window at the given bounds whose events go to the recorder; the caller owns it
// through the returned pointer.
std::unique_ptr<Window> OpenWindow(VirtualDesktop& desktop, WindowRecorder& recorder, Rect bounds,
                                   const std::string& name = "w") {
  WindowOptions options;
  options.name = name;
  options.bounds = bounds;
  auto window = desktop.MakeWindow(options, recorder);
  window->Show();
  return window;
}

TEST(VirtualDesktop, SendsAreServedWhileAModalMessageBoxIsOpen) {
  VirtualConfig config;
  // With the real clock and a dialog wait, the message box stays open until automation answers it,
  // instead of returning its default at once.
  config.real_time = true;
  config.dialog_wait_ms = 5000;
  VirtualDesktop desktop(config);
  WindowRecorder recorder;
  auto window = OpenWindow(desktop, recorder, Rect::FromSize(0, 0, 100, 100));
  // Once the worker's send has been handled (inside the message box's loop), answer the box.
  std::thread worker([&] {
    desktop.Send(window->Handle(), kPing, 1, 0);
    desktop.AnswerNextDialog({"ok"});
  });
  DialogResult answer = desktop.StandardDialogs().ShowMessage(window->Handle(), "text", "caption",
                                                              DialogButtons::OkCancel);
  worker.join();
  EXPECT_EQ(answer, DialogResult::Ok);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"message 7/1"});
  ASSERT_EQ(desktop.DialogLog().size(), 1u);
  EXPECT_EQ(desktop.DialogLog()[0].answer, "ok");
}

TEST(VirtualDesktop, TimersFireByTheVirtualClockInOrder) {
  VirtualDesktop desktop;
  std::vector<std::string> fired;
  auto fast = desktop.MakeTimer([&] { fired.push_back("80@" + std::to_string(desktop.Now())); });
  auto slow = desktop.MakeTimer([&] { fired.push_back("200@" + std::to_string(desktop.Now())); });
  fast->SetInterval(80);
  slow->SetInterval(200);
  fast->Start();
  slow->Start();
  // In the default configuration the clock moves only through AdvanceClock, so nothing is due
  // before 80.
  desktop.AdvanceClock(79);
  EXPECT_TRUE(fired.empty());
  // 79 + 321 = 400 ms. The 80 ms timer fires at 80, 160, 240, 320 and 400, and the 200 ms one at
  // 200 and 400. At 400 the expected order lists the fast timer first.
  desktop.AdvanceClock(321);
  EXPECT_EQ(fired, (std::vector<std::string>{"80@80", "80@160", "200@200", "80@240", "80@320",
                                             "80@400", "200@400"}));
  fast->Stop();
  // With the fast timer stopped, 400 more ms fire only the slow one, at 600 and 800.
  desktop.AdvanceClock(400);
  EXPECT_EQ(fired.back(), "200@800");
  EXPECT_EQ(desktop.Now(), 800);
}

TEST(VirtualDesktop, OpacityBlendsWithWhatIsBehind) {
  VirtualDesktop desktop;
  WindowRecorder back, front;
  back.colour = 0xFF000000;
  front.colour = 0xFFFFFFFF;
  auto behind = OpenWindow(desktop, back, Rect::FromSize(0, 0, 50, 50));
  auto faded = OpenWindow(desktop, front, Rect::FromSize(0, 0, 50, 50));
  struct Case {
    uint8_t opacity;
    uint32_t pixel;
  };
  // Opacity 51 is 51/255 = 0.2 of white over black, giving 0.2 × 255 = 51 = 0x33 per channel. At
  // 255 only the front window shows, and at 0 only the one behind.
  for (Case c : {Case{255, 0xFFFFFFFF}, Case{0, 0xFF000000}, Case{51, 0xFF333333}}) {
    faded->SetOpacity(c.opacity);
    EXPECT_EQ(desktop.RenderScreen().At(10, 10), c.pixel) << int(c.opacity);
  }
}

TEST(VirtualDesktop, ForeignAndOwnBrowsersAnswerTheSameQuestions) {
  VirtualDesktop desktop;
  WindowRecorder recorder;
  auto window = OpenWindow(desktop, recorder, Rect::FromSize(0, 0, 300, 300));
  auto browser = desktop.MakeBrowser(*window);
  browser->SetBounds(Rect::FromSize(10, 10, 200, 200));
  browser->Show();
  browser->Navigate("http://127.0.0.1/item.demo-market.test/item.htm?id=5");
  WindowHandle foreign =
      desktop.AddForeignWindow(Rect::FromSize(400, 0, 300, 300), "Internet Explorer_Server",
                               "http://127.0.0.1/item.demo-market.test/item.htm?id=6", "IE");
  struct Case {
    Point at;
    std::string address;
  };
  for (const Case& c : {Case{{50, 50}, "http://127.0.0.1/item.demo-market.test/item.htm?id=5"},
                        Case{{450, 50}, "http://127.0.0.1/item.demo-market.test/item.htm?id=6"}}) {
    // 50,50 falls inside the browser placed at 10..210 in the window, and 450,50 inside the
    // foreign window at 400..700. Both report the same class name and their own address.
    WindowHandle under = desktop.WindowFromPoint(c.at);
    EXPECT_EQ(desktop.ClassName(under), "Internet Explorer_Server");
    EXPECT_EQ(desktop.BrowserAddress(under), c.address);
  }
  // Passes nullopt for the first argument and only a new address, which BrowserAddress then
  // returns.
  desktop.ChangeForeignWindow(foreign, std::nullopt, "http://other/");
  EXPECT_EQ(desktop.BrowserAddress(foreign), "http://other/");
  EXPECT_EQ(desktop.BrowserAddress(window->Handle()), std::nullopt) << "not a browser";
  desktop.RemoveForeignWindow(foreign);
  // Once the foreign window is gone nothing covers 450,50, since the own window ends at x 300.
  EXPECT_EQ(desktop.WindowFromPoint({450, 50}), kNoWindow);
}

TEST(VirtualDesktop, UnansweredDialogsTakeTheirDefaults) {
  VirtualDesktop desktop;
  // With no dialog wait and no answer queued, the boxes return Ok and Abort here, and the input
  // box returns nullopt.
  EXPECT_EQ(desktop.StandardDialogs().ShowMessage(kNoWindow, "t", "c", DialogButtons::Ok),
            DialogResult::Ok);
  EXPECT_EQ(
      desktop.StandardDialogs().ShowMessage(kNoWindow, "t", "c", DialogButtons::AbortRetryIgnore),
      DialogResult::Abort);
  EXPECT_EQ(desktop.StandardDialogs().InputBox("c", "p", "x"), std::nullopt);
  desktop.AnswerNextDialog({"ok", "typed"});
  EXPECT_EQ(desktop.StandardDialogs().InputBox("c", "p", "x"), "typed");
  // The log counts all four dialogs, whether they were answered or not.
  EXPECT_EQ(desktop.DialogLog().size(), 4u);
}

TEST(VirtualDesktop, AMinimizedWindowIsNeitherDrawnNorHit) {
  VirtualDesktop desktop;
  WindowRecorder back, front;
  back.colour = 0xFF0000FF;
  front.colour = 0xFFFF0000;
  auto behind = OpenWindow(desktop, back, Rect::FromSize(0, 0, 100, 100));
  auto window = OpenWindow(desktop, front, Rect::FromSize(0, 0, 100, 100));
  // Minimizing takes the front window out of both hit testing and drawing: the window behind gets
  // the point and the colour, and the click never reaches the front recorder.
  window->Minimize();
  EXPECT_EQ(desktop.WindowFromPoint({50, 50}), behind->Handle());
  EXPECT_EQ(desktop.RenderScreen().At(50, 50), 0xFF0000FFu);
  desktop.MouseDown({50, 50}, MouseButton::Left);
  desktop.MouseUp({50, 50}, MouseButton::Left);
  EXPECT_EQ(front.events, std::vector<std::string>{});
  window->Show();
  EXPECT_EQ(desktop.WindowFromPoint({50, 50}), window->Handle()) << "back in front";
  EXPECT_EQ(desktop.RenderScreen().At(50, 50), 0xFFFF0000u);
}

TEST(VirtualDesktop, TheKeyboardFocusFollowsTheActivation) {
  VirtualDesktop desktop;
  WindowRecorder a_events, b_events;
  auto a = OpenWindow(desktop, a_events, Rect::FromSize(0, 0, 200, 100), "a");
  auto b = OpenWindow(desktop, b_events, Rect::FromSize(300, 0, 200, 100), "b");
  struct Keys : EditBoxListener {
    std::vector<bool> changes;
    void OnFocusChanged(bool focused) override { changes.push_back(focused); }
  } keys;
  auto edit = desktop.MakeEditBox(*a, keys, "E_Name");
  edit->SetBounds(Rect::FromSize(10, 10, 100, 20));
  edit->Show();
  edit->SetFocus();
  auto click = [&](Point p) {
    desktop.MouseDown(p, MouseButton::Left);
    desktop.MouseUp(p, MouseButton::Left);
  };
  // 400,50 lands in window b (300..500), which records it at 100,50 in its own coordinates and
  // takes the keyboard, so the typed "x" reaches no edit box.
  click({400, 50});
  EXPECT_FALSE(edit->HasFocus()) << "another window took the keyboard";
  desktop.TypeText("x");
  EXPECT_EQ(edit->Text(), "");
  EXPECT_EQ(b_events.events.back(), "up 100,50");
  // This point is outside the edit box (10..110 by 10..30) but inside window a; activating a hands
  // the keyboard back to its edit box.
  click({150, 80});  // on window a, beside its edit box
  EXPECT_TRUE(edit->HasFocus()) << "its window remembered where the keyboard was";
  desktop.TypeText("y");
  EXPECT_EQ(edit->Text(), "y");
  desktop.AddForeignWindow(Rect::FromSize(600, 0, 100, 100), "Chrome_WidgetWin_1", "", "other");
  click({650, 50});
  EXPECT_FALSE(edit->HasFocus()) << "another program took it";
  // One focus change per step: SetFocus, the click on b, the click on a, then the click on the
  // foreign window.
  EXPECT_EQ(keys.changes, (std::vector<bool>{true, false, true, false}));
}

TEST(VirtualDesktop, EditFramesScrollBarsAndIconsAreKept) {
  VirtualDesktop desktop;
  WindowRecorder recorder;
  auto window = OpenWindow(desktop, recorder, Rect::FromSize(0, 0, 300, 200));
  EditBoxListener keys;
  auto edit = desktop.MakeEditBox(*window, keys);
  edit->SetBounds(Rect::FromSize(10, 10, 100, 20));
  edit->Show();
  const uint32_t white = 0xFFFFFFFF;
  // 10,10 is the edit box's top-left corner, where its frame is drawn; without the frame, white
  // shows there.
  EXPECT_NE(desktop.RenderScreen().At(10, 10), white) << "framed by default";
  edit->SetBorder(false);
  EXPECT_EQ(desktop.RenderScreen().At(10, 10), white);

  auto browser = desktop.MakeBrowser(*window, "web");
  // Control 0 is the edit box and control 1 the browser; the browser's third state pair is
  // scroll_bars, on by default.
  EXPECT_EQ(desktop.DescribeControls(window->Handle()).at(1).state.at(2),
            (std::pair<std::string, std::string>{"scroll_bars", "1"}));
  browser->SetScrollBars(false);
  EXPECT_EQ(desktop.DescribeControls(window->Handle()).at(1).state.at(2).second, "0");

  TrayIconListener clicks;
  auto tray = desktop.MakeTrayIcon(clicks);
  desktop.SetApplicationIcon(Image(16, 16, 0xFF112233));
  // The tray shows the application icon until the tray icon gets its own picture; setting that
  // picture leaves the application icon unchanged.
  EXPECT_EQ(desktop.TrayPicture().At(0, 0), 0xFF112233u) << "the application's until it has one";
  tray->SetIcon(Image(16, 16, 0xFF445566));
  EXPECT_EQ(desktop.TrayPicture().At(0, 0), 0xFF445566u);
  EXPECT_EQ(desktop.ApplicationIcon().At(0, 0), 0xFF112233u);
}

// Pings one window until a stop is requested or a send returns 0. frees_itself goes to
// WorkerThread, and the tests use both settings.
class CountingWorker final : public WorkerThread {
 public:
  CountingWorker(Desktop& desktop, WindowHandle target, bool frees_itself)
      : WorkerThread(frees_itself), desktop_(desktop), target_(target) {}

 protected:
  void Execute() override {
    while (!StopRequested()) {
      if (desktop_.Send(target_, kPing, 1, 0) == 0) return;
    }
  }

 private:
  Desktop& desktop_;
  WindowHandle target_;
};

// The frame of a window that is not borderless: outside its bounds (its client area), drawn on
// the screen, with boxes that close it (when it agrees) and minimise it, and a caption bar that
// drags it; none of it reaches the window's own handlers.
TEST(VirtualDesktop, AFramedWindowsFrameLiesAroundItsBoundsAndItsBoxesWork) {
  // Captions are drawn with the platform text renderer, so the saved screenshot shows real text.
  VirtualConfig config;
  config.text_renderer = DrawPlatformText;
  config.text_extent = PlatformTextExtent;
  VirtualDesktop desktop(config);
  struct Closing : WindowRecorder {
    bool agree = false;
    int asked = 0;
    bool OnCloseRequest() override {
      ++asked;
      return agree;
    }
  } recorder;
  WindowOptions options;
  options.name = "framed";
  options.caption = "\xD7\xD4\xB6\xAF\xC9\xFD\xBC\xB6";  // 自动升级
  options.borderless = false;
  options.bounds = Rect::FromSize(100, 100, 200, 120);
  auto window = desktop.MakeWindow(options, recorder);
  window->Show();
  ASSERT_EQ(desktop.ListWindows().size(), 1u);
  // The listed bounds are the client area exactly as given, with the frame outside them.
  EXPECT_EQ(desktop.ListWindows()[0].bounds, options.bounds);

  const VirtualFrame frame(options.bounds);
  const Image screen = desktop.RenderScreen();
  const uint32_t desktop_colour = screen.At(10, 10);
  EXPECT_EQ(screen.At(150, 150), recorder.colour);
  // The client area spans 100..300 by 100..220, so x 99 and y 221 lie just outside it yet on the
  // frame, as does the row just inside the bar's top.
  for (Point on_frame : {Point{150, frame.bar.top + 1}, Point{99, 150}, Point{150, 121 + 100}})
    EXPECT_NE(screen.At(on_frame.x, on_frame.y), desktop_colour) << on_frame.x << "," << on_frame.y;
  // The outer rectangle's right and bottom are exclusive; those points and the row above and the
  // column left of it all show the desktop colour.
  for (Point beside : {Point{150, frame.outer.top - 1}, Point{frame.outer.left - 1, 150},
                       Point{frame.outer.right, 150}, Point{150, frame.outer.bottom}})
    EXPECT_EQ(screen.At(beside.x, beside.y), desktop_colour) << beside.x << "," << beside.y;
  EXPECT_NE(screen.At(frame.close_box.left + 8, frame.close_box.top + 7),
            screen.At(frame.close_box.left + 2, frame.close_box.top + 7))
      << "no cross in the close box";

  auto click = [&](Point p) {
    desktop.MouseMove(p);
    desktop.MouseDown(p, MouseButton::Left);
    desktop.MouseUp(p, MouseButton::Left);
  };
  auto centre = [](Rect r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
  // A point 40 px into the caption bar; hit testing maps it to the window even though it is
  // outside the window's bounds.
  const Point caption{frame.bar.left + 40, centre(frame.bar).y};
  EXPECT_EQ(desktop.WindowFromPoint(caption), window->Handle());
  click(caption);
  click(centre(frame.close_box));
  // The close box asked the window once; the window refused, so it stays visible.
  EXPECT_EQ(recorder.asked, 1);
  EXPECT_TRUE(window->IsVisible()) << "the window said no";
  // Pressed on the close box but released beside it: nothing.
  desktop.MouseDown(centre(frame.close_box), MouseButton::Left);
  // Releasing away from the close box cancels the press, so no second request is made.
  desktop.MouseUp(caption, MouseButton::Left);
  EXPECT_EQ(recorder.asked, 1);
  recorder.agree = true;
  click(centre(frame.close_box));
  EXPECT_EQ(recorder.asked, 2);
  EXPECT_FALSE(window->IsVisible());

  window->Show();
  click(centre(frame.minimize_box));
  EXPECT_TRUE(window->IsMinimized());
  window->Show();
  desktop.MouseDown(caption, MouseButton::Left);
  desktop.MouseMove({caption.x + 30, caption.y + 20});
  desktop.MouseUp({caption.x + 30, caption.y + 20}, MouseButton::Left);
  // Dragging the caption by 30,20 moves the bounds from 100,100 to 130,120 and keeps the size.
  EXPECT_EQ(window->Bounds(), Rect::FromSize(130, 120, 200, 120));
  // The move notification is the only event: no press, release or move on the frame was delivered
  // to the window.
  EXPECT_EQ(recorder.events, std::vector<std::string>{"moved 130,120"})
      << "the frame's presses and moves reached the window";

  // For a look at it, with its caption.
  const VirtualFrame moved(window->Bounds());
  const Image after = desktop.RenderScreen();
  // Copies the frame's outer rectangle out of the screen, pixel by pixel, and saves it as a PNG
  // under the artefacts directory, creating the folder first.
  Image shot(moved.outer.Width(), moved.outer.Height());
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      shot.pixels[static_cast<size_t>(y) * shot.width + x] =
          after.At(moved.outer.left + x, moved.outer.top + y);
  const auto path = std::filesystem::path(MARVIS_ARTEFACTS_DIR) / "platform" / "framed_window.png";
  std::filesystem::create_directories(path.parent_path());
  WritePng(path, shot);
}

TEST(WorkerThreads, StopAllAndABoundedWaitAtExit) {
  VirtualDesktop desktop;
  WindowRecorder recorder;
  auto window = OpenWindow(desktop, recorder, Rect::FromSize(0, 0, 10, 10));
  (new CountingWorker(desktop, window->Handle(), true))->Start();
  (new CountingWorker(desktop, window->Handle(), true))->Start();
  // Pumps the desktop, which serves the workers' sends, until ten pings have been recorded.
  while (recorder.events.size() < 10)
    desktop.ProcessPending();
  EXPECT_EQ(WorkerThread::Running(), 2u);
  WorkerThread::StopAll();
  // The wait is given the desktop so the workers' pending sends are served while it waits; Running
  // drops to zero afterwards.
  EXPECT_TRUE(WorkerThread::WaitAll(std::chrono::seconds(5), &desktop))
      << "sends are served while waiting";
  EXPECT_EQ(WorkerThread::Running(), 0u);
}

// A worker that ignores the stop, as a transfer stalled short of its time-out would.
struct Reader {
  // Atomic because the worker increments it while the ending code reads it.
  std::atomic<int> reads{0};
};

class StalledWorker final : public WorkerThread {
 public:
  explicit StalledWorker(Reader& shared) : WorkerThread(true), shared_(shared) {}

 protected:
  // Never checks StopRequested, so a stop request is ignored until the process ends.
  void Execute() override {
    for (;;) {
      ++shared_.reads;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  Reader& shared_;
};

// What a program does at its end: when a worker outlives the bounded wait, what it reads is
// left alone and the process ends at once.
void EndLikeAProgramWithAStalledWorker() {
  // Allocated on the heap and never freed, so the worker's increments stay valid until the end.
  auto shared = std::make_unique<Reader>();
  (new StalledWorker(*shared))->Start();
  // Waits until the worker is certainly running.
  while (shared->reads < 3)
    std::this_thread::yield();
  // The worker ignores the stop, so the 50 ms wait must fail; a success exits with code 1, which
  // the death test rejects.
  if (WorkerThread::StopAllAndWait(std::chrono::milliseconds(50))) std::exit(1);
  EndProcessNow(3);  // `shared` is never freed under the worker
}

TEST(WorkerThreads, AWorkerBlockedPastTheWaitEndsWithTheProcessAndNothingIsFreedUnderIt) {
  // gtest's threadsafe style runs the death test in a freshly executed copy of the test binary
  // instead of forking this process, which already has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(EndLikeAProgramWithAStalledWorker(), ::testing::ExitedWithCode(3), "");
}

TEST(WorkerThreads, AnOwnedWorkerIsWaitedForWhileItsHandOversAreServed) {
  VirtualDesktop desktop;
  WindowRecorder recorder;
  auto window = OpenWindow(desktop, recorder, Rect::FromSize(0, 0, 10, 10));
  // With frees_itself false, the test owns the worker and waits for it before resetting the
  // pointer.
  auto worker = std::make_unique<CountingWorker>(desktop, window->Handle(), false);
  worker->Start();
  while (recorder.events.size() < 3)
    desktop.ProcessPending();
  worker->RequestStop();
  // WaitFor is given the desktop, so sends the worker makes while being waited for are still
  // served.
  worker->WaitFor(&desktop);
  // Finished confirms that Execute has returned before the unique_ptr deletes the worker.
  EXPECT_TRUE(worker->Finished());
  worker.reset();
}

}  // namespace
}  // namespace marvis::platform
