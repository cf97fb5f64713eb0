// What every skinned window of the client shares: a borderless window covered by one skinned
// surface built from its description, the rounded shape, and the text layers the window's
// code keeps up to date. The window's own class handles its messages, drops, moves and
// closing through the window listener's methods.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "forms/client_services.h"
#include "platform/api/window.h"
#include "skin/form.h"
#include "skin/images.h"

namespace marvis {

class TSkinnedWindow : public platform::WindowListener {
 public:
  ~TSkinnedWindow() override;
  TSkinnedWindow(const TSkinnedWindow&) = delete;
  TSkinnedWindow& operator=(const TSkinnedWindow&) = delete;

  platform::Window& Form() { return *window_; }
  TMyForm& Surface() { return *surface_; }
  platform::WindowHandle Handle() const { return window_->Handle(); }
  int Width() const { return window_->Bounds().Width(); }
  int Height() const { return window_->Bounds().Height(); }

  // Automation sees the window's skinned controls and text layers on the window itself.
  std::vector<platform::ControlInfo> DescribeControls() const override {
    return surface_->DescribeControls();
  }

 protected:
  // Makes the window from `options` (borderless) and covers it with a surface built from the
  // description `description` in the skin folder, which also sizes the window.
  TSkinnedWindow(TClientServices& services, platform::WindowOptions options,
                 std::string_view description);

  // The rounded rectangle from (0, 0) to (width + 1, height + 1) with 9 x 9 corners.
  platform::Region RoundedRegion() const;
  void ShapeRounded() { window_->SetRegion(RoundedRegion()); }
  // Places the window at `left`, `top` keeping its size.
  void MoveTo(int left, int top);

  // A text layer in "宋体" 9 on the surface; auto-sized unless a box is given, in which case
  // the text wraps inside it.
  TMyLabel& AddLabel(std::string_view name, int left, int top, std::string_view caption,
                     TColor color = 0, int box_width = 0, int box_height = 0);

  TClientServices& services_;
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<TMyForm> surface_;
};

// "宋体", the face of the windows' text layers.
inline constexpr std::string_view kSongTi = "\xCB\xCE\xCC\xE5";

}  // namespace marvis
