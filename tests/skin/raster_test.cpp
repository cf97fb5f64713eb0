// Rasters, picture files and the controls' numeric drawing rules, checked pixel by pixel on
// small rasters.
#include "skin/raster.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include "platform/common/image_codecs.h"
#include "skin/buttons.h"
#include "skin/canvas.h"
#include "skin/flat_button.h"
#include "skin/images.h"
#include "skin/skin_fixtures.h"
#include "support/sandbox.h"

namespace marvis {
namespace {

uint8_t Alpha(uint32_t argb) {
  return static_cast<uint8_t>(argb >> 24);
}

// Checks three size rules. Changing to a different size leaves the pixels zeroed. Setting the same
// size again keeps them. A negative width leaves the raster empty. Then it checks the blend and
// opaque draw modes on one row of three pixels.
TEST(Raster, SizeAndBlendRules) {
  TRaster32 r;
  r.SetSize(10, 10);
  r.Clear(0xFF123456);
  r.SetSize(20, 20);
  EXPECT_EQ(r.Pixel(5, 5), 0u) << "a new size discards the pixels";
  r.Clear(0xFF123456);
  r.SetSize(20, 20);
  EXPECT_EQ(r.Pixel(19, 19), 0xFF123456u) << "the same size keeps them";
  r.SetSize(-5, 3);
  EXPECT_TRUE(r.Empty());

  // The target row starts opaque black, so each blended pixel shows how far the source pulled it
  // towards its own colour.
  TRaster32 target, source;
  target.SetSize(3, 1);
  target.Clear(0xFF000000);
  source.SetSize(3, 1);
  source.SetPixel(0, 0, 0x00FFFFFF);  // alpha 0: no change
  source.SetPixel(1, 0, 0xFFFFFFFF);  // alpha 255: replaced
  source.SetPixel(2, 0, 0x80FF0000);  // half: 128/255 of the way
  source.DrawMode = TDrawMode::Blend;
  source.DrawTo(target, 0, 0);
  EXPECT_EQ(target.Pixel(0, 0) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(target.Pixel(1, 0) & 0xFFFFFF, 0xFFFFFFu);
  // An alpha of 0x80 moves red from 0 towards 0xFF by 128/255 of the way, which lands on 0x80
  // exactly.
  EXPECT_EQ(target.Pixel(2, 0) & 0xFFFFFF, 0x800000u);
  source.DrawMode = TDrawMode::Opaque;
  source.DrawTo(target, 0, 0);
  EXPECT_EQ(target.Pixel(0, 0), 0x00FFFFFFu) << "opaque mode copies alpha too";
  // At x = 2 only the source's first pixel fits the 3-wide target, so column 2 gets that pixel,
  // including its zero alpha.
  source.DrawTo(target, 2, 0);  // clipped at the right edge
  EXPECT_EQ(target.Pixel(2, 0), 0x00FFFFFFu);
}

// Stretching a 2x1 source onto 4x2 gives each source pixel a 2x2 block. Probing opposite corners
// of both blocks shows no blending between the two colours.
TEST(Raster, StretchedDrawIsNearestNeighbour) {
  TRaster32 source, target;
  source.SetSize(2, 1);
  source.SetPixel(0, 0, 0xFF0000FF);
  source.SetPixel(1, 0, 0xFFFF0000);
  target.SetSize(4, 2);
  target.Draw(Rect{0, 0, 4, 2}, Rect{0, 0, 2, 1}, source);
  EXPECT_EQ(target.Pixel(0, 1), 0xFF0000FFu);
  EXPECT_EQ(target.Pixel(1, 0), 0xFF0000FFu);
  EXPECT_EQ(target.Pixel(2, 0), 0xFFFF0000u);
  EXPECT_EQ(target.Pixel(3, 1), 0xFFFF0000u);
}

// A raster saved under a .jpg name still comes out as a BMP file. The test checks the header bytes
// and that every pixel, alpha included, survives the round trip.
TEST(Raster, A32BitBmpSavedUnderJpgLoadsBackExactly) {
  test::Sandbox sandbox;
  TRaster32 saved;
  saved.SetSize(3, 2);
  // Each pixel gets a different value, and the y term changes the top byte, so the alpha of every
  // pixel differs too.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      saved.SetPixel(x, y, static_cast<uint32_t>(0x10203040 * (x + 1) + y * 0x01000000));
  saved.SaveToFile(sandbox / "{GUID}.jpg");
  std::string bytes = test::ReadFile(sandbox / "{GUID}.jpg");
  // The file is a 54-byte header plus 4 bytes per pixel: 54 + 3 * 2 * 4 = 78 bytes, with no row
  // padding.
  ASSERT_EQ(bytes.size(), 54u + 3 * 2 * 4);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // Bytes 22 and 23 are the low half of the BMP height field. 0xFFFE is -2 as a 16-bit value,
  // meaning two rows stored top-down.
  EXPECT_EQ(static_cast<uint8_t>(bytes[22]) | static_cast<uint8_t>(bytes[23]) << 8, 0xFFFE)
      << "minus the height";
  TRaster32 loaded;
  loaded.LoadFromFile(sandbox / "{GUID}.jpg");
  ASSERT_EQ(loaded.Width(), 3);
  ASSERT_EQ(loaded.Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(loaded.Pixel(x, y), saved.Pixel(x, y)) << x << "," << y;
}

// Each case writes a PNG of one colour type. The first reading keeps transparency by that type's
// rule. The general LoadFromFile must report every pixel fully opaque.
TEST(Raster, PngTransparencyRules) {
  test::Sandbox sandbox;
  using test::PngPicture;
  struct Case {
    const char* label;
    PngPicture picture;
    std::vector<uint8_t> alphas;  // expected with LoadPngWithAlpha, per pixel
  };
  // Colour types follow the PNG numbering: 6 is RGBA, 4 is grey plus alpha, 3 is palette, 2 is RGB
  // and 0 is grey.
  const Case kCases[] = {
      {"alpha channel kept",
       PngPicture{3, 1, 6, {0x00FF0000, 0x80FF0000, 0xFFFF0000}},
       {0, 128, 255}},
      {"grey with alpha kept", PngPicture{2, 1, 4, {10, 20}, {}, {}, {7, 200}}, {7, 200}},
      {"palette, one entry transparent",
       PngPicture{3, 1, 3, {0, 1, 2}, {0x00FF00, 0x0000FF, 0x00FF00}, {0, 255, 255}},
       {0, 255, 0}},  // pixel 2 has the transparent entry's colour, so it goes too
      {"palette with partial alphas stays opaque",
       PngPicture{2, 1, 3, {0, 1}, {0x112233, 0x445566}, {0, 128}},
       {255, 255}},
      {"RGB with a transparent colour",
       PngPicture{2, 1, 2, {0x00ABCDEF, 0x00000000}, {}, {}, {}, true, 0xABCDEF},
       {0, 255}},
      {"grey with a transparent level",
       PngPicture{2, 1, 0, {40, 41}, {}, {}, {}, true, 40},
       {0, 255}},
      {"no transparency", PngPicture{1, 1, 2, {0x00102030}}, {255}},
  };
  for (const Case& c : kCases) {
    auto path = sandbox / "t.png";
    test::WriteTestPng(path, c.picture);
    TRaster32 raster;
    LoadPngWithAlpha(raster, path);
    ASSERT_EQ(raster.Width(), c.picture.width) << c.label;
    for (int x = 0; x < c.picture.width; ++x)
      EXPECT_EQ(Alpha(raster.Pixel(x, 0)), c.alphas[static_cast<size_t>(x)])
          << c.label << " pixel " << x;
    TRaster32 general;
    general.LoadFromFile(path);
    for (int x = 0; x < c.picture.width; ++x)
      EXPECT_EQ(Alpha(general.Pixel(x, 0)), 255) << c.label << ": the general reading is opaque";
  }
}

// Yields the four bytes of `v`, most significant first, as PNG stores its lengths and checksums.
std::string BigEndian32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A PNG chunk is its data length, then the type and data, then a CRC-32 taken over the type and
// data only. zlib's crc32 computes that checksum.
std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return BigEndian32(static_cast<uint32_t>(data.size())) + body + BigEndian32(crc);
}

// A valid PNG signature and header claiming `width` x `height`, then a few bytes of data.
std::string PngClaiming(uint32_t width, uint32_t height) {
  // The header is followed by only a few bytes of image data, far too few for the claimed size. A
  // reader that trusts the header would reserve the pixels before it found the data short.
  const std::string header =
      BigEndian32(width) + BigEndian32(height) + std::string("\x08\x06\0\0\0", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) +
         PngChunk("IDAT", std::string("\x78\x9c\x63\x00\x00", 5)) + PngChunk("IEND", "");
}

// A small JPEG whose frame header is changed to claim `width` x `height`.
std::string JpegClaiming(uint16_t width, uint16_t height) {
  // The frame header's layout is the marker, a two-byte length and a precision byte. The
  // big-endian height and width follow at offsets 5 to 8.
  std::string jpeg = platform::EncodeJpeg(platform::Image(8, 8, 0xFF808080));
  const size_t frame = jpeg.find("\xFF\xC0");
  EXPECT_NE(frame, std::string::npos);
  jpeg[frame + 5] = static_cast<char>(height >> 8), jpeg[frame + 6] = static_cast<char>(height);
  jpeg[frame + 7] = static_cast<char>(width >> 8), jpeg[frame + 8] = static_cast<char>(width);
  return jpeg;
}

// The most memory the process has held so far, in bytes.
size_t PeakMemory() {
  // ru_maxrss is a high-water mark, treated here as kilobytes. Two readings can only grow, so
  // their difference bounds what the cases added.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

// Whatever a file holds, or whatever stands at its path, both readings refuse it with
// RasterError; one that claims a size beyond the limits is refused before its pixels take
// memory (a 30000 x 30000 picture would take 3.6 GB).
TEST(Raster, HostileFilesAreRefusedBeforeTheirPixelsTakeMemory) {
  // Cases cover truncated files, text under picture names, files whose headers claim huge sizes,
  // an unknown extension, missing paths and folders named like pictures.
  test::Sandbox sandbox;
  enum class Kind { File, Nothing, Folder };
  struct Case {
    const char* name;
    Kind kind;
    std::string bytes;
  };
  const std::string text = "Dear customer,\nthis is not a picture.\n";
  const Case kCases[] = {
      {"one.png", Kind::File, "\x89"},
      {"one.jpg", Kind::File, "\xFF"},
      {"one.bmp", Kind::File, "B"},
      {"one.gif", Kind::File, "G"},
      {"empty.gif", Kind::File, ""},
      {"text.png", Kind::File, text},
      {"text.jpg", Kind::File, text},
      {"text.gif", Kind::File, text},
      {"text.bmp", Kind::File, text},
      {"text.txt", Kind::File, text},
      {"signature-only.png", Kind::File, "\x89PNG\r\n\x1a\n"},
      {"huge.png", Kind::File, PngClaiming(30000, 30000)},
      {"huge.jpg", Kind::File, JpegClaiming(30000, 30000)},
      {"huge.gif", Kind::File,
       std::string("GIF89a\x30\x75\x30\x75\0\0\0\x2C\0\0\0\0\x01\0\x01\0\0\x02\x01\0\0\x3B", 28)},
      {"huge.bmp", Kind::File,
       std::string("BM") + std::string(16, '\0') +
           std::string("\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F\x01\x00\x20\x00", 12) +
           std::string(40, '\0')},
      {"huge-rle.bmp", Kind::File,
       std::string("BM") + std::string(8, '\0') + std::string("\x36\x04\0\0\x28\0\0\0", 8) +
           std::string("\x30\x75\0\0\x30\x75\0\0\x01\0\x08\0\x01\0\0\0", 16) +
           std::string(1024 + 20, '\0') + std::string("\x02\x01\0\x01", 4)},
      {"unknown.xyz", Kind::File, "data"},
      {"missing.png", Kind::Nothing, ""},
      {"no-such-folder/missing.jpg", Kind::Nothing, ""},
      {"folder.png", Kind::Folder, ""},
      {"folder.bmp", Kind::Folder, ""},
  };
  // Peak memory is read once before all cases. One oversized allocation anywhere in the loop would
  // push the final peak past the 64 MiB margin.
  const size_t before = PeakMemory();
  for (const Case& c : kCases) {
    const auto path = sandbox / c.name;
    // Nothing cases write nothing, so the path stays absent. A missing parent folder also stays
    // missing.
    if (c.kind == Kind::File) test::WriteFile(path, c.bytes);
    if (c.kind == Kind::Folder) std::filesystem::create_directories(path);
    TRaster32 raster;
    // Both LoadFromFile and LoadAnyPicture must throw RasterError. They are called on a fresh
    // raster for each case.
    EXPECT_THROW(raster.LoadFromFile(path), RasterError) << c.name;
    EXPECT_THROW(LoadAnyPicture(raster, path), RasterError) << c.name;
  }
  EXPECT_LT(PeakMemory() - before, size_t{64} << 20)
      << "a refused picture took memory for its pixels";
}

// Members are built in declaration order. The desktop must exist before the 300x200 host window,
// and the host window before the layered surface drawn over it.
class ControlsTest : public ::testing::Test {
 protected:
  platform::VirtualDesktop desktop_;
  test::HostWindow host_{desktop_, 300, 200};
  TLayeredSurface surface_{desktop_, *host_.window};
  test::Sandbox sandbox_;
};

// Colour for column `x` of a strip picture, stepping 0x40 in blue every 50 columns. For example, x
// = 120 gives 0xFF000080.
uint32_t FrameColour(int x) {
  return 0xFF000000u | static_cast<uint32_t>(x / 50) * 0x40;
}

// The button shows one of four equal frames cut from its picture. With width 203 each frame is
// still 203 / 4 = 50 wide, and the spare 3 columns are dropped.
TEST_F(ControlsTest, ButtonFramesAreQuartersOfItsPicture) {
  for (int width : {200, 203}) {
    auto path = sandbox_ / "button.png";
    test::WriteStripPng(path, width, 30, FrameColour);
    auto& button = surface_.AddLayer<TMyButton>();
    button.SetSkinFile(path.string());
    EXPECT_EQ(button.Width, 50) << width;
    EXPECT_EQ(button.Height, 30) << width;
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(button.Frame(i).Width(), 50);
      // The first and last pixels of frame i must come from columns i*50 and i*50+49 of the
      // picture. A frame cut one column off would show the next band's colour.
      EXPECT_EQ(button.Frame(i).Pixel(0, 0), FrameColour(i * 50)) << width << " frame " << i;
      EXPECT_EQ(button.Frame(i).Pixel(49, 29), FrameColour(i * 50 + 49)) << width << " frame " << i;
    }
  }
}

// A 16-pixel icon gives a 22x22 button. Hover shading fades downward from alpha 180 over rows 2 to
// 11. Pressed shading grows from 50 over rows 11 to 20.
TEST_F(ControlsTest, IconButtonShadingAlphas) {
  auto icon = sandbox_ / "icon.png";
  test::WriteStripPng(icon, 16, 16, [](int) { return 0xFF336699u; });
  auto& button = surface_.AddLayer<TMyIcoButton>();
  button.SetSkinFile(icon.string());
  ASSERT_EQ(button.Width, 22);
  ASSERT_EQ(button.Height, 22);
  const std::vector<int> hover = {180, 166, 153, 139, 125, 112, 98, 85, 71, 57};
  const std::vector<int> pressed = {50, 62, 74, 85, 97, 109, 121, 133, 145, 156};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Alpha(button.HoverFrame().Pixel(5, 2 + i)), hover[static_cast<size_t>(i)])
        << "hover row " << 2 + i;
    EXPECT_EQ(Alpha(button.PressedFrame().Pixel(5, 11 + i)), pressed[static_cast<size_t>(i)])
        << "pressed row " << 11 + i;
  }
  // Row 12 is the first row past the ten hover rows, so its alpha stays 0.
  EXPECT_EQ(Alpha(button.HoverFrame().Pixel(5, 12)), 0) << "below the shading: untouched";
  EXPECT_EQ(button.HoverFrame().Pixel(0, 5), 0xFF767572u) << "the outer grey line";
  EXPECT_EQ(button.HoverFrame().Pixel(1, 5), 0xFFFFFFFFu) << "the inner white line";
  EXPECT_EQ(button.HoverFrame().Pixel(0, 0), 0x00FFFFFFu) << "corners transparent";
}

TEST_F(ControlsTest, FlatButtonClicksOnAPressAndAReleaseBothOverIt) {
  surface_.Show();
  auto& button = surface_.AddLayer<TMyFlatButton>();
  // Each case leaves the mouse released, so the next case starts from rest with clicks reset to 0.
  button.SetLocation(Rect::FromSize(20, 20, 63, 24));  // x 20..82, y 20..43
  int clicks = 0;
  // A click counts only when the callback receives a null sender.
  button.SetOnClick([&](TMyControl* sender) { clicks += sender == nullptr; });
  enum class Do { Press, Move, Release };
  struct Step {
    Do what;
    int x, y;
    MouseButton button = MouseButton::Left;
  };
  struct Case {
    const char* label;
    std::vector<Step> steps;
    int clicks;
  };
  const Case kCases[] = {
      {"pressed and released on it", {{Do::Press, 30, 30}, {Do::Release, 30, 30}}, 1},
      {"on its last pixels", {{Do::Press, 82, 43}, {Do::Release, 20, 20}}, 1},
      {"released just past its edge", {{Do::Press, 30, 30}, {Do::Release, 83, 30}}, 0},
      {"dragged off and released there",
       {{Do::Press, 30, 30}, {Do::Move, 150, 150}, {Do::Release, 150, 150}},
       0},
      {"dragged off and back",
       {{Do::Press, 30, 30}, {Do::Move, 150, 150}, {Do::Move, 40, 30}, {Do::Release, 40, 30}},
       1},
      {"pressed elsewhere, released on it",
       {{Do::Press, 150, 150}, {Do::Move, 30, 30}, {Do::Release, 30, 30}},
       0},
      {"the right button",
       {{Do::Press, 30, 30, MouseButton::Right}, {Do::Release, 30, 30, MouseButton::Right}},
       0},
  };
  for (const Case& c : kCases) {
    clicks = 0;
    for (const Step& step : c.steps) {
      // Steps give surface coordinates, and the desktop point adds 100 to each.
      const platform::Point at{100 + step.x, 100 + step.y};
      if (step.what == Do::Press) desktop_.MouseDown(at, step.button);
      if (step.what == Do::Move) desktop_.MouseMove(at);
      if (step.what == Do::Release) desktop_.MouseUp(at, step.button);
    }
    EXPECT_EQ(clicks, c.clicks) << c.label;
    EXPECT_FALSE(button.Pressed()) << c.label;
  }
}

// The test paints the button at rest, hovered, pressed and left. Each time it reads the frame
// colours at set insets, the caption's ink box, and the state pairs that Describe reports.
TEST_F(ControlsTest, FlatButtonFrameCaptionAndState) {
  surface_.Show();
  auto& button = surface_.AddLayer<TMyFlatButton>();
  button.Name = "B_ok";
  button.Caption = "OK";
  button.FaceColor = 0xF0F4F4;
  button.HighlightColor = 0xF48D6A;
  button.HoverColor = 0x3CC7FF;
  button.SetLocation(Rect::FromSize(20, 20, 63, 24));  // x 20..82, y 20..43
  // The colour properties are converted with ColorToArgb before comparing them with surface
  // pixels.
  const uint32_t face = ColorToArgb(0xF0F4F4), highlight = ColorToArgb(0xF48D6A),
                 hover = ColorToArgb(0x3CC7FF);
  // The colours `inset` pixels in from each of the four edges, away from the caption.
  auto ring = [&](int inset) {
    const TRaster32& b = surface_.Repaint();
    return std::vector<uint32_t>{b.Pixel(20 + inset, 24), b.Pixel(82 - inset, 24),
                                 b.Pixel(24, 20 + inset), b.Pixel(24, 43 - inset)};
  };
  auto all = [](uint32_t colour) { return std::vector<uint32_t>(4, colour); };
  // The caption's ink: the box of pixels inside the frame that are not the face.
  auto ink = [&] {
    const TRaster32& b = surface_.Repaint();
    // The box starts inverted, so the first ink pixel replaces it. If no pixel differs from the
    // face, left stays above right, and the assertion below catches that.
    Rect box{1000, 1000, -1, -1};
    // The scan covers x 22..80 and y 22..41, two pixels inside each edge, so the frame lines are
    // never counted as ink.
    for (int y = 22; y < 42; ++y)
      for (int x = 22; x < 81; ++x)
        if (b.Pixel(x, y) != face)
          box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                 std::max(box.bottom, y)};
    return box;
  };
  auto state = [&](const std::string& key) {
    for (const auto& [k, v] : button.Describe().state)
      if (k == key) return v;
    return std::string("absent");
  };

