// Descriptions, the control manager and skinned forms driven through the virtual desktop.
#include "skin/form.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>

#include "skin/buttons.h"
#include "skin/images.h"
#include "skin/skin_fixtures.h"
#include "skin/skin_manager.h"
#include "support/sandbox.h"

namespace marvis {
namespace {

// Input uses CRLF lines. The comment line and the key before the first section are not read, and
// the repeated [B_Login] header makes a section of its own, giving four.
TEST(Descriptions, ValuesAsTheBuildReadsThem) {
  TDescription d = TDescription::Parse(
      "; comment\r\nignored=before any section\r\n[form]\r\nSkinFile = back.png "
      "\r\nWidth=300\r\nHeight=200\r\n"
      "[B_Login]\r\niType=button\r\nLeft=W-70\r\nTop=H+5\r\nWidth=abc\r\nDown=1\r\nDown=0\r\n"
      "[Img]\r\nLeft= w - 70 \r\nColor=0x0000FF\r\nFlatColor=$FF0000\r\nDown=true\r\nHeight=\r\n"
      "[B_Login]\r\niType=Label\r\n");
  EXPECT_EQ(d.Sections().size(), 4u);
  EXPECT_EQ(d.ReadString("FORM", "skinfile"), "back.png")
      << "section names in any case, values trimmed";
  // A letter followed by a signed offset resolves against the size given: W-70 on 300 gives 230,
  // H+5 on 200 gives 205, and spaces and lower case are accepted as well.
  EXPECT_EQ(ResolvePosition(d.ReadString("B_Login", "Left"), 'W', 300, 0), 230);
  EXPECT_EQ(ResolvePosition(d.ReadString("B_Login", "Top"), 'H', 200, 0), 205);
  EXPECT_EQ(ResolvePosition(d.ReadString("Img", "Left"), 'W', 300, 0), 230);
  // Text with no letter gives 0, while a letter with no sign returns the previous value passed in,
  // here 7.
  EXPECT_EQ(ResolvePosition("abc", 'W', 300, 7), 0);
  EXPECT_EQ(ResolvePosition("W70", 'W', 300, 7), 7)
      << "a letter without a sign keeps the previous value";
  EXPECT_EQ(d.ReadSize("B_Login", "Width"), 0) << "not a number";
  EXPECT_EQ(d.ReadSize("Img", "Height"), 0) << "empty";
  // Of two Down keys in one section, the first, 1, is the one read.
  EXPECT_TRUE(d.ReadBool("B_Login", "Down", false)) << "the first key of a name counts";
  EXPECT_FALSE(d.ReadBool("Img", "Down", false)) << "\"true\" is not a number";
  // Both a 0x prefix and a $ prefix read as hexadecimal; a key the section lacks returns the
  // default.
  EXPECT_EQ(d.ReadInteger("Img", "Color", 0xFFFFFF), 0x0000FF) << "red";
  EXPECT_EQ(d.ReadInteger("Img", "FlatColor", 0xFFFFF), 0xFF0000) << "blue";
  EXPECT_EQ(d.ReadInteger("B_Login", "FlatColor", 0xFFFFF), 0xFFFFF);
  // The second B_Login section's iType=Label is never seen.
  EXPECT_EQ(d.ReadString("B_Login", "iType"), "button")
      << "the second B_Login section reads the first one's keys";
}

TEST(Descriptions, CacheLooksUpNamesExactly) {
  test::Sandbox sandbox;
  test::WriteFile(sandbox / "fMain.ini", "[Form]\r\n");
  TMyVclCommon vcl(sandbox.root());
  // Surrounding spaces in the file name are trimmed; a missing file is skipped without an error.
  vcl.LoadDescription(" fMain.ini ");
  vcl.LoadDescription("missing.ini");
  ASSERT_EQ(vcl.Descriptions().size(), 1u);
  EXPECT_NE(vcl.FindDescription("fMain.ini"), nullptr);
  EXPECT_EQ(vcl.FindDescription("fmain.ini"), nullptr) << "case-sensitive";
  // With no configuration read, SkinType stays 1.
  EXPECT_EQ(vcl.SkinType, 1);
}

// MaxId starts at 0 and grows by one with each AddControl. Names that differ only in case are all
// kept, and look-ups return the first one added.
TEST(ControlManager, RegistryRules) {
  platform::VirtualDesktop desktop;
  test::HostWindow host(desktop, 300, 200);
  TLayeredSurface surface(desktop, *host.window);
  TControlMng mng;
  EXPECT_EQ(mng.MaxId(), 0);
  auto& edit = surface.AddLayer<TMyEdit>();
  auto& button = surface.AddLayer<TMyButton>();
  auto& other = surface.AddLayer<TMyButton>();
  mng.AddControl({mng.MaxId(), "Edit", "B_Login", &edit});
  mng.AddControl({mng.MaxId(), "button", "B_Login", &button});
  mng.AddControl({mng.MaxId(), "Button", "b_login", &other});
  EXPECT_EQ(mng.MaxId(), 3);
  EXPECT_EQ(mng.FindControl("b_login"), &edit) << "the first built, without regard to case";
  int clicks = 0;
  // The edit was added first but does not take clicks, so the handler goes to the first button and
  // not to the second.
  mng.SetClick("B_LOGIN", [&](TMyControl* sender) { clicks += sender == &button; });
  button.MouseUp(MouseButton::Left, 0, 0, 0);
  other.MouseUp(MouseButton::Left, 0, 0, 0);
  EXPECT_EQ(clicks, 1) << "the handler went to the first clickable one";

  // The button spans x 10 to 60. Hover excludes both edges, so only x 11 to 59 at y 20 counts.
  button.Left = 10, button.Width = 50, button.Top = 10, button.Height = 20;
  for (auto [x, expected] : {std::pair{10, false}, {11, true}, {59, true}, {60, false}}) {
    mng.TrackHover(x, 20);
    EXPECT_EQ(button.Hover(), expected) << "x = " << x;
  }
}

// Writes four strip pictures and a description, then shows a form built from it with no skin
// manager. B_Top comes before [Form] on purpose, and Lbl has a type the form does not build.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto strip = [](int x) { return 0xFF000000u | static_cast<uint32_t>(x * 3); };
    test::WriteStripPng(sandbox_ / "skin/back.png", 300, 200, strip);
    test::WriteStripPng(sandbox_ / "skin/button.png", 80, 20, strip);
    test::WriteStripPng(sandbox_ / "skin/check.png", 64, 16, strip);
    test::WriteStripPng(sandbox_ / "skin/tab.png", 90, 20, strip);
    test::WriteFile(
        sandbox_ / "skin/fTest.ini",
        "[B_Top]\r\niType=Button\r\nLeft=W-10\r\nTop=2\r\nSkinFile=button.png\r\n"
        "[Form]\r\nSkinFile=back.png\r\nWidth=300\r\nHeight=200\r\nStyle=0\r\n"
        "[BClose]\r\niType=Button\r\nLeft=W-30\r\nTop=5\r\nSkinFile=button.png\r\n"
        "[B_Ok]\r\niType=button\r\nLeft=100\r\nTop=100\r\nSkinFile=button.png\r\n"
        "[C_Save]\r\niType=CheckBox\r\nLeft=10\r\nTop=150\r\nSkinFile=check.png\r\nCaption=save\r\n"
        "[Tab_A]\r\niType=PageButton\r\nLeft=10\r\nTop=60\r\nGroupIndex=1\r\nDown=1\r\nSkinFile="
        "tab.png\r\n"
        "[Tab_B]\r\niType=PageButton\r\nLeft=50\r\nTop=60\r\nGroupIndex=1\r\nSkinFile=tab.png\r\n"
        "[Tab_C]\r\niType=PageButton\r\nLeft=90\r\nTop=60\r\nGroupIndex=2\r\nDown=1\r\nSkinFile="
        "tab.png\r\n"
        "[Lbl]\r\niType=Label\r\n");
    vcl_.LoadDescription("fTest.ini");
    form_ = std::make_unique<TMyForm>(desktop_, *host_.window, vcl_, nullptr);
    form_->SetSkinFile(sandbox_ / "skin/fTest.ini");
    form_->Show();
  }
  // Press adds (100, 100), the origin ResetPosition sets; Move and Release use the current bounds,
  // so they follow a drag in progress.
  void Press(int x, int y, MouseButton b = MouseButton::Left) {
    desktop_.MouseDown({100 + x, 100 + y}, b);
  }
  void Move(int x, int y) { desktop_.MouseMove({Bounds().left + x, Bounds().top + y}); }
  void Release(int x, int y, MouseButton b = MouseButton::Left) {
    desktop_.MouseUp({Bounds().left + x, Bounds().top + y}, b);
  }
  platform::Rect Bounds() { return host_.window->Bounds(); }
  void ResetPosition() { host_.window->SetBounds(platform::Rect::FromSize(100, 100, 300, 200)); }

