/*
 * Shows the four options read from the saved state and writes them back on confirm. The
 * constructor finds the check boxes by name, centres the window and ticks them from Config.ini and
 * the autostart store; Confirm writes the autostart entry first, then Config.ini, and only after
 * both succeed updates the running client's flags and hides the window.
 */
#include "forms/setting_window.h"

#include "facilities/password/saved_password.h"
#include "platform/common/files.h"
#include "platform/common/profile.h"
#include "platform/common/text.h"

namespace marvis {
namespace {

platform::WindowOptions SettingOptions(platform::WindowHandle owner) {
  platform::WindowOptions options;
  options.name = "Tfrm_Setting";
  options.owner = owner;
  options.tool_window = true;
  return options;
}

// Both helpers let a box missing from the skin description pass: it reads as unchecked and a tick
// on it is dropped.
bool Checked(const TMyCheckBox* box) {
  return box && box->Checked();
}

void Check(TMyCheckBox* box, bool checked) {
  if (box) box->SetChecked(checked);
}

}  // namespace

Tfrm_Setting::Tfrm_Setting(TClientServices& services, platform::WindowHandle owner,
                           std::string program, platform::AutostartStore& autostart)
    : TSkinnedWindow(services, SettingOptions(owner), "fSetform.ini"),
      program_(std::move(program)),
      autostart_(autostart) {
  TMyForm& s = Surface();
  s.SetControlClick("B_Yes", [this](TMyControl*) { Confirm(); });
  s.SetControlClick("B_Cancel", [this](TMyControl*) { Close(); });
  s.SetControlClick("BClose", [this](TMyControl*) { Close(); });
  C_AutoRun = s.Find<TMyCheckBox>("C_AutoRun");
  C_AutoLogin = s.Find<TMyCheckBox>("C_AutoLogin");
  C_EnableMsg = s.Find<TMyCheckBox>("C_EnableMsg");
  C_EnableFanxian = s.Find<TMyCheckBox>("C_EnableFanxian");
  ShapeRounded();
  // Centred on the desktop.
  const platform::Size screen = services.Desktop.ScreenSize();
  // Integer halves of the spare room: a 1024 x 768 screen and a 400 x 300 window put it at 312,
  // 234.
  MoveTo((screen.width - Width()) / 2, (screen.height - Height()) / 2);

  TCommon& common = services.Common;
  const std::string config = common.ProgramFolder + "Config.ini";
  if (platform::FileExists(config)) {
    const platform::Profile profile = platform::Profile::FromFile(config);
    Check(C_AutoLogin, profile.ReadBool("UserInfo", "AutoLogin", false));
    Check(C_EnableMsg, profile.ReadBool("Setting", "EnableMsg", false));
    Check(C_EnableFanxian, profile.ReadBool("Setting", "FanShow", false));
    common.EnableMsg = Checked(C_EnableMsg);
    common.FanShow = Checked(C_EnableFanxian);
  }
  // Ticked only when the registered command equals this client's path once both are trimmed; an
  // absent entry counts as an empty command.
  const std::string registered = autostart_.Read(kAutostartName).value_or("");
  Check(C_AutoRun, platform::Trim(registered) == platform::Trim(program_));
}

Tfrm_Setting::~Tfrm_Setting() = default;

void Tfrm_Setting::Confirm() {
  TCommon& common = services_.Common;
  platform::Dialogs& dialogs = services_.Desktop.StandardDialogs();
  // An autostart failure returns before Config.ini is touched, so nothing of this confirm is saved
  // and the window stays open.
  if (Checked(C_AutoRun)) {
    try {
      autostart_.Write(kAutostartName, program_);
    } catch (const platform::AutostartError& error) {
      dialogs.ShowMessage(Handle(), error.what(), "", platform::DialogButtons::Ok);
      return;
    }
  } else {
    (void)autostart_.Delete(kAutostartName);  // a failed delete is let go
  }

  const std::string config = common.ProgramFolder + "Config.ini";
  // Without Config.ini the autostart change stays, but the flags and the window are left as they
  // were.
  if (!platform::FileExists(config)) return;
  try {
    platform::Profile profile = platform::Profile::FromFile(config);
    if (Checked(C_AutoLogin)) {
      profile.WriteString("UserInfo", "UserName",
                          DesEncryptToHex(common.UserName, kSavedPasswordKeyText));
      profile.WriteString("UserInfo", "UserPass",
                          DesEncryptToHex(common.UserPass, kSavedPasswordKeyText));
      profile.WriteString("UserInfo", "AutoLogin", "1");
    } else {
      profile.WriteString("UserInfo", "AutoLogin", "0");
    }
    profile.WriteBool("Setting", "EnableMsg", Checked(C_EnableMsg));
    profile.WriteBool("Setting", "FanShow", Checked(C_EnableFanxian));
    profile.Save(config);
  } catch (const platform::ProfileError& error) {
    // Nothing is lost: the file is as it was, the window stays open to try again.
    dialogs.ShowMessage(Handle(), error.what(), "", platform::DialogButtons::Ok);
    return;
  }
  // The flags change only after the file is saved, so the running client and Config.ini agree.
  common.EnableMsg = Checked(C_EnableMsg);
  common.FanShow = Checked(C_EnableFanxian);
  Close();
}

}  // namespace marvis