  EXPECT_EQ(ring(0), all(highlight));
  EXPECT_EQ(ring(1), all(face));
  const Rect at_rest = ink();
  ASSERT_LT(at_rest.left, at_rest.right) << "the caption drew nothing";
  // The button spans x 20..82 and y 20..43, so its centre is (20 + 82) / 2 = 51 across and (20 +
  // 43) / 2 = 31 down.
  EXPECT_NEAR((at_rest.left + at_rest.right) / 2, 51, 2) << "centred";
  EXPECT_NEAR((at_rest.top + at_rest.bottom) / 2, 31, 2) << "centred";

  // The desktop point (130, 130) is surface point (30, 30), inside the button. Hovering widens the
  // border to two pixels of the hover colour.
  desktop_.MouseMove({130, 130});
  EXPECT_EQ(ring(0), all(hover));
  EXPECT_EQ(ring(1), all(hover));
  EXPECT_EQ(ring(2), all(face));
  EXPECT_EQ(state("hover"), "1");
  EXPECT_EQ(ink(), at_rest);

  desktop_.MouseDown({130, 130}, MouseButton::Left);
  const Rect pressed = ink();
  // While pressed, the caption moves one pixel right and one pixel down.
  EXPECT_EQ(pressed.left, at_rest.left + 1);
  EXPECT_EQ(pressed.top, at_rest.top + 1);
  EXPECT_EQ(state("pressed"), "1");
  desktop_.MouseUp({130, 130}, MouseButton::Left);
  EXPECT_EQ(ink(), at_rest);

