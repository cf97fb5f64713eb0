// The contract suite on the virtual desktop, on the real clock so that the loop's timers run
// as they do on a real desktop, with dialogs that wait for automation's answer and the skin's
// text renderer.
#include <thread>

#include "platform/desktop_harness.h"
#include "platform/virtual/virtual_desktop.h"
#include "skin/canvas.h"

namespace marvis::test {

using namespace platform;
namespace {

class VirtualHarness final : public DesktopHarness {
 public:
  VirtualHarness() : desktop_(Config()) {}
  Desktop& TheDesktop() override { return desktop_; }
  AutomationTarget& Target() override { return desktop_; }
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) override {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (desktop_.ProcessPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool Deterministic() const override { return true; }
  std::string Name() const override { return "virtual"; }

 private:
  static VirtualConfig Config() {
    VirtualConfig config;
    config.real_time = true;
    config.dialog_wait_ms = 5000;
    // Real text, as the programs draw it, so that the screenshots show what a user would see.
    config.text_renderer = DrawPlatformText;
    config.text_extent = PlatformTextExtent;
    return config;
  }
  VirtualDesktop desktop_;
};

}  // namespace

std::unique_ptr<DesktopHarness> MakeDesktopHarness() {
  return std::make_unique<VirtualHarness>();
}

}  // namespace marvis::test
