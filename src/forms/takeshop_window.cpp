/*
 * Builds the item window from its description, adds three text layers for title, price and rebate,
 * and fills them on request from the shared current item. SetShopInfo and SetShopPic each read
 * that item anew, so they can run in either order; the picture only changes when a file is there
 * to load. Both buttons end by hiding the window, which stays built.
 */
#include "forms/takeshop_window.h"

#include "app/rebate.h"
#include "app/site_addresses.h"
#include "platform/common/codepage.h"
#include "platform/common/files.h"
#include "workers/img_down.h"

namespace marvis {
namespace {

std::string Gbk(const char* utf8) {
  return platform::Utf8ToGbk(utf8);
}

platform::WindowOptions TakeshopOptions(platform::WindowHandle owner) {
  platform::WindowOptions options;
  options.name = "Tfrm_Takeshop";
  options.owner = owner;
  options.tool_window = true;
  options.topmost = true;
  // A notification: the user's browser keeps the keyboard.
  options.no_activate = true;
  return options;
}

}  // namespace

Tfrm_Takeshop::Tfrm_Takeshop(TClientServices& services, platform::WindowHandle owner)
    : TSkinnedWindow(services, TakeshopOptions(owner), "fTake.ini") {
  TMyForm& s = Surface();
  s.SetControlClick("B_GoShop", [this](TMyControl*) { GoShop(); });
  s.SetControlClick("BClose", [this](TMyControl*) { Hide(); });
  Img_Shop = s.Find<TMyStrchImage>("Img_Shop");
  // The title gets a fixed 208 x 33 box, so a long title wraps; price and rebate size to their
  // text.
  ShopLabel = &AddLabel("ShopLabel", 121, 31, Gbk("商品"), 0, 208, 33);
  L_JiaGe = &AddLabel("L_JiaGe", 120, 75, Gbk("价格：00.00 RMB"));
  L_Fanxian = &AddLabel("L_Fanxian", 120, 93, Gbk("返现：00.00 RMB"));
  // Rounded, but the bottom-right corner square: the window sits in the screen's corner.
  platform::Region shape = RoundedRegion();
  shape.Unite(platform::Region::FromRect({9, 9, Width(), Width()}));
  Form().SetRegion(shape);
  Form().SetTopmost(true);
}

Tfrm_Takeshop::~Tfrm_Takeshop() = default;

void Tfrm_Takeshop::SetShopInfo() {
  const TGetXmlShopInfo item = services_.Common.CurrentItem();
  ShopLabel->SetCaption(item.title);
  L_JiaGe->SetCaption(Gbk("价格：") + item.price + " RMB");
  L_Fanxian->SetCaption(Gbk("返现：") + RebateText(item.commission, services_.Common.ShopFan) +
                        " RMB");
  const std::string not_fan = services_.Common.SkinPictureFolder + "Img_NotFan.jpg";
  // Only an item whose num_iid is "0" takes the no-rebate picture, and only if that file exists;
  // otherwise the picture stays as it was.
  if (item.num_iid == "0" && platform::FileExists(not_fan)) ShowPicture(not_fan);
}

void Tfrm_Takeshop::SetShopPic() {
  const std::string file =
      TImgDown::PictureFile(services_.Common, services_.Common.CurrentItem().num_iid);
  if (platform::FileExists(file)) ShowPicture(file);
}

void Tfrm_Takeshop::ShowPicture(const std::string& file) {
  try {
    if (Img_Shop) Img_Shop->SetSkinFile(file);
  } catch (const RasterError&) {
    // The picture stays as it was; a broken file is not worth a message.
  }
}

void Tfrm_Takeshop::GoShop() {
  const std::string address =
      GoShopUrl(services_.Common.HomePage, services_.Common.CurrentItem().click_url);
  // An empty address opens nothing, but the window still hides.
  if (!address.empty()) services_.Desktop.ShellOpen(address);
  Hide();
}

}  // namespace marvis