  // The point (250, 250) maps to surface point (150, 150). That lies on the surface but off the
  // button, so the resting frame and a hover state of "0" return.
  desktop_.MouseMove({250, 250});  // to the surface beside it
  EXPECT_EQ(ring(0), all(highlight));
  EXPECT_EQ(ring(1), all(face));
  const platform::ControlInfo info = button.Describe();
  EXPECT_EQ(info.name, "B_ok");
  EXPECT_EQ(info.type, "FlatButton");
  EXPECT_EQ(info.rect, Rect::FromSize(20, 20, 63, 24));
  EXPECT_EQ(state("hover"), "0");
  EXPECT_EQ(state("pressed"), "0");
  EXPECT_EQ(state("caption"), "OK");
}

// Each case sets a flat alpha or a start/end gradient and reads the alpha at the top and bottom
// rows. With alpha 300 only the low byte counts: 300 & 0xFF = 44.
TEST_F(ControlsTest, PanelVeilsAndGradients) {
  struct Case {
    int32_t alpha_value, start, end;
    int top_alpha, bottom_alpha;
  };
  for (Case c : {Case{120, 0, 0, 120, 120}, Case{300, 0, 0, 44, 44}, Case{0, 200, 0, 198, 0},
                 Case{0, 200, 50, 148, 0}}) {
    auto& panel = surface_.AddLayer<TMyPanel>();
    panel.Width = 10;
    panel.Height = 100;
    panel.AlphaValue = c.alpha_value;
    panel.StartAB = c.start;
    panel.EndAB = c.end;
    panel.SetPosition(0, 0);
    TRaster32 buffer;
    buffer.SetSize(10, 100);
    panel.Paint(buffer);
    EXPECT_EQ(Alpha(panel.Raster().Pixel(3, 0)), c.top_alpha)
        << c.alpha_value << "/" << c.start << "/" << c.end;
    EXPECT_EQ(Alpha(panel.Raster().Pixel(3, 99)), c.bottom_alpha)
        << c.alpha_value << "/" << c.start << "/" << c.end;
    // The panel's colour stays white whatever its alpha.
    EXPECT_EQ(panel.Raster().Pixel(3, 0) & 0xFFFFFF, 0xFFFFFFu);
  }
}

