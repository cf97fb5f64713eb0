// The semantics later windows and workers rely on, checked on the virtual desktop.
#include "platform/virtual/virtual_desktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "platform/common/worker_thread.h"
#include "support/window_recorder.h"

namespace marvis::platform {
namespace {

constexpr uint32_t kPing = 0x0400 + 7;

using WindowRecorder = test::WindowRecorder;

std::unique_ptr<Window> MakeWindow(VirtualDesktop& desktop, WindowRecorder& recorder, Rect bounds,
                                   const std::string& name = "w") {
  WindowOptions options;
  options.name = name;
  options.bounds = bounds;
  auto window = desktop.CreateWindow(options, recorder);
  window->Show();
  return window;
}

TEST(VirtualDesktop, SendFromAWorkerRunsOnTheGuiThreadWhileTheWorkerWaits) {
  VirtualDesktop desktop;
  WindowRecorder recorder;
  auto window = MakeWindow(desktop, recorder, Rect::FromSize(0, 0, 100, 100));
  std::atomic<bool> returned{false};
  intptr_t result = 0;
  std::thread worker([&] {
    result = desktop.Send(window->Handle(), kPing, 4, 0);
    returned = true;
  });
  // The worker is blocked until the GUI thread handles its message.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned);
  while (desktop.ProcessPending() == 0)
    std::this_thread::yield();
  worker.join();
  EXPECT_EQ(result, 40);
  ASSERT_EQ(recorder.message_threads.size(), 1u);
  EXPECT_EQ(recorder.message_threads[0], std::this_thread::get_id());
}

TEST(VirtualDesktop, SendsAreServedWhileAModalMessageBoxIsOpen) {
  VirtualConfig config;
  config.real_time = true;
  config.dialog_wait_ms = 5000;
  VirtualDesktop desktop(config);
  WindowRecorder recorder;
  auto window = MakeWindow(desktop, recorder, Rect::FromSize(0, 0, 100, 100));
  // Once the worker's send has been handled (inside the message box's loop), answer the box.
  std::thread worker([&] {
    desktop.Send(window->Handle(), kPing, 1, 0);
    desktop.AnswerNextDialog({"ok"});
  });
  DialogResult answer =
      desktop.dialogs().MessageBox(window->Handle(), "text", "caption", DialogButtons::OkCancel);
  worker.join();
  EXPECT_EQ(answer, DialogResult::Ok);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"message 7/1"});
  ASSERT_EQ(desktop.DialogLog().size(), 1u);
  EXPECT_EQ(desktop.DialogLog()[0].answer, "ok");
}

TEST(VirtualDesktop, SendReturnsAtOnceForAGoneWindowOrAfterQuit) {
  VirtualDesktop desktop;
  WindowRecorder recorder;
  auto window = MakeWindow(desktop, recorder, Rect::FromSize(0, 0, 10, 10));
  WindowHandle gone = window->Handle();
  window.reset();
  EXPECT_EQ(std::async(std::launch::async, [&] { return desktop.Send(gone, kPing, 1, 0); }).get(),
            0);
  EXPECT_FALSE(desktop.Post(gone, kPing, 1, 0));

  auto other = MakeWindow(desktop, recorder, Rect::FromSize(0, 0, 10, 10));
  // A worker waiting in a send when the window goes away is released.
  WindowHandle other_handle = other->Handle();
  auto waiting =
      std::async(std::launch::async, [&] { return desktop.Send(other_handle, kPing, 2, 0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  other.reset();
  EXPECT_EQ(waiting.get(), 0);

  auto third = MakeWindow(desktop, recorder, Rect::FromSize(0, 0, 10, 10));
  desktop.RequestQuit(0);
  EXPECT_EQ(
      std::async(std::launch::async, [&] { return desktop.Send(third->Handle(), kPing, 3, 0); })
          .get(),
      0);
  EXPECT_FALSE(std::async(std::launch::async, [&] { return desktop.Synchronize([] {}); }).get());
  EXPECT_TRUE(recorder.events.empty());
}

TEST(VirtualDesktop, PostedMessagesRunAfterTheCurrentHandler) {
  VirtualDesktop desktop;
  WindowRecorder recorder;
  auto window = MakeWindow(desktop, recorder, Rect::FromSize(0, 0, 10, 10));
  recorder.on_message = [&](uint32_t id) {
    if (id == kPing) desktop.Post(window->Handle(), kPing + 1, 0, 0);
    recorder.events.push_back("handler end");
  };
  desktop.Post(window->Handle(), kPing, 1, 0);
  desktop.ProcessPending();
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"message 7/1", "handler end", "message 8/0", "handler end"}));
}

