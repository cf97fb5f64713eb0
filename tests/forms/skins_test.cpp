// Skins in use on the virtual desktop: the picker (colours, the colour dialog, the recent
// pictures, a new picture), the skin picture window in which the main window is the cutting
// frame, pictures dropped on the main window, and every skinned window following the choice.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

#include "forms/changeskin_window.h"
#include "forms/client_fixture.h"
#include "forms/main_window.h"
#include "forms/msg_window.h"
#include "forms/selskin_window.h"
#include "forms/setting_window.h"
#include "forms/takeshop_window.h"
#include "platform/common/profile.h"
#include "skin/raster.h"

namespace marvis::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::Rect;

// Img_Pic on the 1024 x 768 screen: inside Pnl_Back (150, 31), inside its 1-pixel frame.
constexpr int kPicLeft = 151, kPicTop = 32;
constexpr int kMainWidth = 310, kMainHeight = 660;

// A picture whose every pixel says where it is.
uint32_t At(int x, int y) {
  return 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x >> 8) + (y >> 8) * 4);
}

void WritePicture(const fs::path& path, int width, int height) {
  TRaster32 picture;
  picture.SetSize(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.SetPixel(x, y, At(x, y));
  picture.SaveToFile(path);
}

// "skin.dat": one 260-byte record per name, numbered from 2.
void WriteHistory(const fs::path& file, const std::vector<std::string>& names) {
  std::string bytes;
  int32_t number = 2;
  for (const std::string& name : names) {
    std::string record(TSkinMng::kRecordSize, '\0');
    for (int i = 0; i < 4; ++i)
      record[i] = static_cast<char>(number >> (8 * i) & 0xFF);
    record[4] = static_cast<char>(name.size());
    record.replace(5, name.size(), name);
    bytes += record;
    ++number;
  }
  WriteFile(file, bytes);
}

void LogIn(ClientDriver& d) {
  ASSERT_TRUE(d.Until([&] { return d.Visible("Tfrm_Login"); }));
  d.Login("张三", "密码123");
  ASSERT_TRUE(d.WaitFor([&] {
    Tfrm_Main* main = d.Frame().MainWindow();
    return main && main->Takeshop() && main->MessageWindow();
  }));
}

class SkinsTest : public ClientTest {
 protected:
  SkinsTest() { fs::create_directories(PicSkin()); }
  fs::path PicSkin() const { return Folder() / "PicSkin"; }
  std::string Config(const char* key) {
    return platform::Profile::FromFile(Folder() / "Config.ini")
        .ReadString("SkinConfig", key, "<none>");
  }
  static Tfrm_Main& Main(ClientDriver& d) { return *d.Frame().MainWindow(); }
  std::string Slot(ClientDriver& d, int i) {
    return d.State("Tfrm_Selskin", "bImg_" + std::to_string(i), "skin_file");
  }
  void OpenPicker(ClientDriver& d) {
    d.Click("Tfrm_Main", "B_ChangeSkin");
    ASSERT_TRUE(d.Until([&] { return d.Visible("Tfrm_Selskin"); }));
  }
  // The main window's title strip, in screen pixels, wherever the window is.
  platform::Point Title(ClientDriver& d) {
    const json bounds = d.Window("Tfrm_Main")->at("bounds");
    return {bounds[0].get<int>() + 100, bounds[1].get<int>() + 10};
  }
  // Drags the hosted main window to `left`, `top` of Img_Pic.
  void DragMainTo(ClientDriver& d, int left, int top) {
    const platform::Point from = Title(d);
    const int to_x = kPicLeft + left + 100, to_y = kPicTop + top + 10;
    d.Call({{"op", "press"}, {"x", from.x}, {"y", from.y}});
    d.Call({{"op", "move"}, {"x", to_x}, {"y", to_y}});
    d.Call({{"op", "release"}, {"x", to_x}, {"y", to_y}});
  }
  // The new-picture action with `file` chosen in the dialog, up to the edit's start.
  void EditFromPicker(ClientDriver& d, const fs::path& file) {
    OpenPicker(d);
    d.Call({{"op", "answer_dialog"}, {"result", "ok"}, {"text", file.string()}});
    d.Click("Tfrm_Selskin", "bImg_8");
    ASSERT_TRUE(d.Until([&] { return d.Visible("Tfrm_Changeskin"); }));
  }
  // Pixels of the main window's background that differ from `expected(x, y)`.
  static int Mismatches(ClientDriver& d, const std::function<uint32_t(int, int)>& expected) {
    int wrong = 0;
    d.Gui([&] {
      const TRaster32& b = Main(d).Surface().Bitmap();
      if (b.Width() != kMainWidth || b.Height() != kMainHeight) {
        wrong = -1;
        return;
      }
      for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
          wrong += (b.Pixel(x, y) | 0xFF000000u) != expected(x, y);
    });
    return wrong;
  }
};

TEST_F(SkinsTest, ThePictureSlotsShowTheNewestPicturesThatStillExist) {
  // The description's slot pictures first, with no history.
  std::vector<std::string> shipped(8);
  RunClient([&](ClientDriver& d) {
    LogIn(d);
    OpenPicker(d);
    for (int i = 1; i <= 7; ++i)
      shipped[i] = Slot(d, i);
    d.Screenshot("Tfrm_Selskin", Artefacts() / "client" / "Tfrm_Selskin-virtual.png");
  });
  for (int i = 1; i <= 7; ++i)
    EXPECT_NE(shipped[i], "") << i;

  struct Case {
    const char* label;
    int pictures;            // p1 (oldest) .. pN in the history
    std::vector<int> gone;   // files deleted
    std::vector<int> slots;  // the picture in slots 1..7, 0: the shipped one
  };
  const Case cases[] = {
      {"three pictures", 3, {}, {3, 2, 1, 0, 0, 0, 0}},
      {"nine pictures", 9, {}, {9, 8, 7, 6, 5, 4, 3}},
      {"the second newest deleted", 4, {3}, {4, 0, 2, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(PicSkin());
    fs::create_directories(PicSkin());
    std::vector<std::string> names;
    for (int i = 1; i <= c.pictures; ++i) {
      names.push_back("p" + std::to_string(i) + ".bmp");
      WritePicture(PicSkin() / names.back(), 40, 30);
    }
    for (int i : c.gone)
      fs::remove(PicSkin() / names[i - 1]);
    WriteHistory(PicSkin() / "skin.dat", names);
    RunClient([&](ClientDriver& d) {
      LogIn(d);
      OpenPicker(d);
      for (int i = 1; i <= 7; ++i) {
        const int p = c.slots[i - 1];
        EXPECT_EQ(Slot(d, i),
                  p ? (PicSkin() / ("p" + std::to_string(p) + ".bmp")).string() : shipped[i])
            << "slot " << i;
      }
    });
  }
}

TEST_F(SkinsTest, ColoursAndPicturesReachEverySkinnedWindowAndAreSaved) {
  WritePicture(PicSkin() / "mine.bmp", 400, 700);
  WriteHistory(PicSkin() / "skin.dat", {"mine.bmp"});
  RunClient([&](ClientDriver& d) {
    LogIn(d);
    d.Gui([&] { Main(d).OpenSettings(); });
    OpenPicker(d);
    // Every window that follows the skin, the ones made before and after the picker.
    auto backgrounds = [&] {
      std::vector<uint32_t> seen;
      d.Gui([&] {
        Tfrm_Main& m = Main(d);
        for (TSkinnedWindow* w : std::initializer_list<TSkinnedWindow*>{
                 &m, m.Takeshop(), m.MessageWindow(), m.Settings(), m.SkinPicker()})
          seen.push_back(w->Surface().Bitmap().Pixel(5, 40) | 0xFF000000u);
      });
      return seen;
    };

    d.Click("Tfrm_Selskin", "bImg_C1");
    const uint32_t swatch = ColorToArgb(std::stoi(d.State("Tfrm_Selskin", "bImg_C1", "color")));
    EXPECT_EQ(backgrounds(), std::vector<uint32_t>(5, swatch));
    EXPECT_EQ(Config("SkinType"), "1");
    EXPECT_EQ(Config("SkinColor"), d.State("Tfrm_Selskin", "bImg_C1", "color"));

    // The colour dialog: a cancel changes nothing, a colour is applied and saved.
    d.Call({{"op", "answer_dialog"}, {"result", "cancel"}});
    d.Click("Tfrm_Selskin", "bImg_C6");
    EXPECT_EQ(backgrounds(), std::vector<uint32_t>(5, swatch));
    d.Call({{"op", "answer_dialog"}, {"result", "ok"}, {"color", 0x336699}});
    d.Click("Tfrm_Selskin", "bImg_C6");
    EXPECT_EQ(backgrounds(), std::vector<uint32_t>(5, ColorToArgb(0x336699)));
    EXPECT_EQ(Config("SkinColor"), std::to_string(0x336699));

    // The recent picture in slot 1: every window draws it from its top-left.
    d.Click("Tfrm_Selskin", "bImg_1");
    EXPECT_EQ(backgrounds(), std::vector<uint32_t>(5, At(5, 40)));
    EXPECT_EQ(Config("SkinType"), "2");
    EXPECT_EQ(Config("SkinPic"), (PicSkin() / "mine.bmp").string());
    EXPECT_EQ(Config("SkinColor"), std::to_string(0x336699)) << "kept while not in use";

    // Clicking elsewhere closes the picker and changes nothing.
    d.Click("Tfrm_Main", "L_UserName");
    EXPECT_FALSE(d.Visible("Tfrm_Selskin"));
    EXPECT_EQ(Config("SkinType"), "2");
  });
}

TEST_F(SkinsTest, ANewPictureIsCutWithTheMainWindowAsTheFrame) {
  const fs::path source = sandbox_ / "holiday.bmp";
  WritePicture(source, 1000, 900);
  RunClient([&](ClientDriver& d) {
    LogIn(d);
    const uint64_t browser = ForeignBrowserOnTheEntryPage(d);
    json before = *d.Window("Tfrm_Main");
    uint64_t old_main = 0, old_surface = 0;
    d.Gui([&] {
      old_main = d.Common().MainWindowHandle;
      old_surface = d.Common().MainSurfaceHandle;
    });

    // The picker hides before the file dialog (which waits for its answer while the click
    // that opened it has not returned); the edit starts with the chosen file.
    OpenPicker(d);
    std::unique_ptr<platform::AutomationClient> clicker = d.Connect();
    std::thread click([&] {
      clicker->Call({{"op", "click_control"}, {"window", "Tfrm_Selskin"}, {"name", "bImg_8"}});
    });
    const bool hidden = d.Until([&] { return !d.Visible("Tfrm_Selskin"); });
    d.Call({{"op", "answer_dialog"}, {"result", "ok"}, {"text", source.string()}});
    click.join();
    ASSERT_TRUE(hidden) << "hidden while the dialog is open";
    EXPECT_EQ(d.DialogLog().back()["kind"], "file");
    ASSERT_TRUE(d.Until([&] { return d.Visible("Tfrm_Changeskin"); }));
    const json pic = *d.Window("Img_Pic");
    EXPECT_EQ(pic["bounds"], json::array({kPicLeft, kPicTop, 1024 - 302, 768 - 65}));
    const json hosted = *d.Window("Tfrm_Main");
    EXPECT_EQ(hosted["parent"], pic["handle"]);
    EXPECT_EQ(hosted["bounds"], json::array({kPicLeft, kPicTop, kMainWidth, kMainHeight}));
    d.Gui([&] { EXPECT_EQ(d.Common().MainWindowHandle, hosted["handle"].get<uint64_t>()); });
    EXPECT_EQ(d.State("Tfrm_Changeskin", "Img_Pic", "picture"), source.string());
    EXPECT_EQ(d.Window("Pnl_Tools")->at("bounds"),
              json::array({kPicLeft + 300, kPicTop + 10, 145, 35}));

    // Moving the window shows the picture under it; the tool bar follows, on the side with room.
    struct Move {
      int left, top, tools_left;
    };
    for (const Move& m : {Move{155, 20, 155 + kMainWidth + 3}, Move{156, 30, 156 - 145 - 3},
                          Move{0, 0, kMainWidth + 3}, Move{200, 40, 200 - 148}}) {
      DragMainTo(d, m.left, m.top);
      EXPECT_EQ(d.Window("Tfrm_Main")->at("bounds"),
                json::array({kPicLeft + m.left, kPicTop + m.top, kMainWidth, kMainHeight}));
      EXPECT_EQ(d.Window("Pnl_Tools")->at("bounds"),
                json::array({kPicLeft + m.tools_left, kPicTop + m.top + 10, 145, 35}))
          << m.left;
      EXPECT_EQ(Mismatches(d, [&](int x, int y) { return At(m.left + x, m.top + y); }), 0);
    }
    fs::create_directories(Artefacts() / "client");
    d.Call({{"op", "screenshot"},
            {"path", (Artefacts() / "client" / "Tfrm_Changeskin-virtual.png").string()}});

    // Accepted: saved as a 32-bit bitmap under a GUID name, made the skin, recorded.
    d.Click("Pnl_Tools", "B_ok");
    ASSERT_TRUE(d.Until([&] { return !d.Visible("Tfrm_Changeskin"); }));
    const json back = *d.Window("Tfrm_Main");
    EXPECT_EQ(back["parent"], 0);
    EXPECT_EQ(back["bounds"], before["bounds"]);
    const std::string saved = Config("SkinPic");
    EXPECT_TRUE(std::regex_match(
        fs::path(saved).filename().string(),
        std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}\.jpg)")))
        << saved;
    EXPECT_EQ(fs::path(saved).parent_path(), PicSkin());
    EXPECT_EQ(Config("SkinType"), "2");
    EXPECT_EQ(ReadFile(saved).substr(0, 2), "BM");
    TRaster32 reread;
    reread.LoadFromFile(saved);
    ASSERT_EQ(reread.Width(), kMainWidth);
    ASSERT_EQ(reread.Height(), kMainHeight);
    int wrong = 0;
    for (int y = 0; y < kMainHeight; ++y)
      for (int x = 0; x < kMainWidth; ++x)
        wrong += reread.Pixel(x, y) != At(200 + x, 40 + y);
    EXPECT_EQ(wrong, 0);
    d.Gui([&] {
      ASSERT_EQ(d.Frame().Skins()->History().size(), 1u);
      EXPECT_EQ(d.Frame().Skins()->History()[0].Name, fs::path(saved).filename().string());
      EXPECT_EQ(d.Common().MainWindowHandle, back["handle"].get<uint64_t>());
      EXPECT_NE(d.Common().MainWindowHandle, old_main);
      EXPECT_NE(d.Common().MainSurfaceHandle, old_surface);
    });
    d.Screenshot("Tfrm_Main", Artefacts() / "client" / "Tfrm_Main-cut-virtual.png");

    // The picker shows it first; the page buttons and a lookup still reach the window.
    OpenPicker(d);
    EXPECT_EQ(Slot(d, 1), saved);
    d.Click("Tfrm_Selskin", "BClose");
    d.Click("Tfrm_Main", "Tab_Mall");
    EXPECT_EQ(d.State("Tfrm_Main", "Tab_Taobao", "down"), "0") << "released by its group";
    d.Call({{"op", "move"}, {"x", 300}, {"y", 300}});  // back over the other program's browser
    ShowPage(d, browser, ItemPage("36620918427"));
    EXPECT_TRUE(
        d.Until([&] { return d.State("Tfrm_Main", "L_JiaGe", "caption") == "价格：￥199.00"; }));

    // The main window's new surface still follows the skin.
    OpenPicker(d);
    d.Click("Tfrm_Selskin", "bImg_C2");
    const uint32_t colour = ColorToArgb(std::stoi(d.State("Tfrm_Selskin", "bImg_C2", "color")));
    EXPECT_EQ(Mismatches(d, [&](int, int) { return colour; }), 0);
  });
}

TEST_F(SkinsTest, CancelEscAndAcceptWithoutMovingKeepTheOldLook) {
  const fs::path source = sandbox_ / "big.bmp";
  WritePicture(source, 800, 760);
  RunClient([&](ClientDriver& d) {
    LogIn(d);
    const json before = *d.Window("Tfrm_Main");
    TRaster32 look;
    d.Gui([&] { look.Assign(Main(d).Surface().Bitmap()); });
    auto old_look = [&](int x, int y) { return look.Pixel(x, y) | 0xFF000000u; };

    for (const char* how : {"b_Cancel", "Esc"}) {
      SCOPED_TRACE(how);
      EditFromPicker(d, source);
      DragMainTo(d, 30, 40);
      ASSERT_EQ(Mismatches(d, [&](int x, int y) { return At(30 + x, 40 + y); }), 0);
      if (std::string(how) == "Esc")
        d.Key(27);
      else
        d.Click("Pnl_Tools", how);
      ASSERT_TRUE(d.Until([&] { return !d.Visible("Tfrm_Changeskin"); }));
      EXPECT_EQ(d.Window("Tfrm_Main")->at("bounds"), before["bounds"]);
      EXPECT_EQ(d.Window("Tfrm_Main")->at("parent"), 0);
      EXPECT_EQ(Mismatches(d, old_look), 0);
    }
    EXPECT_FALSE(fs::exists(PicSkin() / "skin.dat")) << "nothing recorded";

    // Accepted without a move: the old background becomes the new picture.
    EditFromPicker(d, source);
    d.Click("Pnl_Tools", "B_ok");
    ASSERT_TRUE(d.Until([&] { return !d.Visible("Tfrm_Changeskin"); }));
    TRaster32 saved;
    saved.LoadFromFile(Config("SkinPic"));
    int wrong = 0;
    for (int y = 0; y < look.Height(); ++y)
      for (int x = 0; x < look.Width(); ++x)
        wrong += saved.Pixel(x, y) != old_look(x, y);
    EXPECT_EQ(wrong, 0);
  });
}

TEST_F(SkinsTest, TheScreenIsDimmedOrAPlainGroundWhereItCannotBeCopied) {
  const fs::path source = sandbox_ / "big.bmp";
  WritePicture(source, 800, 760);
  // The top-left corner of the screen, where no window is, seen by automation.
  auto corner = [&](ClientDriver& d, const char* window) {
    json request = {{"op", "screenshot"}, {"path", (sandbox_ / "shot.png").string()}};
    if (window) request["window"] = window;
    d.Call(request);
    TRaster32 shot;
    shot.LoadFromFile(sandbox_ / "shot.png");
    return shot.Pixel(3, 3) | 0xFF000000u;
  };
  for (bool copy : {true, false}) {
    SCOPED_TRACE(copy ? "a screen copy" : "no screen copy");
    screen_copy_ = copy;
    RunClient([&](ClientDriver& d) {
      LogIn(d);
      const uint32_t desktop = corner(d, nullptr);
      EditFromPicker(d, source);
      const uint32_t back = corner(d, "Tfrm_Changeskin");
      if (copy) {
        auto dim = [&](int shift) {
          const int v = static_cast<int>(desktop >> shift & 0xFF);
          return static_cast<uint32_t>(v + (115 - v) * 160 / 255) << shift;
        };
        EXPECT_EQ(back, 0xFF000000u | dim(16) | dim(8) | dim(0));
      } else {
        EXPECT_EQ(back, ColorToArgb(static_cast<TColor>(0xFF000001u)))
            << "a plain ground, undimmed";
      }
    });
  }
}

TEST_F(SkinsTest, APictureThatCannotBeWrittenLeavesTheSkinAndTheHistoryAsTheyWere) {
  const fs::path source = sandbox_ / "big.bmp";
  WritePicture(source, 800, 760);
  RunClient([&](ClientDriver& d) {
    LogIn(d);
    EditFromPicker(d, source);
    DragMainTo(d, 10, 10);
    // The picture folder is gone and a file holds its name: nothing can be written there.
    fs::remove_all(PicSkin());
    WriteFile(PicSkin(), "not a folder");
    d.Call({{"op", "answer_dialog"}, {"result", "ok"}});
    d.Click("Pnl_Tools", "B_ok");
    ASSERT_TRUE(d.Until([&] { return !d.DialogLog().empty(); }));
    EXPECT_FALSE(d.Visible("Tfrm_Changeskin"));
    EXPECT_EQ(d.Window("Tfrm_Main")->at("parent"), 0);
    d.Gui([&] { EXPECT_TRUE(d.Frame().Skins()->History().empty()); });
  });
  EXPECT_EQ(Config("SkinType"), "1");
}

TEST_F(SkinsTest, ADroppedPictureBecomesTheSkinOrIsCutByItsSize) {
  // Just below the size that starts an edit, and just at it.
  const fs::path small = sandbox_ / "small.bmp", large = sandbox_ / "large.bmp";
  WritePicture(small, kMainWidth + 49, kMainHeight + 100);
  WritePicture(large, kMainWidth + 50, kMainHeight + 50);
  WriteFile(sandbox_ / "notes.jpg", "not a picture");
  WriteFile(sandbox_ / "one.png", "x");
  RunClient([&](ClientDriver& d) {
    LogIn(d);
    TRaster32 look;
    d.Gui([&] { look.Assign(Main(d).Surface().Bitmap()); });
    uint32_t popup = 0;
    d.Gui([&] { popup = Main(d).Takeshop()->Surface().Bitmap().Pixel(5, 40); });

    // Files that are not pictures, or not there, change nothing.
    d.Call({{"op", "drop_files"},
            {"window", "Tfrm_Main"},
            {"paths",
             {(sandbox_ / "gone.bmp").string(), (sandbox_ / "notes.jpg").string(),
              (sandbox_ / "one.png").string()}}});
    EXPECT_EQ(Mismatches(d, [&](int x, int y) { return look.Pixel(x, y) | 0xFF000000u; }), 0);
    EXPECT_EQ(Config("SkinType"), "1");

    // A small picture (the first one that reads) is the skin at once, on this window only.
    d.Call({{"op", "drop_files"},
            {"window", "Tfrm_Main"},
            {"paths", {(sandbox_ / "notes.jpg").string(), small.string(), large.string()}}});
    EXPECT_EQ(Config("SkinType"), "2");
    EXPECT_EQ(Config("SkinPic"), small.string());
    d.Gui([&] {
      EXPECT_EQ(Main(d).Surface().Bitmap().Width(), kMainWidth + 49);
      EXPECT_EQ(Main(d).Surface().Bitmap().Pixel(5, 40), At(5, 40));
      EXPECT_EQ(Main(d).Takeshop()->Surface().Bitmap().Pixel(5, 40), popup);
    });
    EXPECT_FALSE(d.Visible("Tfrm_Changeskin"));

    // A large one is cut.
    d.Call({{"op", "drop_files"}, {"window", "Tfrm_Main"}, {"paths", {large.string()}}});
    ASSERT_TRUE(d.Until([&] { return d.Visible("Tfrm_Changeskin"); }));
    EXPECT_EQ(d.State("Tfrm_Changeskin", "Img_Pic", "picture"), large.string());
    d.Gui([&] { EXPECT_TRUE(Main(d).EditMode()); });
  });
}

}  // namespace
}  // namespace marvis::test
