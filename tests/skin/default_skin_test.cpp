// The six default windows built from the shipped skin on the virtual desktop: every control
// their windows' code looks for is there, and screenshots of each (default, colour skin,
// picture skin) are written as artefacts to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/common/codepage.h"
#include "platform/common/png_codec.h"
#include "skin/buttons.h"
#include "skin/canvas.h"
#include "skin/form.h"
#include "skin/images.h"
#include "skin/skin_fixtures.h"
#include "skin/skin_manager.h"
#include "support/sandbox.h"

namespace marvis {
namespace {

// Folder of the shipped skin descriptions: each window's description is loaded by file name
// relative to it, and each form is pointed at the full path under it.
const std::filesystem::path kSkin = std::filesystem::path(MARVIS_DIST_DIR) / "skin";
// Screenshots and the preset sheet are written here; the test creates the folder before anything
// is written into it.
const std::filesystem::path kArtefacts = std::filesystem::path(MARVIS_ARTEFACTS_DIR) / "skin";

// Captions, font names and edit texts below are written as UTF-8 literals and pass through this
// before they reach a control or an edit box.
std::string Gbk(const char* utf8) {
  return platform::Utf8ToGbk(utf8);
}

// A control the window's code finds or binds, with the kind its code takes it for (a picture
// the window shows items in must be a stretch image, a box it reads a check box).
struct Expected {
  // Section name looked up with FindControl, which the form tests show trims it and ignores case.
  const char* name;
  // Compared exactly with the type string the control reports through Describe().
  const char* type;
};

// One shipped description, the host window's name, the outer size the window must take once the
// form is shown, and the controls it must contain.
struct DefaultWindow {
  const char* description;
  const char* name;
  // Expected size in pixels: checked against the host's bounds, used for the rounded region, as
  // the limit for each control's right edge, and as the minimum size for every preset picture.
  int width, height;
  std::vector<Expected> controls;
};

// Order matters below: built.front() must be the main window, used for the pixel checks, and
// built.back() must be the picker, which the test asserts by name.
const DefaultWindow kWindows[] = {
    {"fMain.ini",
     "Tfrm_Main",
     310,
     660,
     {{"BClose", "Button"},
      {"BMin", "Button"},
      {"B_ChangeSkin", "IcoButton"},
      {"L_Tixian", "HotLabel"},
      {"B_Member", "Button"},
      {"B_zhmx", "Button"},
      {"B_Dingdan", "Button"},
      {"B_SysMsg", "IcoButton"},
      {"B_Fanxian", "Button"},
      {"B_Weibo", "HotLabel"},
      {"B_Sreach", "Button"},
      {"Tab_Taobao", "PageButton"},
      {"Tab_Mall", "PageButton"},
      {"Tab_Temp", "PageButton"},
      {"B_Tweibo", "IcoButton"},
      {"B_Xweibo", "IcoButton"},
      {"RI_Shop", "stimage"}}},
    {"fLogin.ini",
     "Tfrm_Login",
     320,
     270,
     {{"E_UserID", "Edit"},
      {"E_UserPass", "Edit"},
      {"C_SavePass", "CheckBox"},
      {"C_AutoLogin", "CheckBox"},
      {"B_Login", "Button"},
      {"B_Cancel", "Button"},
      {"BClose", "Button"},
      {"BMin", "Button"},
      {"L_RegUser", "HotLabel"},
      {"L_GetPass", "HotLabel"},
      {"L_NewUser", "HotLabel"},
      {"B_Tweibo", "IcoButton"},
      {"B_Xweibo", "IcoButton"}}},
    {"fTake.ini",
     "Tfrm_Takeshop",
     336,
     128,
     {{"Img_Shop", "stimage"}, {"B_GoShop", "Button"}, {"BClose", "Button"}}},
    {"fMsg.ini", "Tfrm_Msg", 218, 168, {{"BClose", "Button"}, {"B_Look", "Button"}}},
    {"fSetform.ini",
     "Tfrm_Setting",
     300,
     226,
     {{"C_AutoRun", "CheckBox"},
      {"C_AutoLogin", "CheckBox"},
      {"C_EnableMsg", "CheckBox"},
      {"C_EnableFanxian", "CheckBox"},
      {"B_Yes", "Button"},
      {"B_Cancel", "Button"},
      {"BClose", "Button"}}},
    {"fSelSkin.ini",
     "Tfrm_Selskin",
     292,
     150,
     {{"BClose", "Button"},
      {"bImg_C1", "ImgButton"},
      {"bImg_C2", "ImgButton"},
      {"bImg_C3", "ImgButton"},
      {"bImg_C4", "ImgButton"},
      {"bImg_C5", "ImgButton"},
      {"bImg_C6", "ImgButton"},
      {"bImg_1", "ImgButton"},
      {"bImg_2", "ImgButton"},
      {"bImg_3", "ImgButton"},
      {"bImg_4", "ImgButton"},
      {"bImg_5", "ImgButton"},
      {"bImg_6", "ImgButton"},
      {"bImg_7", "ImgButton"},
      {"bImg_8", "ImgButton"}}},
};

// What each window's own code adds to its surface, so the screenshots look like the program.
void Dress(const DefaultWindow& w, platform::VirtualDesktop& desktop, TMyForm& form,
           std::vector<std::unique_ptr<platform::EditBox>>& edits,
           std::vector<std::unique_ptr<platform::Browser>>& browsers,
           platform::EditBoxListener& edit_listener) {
  // Adds a label layer at (left, top) with a 9-point font; a nonzero width fixes both sizes and
  // turns auto-size off, otherwise the label keeps auto-size for its caption.
  auto label = [&](const char* name, int left, int top, const char* caption, int width = 0,
                   int height = 0) {
    auto& l = form.AddLayer<TMyLabel>();
    l.Name = name;
    l.Font = TFont{Gbk("宋体"), 9, 0};
    l.Left = left;
    l.Top = top;
    if (width) {
      l.Width = width;
      l.Height = height;
      l.SetAutoSize(false);
    }
    l.SetCaption(Gbk(caption));
  };
  // Each browser is a child of the form's native window and is kept in the caller's vector, so it
  // lives as long as that window's Built entry.
  auto browser = [&](platform::Rect bounds, const char* address) {
    browsers.push_back(desktop.MakeBrowser(form.NativeWindow()));
    browsers.back()->SetBounds(bounds);
    browsers.back()->Navigate(address);
    browsers.back()->Show();
  };
  // w.name is a C string, so it is copied to compare by value; a window with none of these names
  // gets nothing added.
  const std::string name = w.name;
  if (name == "Tfrm_Main") {
    // The edit box is owned by the caller's vector, and every box shares the one listener from the
    // test.
    edits.push_back(desktop.MakeEditBox(form.NativeWindow(), edit_listener));
    edits.back()->SetBounds(platform::Rect::FromSize(31, 158, 172, 18));
    edits.back()->SetText(Gbk("淘宝热卖"));
    edits.back()->Show();
    // Height w.height - 286: for the 660-pixel main window that is 374, so the browser runs from y
    // 220 to 594.
    browser(platform::Rect::FromSize(7, 220, 287, w.height - 286),
            "http://127.0.0.1:8080/SoftConfig/hotshop/hotshop1.html");
    label("ShopLabel", 123, 41, "商品名称--欢迎使用", 179, 33);
    label("L_JiaGe", 120, 75, "价格：￥00.00");
    label("L_Fanxian", 120, 93, "返现：￥00.00");
    // Both footer labels sit 50 pixels above the bottom edge, at y 610 in the main window.
    label("L_UserName", 5, w.height - 50, "用户名：张三");
    label("L_UserName", 130, w.height - 50, "账户总余额：￥12.50");
  } else if (name == "Tfrm_Login") {
    // The controls loop has already asserted that both edits exist, so Find is not checked for
    // null here.
    form.Find<TMyEdit>("E_UserID")->Edit()->SetText(Gbk("张三"));
    // With a password character set, the text in the screenshot is drawn masked.
    form.Find<TMyEdit>("E_UserPass")->Edit()->SetPasswordChar('*');
    form.Find<TMyEdit>("E_UserPass")->Edit()->SetText("secret");
    auto& gz = form.AddLayer<TMyLabel>();
    // The third font field is a packed colour here, where the label helper always passes 0.
    gz.Font = TFont{Gbk("宋体"), 9, 20 | 131 << 8 | 255 << 16};
    // A fixed 70 by 33 box, with auto-size turned off so the caption cannot resize it.
    gz.Left = 10, gz.Top = 233, gz.Width = 70, gz.Height = 33;
    gz.SetAutoSize(false);
    gz.SetCaption(Gbk("分享Marvisto:"));
  } else if (name == "Tfrm_Takeshop") {
    label("ShopLabel", 121, 31, "2026新款韩版修身连衣裙 女装秋冬季长袖打底裙", 208, 33);
    label("L_JiaGe", 120, 75, "价格：129.00 RMB");
    label("L_Fanxian", 120, 93, "返现：9.26 RMB");
  } else if (name == "Tfrm_Msg") {
    // The browser takes 214 of the window's 218 pixels of width, starting 2 pixels in.
    browser(platform::Rect::FromSize(2, 40, 214, 92),
            "http://127.0.0.1:8080/SoftConfig/SysMsg/Msg.html");
  }
}

TEST(DefaultSkin, EveryWindowBuildsWithItsControls) {
  // WritePng needs the folder to exist.
  std::filesystem::create_directories(kArtefacts);
  test::Sandbox sandbox;
  // A picture skin: a soft diagonal gradient.
  auto picture = sandbox / "PicSkin/{demo}.png";
  // A 400 by 700 picture, larger than the widest (336) and tallest (660) window, so it covers each
  // one. Only red changes, with x: from 120 at x 0 to 219 at x 399. Green stays 90, blue 160 and
  // alpha full.
  test::WriteStripPng(picture, 400, 700, [](int x) {
    return 0xFF000000u | static_cast<uint32_t>(120 + x / 4) << 16 | 90u << 8 | 160u;
  });

  // Routes the virtual desktop's text drawing and measuring to the platform functions, so captions
  // appear in the screenshots.
  platform::VirtualConfig config;
  config.text_renderer = DrawPlatformText;
  config.text_extent = PlatformTextExtent;
  platform::VirtualDesktop desktop(config);
  TMyVclCommon vcl(kSkin);
  for (const DefaultWindow& w : kWindows)
    vcl.LoadDescription(w.description);
  // A description whose file is missing is not loaded, so a count of six means every shipped file
  // was found.
  ASSERT_EQ(vcl.Descriptions().size(), std::size(kWindows))
      << "the build writes the six descriptions";
  // Type 1 uses a plain colour; type 2, set further down, uses SkinPic.
  vcl.SkinType = 1;
  vcl.SkinColor = 0xD27D2D;  // the shipped blue
  // The manager is rooted in the sandbox, so its history and configuration are read there. Its
  // main-window callback returns no window, so only registered windows are notified.
  TSkinMng skins(desktop, vcl, sandbox.root(), [] { return platform::kNoWindow; });
  platform::EditBoxListener edit_listener;

  // Host, form and children are held through unique_ptr, so the references a form keeps to its
  // host window stay valid while the vector grows.
  struct Built {
    const DefaultWindow* window;
    std::unique_ptr<test::HostWindow> host;
    std::unique_ptr<TMyForm> form;
    std::vector<std::unique_ptr<platform::EditBox>> edits;
    std::vector<std::unique_ptr<platform::Browser>> browsers;
  };
  std::vector<Built> built;
  for (const DefaultWindow& w : kWindows) {
    // The host starts at 10 by 10; the size checks below show the description's size taking over.
    Built b{&w, std::make_unique<test::HostWindow>(desktop, 10, 10, w.name), nullptr, {}, {}};
    // Passing the skin manager lets the form follow skin changes.
    b.form = std::make_unique<TMyForm>(desktop, *b.host->window, vcl, &skins);
    b.form->SetSkinFile(kSkin / w.description);
    b.form->Show();
    // The rounded region only shapes the host; it is one pixel larger than the window on each
    // axis.
    b.host->window->SetRegion(platform::Region::RoundRect(0, 0, w.width + 1, w.height + 1, 9, 9));
    EXPECT_EQ(b.host->window->Bounds().Width(), w.width) << w.description;
    EXPECT_EQ(b.host->window->Bounds().Height(), w.height) << w.description;
    for (const Expected& control : w.controls) {
      TMyControl* c = b.form->FindControl(control.name);
      ASSERT_NE(c, nullptr) << w.description << " lacks " << control.name;
      EXPECT_EQ(c->Describe().type, control.type) << w.description << ": " << control.name;
      // A zero area most likely means the control's picture did not load, as the failure message
      // says.
      EXPECT_GT(c->Width * c->Height, 0)
          << w.description << ": " << control.name << " has no size (missing picture?)";
      // Up to 2 pixels past the window's right edge are allowed.
      EXPECT_LE(c->Right(), w.width + 2) << w.description << ": " << control.name << " sticks out";
    }
    // Dressing comes after the checks, so the added labels and children cannot satisfy them.
    Dress(w, desktop, *b.form, b.edits, b.browsers, edit_listener);
    built.push_back(std::move(b));
  }

  // Screenshots every built window into a file named after it plus the suffix. More than 50
  // distinct colours rules out a flat fill.
  auto shoot = [&](const char* suffix) {
    for (Built& b : built) {
      platform::Image image = desktop.ScreenshotWindow(b.host->window->Handle());
      platform::WritePng(kArtefacts / (std::string(b.window->name) + suffix + ".png"), image);
      // A real picture, not one colour: the controls drew something.
      std::set<uint32_t> colours(image.pixels.begin(), image.pixels.end());
      EXPECT_GT(colours.size(), 50u) << b.window->name << suffix;
    }
  };
  shoot("");
  // Point (150, 25) of the main window is where the test expects the skin's own colour, converted
  // to ARGB, to show.
  const uint32_t blue = ColorToArgb(0xD27D2D);
  EXPECT_EQ(desktop.ScreenshotWindow(built[0].host->window->Handle()).At(150, 25), blue)
      << "the skin colour shows";

  // Changing the setting alone redraws nothing; NotifySkinChanged is what brings the new colour to
  // the forms.
  vcl.SkinColor = 0x8254E8;  // the picker's pink
  skins.NotifySkinChanged();
  shoot("-colour");
  EXPECT_EQ(desktop.ScreenshotWindow(built[0].host->window->Handle()).At(150, 25),
            ColorToArgb(0x8254E8));

  // In the gradient, red at x 150 is 120 + 37 = 157, so the pixel can no longer be the pink.
  vcl.SkinType = 2;
  vcl.SkinPic = picture.string();
  skins.NotifySkinChanged();
  shoot("-picture");
  EXPECT_NE(desktop.ScreenshotWindow(built[0].host->window->Handle()).At(150, 25),
            ColorToArgb(0x8254E8));

  // The picker's seven picture slots ship preset pictures. A slot makes the picture it shows
  // every window's skin, drawn 1:1 from the top-left: each must cover the largest window. The
  // pictures, and the main window in each below them, are put side by side in one picture to
  // look at.
  int widest = 0, tallest = 0;
  // With the shipped sizes this gives a width of 336 and a height of 660.
  for (const DefaultWindow& w : kWindows)
    widest = std::max(widest, w.width), tallest = std::max(tallest, w.height);
  // The picker's slots are read from the last built window.
  const Built& picker = built.back();
  ASSERT_EQ(std::string(picker.window->name), "Tfrm_Selskin");
  const Built& main = built.front();
  // Cells of 346 by 670 pixels with a 10-pixel margin: the sheet is 2432 by 1350 and starts white.
  const int cell_width = widest + 10, cell_height = tallest + 10;
  platform::Image sheet(7 * cell_width + 10, 2 * cell_height + 10, 0xFFFFFFFF);
  // Copies at most widest by tallest pixels of the image, clipped so a larger preset cannot spill
  // into a neighbour. Column 2, row 1, for example, starts at (702, 680).
  auto paste = [&](const platform::Image& image, int column, int row) {
    for (int y = 0; y < std::min(image.height, tallest); ++y)
      for (int x = 0; x < std::min(image.width, widest); ++x)
        sheet.pixels[static_cast<size_t>(10 + row * cell_height + y) * sheet.width + 10 +
                     column * cell_width + x] = image.At(x, y);
  };
  // Only slots 1 to 7 are checked, although the picker also has bImg_8.
  for (int i = 1; i <= 7; ++i) {
    const std::string slot = "bImg_" + std::to_string(i);
    std::string shown;
    // If the state has no skin_file entry, shown stays empty and the file-name check below fails.
    for (const auto& [key, value] : picker.form->FindControl(slot)->Describe().state)
      if (key == "skin_file") shown = value;
    EXPECT_EQ(std::filesystem::path(shown).filename(), "preset_" + std::to_string(i) + ".jpg")
        << slot;
    TRaster32 preset;
    // The preset must be a readable picture.
    ASSERT_NO_THROW(preset.LoadFromFile(shown)) << slot;
    EXPECT_GE(preset.Width(), widest) << slot;
    EXPECT_GE(preset.Height(), tallest) << slot;

    vcl.SkinPic = shown;  // what the slot's click does
    vcl.SkinType = 2;
    skins.NotifySkinChanged();
    for (const Built& b : built) {
      // Every form's bitmap takes the preset's width and its pixel at (3, 3), which is what
      // drawing 1:1 from the top-left corner gives.
      EXPECT_EQ(b.form->Bitmap().Width(), preset.Width()) << slot << " on " << b.window->name;
      EXPECT_EQ(b.form->Bitmap().Pixel(3, 3), preset.Pixel(3, 3))
          << slot << " on " << b.window->name;
    }
    paste(preset.ToImage(), i - 1, 0);
    paste(desktop.ScreenshotWindow(main.host->window->Handle()), i - 1, 1);
  }
  platform::WritePng(kArtefacts / "presets.png", sheet);
  // The loop left the seventh preset as the skin.
  shoot("-preset");  // every window in the last preset
}

}  // namespace
}  // namespace marvis