TEST(VirtualDesktop, TimersFireByTheVirtualClockInOrder) {
  VirtualDesktop desktop;
  std::vector<std::string> fired;
  auto fast = desktop.CreateTimer([&] { fired.push_back("80@" + std::to_string(desktop.Now())); });
  auto slow = desktop.CreateTimer([&] { fired.push_back("200@" + std::to_string(desktop.Now())); });
  fast->SetInterval(80);
  slow->SetInterval(200);
  fast->Start();
  slow->Start();
  desktop.AdvanceClock(79);
  EXPECT_TRUE(fired.empty());
  desktop.AdvanceClock(321);
  EXPECT_EQ(fired, (std::vector<std::string>{"80@80", "80@160", "200@200", "80@240", "80@320",
                                             "80@400", "200@400"}));
  fast->Stop();
  desktop.AdvanceClock(400);
  EXPECT_EQ(fired.back(), "200@800");
  EXPECT_EQ(desktop.Now(), 800);
}

TEST(VirtualDesktop, APressAndItsReleaseReachTheSameWindow) {
  VirtualDesktop desktop;
  WindowRecorder a, b;
  a.record_activation = b.record_activation = true;
  auto wa = MakeWindow(desktop, a, Rect::FromSize(0, 0, 100, 100));
  auto wb = MakeWindow(desktop, b, Rect::FromSize(200, 0, 100, 100));
  desktop.MouseDown({10, 20}, MouseButton::Left);
  desktop.MouseMove({250, 50});
  desktop.MouseUp({250, 50}, MouseButton::Left);
  EXPECT_EQ(a.events,
            (std::vector<std::string>{"active", "down 10,20", "drag 250,50", "up 250,50"}));
  EXPECT_TRUE(b.events.empty());
  desktop.MouseMove({250, 50});
  EXPECT_EQ(b.events, std::vector<std::string>{"move 50,50"}) << "no capture after the release";
}

TEST(VirtualDesktop, ARegionsCutCornerIsNotHit) {
  VirtualDesktop desktop;
  WindowRecorder back, front;
  auto behind = MakeWindow(desktop, back, Rect::FromSize(0, 0, 300, 300));
  auto shaped = MakeWindow(desktop, front, Rect::FromSize(100, 100, 100, 100));
  shaped->SetRegion(Region::RoundRect(0, 0, 101, 101, 9, 9));
  EXPECT_EQ(desktop.WindowFromPoint({100, 100}), behind->Handle()) << "the corner is cut";
  EXPECT_EQ(desktop.WindowFromPoint({104, 100}), shaped->Handle());
  EXPECT_EQ(desktop.WindowFromPoint({150, 150}), shaped->Handle());
  EXPECT_EQ(desktop.WindowFromPoint({100, 199}), behind->Handle())
      << "and so is the bottom-left one";
  // The screen shows the window behind through the cut corner, too.
  front.colour = 0xFF00FF00;
  back.colour = 0xFFFF0000;
  Image screen = desktop.RenderScreen();
  EXPECT_EQ(screen.At(100, 100), 0xFFFF0000u);
  EXPECT_EQ(screen.At(150, 150), 0xFF00FF00u);
}

TEST(VirtualDesktop, OpacityBlendsWithWhatIsBehind) {
  VirtualDesktop desktop;
  WindowRecorder back, front;
  back.colour = 0xFF000000;
  front.colour = 0xFFFFFFFF;
  auto behind = MakeWindow(desktop, back, Rect::FromSize(0, 0, 50, 50));
  auto faded = MakeWindow(desktop, front, Rect::FromSize(0, 0, 50, 50));
  struct Case {
    uint8_t opacity;
    uint32_t pixel;
  };
  for (Case c : {Case{255, 0xFFFFFFFF}, Case{0, 0xFF000000}, Case{51, 0xFF333333}}) {
    faded->SetOpacity(c.opacity);
    EXPECT_EQ(desktop.RenderScreen().At(10, 10), c.pixel) << int(c.opacity);
  }
}

TEST(VirtualDesktop, AReparentedWindowGetsANewHandle) {
  VirtualDesktop desktop;
  WindowRecorder host_events, moved_events;
  auto host = MakeWindow(desktop, host_events, Rect::FromSize(0, 0, 400, 400), "host");
  auto moved = MakeWindow(desktop, moved_events, Rect::FromSize(500, 500, 50, 50), "main");
  WindowHandle old_handle = moved->Handle();
  moved->SetParent(host.get());
  moved->SetBounds(Rect::FromSize(10, 10, 50, 50));
  EXPECT_NE(moved->Handle(), old_handle);
  EXPECT_EQ(desktop.Find(old_handle), nullptr);
  EXPECT_EQ(
      std::async(std::launch::async, [&] { return desktop.Send(old_handle, kPing, 1, 0); }).get(),
      0);
  EXPECT_EQ(desktop.WindowFromPoint({20, 20}), moved->Handle()) << "now inside its host";
  moved->SetParent(nullptr);
  EXPECT_EQ(moved->Parent(), nullptr);
}

