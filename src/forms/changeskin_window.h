// Tfrm_Changeskin: the full-screen window in which a skin picture is cut out of a larger
// picture with the main window itself as the cutting frame. It freezes and dims the screen,
// shows the picture in a large panel (Img_Pic) that hosts the main window, and carries a small
// tool bar (Pnl_Tools: accept, cancel) that follows the main window. The main window does the
// cutting (it copies the picture under itself as it moves); this window shows and reports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "forms/client_services.h"
#include "platform/api/window.h"
#include "skin/raster.h"
#include "skin/surface.h"

namespace marvis {

class TMyFlatButton;

class Tfrm_Changeskin final : public platform::WindowListener {
 public:
  // Dimming of the screen copy: this grey, blended at this alpha.
  static constexpr uint8_t kDimGrey = 115;
  static constexpr uint8_t kDimAlpha = 160;
  // Pnl_Back leaves this much of the screen around it (width, height).
  static constexpr int kMarginWidth = 300;
  static constexpr int kMarginHeight = 63;
  static constexpr platform::Rect kToolsStart = platform::Rect{300, 10, 300 + 145, 10 + 35};

  Tfrm_Changeskin(TClientServices& services, platform::WindowHandle owner);
  ~Tfrm_Changeskin() override;

  // Img_back: a copy of the screen, dimmed. A desktop that cannot copy its screen gives a
  // plain, undimmed background instead, so the user still sees where they are.
  void CaptureScreen();
  // Shows the picture 1:1 in Img_Pic (a missing file keeps the picture there was) and puts
  // the tool bar at its starting place.
  void LoadPicture(const std::string& path);
  // Full screen, on top of everything.
  void Show();
  void Close();

  platform::Window& Form() { return *window_; }
  // The panel that hosts the main window while a picture is cut.
  platform::Window& Img_Pic() { return *img_pic_; }
  const TRaster32& Picture() const { return picture_; }
  const std::string& PicturePath() const { return picture_path_; }
  platform::Rect ToolsBounds() const;

  // Copies what Img_Pic shows under `area` (Img_Pic pixels) into `target`, sized to the area:
  // the picture, and the panel's ground where the picture does not reach.
  void CopyPictureRegion(const platform::Rect& area, TRaster32& target) const;
  // Puts the tool bar beside the main window at `main` (Img_Pic pixels): to its left when
  // there is room, else to its right.
  void PlaceTools(const platform::Rect& main);

  // WindowListener (Img_back).
  void OnPaint(platform::PixelView target) override;
  void OnKeyDown(int key, platform::ShiftState shift) override;
  std::vector<platform::ControlInfo> DescribeControls() const override;

 private:
  class Panel;
  class PicturePane;
  class ToolBar;

  void Layout();
  void Done(int outcome);  // posts WM_SKIN_EDIT_DONE to the main window

  TClientServices& services_;
  TRaster32 back_;  // the dimmed screen
  TRaster32 picture_;
  std::string picture_path_;
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<Panel> pnl_back_listener_;
  std::unique_ptr<platform::Window> pnl_back_;
  std::unique_ptr<PicturePane> img_pic_listener_;
  std::unique_ptr<platform::Window> img_pic_;
  std::unique_ptr<ToolBar> pnl_tools_listener_;
  std::unique_ptr<platform::Window> pnl_tools_;
  std::unique_ptr<TLayeredSurface> tools_surface_;
  TMyFlatButton* B_ok = nullptr;
  TMyFlatButton* b_Cancel = nullptr;
};

}  // namespace marvis
