/*
 * Builds the skin-cutting window. A full-screen tool window paints the dimmed screen copy; inside
 * it a framed panel (Pnl_Back) holds the picture pane (Img_Pic), and Img_Pic holds a tool bar
 * whose layered surface carries the accept and cancel buttons. The constructor makes the windows
 * parent-first and the destructor drops them child-first. CaptureScreen and LoadPicture fill the
 * two rasters the panes paint from, and Show sizes everything to the screen. While the main window
 * is hosted in Img_Pic, it calls CopyPictureRegion and PlaceTools. Either button, or Escape, posts
 * WM_SKIN_EDIT_DONE to the main window with outcome 1 (accept) or 2 (cancel).
 */
#include "forms/changeskin_window.h"

#include <algorithm>
#include <cstring>

#include "platform/api/messages.h"
#include "platform/common/codepage.h"
#include "platform/common/files.h"
#include "skin/flat_button.h"

namespace marvis {
namespace {

using platform::Rect;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kSilver = 0xFFC0C0C0u;
constexpr uint32_t kPanelFrame = 0xFFA0A0A0u;
constexpr uint32_t kCream = 0xFFFFFBF0u;
// The system's desktop colour: the ground of the picture panel where the picture ends.
const uint32_t kDesktopColour = ColorToArgb(static_cast<TColor>(0xFF000001u));
// Width in pixels of the silver shadow that OnPaint draws below and to the right of Pnl_Back.
constexpr int kShadowOffset = 3;

// The tool bar's two buttons.
constexpr TColor kFaceColour = 244 | 244 << 8 | 240 << 16;
constexpr TColor kHighlightColour = 106 | 141 << 8 | 244 << 16;
constexpr TColor kHoverColour = 255 | 199 << 8 | 60 << 16;

// The area is clipped to the target first, so callers may pass rectangles that run past the edges
// or have negative corners.
void Fill(platform::PixelView target, const Rect& area, uint32_t argb) {
  const Rect r = area.Intersect(Rect::FromSize(0, 0, target.width, target.height));
  for (int y = r.top; y < r.bottom; ++y)
    std::fill(target.Row(y) + r.left, target.Row(y) + r.right, argb);
}

// `source` with its top-left corner at `at` on `target`, clipped.
void Copy(platform::PixelView target, const TRaster32& source, platform::Point at) {
  // Only the clipped target rectangle is walked, mapping back into the source by subtracting `at`.
  // Alpha is forced opaque, so the raster's own alpha never shows through.
  const Rect r = Rect::FromSize(at.x, at.y, source.Width(), source.Height())
                     .Intersect(Rect::FromSize(0, 0, target.width, target.height));
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      target.Row(y)[x] = source.Pixel(x - at.x, y - at.y) | 0xFF000000u;
}

// A tool window owned by `owner`. Its size is set later by Show.
platform::WindowOptions ChangeskinOptions(platform::WindowHandle owner) {
  platform::WindowOptions options;
  options.name = "Tfrm_Changeskin";
  options.owner = owner;
  options.tool_window = true;
  return options;
}

// A child window inside `parent`. Its bounds come later, from Layout or from the caller.
platform::WindowOptions ChildOptions(const char* name, platform::Window& parent) {
  platform::WindowOptions options;
  options.name = name;
  options.parent = &parent;
  return options;
}

}  // namespace

// Pnl_Back: the white frame of the picture area.
class Tfrm_Changeskin::Panel final : public platform::WindowListener {
 public:
  void OnPaint(platform::PixelView target) override {
    // Gives a 1-pixel grey border: the whole area is filled grey, then white inset by one pixel on
    // each side.
    Fill(target, Rect::FromSize(0, 0, target.width, target.height), kPanelFrame);
    Fill(target, Rect::FromSize(1, 1, target.width - 2, target.height - 2), kWhite);
  }
};

// Img_Pic: the picture, 1:1 from the top-left, on the desktop colour.
class Tfrm_Changeskin::PicturePane final : public platform::WindowListener {
 public:
  explicit PicturePane(const TRaster32& picture) : picture_(picture) {}
  void OnPaint(platform::PixelView target) override {
    // The ground is filled first. Where the picture is smaller than the pane, the desktop colour
    // stays visible; a larger picture is clipped at the pane's right and bottom edges.
    Fill(target, Rect::FromSize(0, 0, target.width, target.height), kDesktopColour);
    Copy(target, picture_, {0, 0});
  }

