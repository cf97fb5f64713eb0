// Other programs' windows as the Qt desktop names them: a handle per X window under the
// pointer, the class name the hover timer looks for when the window is a web browser, and the
// browser's page address. X11 only: on another platform plugin there are none.
#pragma once

#include <optional>
#include <string>

#include "platform/api/types.h"
#include "platform/qt/atspi_pages.h"
#include "platform/qt/foreign_browser_rules.h"

namespace marvis::platform {

// What a browser content window of any program reports as its class: the class of the
// embedded browsers' content windows, so one rule finds both.
inline constexpr char kBrowserContentClass[] = "Internet Explorer_Server";

class ForeignWindows {
 public:
  // The other program's window under `p`; kNoWindow over none (or over one of ours).
  WindowHandle At(Point p);
  // Empty for a handle that is not a foreign window's (or no longer is).
  std::optional<std::string> ClassName(WindowHandle window) const;
  bool Has(WindowHandle window) const { return handles_.Find(window) != nullptr; }
  std::optional<std::string> Address(WindowHandle window);

 private:
  ForeignHandles handles_;
  AtspiPages pages_;
};

}  // namespace marvis::platform