  test::Sandbox sandbox_;
  platform::VirtualDesktop desktop_;
  test::HostWindow host_{desktop_, 10, 10};
  TMyVclCommon vcl_{sandbox_ / "skin"};
  std::unique_ptr<TMyForm> form_;
};

TEST_F(FormTest, BuildsSizeAndControlsFromTheDescription) {
  EXPECT_EQ(Bounds().Width(), 300);
  EXPECT_EQ(Bounds().Height(), 200);
  // Nine sections minus Form and Lbl leave seven controls.
  EXPECT_EQ(form_->Controls().Count(), 7) << "Label is not a type";
  // Look-up trims the name and ignores case. W-10 resolved against the host's width of 10 at that
  // point gives 0.
  EXPECT_EQ(form_->FindControl(" b_top ")->Left, 0)
      << "W-10 before Form: against the window's size then (10)";
  EXPECT_EQ(form_->FindControl("BClose")->Left, 270);
  EXPECT_EQ(form_->Find<TMyCheckBox>("C_Save")->Caption, "save");
  // The button picture is 80 pixels wide, but the control takes 20.
  EXPECT_EQ(form_->Find<TMyButton>("B_Ok")->Width, 20);
}

// The window's code may take a control off the surface; the registry forgets it at once, so
// later look-ups, clicks and pointer moves never reach the freed layer (ASan would see it).
TEST_F(FormTest, AControlRemovedFromTheSurfaceLeavesTheRegistry) {
  TMyControl* ok = form_->FindControl("B_Ok");
  ASSERT_NE(ok, nullptr);
  form_->RemoveLayer(ok);
  EXPECT_EQ(form_->FindControl("B_Ok"), nullptr);
  EXPECT_EQ(form_->Controls().Count(), 6);
  form_->SetControlClick("B_Ok", [](TMyControl*) { FAIL() << "no control takes this"; });
  // Each of the three steps would reach a freed layer if the registry still held B_Ok.
  Move(110, 110);  // where B_Ok was: hover tracking walks the registry
  Press(110, 110);
  Release(110, 110);
  EXPECT_NE(form_->FindControl("BClose"), nullptr) << "the others stay";
}

