// The contract suite on the Qt desktop (ctest runs it under Xvfb).
#include <gtest/gtest.h>

#include <thread>

#include "platform/desktop_harness.h"
#include "platform/qt/qt_backend.h"

namespace marvis::test {

using namespace platform;
namespace {

int g_argc = 1;
char g_program[] = "desktop_contract_qt_test";
char* g_argv[] = {g_program, nullptr};

// QtWebEngine starts once per process. A desktop kept for the whole run holds the application
// object, so the desktops the tests make one after another share it.
class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { keeper_ = CreateQtBackend(g_argc, g_argv).desktop; }
  void TearDown() override { keeper_.reset(); }

 private:
  std::unique_ptr<Desktop> keeper_;
};

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

class QtHarness final : public DesktopHarness {
 public:
  QtHarness() : backend_(CreateQtBackend(g_argc, g_argv)) {}
  Desktop& TheDesktop() override { return *backend_.desktop; }
  AutomationTarget& Target() override { return *backend_.target; }
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) override {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      backend_.desktop->ServeQueued();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool Deterministic() const override { return false; }
  std::string Name() const override { return "qt"; }

 private:
  QtBackend backend_;
};

}  // namespace

std::unique_ptr<DesktopHarness> MakeDesktopHarness() {
  return std::make_unique<QtHarness>();
}

}  // namespace marvis::test
