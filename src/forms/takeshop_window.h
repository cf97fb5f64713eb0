// Tfrm_Takeshop: the small always-on-top window at the bottom right of the screen that shows the
// item the user looks at (title, picture, price, rebate) with a button that goes shopping
// through the rebate site. It keeps no item of its own: it reads the shared current item.
#pragma once

#include "forms/skinned_window.h"

namespace marvis {

class Tfrm_Takeshop final : public TSkinnedWindow {
 public:
  // Built hidden, shaped with its bottom-right corner square, top-most. `owner` is the main
  // window's handle.
  Tfrm_Takeshop(TClientServices& services, platform::WindowHandle owner);
  ~Tfrm_Takeshop() override;

  // The current item's title, price and rebate into the texts; for an item without rebate the
  // picture reserved for that case.
  void SetShopInfo();
  // The item's downloaded picture, when it is there.
  void SetShopPic();
  void GoShop();

  void Show() { Form().Show(); }
  void Hide() { Form().Hide(); }
  bool Visible() const { return window_->IsVisible(); }

 private:
  // Shows the picture file in "Img_Shop"; a file that cannot be read leaves the picture as it
  // was, without a message.
  void ShowPicture(const std::string& file);

  TMyStrchImage* Img_Shop = nullptr;
  TMyLabel* ShopLabel = nullptr;
  TMyLabel* L_JiaGe = nullptr;
  TMyLabel* L_Fanxian = nullptr;
};

}  // namespace marvis
