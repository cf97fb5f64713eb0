// Tfrm_Setting: the four options. Start with the desktop session (the autostart entry), log in
// automatically, no announcements, no rebate popup. The boxes are read when the window is made;
// confirming writes them to the autostart store and "Config.ini" and tells the running client.
#pragma once

#include <string>

#include "forms/skinned_window.h"
#include "platform/common/autostart.h"
#include "skin/buttons.h"

namespace marvis {

// The autostart entry's name; names compare without regard to case.
inline constexpr std::string_view kAutostartName = "Marvistohub";

class Tfrm_Setting final : public TSkinnedWindow {
 public:
  // `program` is the running client's full path, `autostart` where the session's autostart
  // entries are.
  Tfrm_Setting(TClientServices& services, platform::WindowHandle owner, std::string program,
               platform::AutostartStore& autostart);
  ~Tfrm_Setting() override;

  void Show() { Form().Show(); }
  // "B_Yes": the choices written, the window closed; it stays open when "Config.ini" is
  // missing or a store cannot be written (the reason is shown).
  void Confirm();
  // "B_Cancel", "BClose": closes (hides) without saving.
  void Close() { Form().Hide(); }

 private:
  TMyCheckBox* C_AutoRun = nullptr;
  TMyCheckBox* C_AutoLogin = nullptr;
  TMyCheckBox* C_EnableMsg = nullptr;
  TMyCheckBox* C_EnableFanxian = nullptr;
  const std::string program_;
  platform::AutostartStore& autostart_;
};

}  // namespace marvis
