// One desktop backend under the contract suite: the desktop, its automation, and its own way
// of serving its queue while a test waits for something the window system does in its time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/api/automation_target.h"
#include "platform/api/desktop.h"

namespace marvis::test {

using platform::AutomationTarget;
using platform::Desktop;

class DesktopHarness {
 public:
  virtual ~DesktopHarness() = default;
  virtual Desktop& TheDesktop() = 0;
  virtual AutomationTarget& Target() = 0;
  // Serves the desktop until `done` holds; false when `limit` passed first.
  virtual bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) = 0;
  // A desktop whose events come only from the test (no window manager, no real pointer), so
  // that the exact sequence of a window's events can be asserted.
  virtual bool Deterministic() const = 0;
  // "virtual" or "qt", for the names of files a test writes.
  virtual std::string Name() const = 0;
};

// Defined once per backend: each contract test program links one.
std::unique_ptr<DesktopHarness> MakeDesktopHarness();

}  // namespace marvis::test
