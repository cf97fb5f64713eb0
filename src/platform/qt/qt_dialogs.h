// Dialogs on the Qt desktop. An answer queued by automation is taken without showing the
// dialog; otherwise the dialog is shown, and while it is open it takes the next answer
// automation gives.
#pragma once

#include "platform/common/desktop_records.h"

namespace marvis::platform {

class QtDesktop;

class QtDialogs final : public RecordedDialogs {
 public:
  QtDialogs(QtDesktop& desktop, DesktopLogs& logs) : RecordedDialogs(logs), desktop_(desktop) {}

 protected:
  std::optional<DialogAnswer> Answer(const DialogRequest& request) override;

 private:
  QtDesktop& desktop_;
};

}  // namespace marvis::platform