TEST(VirtualDesktop, ForeignAndOwnBrowsersAnswerTheSameQuestions) {
  VirtualDesktop desktop;
  WindowRecorder recorder;
  auto window = MakeWindow(desktop, recorder, Rect::FromSize(0, 0, 300, 300));
  auto browser = desktop.CreateBrowser(*window);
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
    WindowHandle under = desktop.WindowFromPoint(c.at);
    EXPECT_EQ(desktop.ClassName(under), "Internet Explorer_Server");
    EXPECT_EQ(desktop.BrowserAddress(under), c.address);
  }
  desktop.ChangeForeignWindow(foreign, std::nullopt, "http://other/");
  EXPECT_EQ(desktop.BrowserAddress(foreign), "http://other/");
  EXPECT_EQ(desktop.BrowserAddress(window->Handle()), std::nullopt) << "not a browser";
  desktop.RemoveForeignWindow(foreign);
  EXPECT_EQ(desktop.WindowFromPoint({450, 50}), kNoWindow);
}

TEST(VirtualDesktop, ModalLoopEndsWithItsResult) {
  VirtualDesktop desktop;
  WindowRecorder recorder;
  WindowOptions options;
  options.name = "login";
  auto login = desktop.CreateWindow(options, recorder);
  recorder.on_message = [&](uint32_t) { desktop.EndModal(*login, 1); };
  desktop.Post(login->Handle(), kPing, 0, 0);
  EXPECT_EQ(desktop.RunModal(*login), 1);
  EXPECT_FALSE(login->IsVisible());
}

TEST(VirtualDesktop, UnansweredDialogsTakeTheirDefaults) {
  VirtualDesktop desktop;
  EXPECT_EQ(desktop.dialogs().MessageBox(kNoWindow, "t", "c", DialogButtons::Ok), DialogResult::Ok);
  EXPECT_EQ(desktop.dialogs().MessageBox(kNoWindow, "t", "c", DialogButtons::AbortRetryIgnore),
            DialogResult::Abort);
  EXPECT_EQ(desktop.dialogs().InputBox("c", "p", "x"), std::nullopt);
  desktop.AnswerNextDialog({"ok", "typed"});
  EXPECT_EQ(desktop.dialogs().InputBox("c", "p", "x"), "typed");
  EXPECT_EQ(desktop.DialogLog().size(), 4u);
}

TEST(VirtualDesktop, EditBoxTypingAndFocus) {
  VirtualDesktop desktop;
  WindowRecorder recorder;
  auto window = MakeWindow(desktop, recorder, Rect::FromSize(0, 0, 300, 100));
  struct Keys : EditBoxListener {
    std::vector<int> pressed;
    void OnKeyPress(char& key) override {
      pressed.push_back(static_cast<unsigned char>(key));
      if (key == kKeyEnter) key = 0;
    }
  } keys;
  auto edit = desktop.CreateEditBox(*window, keys);
  edit->SetBounds(Rect::FromSize(10, 10, 100, 20));
  edit->Show();
  desktop.MouseDown({20, 15}, MouseButton::Left);
  desktop.MouseUp({20, 15}, MouseButton::Left);
  EXPECT_TRUE(edit->HasFocus());
  desktop.TypeText("ab\xD6\xD0");
  desktop.PressKey(kKeyBackspace);
  desktop.PressKey(kKeyEnter);
  EXPECT_EQ(edit->Text(), "ab") << "backspace removes the whole double-byte character";
  EXPECT_EQ(keys.pressed.back(), kKeyEnter);
  edit->SetEnabled(false);
  EXPECT_FALSE(edit->HasFocus());
}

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

TEST(WorkerThreads, StopAllAndABoundedWaitAtExit) {
  VirtualDesktop desktop;
  WindowRecorder recorder;
  auto window = MakeWindow(desktop, recorder, Rect::FromSize(0, 0, 10, 10));
  (new CountingWorker(desktop, window->Handle(), true))->Start();
  (new CountingWorker(desktop, window->Handle(), true))->Start();
  while (recorder.events.size() < 10)
    desktop.ProcessPending();
  EXPECT_EQ(WorkerThread::Running(), 2u);
  WorkerThread::StopAll();
  EXPECT_TRUE(WorkerThread::WaitAll(std::chrono::seconds(5), &desktop))
      << "sends are served while waiting";
  EXPECT_EQ(WorkerThread::Running(), 0u);
}

TEST(WorkerThreads, AnOwnedWorkerIsWaitedForWhileItsHandOversAreServed) {
  VirtualDesktop desktop;
  WindowRecorder recorder;
  auto window = MakeWindow(desktop, recorder, Rect::FromSize(0, 0, 10, 10));
  auto worker = std::make_unique<CountingWorker>(desktop, window->Handle(), false);
  worker->Start();
  while (recorder.events.size() < 3)
    desktop.ProcessPending();
  worker->RequestStop();
  worker->WaitFor(&desktop);
  EXPECT_TRUE(worker->Finished());
  worker.reset();
}

}  // namespace
}  // namespace marvis::platform