// A 160x160 picture, red left and blue right, is halved into an 80x80 image. The colour boundary
// must fall between columns 39 and 40.
TEST_F(ControlsTest, RoundImageHalvesItsPictureAndClearsTwentyFourCorners) {
  auto path = sandbox_ / "pic.png";
  test::WriteStripPng(path, 160, 160, [](int x) { return x < 80 ? 0xFFFF0000u : 0xFF0000FFu; });
  auto& image = surface_.AddLayer<TMyRoundImage>();
  image.Width = 80;
  image.Height = 80;
  image.SetSkinFile(path.string());
  image.SetPosition(0, 0);
  TRaster32 buffer;
  buffer.SetSize(80, 80);
  image.Paint(buffer);
  const TRaster32& r = image.Raster();
  EXPECT_EQ(r.Pixel(39, 40), 0xFFFF0000u);
  EXPECT_EQ(r.Pixel(40, 40), 0xFF0000FFu) << "halved";
  // Each corner loses 3 + 2 + 1 = 6 pixels from its outermost three rows, so the four corners
  // clear 24 pixels in all.
  int cleared = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x)
      cleared += Alpha(r.Pixel(x, y)) == 0;
  EXPECT_EQ(cleared, 24);
  for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {1, 1}, {79, 2}, {77, 79}, {78, 78}})
    EXPECT_EQ(Alpha(r.Pixel(x, y)), 0);
  // These pixels sit just past the cleared triangle in the top-left corner, so they must stay
  // opaque.
  EXPECT_EQ(Alpha(r.Pixel(3, 0)), 255);
  EXPECT_EQ(Alpha(r.Pixel(2, 1)), 255);
}

