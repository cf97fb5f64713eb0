// TMyForm: the skinned surface that covers a window. Setting SkinFile builds it from the
// window's description: size, background and controls. It then lets the user drag the
// window by its top strip, keeps the controls' hover state in step with the pointer, and
// serves the window's code, which finds controls by name and attaches click handlers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "skin/control_manager.h"
#include "skin/descriptions.h"
#include "skin/surface.h"

namespace marvis {

class TSkinMng;

class TMyForm : public TLayeredSurface {
 public:
  // A press in the top strip of the window, left of its caption buttons, drags the window
  // (forms of type 1 are not dragged).
  static constexpr int kDragStripHeight = 32;
  static constexpr int kDragStripRightMargin = 70;

  // A surface over `host`. `skin_manager` may be null (windows that never follow the skin).
  TMyForm(platform::Desktop& desktop, platform::Window& host, TMyVclCommon& vcl,
          TSkinMng* skin_manager);
  ~TMyForm() override;

  // Builds the surface from the description at `path` (its text comes from the cache).
  void SetSkinFile(const std::filesystem::path& path);

  std::string SkinFolder;  // with a trailing separator
  int32_t FormType = 0;
  bool Dragging = false;
  int32_t DragX = 0, DragY = 0;

  TControlMng& Controls() { return controls_; }
  platform::Window& Form() { return host_; }

  // Trims the name; the first control of that name without regard to case, or nullptr.
  TMyControl* FindControl(std::string_view name) const;
  template <typename T>
  T* Find(std::string_view name) const {
    return dynamic_cast<T*>(FindControl(name));
  }
  void SetControlClick(std::string_view name, TNotifyEvent handler);
  void UpdateParentHandle();

  intptr_t OnMessage(uint32_t id, uintptr_t wparam, intptr_t lparam) override;

 protected:
  void LayerRemoving(const TSurfaceLayer* layer) override;
  void SurfaceMouseDown(MouseButton button, ShiftState shift, int x, int y) override;
  void SurfaceMouseMove(ShiftState shift, int x, int y) override;
  void SurfaceMouseUp(MouseButton button, ShiftState shift, int x, int y) override;

 private:
  void BuildControl(const TDescription& description, const TDescription::Section& section);
  void ApplySkin();

  platform::Window& host_;
  TMyVclCommon& vcl_;
  TSkinMng* skin_manager_;
  TControlMng controls_;
  int32_t last_left_ = 0, last_top_ = 0;  // positions of the previous control section
};

}  // namespace marvis
