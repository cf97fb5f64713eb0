// Tfrm_Msg: the translucent window that fades in at the bottom right of the screen with the
// rebate site's current announcement. Its page shows in an embedded browser; "B_Look" opens the
// announcement's own page and fades the window out; "BClose" removes it at once. The main window
// places it, hands it the announcement and runs the delay and the fade-in; the fade-out and the
// end are the window's own.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "forms/skinned_window.h"
#include "platform/api/controls.h"

namespace marvis {

class Tfrm_Msg final : public TSkinnedWindow {
 public:
  // Built hidden. `on_leaving` is told when the window starts going (a look or a close), so
  // that the main window's fade-in stops; `on_closed` frees the window, called after the
  // handler that closed it has returned.
  Tfrm_Msg(TClientServices& services, platform::WindowHandle owner,
           std::function<void()> on_leaving, std::function<void()> on_closed);
  ~Tfrm_Msg() override;

  std::string gType;  // "1": the announcement has a page to open
  std::string gUrl;

  platform::Browser& web_msg() { return *web_msg_; }
  platform::Timer& trm_hideform() { return *trm_hideform_; }

  // "B_Look": opens the page of a type-1 announcement, then fades out.
  void Look();
  // "BClose", and the end of the fade-out: the window goes.
  void Close();
  bool Leaving() const { return leaving_; }

  uint8_t Opacity() const { return window_->Opacity(); }
  void SetOpacity(uint8_t opacity) { window_->SetOpacity(opacity); }

 private:
  void trm_hideformTimer();

  std::function<void()> on_leaving_;
  std::function<void()> on_closed_;
  std::unique_ptr<platform::Browser> web_msg_;
  std::unique_ptr<platform::Timer> trm_hideform_;
  bool leaving_ = false;
  bool closed_ = false;
};

}  // namespace marvis
