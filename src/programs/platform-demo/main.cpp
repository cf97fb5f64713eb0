// marvis-platform-demo: one window with a painted picture, an edit box, a browser, a timer and
// a worker that sends it messages, written once against the platform layer. It runs unchanged
// on every desktop backend; the tests drive it through the automation interface.
//
//   marvis-platform-demo [--platform virtual|qt] [--automation SOCKET] [--clock virtual|real]
//                        [--url ADDRESS]
#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/api/desktop.h"
#include "platform/common/worker_thread.h"
#include "platform/host/platform_host.h"

namespace {

using namespace marvis::platform;

constexpr uint32_t kWorkerMessage = 0x0400 + 1;

// Sends its window a few messages, waiting each time until the window has handled it.
class Pinger final : public WorkerThread {
 public:
  Pinger(Desktop& desktop, WindowHandle target)
      : WorkerThread(true), desktop_(desktop), target_(target) {}

 protected:
  void Execute() override {
    for (int i = 1; i <= 3 && !StopRequested(); ++i)
      desktop_.Send(target_, kWorkerMessage, static_cast<uintptr_t>(i), 0);
  }

 private:
  Desktop& desktop_;
  WindowHandle target_;
};

class DemoWindow final : public WindowListener, public EditBoxListener {
 public:
  DemoWindow(Desktop& desktop, const std::string& url) : desktop_(desktop) {
    WindowOptions options;
    options.name = "PlatformDemo";
    options.caption = "Platform demo";
    options.bounds = Rect::FromSize(120, 100, 420, 320);
    window_ = desktop.MakeWindow(options, *this);
    window_->SetRegion(Region::RoundRect(0, 0, 421, 321, 9, 9));
    edit_ = desktop.MakeEditBox(*window_, *this);
    edit_->SetBounds(Rect::FromSize(20, 52, 220, 22));
    edit_->SetText("type here");
    edit_->Show();
    browser_ = desktop.MakeBrowser(*window_);
    browser_->SetBounds(Rect::FromSize(20, 92, 380, 170));
    browser_->Show();
    browser_->Navigate(url);
    timer_ = desktop.MakeTimer([this] {
      ++ticks_;
      window_->Invalidate();
    });
    timer_->SetInterval(500);
    timer_->Start();
    window_->Show();
    (new Pinger(desktop, window_->Handle()))->Start();
  }

  void OnPaint(PixelView target) override {
    for (int y = 0; y < target.height; ++y)
      for (int x = 0; x < target.width; ++x) {
        uint32_t r = 40 + static_cast<uint32_t>(x * 60 / target.width);
        uint32_t g = 110 + static_cast<uint32_t>(y * 80 / target.height);
        target.Row(y)[x] = 0xFF000000u | r << 16 | g << 8 | 200u;
      }
    auto fill = [&](Rect r, uint32_t argb) {
      for (int y = std::max(r.top, 0); y < std::min(r.bottom, target.height); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, target.width); ++x)
          target.Row(y)[x] = argb;
    };
    fill(Rect::FromSize(0, 0, target.width, 36), 0xFF1F3A60);        // title strip
    fill(Rect::FromSize(target.width - 34, 8, 20, 20), 0xFFD9534F);  // the close box
    // A bar per timer tick and per message from the worker, so screenshots show both.
    for (int i = 0; i < std::min(ticks_, 30); ++i)
      fill(Rect::FromSize(20 + i * 12, 276, 8, 12), 0xFFFFD24A);
    for (int i = 0; i < worker_messages_; ++i)
      fill(Rect::FromSize(20 + i * 12, 294, 8, 12), 0xFF5CB85C);
  }

  void OnMouseDown(MouseButton button, ShiftState, Point p) override {
    if (button == MouseButton::Left && CloseBox().Contains(p)) pressed_close_ = true;
  }

  void OnMouseUp(MouseButton, ShiftState, Point p) override {
    if (pressed_close_ && CloseBox().Contains(p)) desktop_.RequestQuit(0);
    pressed_close_ = false;
  }

  void OnKeyDown(int key, ShiftState) override {
    if (key == kKeyEscape) desktop_.RequestQuit(0);
  }

  intptr_t OnMessage(uint32_t id, uintptr_t wparam, intptr_t) override {
    if (id != kWorkerMessage) return 0;
    worker_messages_ = static_cast<int>(wparam);
    window_->Invalidate();
    return 1;
  }

  std::vector<ControlInfo> DescribeControls() const override {
    return {
        {"close", "box", CloseBox(), {{"pressed", pressed_close_ ? "1" : "0"}}},
        {"ticks", "counter", Rect::FromSize(20, 276, 360, 12), {{"value", std::to_string(ticks_)}}},
        {"worker",
         "counter",
         Rect::FromSize(20, 294, 360, 12),
         {{"value", std::to_string(worker_messages_)}}}};
  }

  void OnKeyPress(char& key) override {
    if (key == kKeyEnter) {
      browser_->Navigate(edit_->Text());
      key = 0;
    }
  }

 private:
  Rect CloseBox() const { return Rect::FromSize(420 - 34, 8, 20, 20); }

  Desktop& desktop_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<EditBox> edit_;
  std::unique_ptr<Browser> browser_;
  std::unique_ptr<Timer> timer_;
  int ticks_ = 0;
  int worker_messages_ = 0;
  bool pressed_close_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    PlatformOptions options = TakePlatformOptions(args);
    std::string url = "about:blank";
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--url" && i + 1 < args.size())
        url = args[++i];
      else
        throw std::invalid_argument("unexpected argument \"" + args[i] + "\"");
    }
    PlatformHost host(options, argc, argv);
    int code;
    {
      DemoWindow window(host.DesktopInUse(), url);
      code = host.DesktopInUse().Run();
      // A worker still blocked may use the window: leave everything as it is and end.
      if (!WorkerThread::StopAllAndWait(std::chrono::seconds(2), &host.DesktopInUse()))
        EndProcessNow(code);
    }
    return code;
  } catch (const std::exception& e) {
    std::cerr << "marvis-platform-demo: " << e.what() << "\n";
    return 2;
  }
}
