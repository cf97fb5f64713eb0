// Tfrm_Selskin: the small drop-down under the main window's title from which the user picks a
// skin: five preset colours, any colour from the colour dialog, one of the seven pictures made
// into skins last, or a new picture from disk, which goes to the skin picture window to be
// cut. It keeps no state of its own: it changes the skin choice and tells the skin manager.
#pragma once

#include "forms/skinned_window.h"
#include "skin/buttons.h"

namespace marvis {

class Tfrm_Selskin final : public TSkinnedWindow {
 public:
  static constexpr int kColourSwatches = 5;
  static constexpr int kPictureSlots = 7;

  Tfrm_Selskin(TClientServices& services, platform::WindowHandle owner);
  ~Tfrm_Selskin() override;

  // Shows the picker at `left`, `top` with its picture slots refilled from the history.
  void ShowAt(int left, int top);
  // Closing hides it; it goes with the main window.
  void Close() { Form().Hide(); }

  // The slots, newest picture first: a history record whose file is gone is passed over and
  // its slot keeps the picture it had.
  void FillPictureSlots();

  // WindowListener: clicking elsewhere closes it.
  void OnActivation(bool active) override;

 private:
  void ColourSwatch(const TMyImgButton& button);
  void PictureSlot(const TMyImgButton& button);
  void ColourDialog();
  void NewPicture();
};

}  // namespace marvis