 private:
  // Refers to the form's picture_ member, so a picture assigned in LoadPicture shows at the next
  // paint without the pane being told.
  const TRaster32& picture_;
};

// Pnl_Tools: the window of the tool bar; its surface draws the buttons.
class Tfrm_Changeskin::ToolBar final : public platform::WindowListener {
 public:
  TLayeredSurface* surface = nullptr;
  std::vector<platform::ControlInfo> DescribeControls() const override {
    // Until the constructor sets surface, the tool bar reports no controls.
    return surface ? surface->DescribeControls() : std::vector<platform::ControlInfo>{};
  }
};

Tfrm_Changeskin::Tfrm_Changeskin(TClientServices& services, platform::WindowHandle owner)
    : services_(services) {
  platform::Desktop& desktop = services.Desktop;
  // Each window is made only after its listener exists and after its parent: Pnl_Back in the form,
  // Img_Pic in Pnl_Back, Pnl_Tools in Img_Pic.
  window_ = desktop.MakeWindow(ChangeskinOptions(owner), *this);
  pnl_back_listener_ = std::make_unique<Panel>();
  pnl_back_ = desktop.MakeWindow(ChildOptions("Pnl_Back", *window_), *pnl_back_listener_);
  img_pic_listener_ = std::make_unique<PicturePane>(picture_);
  img_pic_ = desktop.MakeWindow(ChildOptions("Img_Pic", *pnl_back_), *img_pic_listener_);
  pnl_tools_listener_ = std::make_unique<ToolBar>();
  platform::WindowOptions tools = ChildOptions("Pnl_Tools", *img_pic_);
  tools.bounds = kToolsStart;
  pnl_tools_ = desktop.MakeWindow(tools, *pnl_tools_listener_);
  tools_surface_ = std::make_unique<TLayeredSurface>(desktop, *pnl_tools_);
  // Lets the tool bar describe the buttons that the surface holds.
  pnl_tools_listener_->surface = tools_surface_.get();
  tools_surface_->SetBounds(0, 0, kToolsStart.Width(), kToolsStart.Height());
  tools_surface_->Bitmap().SetSize(kToolsStart.Width(), kToolsStart.Height());
  // Cream is what shows wherever no button is drawn on the tool bar.
  tools_surface_->Bitmap().Clear(kCream);

  // AddLayer returns a reference into the surface; B_ok and b_Cancel only point at these buttons.
  // Captions are converted from UTF-8 to GBK before they are set.
  auto button = [&](const char* name, const char* caption, int left, int outcome) {
    TMyFlatButton& b = tools_surface_->AddLayer<TMyFlatButton>();
    b.Name = name;
    b.Caption = platform::Utf8ToGbk(caption);
    b.FaceColor = kFaceColour;
    b.HighlightColor = kHighlightColour;
    b.HoverColor = kHoverColour;
    b.SetLocation(Rect::FromSize(left, 5, 63, 25));
    // The outcome reaches the main window through Done: 1 for B_ok, and 2 for b_Cancel, the same
    // value that Escape sends.
    b.SetOnClick([this, outcome](TMyControl*) { Done(outcome); });
    return &b;
  };
  // Left edges 6 and 76, each button 63 wide, leave a 7-pixel gap between them. The second button
  // ends at 139, inside the tool bar's 145 pixels.
  B_ok = button("B_ok", "确    定", 6, 1);
  b_Cancel = button("b_Cancel", "取    消", 76, 2);
  tools_surface_->Show();
  pnl_tools_->Show();
  img_pic_->Show();
  pnl_back_->Show();
}

Tfrm_Changeskin::~Tfrm_Changeskin() {
  // Children before their parents.
  tools_surface_.reset();
  pnl_tools_.reset();
  img_pic_.reset();
  pnl_back_.reset();
  window_.reset();
}

void Tfrm_Changeskin::CaptureScreen() {
  const platform::Image screen = services_.Desktop.CaptureScreen();
  const platform::Size size = services_.Desktop.ScreenSize();
  if (screen.width <= 0 || screen.height <= 0) {
    back_.SetSize(size.width, size.height);
    back_.Clear(kDesktopColour);
    return;
  }
  back_.FromImage(screen);
  // The veil is one row of dim grey at kDimAlpha. Blending it onto every row of the copy darkens
  // the whole screen evenly without a second full-size raster.
  TRaster32 veil;
  veil.SetSize(back_.Width(), 1);
  veil.Clear(MakeArgb(kDimGrey, kDimGrey, kDimGrey, kDimAlpha));
  for (int y = 0; y < back_.Height(); ++y)
    BlendRow(back_.Bits() + static_cast<size_t>(y) * back_.Width(), veil.Bits(), back_.Width());
  // Repaints, so OnPaint copies the new back_ onto the form. The fallback above returns without
  // this call.
  window_->Invalidate();
}

void Tfrm_Changeskin::LoadPicture(const std::string& path) {
  picture_path_ = path;
  if (platform::FileExists(path)) {
    try {
      TRaster32 loaded;
      // The picture is loaded into a temporary and moved in only on success, so picture_ stays
      // intact when the read throws.
      loaded.LoadFromFile(path);
      picture_ = std::move(loaded);
    } catch (const RasterError&) {
      // A picture that cannot be read leaves the one there was, as a missing one does.
    }
  }
  pnl_tools_->SetBounds(kToolsStart);
  // Only Img_Pic is repainted, because the form's dimmed background does not depend on the
  // picture.
  img_pic_->Invalidate();
}

void Tfrm_Changeskin::Show() {
  const platform::Size screen = services_.Desktop.ScreenSize();
  // The bounds are set before Layout and before Show, so the window is already full-screen when it
  // is shown.
  window_->SetBounds(Rect::FromSize(0, 0, screen.width, screen.height));
  Layout();
  window_->Show();
  window_->SetTopmost(true);
  window_->Activate();
}

void Tfrm_Changeskin::Close() {
  window_->SetTopmost(false);
  window_->Hide();
}

void Tfrm_Changeskin::Layout() {
  const platform::Size screen = services_.Desktop.ScreenSize();
  // Pnl_Back is centred with the margins split evenly, and the max with 1 keeps sizes positive on
  // a screen smaller than the margins. Example: 1920×1080 gives a 1620×1017 panel at (150, 31).
  const int width = std::max(screen.width - kMarginWidth, 1);
  const int height = std::max(screen.height - kMarginHeight, 1);
  pnl_back_->SetBounds(
      Rect::FromSize((screen.width - width) / 2, (screen.height - height) / 2, width, height));
  // Img_Pic fills Pnl_Back inside its 1-pixel grey border.
  img_pic_->SetBounds(Rect::FromSize(1, 1, std::max(width - 2, 1), std::max(height - 2, 1)));
}

Rect Tfrm_Changeskin::ToolsBounds() const {
  return pnl_tools_->Bounds();
}

void Tfrm_Changeskin::CopyPictureRegion(const Rect& area, TRaster32& target) const {
  // The target always takes the full area's size. It is pre-filled with the desktop colour only
  // when part of the area lies outside the picture, matching what PicturePane paints there.
  target.SetSize(area.Width(), area.Height());
  const Rect inside = area.Intersect(Rect::FromSize(0, 0, picture_.Width(), picture_.Height()));
  if (inside != area) target.Clear(kDesktopColour);
  // Each row copies only the span that overlaps the picture, placed at the offset where `inside`
  // starts within `area`.
  for (int y = inside.top; y < inside.bottom; ++y)
    std::memcpy(target.Bits() + static_cast<size_t>(y - area.top) * target.Width() +
                    (inside.left - area.left),
                picture_.Bits() + static_cast<size_t>(y) * picture_.Width() + inside.left,
                static_cast<size_t>(inside.Width()) * sizeof(uint32_t));
}

void Tfrm_Changeskin::PlaceTools(const Rect& main) {
  const int width = kToolsStart.Width();
  // The bar goes 3 pixels to the left of the main window when its width plus 10 is less than
  // main.left; otherwise it goes 3 pixels past main.right. Example: width 145 and main.left 200
  // give left 52; with main.left 150 it goes to main.right + 3.
  const int left = width + 10 < main.left ? main.left - width - 3 : main.right + 3;
  // The bar sits 10 pixels below the main window's top and keeps its starting height.
  pnl_tools_->SetBounds(Rect::FromSize(left, main.top + 10, width, kToolsStart.Height()));
}

void Tfrm_Changeskin::OnPaint(platform::PixelView target) {
  // Draws the dimmed screen copy, then silver strips kShadowOffset pixels thick along Pnl_Back's
  // bottom and right edges, each shifted by the same offset.
  Copy(target, back_, {0, 0});
  const Rect panel = pnl_back_->Bounds();
  Fill(target,
       Rect::FromSize(panel.left + kShadowOffset, panel.bottom, panel.Width(), kShadowOffset),
       kSilver);
  Fill(target,
       Rect::FromSize(panel.right, panel.top + kShadowOffset, kShadowOffset, panel.Height()),
       kSilver);
}

void Tfrm_Changeskin::OnKeyDown(int key, platform::ShiftState) {
  // Key code 27 is Escape, which reports the cancel outcome.
  if (key == 27) Done(2);
}

std::vector<platform::ControlInfo> Tfrm_Changeskin::DescribeControls() const {
  // Img_Pic reports the path last given to LoadPicture, even when that file did not load.
  return {{"Img_back", "image", Rect::FromSize(0, 0, back_.Width(), back_.Height()), {}},
          {"Img_Pic", "image", img_pic_->Bounds(), {{"picture", picture_path_}}}};
}

// The message is only queued, and Post's result is ignored. Done neither hides nor closes this
// window.
void Tfrm_Changeskin::Done(int outcome) {
  (void)services_.Desktop.Post(services_.Common.MainWindowHandle, WM_SKIN_EDIT_DONE,
                               static_cast<uintptr_t>(outcome), 0);
}

}  // namespace marvis