TEST_F(FormTest, DraggingByTheTopStrip) {
  struct Case {
    int x, y;
    MouseButton button;
    bool drags;
  };
  // Only a left-button press with y below 33 and x below 230 (outside the right 70 pixels of 300)
  // starts a drag. A drag by (15, 7) moves the window to (115, 107).
  const Case kCases[] = {{10, 32, MouseButton::Left, true},
                         {10, 33, MouseButton::Left, false},
                         {229, 10, MouseButton::Left, true},
                         {230, 10, MouseButton::Left, false},
                         {10, 10, MouseButton::Right, false}};
  for (const Case& c : kCases) {
    ResetPosition();
    Press(c.x, c.y, c.button);
    Move(c.x + 15, c.y + 7);
    Release(c.x + 15, c.y + 7, c.button);
    EXPECT_EQ(Bounds().left != 100, c.drags) << c.x << "," << c.y;
    if (c.drags) {
      EXPECT_EQ(Bounds(), platform::Rect::FromSize(115, 107, 300, 200));
    }
  }
  // Form type 1 turns dragging off everywhere.
  form_->FormType = 1;
  ResetPosition();
  Press(10, 10);
  Move(40, 40);
  Release(40, 40);
  EXPECT_EQ(Bounds().left, 100) << "formType 1 never drags";
}

