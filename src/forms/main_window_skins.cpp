// The main window's side of the skins: the picker under its title, the picture edit in which
// the window itself is the cutting frame, and pictures dropped on it.
#include "forms/changeskin_window.h"
#include "forms/main_window.h"
#include "forms/selskin_window.h"
#include "platform/common/codepage.h"
#include "platform/common/files.h"
#include "platform/common/guid.h"

namespace marvis {
namespace {

// A dropped picture at least this much larger than the window on both sides is cut in the
// skin picture window; a smaller one becomes the skin as it is.
constexpr int kEditMargin = 50;

}  // namespace

void Tfrm_Main::OpenSkinPicker() {
  if (!selskin_) selskin_ = std::make_unique<Tfrm_Selskin>(services_, Handle());
  const platform::Rect bounds = Form().Bounds();
  selskin_->ShowAt(bounds.left + 3, bounds.top + 30);
}

void Tfrm_Main::StartSkinEdit(const std::string& picture) {
  if (edit_mode_) return;  // one edit at a time
  if (!changeskin_) changeskin_ = std::make_unique<Tfrm_Changeskin>(services_, Handle());
  const platform::Rect bounds = Form().Bounds();
  services_.Vcl.SavedLeft = bounds.left;
  services_.Vcl.SavedTop = bounds.top;
  background_before_edit_.Assign(Surface().Bitmap());
  Form().Hide();
  for (platform::Browser* browser : {web_hotshang_.get(), web_hgshop_.get(), web_help_.get()})
    browser->Hide();
  changeskin_->CaptureScreen();  // without this window in it
  changeskin_->LoadPicture(picture);
  changeskin_->Show();
  Form().SetParent(&changeskin_->Img_Pic());
  MoveTo(0, 0);
  Form().Show();
  services_.Common.MainWindowHandle = Handle();
  edit_mode_ = true;
}

void Tfrm_Main::OnMoved(platform::Point position) {
  if (!edit_mode_ || !changeskin_) return;
  const platform::Rect area = platform::Rect::FromSize(position.x, position.y, Width(), Height());
  // The picture under the window becomes its background, pixel for pixel.
  changeskin_->CopyPictureRegion(area, Surface().Bitmap());
  Surface().Invalidate();
  changeskin_->PlaceTools(area);
}

void Tfrm_Main::LeaveEditMode() {
  edit_mode_ = false;
  Form().SetParent(nullptr);
  MoveTo(services_.Vcl.SavedLeft, services_.Vcl.SavedTop);
  services_.Common.MainWindowHandle = Handle();
}

void Tfrm_Main::FinishSkinEdit(int outcome) {
  if (!edit_mode_ || (outcome != 1 && outcome != 2)) return;
  LeaveEditMode();
  services_.Common.MainSurfaceHandle = Surface().Handle();
  if (outcome == 1) {
    const std::string name = platform::NewGuidText() + ".jpg";
    const std::string path = services_.Common.PicSkinFolder + name;
    try {
      Surface().Bitmap().SaveToFile(path);
    } catch (const RasterError& error) {
      // Not written (a full disk): the window gets its old look back and nothing is recorded.
      Surface().Bitmap().Assign(background_before_edit_);
      Surface().Invalidate();
      AfterSkinEdit();
      changeskin_->Close();
      (void)services_.Desktop.StandardDialogs().ShowMessage(Handle(), error.what(), "",
                                                            platform::DialogButtons::Ok);
      return;
    }
    AfterSkinEdit();
    changeskin_->Close();
    services_.Vcl.SkinPic = path;
    services_.Vcl.SkinType = 2;
    services_.SkinMng.NotifySkinChanged();
    try {
      services_.SkinMng.AddSkinPic(name);
    } catch (const SkinError& error) {
      // The picture is the skin; only the picker will not offer it again.
      (void)services_.Desktop.StandardDialogs().ShowMessage(Handle(), error.what(), "",
                                                            platform::DialogButtons::Ok);
    }
  } else {
    Surface().Bitmap().Assign(background_before_edit_);
    Surface().Invalidate();
    AfterSkinEdit();
    changeskin_->Close();
  }
  Surface().UpdateParentHandle();
  ShapeRounded();
  Form().SetAcceptsFiles(true);
}

void Tfrm_Main::AfterSkinEdit() {
  FormResize();
  if (LoggedIn) TabBrowser(tab_).Show();
}

void Tfrm_Main::OnFilesDropped(const std::vector<std::string>& paths) {
  if (edit_mode_) return;
  for (const std::string& path : paths) {
    if (!platform::FileExists(path)) continue;
    TRaster32 picture;
    try {
      picture.LoadFromFile(path);
    } catch (const RasterError&) {
      continue;  // not a picture this reader knows
    }
    if (picture.Width() < Width() + kEditMargin || picture.Height() < Height() + kEditMargin) {
      Surface().Bitmap().Assign(picture);
      Surface().Invalidate();
      services_.Vcl.SkinPic = path;
      services_.Vcl.SkinType = 2;
      services_.SkinMng.SaveSkinConfig();
      return;
    }
    // A large picture is cut; the files after it are left (one edit at a time).
    StartSkinEdit(path);
    return;
  }
}

}  // namespace marvis
