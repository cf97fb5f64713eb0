/*
 * Builds a TMyForm from a cached description. The "Form" section sets the background bitmap and
 * window size, and each other section becomes a control made through a table keyed by upper-cased
 * type, placed on the surface and registered in the form's TControlMng. Afterwards the form
 * handles pointer input: moves update hover on registered controls and drag the host window while
 * a press in the top strip is held. Window messages release page-button groups or repaint the
 * background from the shared skin state in TMyVclCommon, saving the choice through the skin
 * manager when there is one.
 */
#include "skin/form.h"

#include <map>

#include "platform/common/files.h"
#include "platform/common/text.h"
#include "skin/buttons.h"
#include "skin/images.h"
#include "skin/skin_manager.h"

namespace marvis {

using platform::FileExists;

namespace {

// How each control type of a description is made; keyed by the upper-cased "iType".
struct ControlBuilder {
  // Creates the layer on the form and sets its type-specific fields. BuildControl then names and
  // registers the returned control.
  TMyControl& (*make)(TMyForm& form, const TVclAttrib& a);
  // Only EDIT sets this; for every other type BuildControl calls SetPosition after make returns.
  bool places_itself;  // sets its own position while it is made
};

// A type missing from this table produces no control.
const std::map<std::string, ControlBuilder, std::less<>> kBuilders = {
    {"BUTTON",
     {[](TMyForm& f, const TVclAttrib& a) -> TMyControl& {
        auto& c = f.AddLayer<TMyButton>();
        c.Caption = a.Caption;
        c.SetSkinFile(a.SkinFile);
        return c;
      },
      false}},
    {"EDIT",
     {[](TMyForm& f, const TVclAttrib& a) -> TMyControl& {
        auto& c = f.AddLayer<TMyEdit>();
        c.Name = a.Name;  // the native box carries it for automation
        c.Width = a.Width;
        c.Height = a.Height;
        // Placed here, ahead of SetSkinFile and CreateEdit, instead of by BuildControl.
        c.SetPosition(a.Left, a.Top);
        c.SetSkinFile(a.SkinFile);  // the picture's height replaces the described one
        c.CreateEdit(f);
        return c;
      },
      true}},
    {"CHECKBOX",
     {[](TMyForm& f, const TVclAttrib& a) -> TMyControl& {
        auto& c = f.AddLayer<TMyCheckBox>();
        c.Caption = a.Caption;
        c.SetSkinFile(a.SkinFile);
        return c;
      },
      false}},
    {"HOTLABEL",
     {[](TMyForm& f, const TVclAttrib& a) -> TMyControl& {
        auto& c = f.AddLayer<TMyUrlLabel>();
        c.Left = a.Left;
        c.Top = a.Top;
        c.SetCaption(a.Caption);
        return c;
      },
      false}},
    {"FRAMELINE",
     {[](TMyForm& f, const TVclAttrib& a) -> TMyControl& {
        // TMyFrameLine::SetPosition sizes its scratch raster from Width and Height, so both are
        // set before BuildControl places it.
        auto& c = f.AddLayer<TMyFrameLine>();
        c.Width = a.Width;
        c.Height = a.Height;
        return c;
      },
      false}},
    {"PANEL",
     {[](TMyForm& f, const TVclAttrib& a) -> TMyControl& {
        // As with the frame line, TMyPanel::SetPosition sizes its raster from Width and Height.
        auto& c = f.AddLayer<TMyPanel>();
        c.Width = a.Width;
        c.Height = a.Height;
        c.StartAB = a.AStart;
        c.EndAB = a.AEnd;
        c.AlphaValue = a.AlphaValue;
        return c;
      },
      false}},
    {"IMAGE",
     {[](TMyForm& f, const TVclAttrib& a) -> TMyControl& {
        auto& c = f.AddLayer<TMyImage>();
        c.SetSkinFile(a.SkinFile);
        return c;
      },
      false}},
    {"STIMAGE",
     {[](TMyForm& f, const TVclAttrib& a) -> TMyControl& {
        auto& c = f.AddLayer<TMyStrchImage>();
        c.SetSkinFile(a.SkinFile);
        c.Width = a.Width;
        c.Height = a.Height;
        return c;
      },
      false}},
    {"ICOBUTTON",
     {[](TMyForm& f, const TVclAttrib& a) -> TMyControl& {
        auto& c = f.AddLayer<TMyIcoButton>();
        c.SetSkinFile(a.SkinFile);
        return c;
      },
      false}},
    {"RIMAGE",
     {[](TMyForm& f, const TVclAttrib& a) -> TMyControl& {
        // Width and Height come before SetSkinFile, because TMyRoundImage::SetSkinFile scales the
        // picture into a raster of that size.
        auto& c = f.AddLayer<TMyRoundImage>();
        c.Width = a.Width;
        c.Height = a.Height;
        c.SetSkinFile(a.SkinFile);
        return c;
      },
      false}},
    {"PAGEBUTTON",
     {[](TMyForm& f, const TVclAttrib& a) -> TMyControl& {
        auto& c = f.AddLayer<TMyPageButton>();
        c.SetGroupIndex(a.GroupIndex);
        c.SetDown(a.Down, false);
        // This is the form's Handle at build time. UpdateParentHandle passes a later one on to
        // every page button.
        c.SetParentHandle(a.ParentHandle);
        c.SetSkinFile(a.SkinFile);
        return c;
      },
      false}},
    {"IMGBUTTON",
     {[](TMyForm& f, const TVclAttrib& a) -> TMyControl& {
        auto& c = f.AddLayer<TMyImgButton>();
        c.Width = a.Width;
        c.Height = a.Height;
        c.FlatColor = a.FlatColor;
        c.ESkin = a.ActiveSkinFile;
        // Color is taken only when ActiveSkinFile is off.
        if (!c.ESkin) c.Color = a.Color;
        c.SetSkinFile(a.SkinFile);
        return c;
      },
      false}},
};

}  // namespace

TMyForm::TMyForm(platform::Desktop& desktop, platform::Window& host, TMyVclCommon& vcl,
                 TSkinMng* skin_manager)
    : TLayeredSurface(desktop, host), host_(host), vcl_(vcl), skin_manager_(skin_manager) {}

TMyForm::~TMyForm() = default;

// The file must exist on disk, but its text comes from the cache by file name alone. A description
// never loaded into the cache builds nothing.
void TMyForm::SetSkinFile(const std::filesystem::path& path) {
  if (!FileExists(path)) return;
  // Every control's SkinFile and the form's own background are looked up under this folder.
  SkinFolder = path.parent_path().string() + "/";
  const std::string* text = vcl_.FindDescription(path.filename().string());
  if (!text) return;
  TDescription description = TDescription::Parse(*text);
  // Relative positions start afresh for each build, not from the previous description's last
  // control.
  last_left_ = last_top_ = 0;
  // Sections are built in file order, so controls before "Form" resolve W and H against the host's
  // size before it is resized below.
  for (const TDescription::Section& section : description.Sections()) {
    if (!platform::SameTextAscii(section.name, "Form")) {
      BuildControl(description, section);
      continue;
    }
    std::string skin_file(platform::Trim(description.ReadString("Form", "SkinFile")));
    // An empty SkinFile ends the whole build, including every later section.
    if (skin_file.empty()) return;  // no later section is built
    const int32_t width = description.ReadSize("Form", "Width");
    const int32_t height = description.ReadSize("Form", "Height");
    const int32_t style = description.ReadInteger("Form", "Style", 0);
    FormType = description.ReadInteger("Form", "formType", 0);
    try {
      // Style 0 always uses the described picture. Any other style follows the shared skin: a
      // plain colour at the described size, the user's picture, or the described picture when the
      // user's picture is missing.
      if (style == 0) {
        Bitmap().LoadFromFile(SkinFolder + skin_file);
      } else {
        if (vcl_.SkinType == 1) {
          Bitmap().SetSize(width, height);
          Bitmap().Clear(ColorToArgb(vcl_.SkinColor));
        } else if (!vcl_.SkinPic.empty() && FileExists(vcl_.SkinPic)) {
          Bitmap().LoadFromFile(vcl_.SkinPic);
        } else {
          Bitmap().LoadFromFile(SkinFolder + skin_file);
        }
      }
    } catch (const RasterError&) {
      // A background that cannot be read leaves the plain colour; the controls still come.
      Bitmap().SetSize(0, 0);
    }
    // Whether or not its first background could be read, such a window follows the skin: the
    // next skin the user picks repaints it.
    if (style != 0 && skin_manager_) skin_manager_->AddSkinWindow(Handle());
    Invalidate();
    Rect bounds = host_.Bounds();
    // The host keeps its position and takes the described size, whatever size the background
    // picture has.
    host_.SetBounds(Rect::FromSize(bounds.left, bounds.top, width, height));
    SetBounds(0, 0, width, height);
  }
}

void TMyForm::BuildControl(const TDescription& description, const TDescription::Section& section) {
  // Keys are read from the first section of this name, as the description format says.
  const std::string& name = section.name;
  auto str = [&](std::string_view key) { return description.ReadString(name, key); };
  TVclAttrib a;
  a.Name = std::string(platform::Trim(name));
  a.iType = str("iType");
  const Rect host = host_.Bounds();
  // A missing Left gives 0 and also resets last_left_ for the next section. Example: host width
  // 400 and Left "W-70" give 330.
  a.Left = last_left_ = description.Value(name, "Left")
                            ? ResolvePosition(str("Left"), 'W', host.Width(), last_left_)
                            : 0;
  a.Top = last_top_ = description.Value(name, "Top")
                          ? ResolvePosition(str("Top"), 'H', host.Height(), last_top_)
                          : 0;
  a.Width = description.ReadSize(name, "Width");
  a.Height = description.ReadSize(name, "Height");
  a.AlphaValue = description.ReadInteger(name, "AlphaValue", 0);
  a.AStart = description.ReadInteger(name, "AStart", 0);
  a.AEnd = description.ReadInteger(name, "AEnd", 0);
  std::string skin_file = str("SkinFile");
  // A non-empty SkinFile is prefixed with the folder, so "btn.png" becomes SkinFolder + "btn.png".
  a.SkinFile = skin_file.empty() ? std::string() : SkinFolder + skin_file;
  a.Caption = str("Caption");
  a.GroupIndex = description.ReadInteger(name, "GroupIndex", 0);
  a.Tag = description.ReadInteger(name, "Tag", 0);
  a.Down = description.ReadBool(name, "Down", false);
  a.FlatColor = description.ReadInteger(name, "FlatColor", 0xFFFFF);
  a.Color = description.ReadInteger(name, "Color", 0xFFFFFF);
  a.ActiveSkinFile = description.ReadBool(name, "ActiveSkinFile", false);
  a.ParentHandle = Handle();

  // The type is trimmed and upper-cased only for the lookup; iType is passed on as written and
  // upper-cased by AddControl.
  auto builder = kBuilders.find(platform::AsciiUpper(platform::Trim(a.iType)));
  if (builder == kBuilders.end()) return;  // an unknown type is skipped
  TMyControl& control = builder->second.make(*this, a);
  control.Name = a.Name;
  if (!builder->second.places_itself) control.SetPosition(a.Left, a.Top);
  // MaxId returns one above the largest Id, so each control gets a new id.
  controls_.AddControl({controls_.MaxId(), a.iType, a.Name, &control});
}

TMyControl* TMyForm::FindControl(std::string_view name) const {
  return controls_.FindControl(platform::Trim(name));
}

void TMyForm::SetControlClick(std::string_view name, TNotifyEvent handler) {
  controls_.SetClick(platform::Trim(name), std::move(handler));
}

void TMyForm::UpdateParentHandle() {
  controls_.SetParentHandle(Handle());
}

void TMyForm::LayerRemoving(const TSurfaceLayer* layer) {
  controls_.RemoveControl(layer);
}

// Example: with host width 400, a left press at y ≤ 32 and x < 330 starts a drag.
void TMyForm::SurfaceMouseDown(MouseButton button, ShiftState, int x, int y) {
  if (FormType != 1 && button == MouseButton::Left && y <= kDragStripHeight &&
      x < host_.Bounds().Width() - kDragStripRightMargin) {
    Dragging = true;
    DragX = x;
    DragY = y;
  }
}

void TMyForm::SurfaceMouseMove(ShiftState, int x, int y) {
  controls_.TrackHover(x, y);
  if (!Dragging) return;
  Rect b = host_.Bounds();
  // The host moves by the pointer's offset from the press point. Because the surface moves with
  // it, the pointer ends up back at DragX, DragY in surface coordinates. Example: DragX 100 and x
  // 110 move the host 10 right.
  host_.SetBounds(Rect::FromSize(b.left + x - DragX, b.top + y - DragY, b.Width(), b.Height()));
}

void TMyForm::SurfaceMouseUp(MouseButton, ShiftState, int, int) {
  // A release of any button ends the drag.
  Dragging = false;
}

void TMyForm::ApplySkin() {
  // Type 1 refills the current size with the colour, type 2 replaces the background with the
  // picture, and any other type changes nothing and saves nothing.
  if (vcl_.SkinType == 1) {
    Bitmap().SetSize(Width(), Height());
    Bitmap().Clear(ColorToArgb(vcl_.SkinColor));
  } else if (vcl_.SkinType == 2) {
    try {
      TRaster32 picture;
      // Loaded into a separate raster so that a failed load leaves Bitmap() untouched.
      picture.LoadFromFile(vcl_.SkinPic);
      Bitmap().Assign(picture);
    } catch (const RasterError&) {
      return;  // an unreadable picture keeps the background and is not saved as the skin
    }
  } else {
    return;
  }
  Invalidate();
  if (skin_manager_) skin_manager_->SaveSkinConfig();
}

intptr_t TMyForm::OnMessage(uint32_t id, uintptr_t wparam, intptr_t) {
  // wparam carries the group index. The two tests are independent, and the result is always 0.
  if (id == WM_PAGE_GROUP) controls_.ReleaseGroup(static_cast<int32_t>(wparam));
  if (id == WM_SKIN_CHANGED) ApplySkin();
  return 0;
}

}  // namespace marvis
