/*
 * Gives every skinned window its borderless native window and the skinned surface laid over it,
 * sized from the window's description file, plus helpers for the rounded shape, placing and text
 * layers.
 */
#include "forms/skinned_window.h"

namespace marvis {

TSkinnedWindow::TSkinnedWindow(TClientServices& services, platform::WindowOptions options,
                               std::string_view description)
    : services_(services) {
  options.borderless = true;
  window_ = services.Desktop.MakeWindow(options, *this);
  surface_ = std::make_unique<TMyForm>(services.Desktop, *window_, services.Vcl, &services.SkinMng);
  surface_->SetSkinFile(services.Common.SkinDescFolder + std::string(description));
  surface_->Show();
}

TSkinnedWindow::~TSkinnedWindow() {
  // The surface is a child of the window: it goes first.
  surface_.reset();
  window_.reset();
}

platform::Region TSkinnedWindow::RoundedRegion() const {
  return platform::Region::RoundRect(0, 0, Width() + 1, Height() + 1, 9, 9);
}

void TSkinnedWindow::MoveTo(int left, int top) {
  window_->SetBounds(platform::Rect::FromSize(left, top, Width(), Height()));
}

TMyLabel& TSkinnedWindow::AddLabel(std::string_view name, int left, int top,
                                   std::string_view caption, TColor color, int box_width,
                                   int box_height) {
  TMyLabel& label = surface_->AddLayer<TMyLabel>();
  label.Name = std::string(name);
  label.Font = TFont{std::string(kSongTi), 9, color};
  label.Left = left;
  label.Top = top;
  // box_height only counts with a positive box_width: a 208 x 33 box fixes the label's size and
  // stops auto-sizing, while the defaults leave the label to size to its text.
  if (box_width > 0) {
    label.Width = box_width;
    label.Height = box_height;
    label.SetAutoSize(false);
  }
  label.SetCaption(std::string(caption));
  return label;
}

}  // namespace marvis