TEST_F(FormTest, APressOnATopStripButtonClicksAndDrags) {
  int clicks = 0;
  form_->SetControlClick("BClose", [&](TMyControl*) { ++clicks; });
  form_->FormType = 0;
  // BClose lies at 270 (in the right 70 pixels, which never drag); a button in the strip
  // further left both drags and clicks.
  form_->SetControlClick("B_Top", [&](TMyControl*) { ++clicks; });
  auto* top = form_->FindControl("B_Top");
  // Moving B_Top to (100, 5) puts it inside the strip that drags, so one press there both drags
  // the window by 20 and clicks.
  top->SetPosition(100, 5);
  Press(105, 10);
  Move(125, 20);
  Release(125, 20);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Bounds().left, 120);
  ResetPosition();
  // BClose at 270 is in the right 70 pixels: the press clicks it, and the window stays where it
  // is.
  Press(275, 10);
  Move(285, 20);
  Release(285, 20);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(Bounds().left, 100);
}

// A close button frees its form and the window under it from its own click handler, through
// Defer. The click's release goes on through the surface after the handler (the form ends its
// drag), so a form freed inside the handler would be used after it is gone: AddressSanitizer
// stops this test when the handler frees the form itself.
TEST_F(FormTest, AButtonFreesItsFormAndWindowFromItsClickThroughDefer) {
  const platform::WindowHandle surface = form_->Handle(), host = host_.window->Handle();
  int clicks = 0;
  form_->SetControlClick("B_Ok", [&](TMyControl*) {
    ++clicks;
    // Defer only queues the freeing; it runs later, in ProcessPending, after the release has
    // finished with the form.
    desktop_.Defer([&] {
      form_.reset();
      host_.window.reset();
    });
  });
  Press(105, 105);
  Release(105, 105);
  EXPECT_EQ(clicks, 1);
  ASSERT_NE(form_, nullptr) << "freed inside its own click";
  desktop_.ProcessPending();
  EXPECT_EQ(form_, nullptr);
  // Empty class names show that both native windows are gone.
  EXPECT_EQ(desktop_.ClassName(surface), "");
  EXPECT_EQ(desktop_.ClassName(host), "");
  // The pointer goes on over the place where the form was.
  desktop_.MouseMove({206, 206});
  desktop_.MouseDown({206, 206}, MouseButton::Left);
  desktop_.MouseUp({206, 206}, MouseButton::Left);
  EXPECT_EQ(clicks, 1);
}

