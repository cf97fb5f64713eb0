// Dialogs on the Qt desktop. An answer queued by automation is taken without showing the
// dialog; a dialog that is open takes the next answer automation gives. Every dialog is logged
// as the virtual desktop logs it.
#pragma once

#include "platform/api/desktop.h"

namespace marvis::platform {

class QtDesktop;

class QtDialogs final : public Dialogs {
 public:
  explicit QtDialogs(QtDesktop& desktop) : desktop_(desktop) {}
  DialogResult MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                          DialogButtons buttons) override;
  std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& initial) override;
  std::optional<uint32_t> ChooseColor(uint32_t initial) override;
  std::optional<std::string> OpenFile(const std::string& title, const std::string& filter) override;

 private:
  QtDesktop& desktop_;
};

}  // namespace marvis::platform
