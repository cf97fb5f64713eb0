// The page address of another program's browser window, read through the desktop's
// accessibility bus (AT-SPI): the application with the window's process id, its frame with the
// window's screen rectangle, the showing web document below it, the document's address
// attribute.
//
// A look-up is bounded by a time limit: every bus call gets what remains of it, and a browser
// that does not answer in time gives no address (and is left alone for a while). The frame
// and the address found are kept per window: while the window's title stays, the address
// stands without a call for `confirm_every`; then the kept frame is asked again (two short
// calls: its showing document, that document's address) instead of a walk. GUI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/qt/foreign_browser_rules.h"
#include "platform/qt/x11_clients.h"

namespace marvis::platform {

class AtspiPages {
 public:
  explicit AtspiPages(std::chrono::milliseconds limit = std::chrono::milliseconds(1000),
                      std::chrono::milliseconds confirm_every = std::chrono::milliseconds(500));
  ~AtspiPages();
  AtspiPages(const AtspiPages&) = delete;
  AtspiPages& operator=(const AtspiPages&) = delete;

  // Whether the accessibility bus can be reached (it is connected on the first call).
  bool BusReachable();

  // The address shown in `window` of a browser of `kind`; nothing when it cannot be read now.
  std::optional<std::string> Address(const X11Client& window, BrowserKind kind);

  // What the last Address call did, for benchmarks and the check: whether it used the kept
  // frame, whether it ran out of time.
  bool LastWasCached() const { return last_cached_; }
  bool LastTimedOut() const { return last_timed_out_; }

  // Drops every kept frame and every pause (a benchmark's cold look-up).
  void Forget();

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool last_cached_ = false;
  bool last_timed_out_ = false;
};

}  // namespace marvis::platform