TEST_F(FormTest, PageGroupsAndCheckBoxes) {
  auto* a = form_->Find<TMyPageButton>("Tab_A");
  auto* b = form_->Find<TMyPageButton>("Tab_B");
  auto* c = form_->Find<TMyPageButton>("Tab_C");
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(a->Down());
  // Pressing Tab_B lowers Tab_A in group 1; Tab_C, in group 2, is untouched.
  Press(55, 65);
  Release(55, 65);
  EXPECT_FALSE(a->Down());
  EXPECT_TRUE(b->Down());
  EXPECT_TRUE(c->Down()) << "another group stays down";
  // WM_PAGE_GROUP with 2 as its first parameter raises every button of group 2.
  desktop_.Send(form_->Handle(), WM_PAGE_GROUP, 2, 0);
  EXPECT_FALSE(c->Down());

  auto* check = form_->Find<TMyCheckBox>("C_Save");
  // Only the right button is used, and it toggles the check box.
  Press(12, 152, MouseButton::Right);
  Release(12, 152, MouseButton::Right);
  EXPECT_TRUE(check->Checked()) << "a right-button release toggles a check box";
  auto* ok = form_->Find<TMyButton>("B_Ok");
  int clicks = 0;
  form_->SetControlClick("B_Ok", [&](TMyControl*) { ++clicks; });
  Press(105, 105, MouseButton::Right);
  Release(105, 105, MouseButton::Right);
  EXPECT_EQ(clicks, 0) << "but not a button";
  ok->SetEnabled(true);
  Press(105, 105);
  Release(105, 105);
  EXPECT_EQ(clicks, 0) << "Enabled true blocks the click";
  // With enabled set to false, a press on B_Ok that is released away from it, at (250, 190), still
  // counts as a click.
  ok->SetEnabled(false);
  Press(105, 105);
  Move(250, 190);
  Release(250, 190);
  EXPECT_EQ(clicks, 1) << "pressed on, released off: still a click";
}

TEST(SkinManager, HistoryAndConfig) {
  test::Sandbox sandbox;
  std::filesystem::create_directories(sandbox / "PicSkin");
  // Records are 260 bytes, so 600 bytes hold two whole records and 80 spare bytes. The first has
  // number 7, name length 3 and name "a.j"; the second has number 9 and the one-character name
  // "b".
  std::string records(600, '\0');
  records[0] = 7;
  records[4] = 3;
  records.replace(5, 3, "a.j");
  records[260] = 9;
  records[264] = 1;
  records[265] = 'b';
  test::WriteFile(sandbox / "PicSkin/skin.dat", records);
  // SkinType, SkinPic and SkinColor are read from the [SkinConfig] section of Config.ini under the
  // root.
  test::WriteFile(sandbox / "Config.ini",
                  "[SkinConfig]\r\nSkinType=2\r\nSkinPic=/old.jpg\r\nSkinColor=255\r\n");
  platform::VirtualDesktop desktop;
  TMyVclCommon vcl(sandbox / "skin");
  TSkinMng manager(desktop, vcl, sandbox.root(), [] { return platform::kNoWindow; });
  ASSERT_EQ(manager.History().size(), 2u) << "600 bytes: two records";
  EXPECT_EQ(manager.History()[0].Name, "a.j");
  EXPECT_EQ(vcl.SkinType, 2);
  EXPECT_EQ(vcl.SkinColor, 255);
  // The new record is numbered one past the last, giving 10. The name is cut to 255 characters,
  // the most a one-byte length holds.
  manager.AddSkinPic(std::string(300, 'n'));
  EXPECT_EQ(manager.History().back().Number, 10);
  EXPECT_EQ(manager.History().back().Name.size(), 255u);
  EXPECT_EQ(test::ReadFile(sandbox / "PicSkin/skin.dat").size(), 3u * 260)
      << "the partial record is dropped";

  vcl.SkinType = 1;
  vcl.SkinColor = 0x00FF00;
  manager.SaveSkinConfig();
  std::string config = test::ReadFile(sandbox / "Config.ini");
  EXPECT_NE(config.find("SkinType=1"), std::string::npos);
  // Colours are written in decimal: 0x00FF00 becomes 65280.
  EXPECT_NE(config.find("SkinColor=65280"), std::string::npos);
  EXPECT_NE(config.find("SkinPic=/old.jpg"), std::string::npos) << "the key not in use is kept";

  test::Sandbox empty;
  std::filesystem::create_directories(empty / "PicSkin");
  TSkinMng fresh(desktop, vcl, empty.root(), [] { return platform::kNoWindow; });
  fresh.AddSkinPic("first.jpg");
  // With an empty history, numbering starts at 2.
  EXPECT_EQ(fresh.History().front().Number, 2) << "the first picture is number 2";
  fresh.SaveSkinConfig();
  EXPECT_FALSE(std::filesystem::exists(empty / "Config.ini")) << "saving never creates the file";
}

