// Tfrm_Main: the window the user works with. A skinned window with three embedded browsers
// under three tabs, the box of the item under the mouse, links into the user's account, a
// search box, share buttons, and a tray icon with its menu. Its first showing runs the login;
// after a successful login it loads the key configuration, fills in the user's data and starts
// watching the browser under the mouse. Closing it ends the program.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/rebate.h"
#include "forms/draw_menu.h"
#include "forms/lifetime.h"
#include "forms/skinned_window.h"
#include "platform/api/controls.h"
#include "platform/common/popup_menu.h"

namespace marvis {

class Tfrm_Changeskin;
class Tfrm_Login;
class Tfrm_Msg;
class Tfrm_Selskin;
class Tfrm_Setting;
class Tfrm_Takeshop;

class Tfrm_Main final : public TSkinnedWindow,
                        public platform::EditBoxListener,
                        public platform::TrayIconListener {
 public:
  // `on_closed` frees the window; it is called after the close has been asked for, once the
  // handler that asked has returned.
  Tfrm_Main(TClientServices& services, std::function<void()> on_closed);
  ~Tfrm_Main() override;  // FormDestroy: frees what the window owns and ends the program

  // Shows the window; the first showing runs the login.
  void Show();
  // Closes the window, which frees it (later, outside the handler that asks).
  void Close();

  bool LoggedIn = false;
  // Recognition of the item page under the mouse.
  platform::WindowHandle LastHoverWindow = platform::kNoWindow;
  std::string LastAddress;  // GBK
  std::string LastItemId;
  TReferState ReferState;
  // The five text layers of the item box and the user's line.
  TMyLabel* ShopLabel = nullptr;
  TMyLabel* PriceLabel = nullptr;
  TMyLabel* FanxianLabel = nullptr;
  TMyLabel* UserLabel = nullptr;
  TMyLabel* BalanceLabel = nullptr;
  TMyStrchImage* ShopImage = nullptr;

  // Components, named as automation sees them.
  platform::EditBox& E_Sreach() { return *e_sreach_; }
  platform::Browser& web_hotshang() { return *web_hotshang_; }
  platform::Browser& web_hgshop() { return *web_hgshop_; }
  platform::Browser& Web_Help() { return *web_help_; }
  platform::Timer& trm_GetIe() { return *trm_get_ie_; }
  platform::TrayIcon& RzTrayIcon1() { return *tray_; }
  platform::PopupMenu& Pop_Tray() { return *pop_tray_; }

  // What the tabs, the tray and the menu do.
  void ShowTab(int index);  // 0 "Tab_Taobao", 1 "Tab_Mall", 2 "Tab_Temp"
  void OpenAccountPage(const std::string& type);
  void Search();
  void BringBack();
  void Minimise();
  // One tick of the hover timer: the browser under the mouse, its address, a lookup for a new
  // item page.
  void trm_GetIeTimer();
  // Starts a lookup of the item unless it is the last one looked up.
  void QueryItem(const std::string& id);
  void GoShopping();
  // The rebate popup and the message window, once the login has made them; the message
  // window goes when it is closed.
  Tfrm_Takeshop* Takeshop() { return takeshop_.get(); }
  Tfrm_Msg* MessageWindow() { return msg_.get(); }
  // The settings window, made on first use.
  void OpenSettings();
  Tfrm_Setting* Settings() { return setting_.get(); }
  platform::Timer& trm_Sleep() { return *trm_sleep_; }
  platform::Timer& trm_Showgg() { return *trm_showgg_; }

  // Skins. The picker, made on first use, drops down under the title.
  void OpenSkinPicker();
  Tfrm_Selskin* SkinPicker() { return selskin_.get(); }
  // A skin picture cut from `picture` with this window as the frame: the window is hosted in
  // the skin picture window until the user accepts or cancels (WM_SKIN_EDIT_DONE).
  void StartSkinEdit(const std::string& picture);
  void FinishSkinEdit(int outcome);  // 1 accept, 2 cancel
  Tfrm_Changeskin* SkinPictureWindow() { return changeskin_.get(); }
  bool EditMode() const { return edit_mode_; }

  // WindowListener.
  intptr_t OnMessage(uint32_t id, uintptr_t wparam, intptr_t lparam) override;
  bool OnCloseRequest() override;
  void OnMoved(platform::Point position) override;
  void OnFilesDropped(const std::vector<std::string>& paths) override;
  // EditBoxListener (E_Sreach).
  void OnDoubleClick() override;
  // TrayIconListener.
  void OnLeftDoubleClick() override;
  void OnContextMenu(platform::Point p) override;

 private:
  void FormCreate();
  void FormShow();
  void FormResize();
  void AfterLogin();
  void KeyConfigArrived(platform::Stream* bytes);
  void FillUserData();
  void CommissionReady();
  void PictureReady();
  void GonggaoReady();
  void trm_SleepTimer();
  void trm_ShowggTimer();
  // Shows a picture file in the item box; a file that cannot be read changes nothing.
  void ShowShopPicture(const std::string& file);
  int BottomInset() const;
  // Back from the skin picture window to the desktop, where the window was before the edit.
  void LeaveEditMode();
  // After an edit: the browser shown again, the page buttons told the surface's handle, the
  // shape and the drops back.
  void AfterSkinEdit();
  platform::Browser& TabBrowser(int index);
  std::string TabPage(int index) const;

  std::function<void()> on_closed_;
  bool closing_ = false;
  std::unique_ptr<platform::EditBox> e_sreach_;
  std::unique_ptr<platform::Browser> web_hotshang_, web_hgshop_, web_help_;
  std::unique_ptr<platform::Timer> trm_get_ie_, trm_sleep_, trm_showgg_;
  std::unique_ptr<platform::TrayIcon> tray_;
  std::unique_ptr<platform::PopupMenu> pop_tray_;
  std::unique_ptr<Tfrm_Login> login_;
  std::unique_ptr<Tfrm_Takeshop> takeshop_;
  std::unique_ptr<Tfrm_Msg> msg_;
  std::unique_ptr<Tfrm_Setting> setting_;
  std::unique_ptr<Tfrm_Selskin> selskin_;
  std::unique_ptr<Tfrm_Changeskin> changeskin_;
  bool edit_mode_ = false;
  TRaster32 background_before_edit_;
  int tab_ = 0;  // the tab whose browser shows
  TMarketNames market_;
  TLifetime lifetime_;  // last: callbacks handed out die first
};

}  // namespace marvis