// The caption is long enough to need many lines. Only two fit in the 33-pixel box, and the label
// must draw nothing below the box or right of its 179-pixel width.
TEST_F(ControlsTest, AWrappedLabelShowsTwoLinesAndNothingBelowItsBox) {
  auto& label = surface_.AddLayer<TMyLabel>();
  label.Font = TFont{"\xCB\xCE\xCC\xE5", 9, 0};  // 宋体
  label.Width = 179;
  label.Height = 33;
  label.Left = 0;
  label.Top = 0;
  label.SetAutoSize(false);
  std::string title;
  for (int i = 0; i < 12; ++i)
    title += "\xD6\xD0\xCE\xC4\xC9\xCC\xC6\xB7 word ";  // 中文商品 word
  label.SetCaption(title);
  TRaster32 buffer;
  buffer.SetSize(200, 80);
  buffer.Clear(0xFFFFFFFF);
  label.Paint(buffer);
  auto row_inked = [&](int y) {
    for (int x = 0; x < 200; ++x)
      if ((buffer.Pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return true;
    return false;
  };
  // A band is a run of inked rows. It is counted where an inked row follows a blank one, so each
  // line of text counts once.
  int bands = 0;
  bool in_band = false;
  for (int y = 0; y < 80; ++y) {
    bool inked = row_inked(y);
    if (inked && !in_band) ++bands;
    in_band = inked;
    if (y >= 33) {
      EXPECT_FALSE(inked) << "row " << y << " is below the box";
    }
  }
  EXPECT_EQ(bands, 2) << "two lines of text";
  // Columns 179 to 199 lie right of the label's width, so they must keep the white the buffer was
  // cleared to.
  for (int y = 0; y < 80; ++y)
    for (int x = 179; x < 200; ++x)
      EXPECT_EQ(buffer.Pixel(x, y), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace marvis