// A window that follows the skin does so even when its first background could not be read;
// one that does not follow it is not registered by a failure either.
TEST(SkinManager, AFollowingWindowIsRegisteredWhateverItsFirstBackground) {
  struct Case {
    const char* label;
    int style;
    const char* picture;  // the description's own background, or nullptr for none on disk
    bool follows;
  };
  const Case kCases[] = {
      {"Style 1, its picture missing", 1, nullptr, true},
      {"Style 1, its picture damaged", 1, "not a picture", true},
      {"Style 0, its picture damaged", 0, "not a picture", false},
  };
  for (const Case& c : kCases) {
    test::Sandbox sandbox;
    if (c.picture) test::WriteFile(sandbox / "skin/back.png", c.picture);
    test::WriteFile(sandbox / "skin/fWin.ini",
                    "[Form]\r\nSkinFile=back.png\r\nWidth=120\r\nHeight=80\r\nStyle=" +
                        std::to_string(c.style) + "\r\n");
    platform::VirtualDesktop desktop;
    test::HostWindow host(desktop, 10, 10);
    TMyVclCommon vcl(sandbox / "skin");
    vcl.LoadDescription("fWin.ini");
    // Picture type with a missing picture: the description's own background is used, and here that
    // fails too, so the bitmap starts empty.
    vcl.SkinType = 2;
    vcl.SkinPic = (sandbox / "PicSkin/gone.jpg").string();  // missing: the own picture is used
    TSkinMng skins(desktop, vcl, sandbox.root(), [] { return platform::kNoWindow; });
    TMyForm form(desktop, *host.window, vcl, &skins);
    form.SetSkinFile(sandbox / "skin/fWin.ini");
    EXPECT_TRUE(form.Bitmap().Empty()) << c.label;
    const auto& windows = skins.SkinWindows();
    // Only Style 1 puts the form in the manager's list, whether or not its background loaded.
    EXPECT_EQ(std::find(windows.begin(), windows.end(), form.Handle()) != windows.end(), c.follows)
        << c.label;

    vcl.SkinType = 1;
    vcl.SkinColor = 0x0000FF;
    skins.NotifySkinChanged();
    // The follow-up colour skin fills a following form's bitmap, so pixel (5, 5) shows the new
    // colour; a form that does not follow stays empty.
    EXPECT_EQ(!form.Bitmap().Empty() && form.Bitmap().Pixel(5, 5) == ColorToArgb(0x0000FF),
              c.follows)
        << c.label << ": the next skin reaches it";
  }
}

// Builds one kRecordSize-byte record: the number little-endian in bytes 0 to 3, the name's length
// in byte 4, the name from byte 5, and zeros after it.
std::string Record(int32_t number, std::string_view name) {
  std::string r(TSkinMng::kRecordSize, '\0');
  for (int i = 0; i < 4; ++i)
    r[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(number) >> (8 * i));
  r[4] = static_cast<char>(name.size());
  r.replace(5, name.size(), name);
  return r;
}

