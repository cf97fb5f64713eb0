#include "forms/main_window.h"

#include "app/site_addresses.h"
#include "forms/changeskin_window.h"
#include "forms/login_window.h"
#include "forms/msg_window.h"
#include "forms/selskin_window.h"
#include "forms/setting_window.h"
#include "forms/takeshop_window.h"
#include "platform/api/messages.h"
#include "platform/common/codepage.h"
#include "platform/common/files.h"
#include "platform/common/guid.h"
#include "platform/common/text.h"
#include "skin/buttons.h"
#include "workers/get_commission.h"
#include "workers/get_gonggao.h"
#include "workers/get_key_config.h"
#include "workers/img_down.h"
#include "workers/share_item.h"

namespace marvis {
namespace {

using platform::Rect;

std::string Gbk(const char* utf8) {
  return platform::Utf8ToGbk(utf8);
}

platform::WindowOptions MainOptions() {
  platform::WindowOptions options;
  options.name = "Tfrm_Main";
  options.caption = "dedar";
  options.tool_window = true;  // reached through the tray, not the taskbar
  return options;
}

// The browsers' place on the surface; they take the height the window leaves them.
Rect BrowserBounds(int client_height) {
  return Rect::FromSize(7, 220, 287, client_height - 286);
}

constexpr int kHoverInterval = 80;
constexpr int kSleepInterval = 6000;
constexpr int kShowInterval = 80;
constexpr int kAnnouncementDelay = 10000;  // from the feed's answer to the window's showing
constexpr int kFadeStep = 10;

}  // namespace

Tfrm_Main::Tfrm_Main(TClientServices& services, std::function<void()> on_closed)
    : TSkinnedWindow(services, MainOptions(), "fMain.ini"), on_closed_(std::move(on_closed)) {
  FormCreate();
}

void Tfrm_Main::FormCreate() {
  TMyForm& s = Surface();
  s.SetControlClick("BClose", [this](TMyControl*) { Close(); });
  s.SetControlClick("BMin", [this](TMyControl*) { Minimise(); });
  s.SetControlClick("L_Tixian", [this](TMyControl*) { OpenAccountPage("tixian"); });
  s.SetControlClick("B_Member", [this](TMyControl*) { OpenAccountPage("member"); });
  s.SetControlClick("B_zhmx", [this](TMyControl*) { OpenAccountPage("zhmx"); });
  s.SetControlClick("B_Dingdan", [this](TMyControl*) { OpenAccountPage("dingdan"); });
  s.SetControlClick("B_Fanxian", [this](TMyControl*) { GoShopping(); });
  auto share = [this](TShareService service) {
    return
        [this, service](TMyControl*) { ShareItem(services_.Desktop, services_.Common, service); };
  };
  s.SetControlClick("B_Weibo", share(TShareService::Sina));
  s.SetControlClick("B_SysMsg", [this](TMyControl*) { OpenSettings(); });
  s.SetControlClick("B_ChangeSkin", [this](TMyControl*) { OpenSkinPicker(); });
  s.SetControlClick("B_Sreach", [this](TMyControl*) { Search(); });
  s.SetControlClick("Tab_Taobao", [this](TMyControl*) { ShowTab(0); });
  s.SetControlClick("Tab_Mall", [this](TMyControl*) { ShowTab(1); });
  s.SetControlClick("Tab_Temp", [this](TMyControl*) { ShowTab(2); });
  s.SetControlClick("B_Tweibo", share(TShareService::Tencent));
  s.SetControlClick("B_Xweibo", share(TShareService::Sina));
  market_ = {services_.Common.MarketDomain, services_.Common.MallDomain,
             services_.Common.FrontPageHost};

  ShopImage = s.Find<TMyStrchImage>("RI_Shop");
  Form().SetAcceptsFiles(true);
  services_.Common.MainWindowHandle = Handle();
  services_.Common.MainSurfaceHandle = s.Handle();

  e_sreach_ = services_.Desktop.MakeEditBox(s.NativeWindow(), *this, "E_Sreach");
  e_sreach_->SetBorder(false);
  e_sreach_->SetBackground(0xFFFFFF);
  e_sreach_->SetBounds(Rect::FromSize(31, 158, 172, 18));
  e_sreach_->SetText(Gbk("淘宝热卖"));
  e_sreach_->Show();

  ShapeRounded();

  const int h = Height();
  ShopLabel = &AddLabel("ShopLabel", 123, 41, Gbk("商品名称--欢迎使用"), 0, 179, 33);
  PriceLabel = &AddLabel("L_JiaGe", 120, 75, Gbk("价格：￥00.00"));
  FanxianLabel = &AddLabel("L_Fanxian", 120, 93, Gbk("返现：￥00.00"));
  UserLabel = &AddLabel("L_UserName", 5, h - 50, Gbk("用户名：匿名"));
  BalanceLabel = &AddLabel("L_UserName", 130, h - 50, Gbk("账户总余额：￥00.00"));

  web_hotshang_ = services_.Desktop.MakeBrowser(s.NativeWindow(), "web_hotshang");
  web_hgshop_ = services_.Desktop.MakeBrowser(s.NativeWindow(), "web_hgshop");
  web_help_ = services_.Desktop.MakeBrowser(s.NativeWindow(), "Web_Help");
  for (platform::Browser* browser : {web_hotshang_.get(), web_hgshop_.get(), web_help_.get()})
    browser->SetScrollBars(false);
  FormResize();
  web_hotshang_->Show();

  trm_get_ie_ = services_.Desktop.MakeTimer([this] { trm_GetIeTimer(); });
  trm_get_ie_->SetInterval(kHoverInterval);
  trm_sleep_ = services_.Desktop.MakeTimer([this] { trm_SleepTimer(); });
  trm_sleep_->SetInterval(kSleepInterval);
  trm_showgg_ = services_.Desktop.MakeTimer([this] { trm_ShowggTimer(); });
  trm_showgg_->SetInterval(kShowInterval);

  tray_ = services_.Desktop.MakeTrayIcon(*this);
  if (!services_.Icon.pixels.empty()) tray_->SetIcon(services_.Icon);
  pop_tray_ = std::make_unique<platform::PopupMenu>(services_.Desktop, "Pop_Tray",
                                                    services_.DrawMenu.Painter());
  pop_tray_->SetItems({{"N_OpenMain", Gbk("打开主面板")},
                       {"N_SysSetting", Gbk("系统设置")},
                       {"N3", "-"},
                       {"N_Quit", Gbk("退出")}});
  services_.DrawMenu.FrameColor = 60 | 60 << 8 | 60 << 16;
  services_.DrawMenu.LineColor = 170 | 170 << 8 | 170 << 16;
  services_.DrawMenu.AttachMenu(*pop_tray_, true);
  tray_->Hide();
}

Tfrm_Main::~Tfrm_Main() {
  // FormDestroy: what the window owns goes with it, and the program ends.
  for (platform::Timer* timer : {trm_get_ie_.get(), trm_sleep_.get(), trm_showgg_.get()})
    if (timer) timer->Stop();
  // Closed while hosted in the skin picture window: out of it before that window goes.
  if (edit_mode_) Form().SetParent(nullptr);
  changeskin_.reset();
  selskin_.reset();
  pop_tray_.reset();
  tray_.reset();
  msg_.reset();
  setting_.reset();
  takeshop_.reset();
  login_.reset();
  services_.Desktop.RequestQuit(0);
}

void Tfrm_Main::FormResize() {
  const Rect bounds = BrowserBounds(Height());
  for (platform::Browser* browser : {web_hotshang_.get(), web_hgshop_.get(), web_help_.get()})
    browser->SetBounds(bounds);
}

void Tfrm_Main::Show() {
  // The login runs before the window first appears; a cancelled login ends the program.
  FormShow();
  if (!services_.Desktop.QuitRequested()) Form().Show();
}

void Tfrm_Main::FormShow() {
  if (LoggedIn) return;
  if (!login_) login_ = std::make_unique<Tfrm_Login>(services_);
  const int result = login_->ShowModal();
  login_.reset();
  if (result != platform::kModalResultOk) {
    services_.Desktop.RequestQuit(0);
    return;
  }
  tray_->Show();
  LoggedIn = true;
  AfterLogin();
}

void Tfrm_Main::AfterLogin() {
  // The key configuration arrives by WM_KEYCONFIG_READY; the rest of the start after the
  // login goes on there, so the window stays usable while a slow site answers.
  (new TGetKeyConfig(services_.Desktop, Handle(), services_.Common.AppkeyUrl))->Start();
}

void Tfrm_Main::KeyConfigArrived(platform::Stream* bytes) {
  if (bytes) services_.Common.LoadAppKeys(*bytes);
  e_sreach_->SetText(std::string(platform::Trim(services_.Common.KeyWord)));
  web_hotshang_->Show();
  web_hotshang_->Navigate(platform::GbkToUtf8(TabPage(0)));
  FillUserData();
  // The rebate popup, hidden at the bottom right until a lookup fills it.
  takeshop_ = std::make_unique<Tfrm_Takeshop>(services_, Handle());
  const platform::Size screen = services_.Desktop.ScreenSize();
  takeshop_->Form().SetBounds(Rect::FromSize(screen.width - takeshop_->Width() - 1,
                                             screen.height - BottomInset() - takeshop_->Height(),
                                             takeshop_->Width(), takeshop_->Height()));
  takeshop_->Hide();
  trm_get_ie_->Start();
}

void Tfrm_Main::trm_GetIeTimer() {
  trm_get_ie_->Stop();
  const std::optional<platform::Point> cursor = services_.Desktop.CursorPos();
  if (cursor) {
    const platform::WindowHandle window = services_.Desktop.WindowFromPoint(*cursor);
    if (services_.Desktop.ClassName(window) != "Internet Explorer_Server") {
      trm_get_ie_->Start();
      return;
    }
    // A browser that does not answer in time gives no address.
    const std::optional<std::string> read = services_.Desktop.BrowserAddress(window);
    const std::string address = read ? platform::Utf8ToGbk(*read) : std::string();
    if (window != LastHoverWindow || address != LastAddress) {
      LastHoverWindow = window;
      if (read) {
        LastAddress = address;
        UpdateReferState(ReferState, address, services_.Common.MyPid, market_);
        const std::string id = ReferState.Value == 1 ? ExtractItemId(address, market_) : "";
        if (!id.empty()) QueryItem(id);
      }
    }
  }
  trm_get_ie_->Start();
}

void Tfrm_Main::QueryItem(const std::string& id) {
  const std::string trimmed(platform::Trim(id));
  if (std::string(platform::Trim(LastItemId)) == trimmed) return;
  LastItemId = trimmed;
  TCommon& common = services_.Common;
  const std::string url = common.BuildConvertRequest(id);
  (new TGetCommission(services_.Desktop, common, url, common.NextLookup()))->Start();
}

void Tfrm_Main::ShowShopPicture(const std::string& file) {
  try {
    if (ShopImage) ShopImage->SetSkinFile(file);
  } catch (const RasterError&) {
    // The picture stays as it was; a broken file is not worth a message.
  }
}

void Tfrm_Main::CommissionReady() {
  TCommon& common = services_.Common;
  const TGetXmlShopInfo item = common.CurrentItem();
  ShopLabel->SetCaption(item.title);
  PriceLabel->SetCaption(Gbk("价格：￥") + item.price);
  FanxianLabel->SetCaption(Gbk("返现：￥") + RebateText(item.commission, common.ShopFan));
  if (takeshop_) takeshop_->SetShopInfo();
  if (item.num_iid != "0") {
    const std::string file = TImgDown::PictureFile(common, item.num_iid);
    if (platform::FileExists(file)) {
      ShowShopPicture(file);
      if (takeshop_) takeshop_->SetShopPic();
    } else {
      (new TImgDown(services_.Desktop, common, item.num_iid, item.pic_url))->Start();
    }
  } else {
    const std::string not_fan = common.SkinPictureFolder + "Img_NotFan.jpg";
    if (platform::FileExists(not_fan)) ShowShopPicture(not_fan);
  }
  if (!common.FanShow && takeshop_) takeshop_->Show();
}

void Tfrm_Main::PictureReady() {
  // The file of the item current now: a picture of an item looked up earlier is not shown.
  const std::string file =
      TImgDown::PictureFile(services_.Common, services_.Common.CurrentItem().num_iid);
  if (!platform::FileExists(file)) return;
  ShowShopPicture(file);
  if (takeshop_) takeshop_->SetShopPic();
}

void Tfrm_Main::GoShopping() {
  const std::string address =
      GoShopUrl(services_.Common.HomePage, services_.Common.CurrentItem().click_url);
  if (!address.empty()) services_.Desktop.ShellOpen(address);
}

void Tfrm_Main::FillUserData() {
  const TUserInfo& user = services_.Common.UserInfo;
  UserLabel->SetCaption(Gbk("用户名：") + user.ShowName);
  BalanceLabel->SetCaption(Gbk("账户总余额：￥") + user.Balance);
  services_.Common.OuterCode = std::to_string(user.UserId);
  tray_->SetHint(Gbk("用户:") + user.ShowName + Gbk(" 余额:") + user.Balance);
  // The message window is made whatever the setting says; only the fetch depends on it.
  msg_ = std::make_unique<Tfrm_Msg>(services_, Handle(), lifetime_.Guard([this] {
    trm_sleep_->Stop();
    trm_showgg_->Stop();
  }),
                                    lifetime_.Guard([this] { msg_.reset(); }));
  if (!services_.Common.EnableMsg)
    (new TGetGongGaoThread(services_.Desktop, services_.Common))->Start();
}

void Tfrm_Main::GonggaoReady() {
  const auto& announcements = services_.Common.Announcements;
  if (announcements.empty() || !msg_ || msg_->Leaving()) return;
  const platform::Size screen = services_.Desktop.ScreenSize();
  msg_->Form().SetBounds(Rect::FromSize(screen.width - msg_->Width() - 1,
                                        screen.height - BottomInset() - msg_->Height(),
                                        msg_->Width(), msg_->Height()));
  msg_->SetOpacity(0);
  msg_->gType = announcements.front()->ggType;
  msg_->gUrl = announcements.front()->ggUrl;
  trm_sleep_->SetInterval(kAnnouncementDelay);
  trm_sleep_->Start();
}

void Tfrm_Main::trm_SleepTimer() {
  trm_sleep_->Stop();
  if (!msg_ || msg_->Leaving()) return;
  msg_->Form().Show();  // still at opacity 0
  trm_showgg_->Start();
}

void Tfrm_Main::trm_ShowggTimer() {
  // The window may have started to go (a look or a close): the fade-in never fights it.
  if (!msg_ || msg_->Leaving()) {
    trm_showgg_->Stop();
    return;
  }
  const int opacity = msg_->Opacity() + kFadeStep;
  if (opacity > 230) {
    msg_->SetOpacity(255);
    trm_showgg_->Stop();
  } else {
    msg_->SetOpacity(static_cast<uint8_t>(opacity));
  }
}

void Tfrm_Main::OpenSettings() {
  if (!setting_)
    setting_ = std::make_unique<Tfrm_Setting>(services_, Handle(), services_.ProgramPath,
                                              services_.Autostart);
  setting_->Show();
}

int Tfrm_Main::BottomInset() const {
  // Above a taskbar at the bottom of the screen; at the very bottom when there is none there.
  const int screen_height = services_.Desktop.ScreenSize().height;
  const int work_bottom = services_.Desktop.WorkArea().bottom;
  return screen_height != work_bottom ? screen_height - work_bottom : 0;
}

platform::Browser& Tfrm_Main::TabBrowser(int index) {
  return index == 0 ? *web_hotshang_ : index == 1 ? *web_hgshop_ : *web_help_;
}

std::string Tfrm_Main::TabPage(int index) const {
  const std::string& home = services_.Common.HomePage;
  switch (index) {
    case 0:
      return home + "/SoftConfig/hotshop/hotshop1.html";
    case 1:
      return home + "\\softconfig\\hgshop\\index.html";
    default:
      return home + "\\softconfig\\help\\help.html";
  }
}

void Tfrm_Main::ShowTab(int index) {
  tab_ = index;
  platform::Browser& shown = TabBrowser(index);
  shown.Show();
  shown.SetBounds(BrowserBounds(Height()));
  std::string address = shown.LocationUrl();
  if (index == 0) address = std::string(platform::Trim(address));
  if (address.empty()) shown.Navigate(platform::GbkToUtf8(TabPage(index)));
  for (int other = 0; other < 3; ++other)
    if (other != index) TabBrowser(other).Hide();
}

void Tfrm_Main::OpenAccountPage(const std::string& type) {
  const TCommon& common = services_.Common;
  services_.Desktop.ShellOpen(
      AccountPageUrl(common.HomePage, common.UserName, common.UserPass, type));
}

void Tfrm_Main::Search() {
  const TCommon& common = services_.Common;
  services_.Desktop.ShellOpen(
      SearchUrl(common.HomePage, common.UserName, common.UserPass, e_sreach_->Text()));
}

void Tfrm_Main::OnDoubleClick() {
  if (!e_sreach_->Text().empty()) e_sreach_->SelectAll();
}

void Tfrm_Main::BringBack() {
  if (takeshop_) takeshop_->Hide();
  Form().Show();
}

void Tfrm_Main::Minimise() {
  // Without a tray a hidden window could never be brought back: it goes to the taskbar then.
  if (tray_->IsAvailable())
    Form().Hide();
  else
    Form().Minimize();
}

void Tfrm_Main::OnLeftDoubleClick() {
  if (LoggedIn) BringBack();
}

void Tfrm_Main::OnContextMenu(platform::Point p) {
  pop_tray_->Popup(p, lifetime_.Guard([this](int index) {
    const std::string& name = pop_tray_->Items()[static_cast<size_t>(index)].name;
    if (name == "N_OpenMain") BringBack();
    if (name == "N_SysSetting") OpenSettings();
    if (name == "N_Quit") Close();
  }));
}

void Tfrm_Main::Close() {
  if (closing_) return;
  closing_ = true;
  Form().Hide();
  services_.Desktop.Defer([release = on_closed_] { release(); });
}

bool Tfrm_Main::OnCloseRequest() {
  Close();
  return false;  // the window frees itself through its owner
}

intptr_t Tfrm_Main::OnMessage(uint32_t id, uintptr_t wparam, intptr_t) {
  switch (id) {
    case WM_KEYCONFIG_READY:
      KeyConfigArrived(reinterpret_cast<platform::Stream*>(wparam));
      return 0;
    case WM_COMMISSION_READY:
      CommissionReady();
      return 0;
    case WM_PICTURE_READY:
      PictureReady();
      return 0;
    case WM_GONGGAO_READY:
      GonggaoReady();
      return 0;
    case WM_SKIN_EDIT:
      StartSkinEdit(services_.Vcl.SourcePic);
      return 0;
    case WM_SKIN_EDIT_DONE:
      FinishSkinEdit(static_cast<int>(wparam));
      return 0;
    default:
      return 0;
  }
}

}  // namespace marvis
