/*
 * Builds the skin picker and routes each button to a choice: a swatch or slot writes the colour or
 * picture into the shared skin choice and tells the skin manager, the colour dialog also saves the
 * configuration, and a new picture goes to the main window by message. ShowAt refills the slots on
 * each showing; losing activation hides it.
 */
#include "forms/selskin_window.h"

#include "platform/api/messages.h"
#include "platform/common/codepage.h"

namespace marvis {
namespace {

platform::WindowOptions SelskinOptions(platform::WindowHandle owner) {
  platform::WindowOptions options;
  options.name = "Tfrm_Selskin";
  options.owner = owner;
  options.tool_window = true;
  return options;
}

// The file dialog's filter, as the user reads it.
const std::string& PictureFilter() {
  static const std::string filter =
      platform::Utf8ToGbk("图像文件(*.jpg;*.jpeg;*bmp;*.png)|*.jpg;*.jpeg;*.bmp;*.png");
  return filter;
}

}  // namespace

Tfrm_Selskin::Tfrm_Selskin(TClientServices& services, platform::WindowHandle owner)
    : TSkinnedWindow(services, SelskinOptions(owner), "fSelSkin.ini") {
  TMyForm& s = Surface();
  s.SetControlClick("BClose", [this](TMyControl*) { Close(); });
  // Swatches bImg_C1 to bImg_C5 and slots bImg_1 to bImg_7 share one handler each, which reads the
  // colour or file from the clicked button; bImg_C6 and bImg_8 lie outside these ranges and get
  // their own.
  for (int i = 1; i <= kColourSwatches; ++i)
    s.SetControlClick("bImg_C" + std::to_string(i), [this](TMyControl* button) {
      ColourSwatch(static_cast<const TMyImgButton&>(*button));
    });
  for (int i = 1; i <= kPictureSlots; ++i)
    s.SetControlClick("bImg_" + std::to_string(i), [this](TMyControl* button) {
      PictureSlot(static_cast<const TMyImgButton&>(*button));
    });
  s.SetControlClick("bImg_C6", [this](TMyControl*) { ColourDialog(); });
  s.SetControlClick("bImg_8", [this](TMyControl*) { NewPicture(); });
  ShapeRounded();
}

Tfrm_Selskin::~Tfrm_Selskin() = default;

void Tfrm_Selskin::ShowAt(int left, int top) {
  MoveTo(left, top);
  FillPictureSlots();
  Form().Show();
}

void Tfrm_Selskin::FillPictureSlots() {
  const std::vector<TSkinRecord>& history = services_.SkinMng.History();
  // k counts slots and advances for every record, even one passed over, so slot k always stands
  // for the k-th newest record: with nine records, slots 1 to 7 take records 9 down to 3.
  int k = 1;
  for (auto record = history.rbegin(); k <= kPictureSlots && record != history.rend();
       ++record, ++k) {
    auto* slot = Surface().Find<TMyImgButton>("bImg_" + std::to_string(k));
    const std::optional<std::filesystem::path> picture = services_.SkinMng.PicturePath(*record);
    if (!slot || !picture) continue;
    try {
      slot->SetSkinFile(picture->string());
    } catch (const RasterError&) {
      // A picture that cannot be read leaves the slot as it was.
    }
  }
}

void Tfrm_Selskin::OnActivation(bool active) {
  if (!active) Close();
}

void Tfrm_Selskin::ColourSwatch(const TMyImgButton& button) {
  services_.Vcl.SkinColor = button.Color;
  services_.Vcl.SkinType = 1;
  services_.SkinMng.NotifySkinChanged();  // the windows that repaint save the choice
}

void Tfrm_Selskin::PictureSlot(const TMyImgButton& button) {
  services_.Vcl.SkinPic = button.SkinFile();
  services_.Vcl.SkinType = 2;
  services_.SkinMng.NotifySkinChanged();
}

void Tfrm_Selskin::ColourDialog() {
  const std::optional<uint32_t> colour = services_.Desktop.StandardDialogs().ChooseColor(0);
  if (!colour) return;
  services_.Vcl.SkinColor = static_cast<TColor>(*colour);
  services_.Vcl.SkinType = 1;
  services_.SkinMng.SaveSkinConfig();
  services_.SkinMng.NotifySkinChanged();
}

void Tfrm_Selskin::NewPicture() {
  // The picker hides before the file dialog opens; the chosen path waits in SourcePic and the edit
  // is requested by a posted message rather than run inside this click.
  Close();
  const std::optional<std::string> file =
      services_.Desktop.StandardDialogs().OpenFile("", PictureFilter());
  if (!file) return;
  services_.Vcl.SourcePic = *file;
  (void)services_.Desktop.Post(services_.Common.MainWindowHandle, WM_SKIN_EDIT, 0, 0);
}

}  // namespace marvis