// A damaged or hostile "skin.dat" gives what it can: every whole record, kept as it is so that
// numbering and rewriting stay as they were, but only a plain name of an existing file in the
// picture-skin folder leads to a picture.
TEST(SkinManager, DamagedHistories) {
  using Setup = std::function<void(const std::filesystem::path& root)>;
  auto list = [](std::string bytes) -> Setup {
    return [bytes](const std::filesystem::path& root) {
      test::WriteFile(root / "PicSkin/skin.dat", bytes);
    };
  };
  // Nine records numbered 3 to 11 by position; the index comes from the bytes already added,
  // divided by 260.
  std::string names_outside;
  for (std::string_view name :
       {std::string_view("../escape.jpg"), std::string_view("sub/x.jpg"),
        std::string_view("sub\\x.jpg"), std::string_view("."), std::string_view(".."),
        std::string_view("a\0b.jpg", 7), std::string_view(""), std::string_view("\xB1\x5C.jpg"),
        std::string_view("ok.jpg")})
    names_outside += Record(static_cast<int32_t>(names_outside.size() / 260 + 3), name);
  std::string long_list;
  // kMaxRecords + 3 records numbered from 1, all with the same name.
  for (int32_t i = 1; i <= static_cast<int32_t>(TSkinMng::kMaxRecords) + 3; ++i)
    long_list += Record(i, "p.jpg");

  struct Case {
    const char* label;
    Setup setup;
    size_t records;
    std::vector<std::string> usable;  // names that lead to a picture
    std::optional<int32_t> next;      // number AddSkinPic gives; none: it fails
  };
  // next is one past the last number in the file, wrapping from INT32_MAX to INT32_MIN. In the
  // long list the records kept are the last kMaxRecords, so next is kMaxRecords + 4.
  const Case kCases[] = {
      {"a partial record at the end",
       list(Record(7, "a.jpg") + Record(9, "b.jpg") + std::string(80, 'x')),
       2,
       {"a.jpg"},
       10},
      {"names that would lead out of the folder, or nowhere",
       list(names_outside),
       9,
       {"\xB1\x5C.jpg", "ok.jpg"},
       12},
      {"the last number at its limit", list(Record(INT32_MAX, "a.jpg")), 1, {"a.jpg"}, INT32_MIN},
      {"more records than are read",
       list(long_list),
       TSkinMng::kMaxRecords,
       {"p.jpg"},
       static_cast<int32_t>(TSkinMng::kMaxRecords) + 4},
      {"a folder in its place",
       [](const std::filesystem::path& root) {
         // A folder or a pipe in the history's place yields no records, and AddSkinPic then throws
         // without replacing it; the pipe is never opened in a way that waits for a writer.
         std::filesystem::create_directories(root / "PicSkin/skin.dat");
       },
       0,
       {},
       std::nullopt},
      {"a pipe in its place, which is not waited on",
       [](const std::filesystem::path& root) {
         ASSERT_EQ(mkfifo((root / "PicSkin/skin.dat").c_str(), 0600), 0);
       },
       0,
       {},
       std::nullopt},
  };
  for (const Case& c : kCases) {
    test::Sandbox sandbox;
    // Every file a record names exists, inside the folder or where a name would lead.
    for (const char* file :
         {"PicSkin/a.jpg", "PicSkin/ok.jpg", "PicSkin/p.jpg", "PicSkin/\xB1\x5C.jpg",
          "PicSkin/sub/x.jpg", "PicSkin/a", "escape.jpg"})
      test::WriteFile(sandbox / file, "picture");
    c.setup(sandbox.root());
    const auto list_path = sandbox / "PicSkin/skin.dat";
    // For a folder or a pipe there are no bytes to compare against.
    const std::string before =
        std::filesystem::is_regular_file(list_path) ? test::ReadFile(list_path) : std::string();
    platform::VirtualDesktop desktop;
    TMyVclCommon vcl(sandbox / "skin");
    TSkinMng manager(desktop, vcl, sandbox.root(), [] { return platform::kNoWindow; });
    ASSERT_EQ(manager.History().size(), c.records) << c.label;
    std::vector<std::string> usable;
    for (const TSkinRecord& record : manager.History())
      if (auto path = manager.PicturePath(record)) {
        EXPECT_EQ(*path, sandbox / "PicSkin" / record.Name) << c.label;
        if (std::find(usable.begin(), usable.end(), record.Name) == usable.end())
          usable.push_back(record.Name);
      }
    EXPECT_EQ(usable, c.usable) << c.label;

    if (!c.next) {
      const auto type = std::filesystem::symlink_status(list_path).type();
      EXPECT_THROW(manager.AddSkinPic("new.jpg"), SkinError) << c.label;
      EXPECT_TRUE(manager.History().empty()) << c.label;
      EXPECT_EQ(std::filesystem::symlink_status(list_path).type(), type) << c.label << ": left";
      continue;
    }
    manager.AddSkinPic("new.jpg");
    EXPECT_EQ(manager.History().back().Number, *c.next) << c.label;
    // The records read come back byte for byte, the newest last.
    const size_t whole = before.size() / TSkinMng::kRecordSize * TSkinMng::kRecordSize;
    const size_t kept = c.records * TSkinMng::kRecordSize;
    EXPECT_EQ(test::ReadFile(list_path),
              before.substr(whole - kept, kept) + Record(*c.next, "new.jpg"))
        << c.label;
  }
}

