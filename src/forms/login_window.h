// Tfrm_Login: the modal window in which the user logs into the rebate site's account. It can
// fill the name and password from the saved credentials and log in by itself, hands the check
// to the account worker, and on success saves the credentials (encrypted) in "Config.ini" and
// closes with kModalResultOk. Closing it otherwise ends the showing with kModalResultCancel.
#pragma once

#include "forms/skinned_window.h"
#include "platform/api/controls.h"
#include "skin/buttons.h"

namespace marvis {

class Tfrm_Login final : public TSkinnedWindow {
 public:
  // Builds the window, centred on the desktop, and runs LoadUserInfo, which may start an
  // automatic login before the window is shown.
  explicit Tfrm_Login(TClientServices& services);
  ~Tfrm_Login() override;

  // Shows the window modally; kModalResultOk when logged in.
  int ShowModal();

  void LoadUserInfo();
  void StartLogin();
  void SaveUserInfo();

  // WindowListener.
  intptr_t OnMessage(uint32_t id, uintptr_t wparam, intptr_t lparam) override;
  bool OnCloseRequest() override;

 private:
  void Close(int result);
  void SetBusy(bool busy);
  void Open(const std::string& address);

  TMyEdit* E_UserID = nullptr;
  TMyEdit* E_UserPass = nullptr;
  TMyCheckBox* C_SavePass = nullptr;
  TMyCheckBox* C_AutoLogin = nullptr;
  TMyButton* B_Login = nullptr;
  TMyLabel* L_GZ = nullptr;
};

}  // namespace marvis
