#include "forms/login_window.h"

#include <filesystem>

#include "app/site_addresses.h"
#include "facilities/password/saved_password.h"
#include "platform/api/messages.h"
#include "platform/common/codepage.h"
#include "platform/common/files.h"
#include "platform/common/profile.h"
#include "platform/common/text.h"
#include "workers/get_user_info.h"

namespace marvis {
namespace {

platform::WindowOptions LoginOptions() {
  platform::WindowOptions options;
  options.name = "Tfrm_Login";
  options.caption = "Kpxtdhke6220tj";
  options.app_window = true;  // a taskbar entry with the window's text
  return options;
}

std::string EditText(TMyEdit* edit) {
  return edit && edit->Edit() ? edit->Edit()->Text() : std::string();
}

std::string Trimmed(const std::string& text) {
  return std::string(platform::Trim(text));
}

// "分享Marvisto:" in GBK, the caption over the two share buttons.
constexpr std::string_view kShareCaption = "\xB7\xD6\xCF\xEDMarvisto:";
constexpr std::string_view kLoginFailed = "\xB5\xC7\xC2\xBC\xCA\xA7\xB0\xDC";  // 登录失败

}  // namespace

Tfrm_Login::Tfrm_Login(TClientServices& services)
    : TSkinnedWindow(services, LoginOptions(), "fLogin.ini") {
  TMyForm& s = Surface();
  s.SetControlClick("B_Login", [this](TMyControl*) { StartLogin(); });
  s.SetControlClick("B_Cancel", [this](TMyControl*) { Close(platform::kModalResultCancel); });
  s.SetControlClick("BClose", [this](TMyControl*) { Close(platform::kModalResultCancel); });
  s.SetControlClick("BMin", [this](TMyControl*) { Form().Minimize(); });
  s.SetControlClick(
      "L_RegUser", [this](TMyControl*) { Open(services_.Common.HomePage + "/user/register.php"); });
  s.SetControlClick("L_GetPass", [this](TMyControl*) {
    Open(services_.Common.HomePage + "/user/getpassword.php");
  });
  s.SetControlClick("L_NewUser", [this](TMyControl*) { Open(HelpArticleUrl(services_.Common)); });
  s.SetControlClick("B_Tweibo", [this](TMyControl*) {
    Open(ShareProductUrl(services_.Common, TShareService::Tencent));
  });
  s.SetControlClick("B_Xweibo", [this](TMyControl*) {
    Open(ShareProductUrl(services_.Common, TShareService::Sina));
  });

  E_UserID = s.Find<TMyEdit>("E_UserID");
  E_UserPass = s.Find<TMyEdit>("E_UserPass");
  C_SavePass = s.Find<TMyCheckBox>("C_SavePass");
  C_AutoLogin = s.Find<TMyCheckBox>("C_AutoLogin");
  B_Login = s.Find<TMyButton>("B_Login");
  if (E_UserPass && E_UserPass->Edit()) {
    E_UserPass->Edit()->SetPasswordChar('*');
    E_UserPass->KeyPressHandler = [this](char& key) {
      if (key == platform::kKeyEnter) StartLogin();
    };
  }
  L_GZ = &AddLabel("L_GZ", 10, 233, kShareCaption, 20 | 131 << 8 | 255 << 16, 70, 33);

  // Centred on the desktop.
  const platform::Size screen = services.Desktop.ScreenSize();
  MoveTo((screen.width - Width()) / 2, (screen.height - Height()) / 2);
  LoadUserInfo();
}

Tfrm_Login::~Tfrm_Login() = default;

int Tfrm_Login::ShowModal() {
  return services_.Desktop.RunModal(Form());
}

void Tfrm_Login::Close(int result) {
  services_.Desktop.EndModal(Form(), result);
}

bool Tfrm_Login::OnCloseRequest() {
  Close(platform::kModalResultCancel);
  return false;  // the main window frees the window after the modal showing
}

void Tfrm_Login::Open(const std::string& address) {
  services_.Desktop.ShellOpen(address);
}

void Tfrm_Login::LoadUserInfo() {
  const std::filesystem::path config = services_.Common.ProgramFolder + "Config.ini";
  if (!platform::FileExists(config)) return;
  const platform::Profile profile = platform::Profile::FromFile(config);
  const std::string name = profile.ReadString("UserInfo", "UserName", "");
  const std::string pass = profile.ReadString("UserInfo", "UserPass", "");
  const bool auto_login = profile.ReadBool("UserInfo", "AutoLogin", false);
  if (platform::Trim(name).empty()) return;
  if (E_UserID && E_UserID->Edit())
    E_UserID->Edit()->SetText(Trimmed(DesDecryptFromHex(name, kSavedPasswordKeyText)));
  if (E_UserPass && E_UserPass->Edit())
    E_UserPass->Edit()->SetText(Trimmed(DesDecryptFromHex(pass, kSavedPasswordKeyText)));
  if (C_SavePass) C_SavePass->SetChecked(true);
  if (auto_login) {
    if (C_AutoLogin) C_AutoLogin->SetChecked(true);
    StartLogin();
  }
}

void Tfrm_Login::SetBusy(bool busy) {
  // The skinned button's Enabled is inverted: true greys it out and blocks its clicks.
  if (B_Login) B_Login->SetEnabled(busy);
  for (TMyEdit* edit : {E_UserID, E_UserPass})
    if (edit && edit->Edit()) edit->Edit()->SetEnabled(!busy);
}

void Tfrm_Login::StartLogin() {
  const std::string user = Trimmed(EditText(E_UserID));
  if (user.empty()) return;
  const std::string pass = Trimmed(EditText(E_UserPass));
  if (pass.empty()) return;
  SetBusy(true);
  (new TGetUserInfo(services_.Desktop, services_.Common, Handle(), pass, platform::GbkToUtf8(user),
                    services_.Common.HomePage))
      ->Start();
}

intptr_t Tfrm_Login::OnMessage(uint32_t id, uintptr_t wparam, intptr_t) {
  if (id != WM_LOGIN_RESULT) return 0;
  if (wparam == 1) {
    SaveUserInfo();
    services_.Common.UserName = Trimmed(EditText(E_UserID));
    services_.Common.UserPass = Trimmed(EditText(E_UserPass));
    Close(platform::kModalResultOk);
  } else {
    services_.Desktop.StandardDialogs().ShowMessage(Handle(), std::string(kLoginFailed), "",
                                                    platform::DialogButtons::Ok);
    SetBusy(false);
  }
  return 0;
}

void Tfrm_Login::SaveUserInfo() {
  const std::filesystem::path config = services_.Common.ProgramFolder + "Config.ini";
  try {
    platform::Profile profile;
    if (platform::FileExists(config)) {
      profile = platform::Profile::FromFile(config);
    } else {
      profile = platform::Profile::FromText(
          "[UserInfo]\r\nUserName=user\r\nUserPass=pass\r\n"
          "AutoLogin=0\r\n");
    }
    if (C_SavePass && C_SavePass->Checked()) {
      profile.WriteString("UserInfo", "UserName",
                          DesEncryptToHex(EditText(E_UserID), kSavedPasswordKeyText));
      profile.WriteString("UserInfo", "UserPass",
                          DesEncryptToHex(EditText(E_UserPass), kSavedPasswordKeyText));
      profile.WriteString("UserInfo", "AutoLogin",
                          C_AutoLogin && C_AutoLogin->Checked() ? "1" : "0");
    } else {
      profile.WriteString("UserInfo", "UserName", "");
      profile.WriteString("UserInfo", "UserPass", "");
      profile.WriteString("UserInfo", "AutoLogin", "0");
    }
    profile.Save(config, 0600);  // it holds the credentials
  } catch (const platform::ProfileError&) {
    // A settings file that cannot be written keeps the login; the credentials are not saved.
  }
}

}  // namespace marvis