// The history is replaced only once its new content is whole: a write that fails part way
// (here the process may write no file longer than 1000 bytes) leaves the old file and memory
// as they were, and nothing beside them.
TEST(SkinManager, ARewriteThatFailsPartWayKeepsTheHistory) {
  test::Sandbox sandbox;
  const std::string before = Record(2, "a.jpg") + Record(3, "b.jpg") + Record(4, "c.jpg");
  test::WriteFile(sandbox / "PicSkin/skin.dat", before);
  platform::VirtualDesktop desktop;
  TMyVclCommon vcl(sandbox / "skin");
  TSkinMng manager(desktop, vcl, sandbox.root(), [] { return platform::kNoWindow; });
  {
    // RLIMIT_FSIZE is cut to 1000 bytes, below the 1040 that four records need. SIGXFSZ is
    // ignored, so the oversized write fails instead of ending the process, and both settings are
    // restored afterwards.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(manager.AddSkinPic("d.jpg"), SkinError);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
  }
  EXPECT_EQ(test::ReadFile(sandbox / "PicSkin/skin.dat"), before);
  EXPECT_EQ(manager.History().size(), 3u);
  // Nothing else may be left in the folder after the failed rewrite.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox / "PicSkin"))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"skin.dat"});
  // Once the limit is restored, the same add succeeds with the next number, 5.
  manager.AddSkinPic("d.jpg");
  EXPECT_EQ(test::ReadFile(sandbox / "PicSkin/skin.dat"), before + Record(5, "d.jpg"));
}

TEST(SkinManager, NotifyReachesTheMainSurfaceEvenWhenItsHandleIsNew) {
  test::Sandbox sandbox;
  platform::VirtualDesktop desktop;
  TMyVclCommon vcl(sandbox / "skin");
  struct Counter : platform::WindowListener {
    int changes = 0;
    intptr_t OnMessage(uint32_t id, uintptr_t, intptr_t) override {
      changes += id == WM_SKIN_CHANGED;
      return 0;
    }
  } registered, main;
  platform::WindowOptions options;
  auto registered_window = desktop.MakeWindow(options, registered);
  auto main_window = desktop.MakeWindow(options, main);
  // The main window comes from the callback at notification time, so it is reached even though it
  // was never registered.
  TSkinMng manager(desktop, vcl, sandbox.root(), [&] { return main_window->Handle(); });
  manager.AddSkinWindow(registered_window->Handle());
  // A handle that names no window is accepted, and notifying it has no effect on the other two.
  manager.AddSkinWindow(987654321);  // a window that is gone: harmless
  manager.NotifySkinChanged();
  EXPECT_EQ(registered.changes, 1);
  EXPECT_EQ(main.changes, 1);
  manager.AddSkinWindow(main_window->Handle());
  manager.NotifySkinChanged();
  // A main window that is also registered gets the message once per notification.
  EXPECT_EQ(main.changes, 2) << "once, not twice, when it is registered";
}

}  // namespace
}  // namespace marvis
