// skin-art: draws the default skin's pictures and writes the window descriptions in the
// program's code page, into the program folder's "skin" folder.
//
//   skin-art DESCRIPTIONS_FOLDER OUTPUT_FOLDER
//   skin-art --photo FILE      a landscape to cut skins from in the demo and its tests
//   skin-art --banner FILE     the updater's banner, which the updater carries inside itself
//
// Everything is drawn from code on our own raster, so the skin needs no binary files in the
// repository and every picture can be changed in one place.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/common/codepage.h"
#include "platform/common/image_codecs.h"
#include "platform/common/png_codec.h"
#include "skin/canvas.h"
#include "skin/raster.h"

namespace {

using marvis::MakeArgb;
using marvis::TFont;
using marvis::TRaster32;
namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
};

constexpr Rgb kBlue{47, 128, 237};
constexpr Rgb kBlueDark{28, 94, 196};
constexpr Rgb kBlueLight{99, 163, 255};
constexpr Rgb kOrange{255, 128, 22};
constexpr Rgb kOrangeDark{226, 96, 0};
constexpr Rgb kGrey{236, 239, 244};
constexpr Rgb kGreyDark{196, 202, 212};
constexpr Rgb kText{51, 60, 77};
constexpr Rgb kWhite{255, 255, 255};

Rgb Mix(Rgb a, Rgb b, double t) {
  return {static_cast<int>(a.r + (b.r - a.r) * t), static_cast<int>(a.g + (b.g - a.g) * t),
          static_cast<int>(a.b + (b.b - a.b) * t)};
}

uint32_t Argb(Rgb c, int alpha = 255) {
  return MakeArgb(static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b),
                  static_cast<uint8_t>(alpha));
}

// Coverage of the rounded rectangle at pixel x, y, from 4 x 4 samples: smooth edges without a
// vector library.
double RoundRectCoverage(double x, double y, double left, double top, double right, double bottom,
                         double radius) {
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
      if (px < left || px > right || py < top || py > bottom) continue;
      double cx = std::clamp(px, left + radius, right - radius);
      double cy = std::clamp(py, top + radius, bottom - radius);
      double dx = px - cx, dy = py - cy;
      if (dx * dx + dy * dy <= radius * radius) ++inside;
    }
  return inside / 16.0;
}

// Blends `colour` at coverage `c` over the pixel (straight alpha).
void Over(TRaster32& r, int x, int y, uint32_t colour, double c) {
  if (c <= 0 || x < 0 || y < 0 || x >= r.Width() || y >= r.Height()) return;
  uint32_t d = r.Pixel(x, y);
  double sa = (colour >> 24) / 255.0 * c, da = (d >> 24) / 255.0;
  double oa = sa + da * (1 - sa);
  auto ch = [&](int shift) {
    double s = (colour >> shift & 0xFF), dv = (d >> shift & 0xFF);
    return oa > 0 ? static_cast<uint32_t>(std::lround((s * sa + dv * da * (1 - sa)) / oa)) : 0u;
  };
  r.SetPixel(
      x, y, static_cast<uint32_t>(std::lround(oa * 255)) << 24 | ch(16) << 16 | ch(8) << 8 | ch(0));
}

// A rounded box with a vertical gradient and a one-pixel border.
void Box(TRaster32& r, int left, int top, int width, int height, double radius, Rgb top_colour,
         Rgb bottom_colour, Rgb border, int alpha = 255) {
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) {
      double outer = RoundRectCoverage(x, y, left, top, left + width, top + height, radius);
      double inner = RoundRectCoverage(x, y, left + 1, top + 1, left + width - 1, top + height - 1,
                                       std::max(radius - 1, 0.5));
      double t = height > 1 ? static_cast<double>(y - top) / (height - 1) : 0;
      Over(r, x, y, Argb(border, alpha), outer - inner);
      Over(r, x, y, Argb(Mix(top_colour, bottom_colour, t), alpha), inner);
    }
}

void Disc(TRaster32& r, double cx, double cy, double radius, uint32_t colour) {
  for (int y = static_cast<int>(cy - radius - 1); y <= cy + radius + 1; ++y)
    for (int x = static_cast<int>(cx - radius - 1); x <= cx + radius + 1; ++x) {
      int inside = 0;
      for (int s = 0; s < 16; ++s) {
        double px = x + (s % 4 + 0.5) / 4 - cx, py = y + (s / 4 + 0.5) / 4 - cy;
        inside += px * px + py * py <= radius * radius;
      }
      Over(r, x, y, colour, inside / 16.0);
    }
}

void Line(TRaster32& r, double x1, double y1, double x2, double y2, double width, uint32_t colour) {
  int left = static_cast<int>(std::min(x1, x2) - width),
      right = static_cast<int>(std::max(x1, x2) + width);
  int top = static_cast<int>(std::min(y1, y2) - width),
      bottom = static_cast<int>(std::max(y1, y2) + width);
  double dx = x2 - x1, dy = y2 - y1, length2 = dx * dx + dy * dy;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      int inside = 0;
      for (int s = 0; s < 16; ++s) {
        double px = x + (s % 4 + 0.5) / 4, py = y + (s / 4 + 0.5) / 4;
        double t =
            length2 > 0 ? std::clamp(((px - x1) * dx + (py - y1) * dy) / length2, 0.0, 1.0) : 0;
        double qx = x1 + t * dx - px, qy = y1 + t * dy - py;
        inside += qx * qx + qy * qy <= width * width / 4;
      }
      Over(r, x, y, colour, inside / 16.0);
    }
}

// Text in the program's code page, drawn with the skin's own canvas.
void Text(TRaster32& r, int x, int y, const std::string& utf8, int size, Rgb colour,
          bool bold = false) {
  TFont font{marvis::platform::Utf8ToGbk("宋体"), size, colour.r | colour.g << 8 | colour.b << 16,
             bold, false};
  marvis::RenderText(r.View(), x, y, marvis::platform::Utf8ToGbk(utf8), font);
}

int TextWidth(const std::string& utf8, int size, bool bold = false) {
  TFont font{marvis::platform::Utf8ToGbk("宋体"), size, 0, bold, false};
  return marvis::TextExtent(marvis::platform::Utf8ToGbk(utf8), font).width;
}

class Writer {
 public:
  explicit Writer(fs::path folder) : folder_(std::move(folder)) { fs::create_directories(folder_); }

  void Png(const std::string& name, const TRaster32& r) {
    marvis::platform::WritePng(folder_ / name, r.ToImage());
    ++count_;
  }
  void Jpeg(const std::string& name, const TRaster32& r, int quality = 92) {
    marvis::platform::WriteJpeg(folder_ / name, r.ToImage(), quality);
    ++count_;
  }
  int count() const { return count_; }

 private:
  fs::path folder_;
  int count_ = 0;
};

// Four frames side by side: normal, hover, pressed, disabled.
TRaster32 ButtonStrip(int width, int height, Rgb top, Rgb bottom, Rgb border) {
  TRaster32 r;
  r.SetSize(width * 4, height);
  r.Clear(0);
  Box(r, 0, 0, width, height, 4, top, bottom, border);
  Box(r, width, 0, width, height, 4, Mix(top, kWhite, 0.25), Mix(bottom, kWhite, 0.2), border);
  Box(r, width * 2, 0, width, height, 4, Mix(bottom, Rgb{0, 0, 0}, 0.1), top,
      Mix(border, Rgb{0, 0, 0}, 0.2));
  Box(r, width * 3, 0, width, height, 4, kGrey, kGreyDark, kGreyDark);
  return r;
}

TRaster32 GlyphButton(int size, const std::function<void(TRaster32&, int, uint32_t)>& glyph) {
  TRaster32 r;
  r.SetSize(size * 4, size);
  r.Clear(0);
  // normal: glyph only; hover: a light disc behind it; pressed: a darker disc; disabled: grey.
  Box(r, size, 0, size, size, 5, Rgb{255, 255, 255}, Rgb{230, 236, 246}, Rgb{255, 255, 255}, 90);
  Box(r, size * 2, 0, size, size, 5, Rgb{255, 255, 255}, Rgb{255, 255, 255}, Rgb{255, 255, 255},
      150);
  for (int i = 0; i < 4; ++i)
    glyph(r, i * size, i == 3 ? Argb(kGreyDark) : Argb(kWhite));
  return r;
}

TRaster32 Icon(const std::function<void(TRaster32&)>& draw) {
  TRaster32 r;
  r.SetSize(16, 16);
  r.Clear(0);
  draw(r);
  return r;
}

// A tab with its caption: up, (unused), down.
TRaster32 Tab(const std::string& caption) {
  const int w = 95, h = 28;
  TRaster32 r;
  r.SetSize(w * 3, h);
  r.Clear(0);
  Box(r, 0, 2, w - 2, h - 2, 5, Rgb{250, 251, 253}, Rgb{228, 233, 241}, kGreyDark);
  Box(r, w, 2, w - 2, h - 2, 5, Rgb{250, 251, 253}, Rgb{228, 233, 241}, kGreyDark);
  Box(r, w * 2, 0, w - 2, h, 5, kBlueLight, kBlue, kBlueDark);
  int tw = TextWidth(caption, 9, true);
  Text(r, (w - 2 - tw) / 2, 8, caption, 9, kText, true);
  Text(r, w + (w - 2 - tw) / 2, 8, caption, 9, kText, true);
  Text(r, 2 * w + (w - 2 - tw) / 2, 7, caption, 9, kWhite, true);
  return r;
}

TRaster32 Caption(const std::string& text, int size, Rgb colour, bool bold, bool shadow) {
  int w = TextWidth(text, size, bold) + 4;
  TRaster32 r;
  r.SetSize(w, size * 2 + 2);
  r.Clear(0);
  if (shadow) Text(r, 2, 2, text, size, Rgb{0, 40, 90}, bold);
  Text(r, 1, 1, text, size, colour, bold);
  if (shadow)  // soften the shadow to a translucent one
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x) {
        uint32_t p = r.Pixel(x, y);
        if ((p & 0xFFFFFF) == 0x00285A) r.SetPixel(x, y, (p & 0x00FFFFFF) | ((p >> 24) / 3) << 24);
      }
  return r;
}

// A plain gradient of the description's size: shown when a window does not follow the skin,
// or when the user's skin picture is missing.
TRaster32 Background(int width, int height) {
  TRaster32 r;
  r.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    Rgb c =
        Mix(Rgb{58, 137, 232}, Rgb{30, 98, 190}, static_cast<double>(y) / std::max(height - 1, 1));
    r.HorzLine(0, y, width, Argb(c));
  }
  return r;
}

TRaster32 NoRebatePicture() {
  TRaster32 r;
  r.SetSize(120, 120);
  r.Clear(Argb(Rgb{246, 248, 251}));
  Box(r, 10, 10, 100, 100, 12, Rgb{255, 255, 255}, Rgb{238, 242, 248}, kGreyDark);
  Disc(r, 60, 50, 22, Argb(Rgb{210, 218, 230}));
  Line(r, 47, 37, 73, 63, 5, Argb(kWhite));
  Line(r, 73, 37, 47, 63, 5, Argb(kWhite));
  int w = TextWidth("暂无返利", 9, false);
  Text(r, 60 - w / 2, 82, "暂无返利", 9, Rgb{120, 130, 146});
  return r;
}

TRaster32 ItemPlaceholder() {
  TRaster32 r;
  r.SetSize(100, 100);
  r.Clear(Argb(Rgb{240, 244, 250}));
  Box(r, 26, 30, 48, 40, 6, Rgb{255, 255, 255}, Rgb{226, 233, 244}, Rgb{170, 184, 206});
  Disc(r, 40, 44, 5, Argb(Rgb{170, 184, 206}));
  Line(r, 32, 64, 48, 50, 3, Argb(Rgb{170, 184, 206}));
  Line(r, 46, 58, 68, 44, 3, Argb(Rgb{170, 184, 206}));
  return r;
}

// Preset skin pictures: large enough for every window (the widest is the rebate popup, 336
// wide; the tallest the main window, 660 high), a soft gradient from a middle tone under the
// title strip, where the titles and glyphs are white, to a light one below, where the
// windows' dark text and panels sit, with a gentle pattern over it. A skin picture is drawn
// 1:1 from the top-left, so each window shows the top-left part of its size.
constexpr int kPresetWidth = 340, kPresetHeight = 680;

double Smooth(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The gradient goes from `top` to `bottom` within the upper half or so, tilted by `tilt` (how
// far x counts beside y). `pattern` gives, per pixel, how much white to lay over it.
TRaster32 Preset(Rgb top, Rgb bottom, double tilt,
                 const std::function<double(double x, double y)>& pattern) {
  TRaster32 r;
  r.SetSize(kPresetWidth, kPresetHeight);
  for (int y = 0; y < kPresetHeight; ++y)
    for (int x = 0; x < kPresetWidth; ++x) {
      const double t = Smooth((y + tilt * x) / (kPresetHeight * 0.45));
      r.SetPixel(x, y, Argb(Mix(Mix(top, bottom, t), kWhite, pattern(x, y))));
    }
  return r;
}

// Soft round spots of light, placed by a fixed sequence so that every build draws the same.
double Spots(double x, double y, unsigned seed, int count, double strength) {
  double light = 0;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double cx = seed % 1000 / 1000.0 * kPresetWidth;
    seed = seed * 1103515245u + 12345u;
    const double cy = seed % 1000 / 1000.0 * kPresetHeight;
    seed = seed * 1103515245u + 12345u;
    const double radius = 18 + seed % 1000 / 1000.0 * 50;
    const double d = std::hypot(x - cx, y - cy) / radius;
    light += strength * (1 - Smooth((d - 0.85) / 0.15));  // a disc with a soft rim
  }
  return std::min(light, 0.35);
}

void DrawPresets(Writer& out) {
  const TRaster32 presets[] = {
      // Sky: blue to a pale blue, spots of light.
      Preset(Rgb{78, 142, 220}, Rgb{222, 236, 252}, 0.15,
             [](double x, double y) { return Spots(x, y, 7, 16, 0.07); }),
      // Peach: coral to cream, fine diagonal lines.
      Preset(Rgb{232, 122, 100}, Rgb{255, 236, 214}, 0.3,
             [](double x, double y) { return std::fmod(x + y, 14.0) < 1.5 ? 0.10 : 0.0; }),
      // Meadow: green to mint, long soft waves.
      Preset(Rgb{70, 160, 118}, Rgb{226, 245, 232}, 0.0,
             [](double x, double y) {
               const double wave = std::sin(y / 26.0 + std::sin(x / 53.0) * 1.6);
               return 0.06 * (wave + 1) / 2;
             }),
      // Lavender: violet to a pale lilac, a lattice of small dots.
      Preset(Rgb{128, 110, 200}, Rgb{236, 230, 250}, 0.1,
             [](double x, double y) {
               const int row = static_cast<int>(y / 22);
               const double dx = std::fmod(x + (row % 2) * 11, 22.0) - 11;
               const double dy = std::fmod(y, 22.0) - 11;
               return 0.16 * (1 - Smooth((std::hypot(dx, dy) - 2.2) / 1.2));
             }),
      // Amber: warm orange to cream, a faint diamond grid.
      Preset(Rgb{210, 134, 58}, Rgb{254, 242, 222}, 0.2,
             [](double x, double y) {
               const double a = std::fmod(x + y, 36.0), b = std::fmod(x - y + 720, 36.0);
               return (a < 1.2 || b < 1.2) ? 0.08 : 0.0;
             }),
      // Lagoon: teal to a pale aqua, thin wave lines.
      Preset(Rgb{34, 140, 156}, Rgb{214, 242, 240}, 0.0,
             [](double x, double y) {
               const double v = std::fmod(y + 6 * std::sin(x / 24.0), 18.0);
               return v < 1.4 ? 0.09 : 0.0;
             }),
      // Rose: raspberry to blush, rings of light from the top-right corner.
      Preset(Rgb{200, 96, 138}, Rgb{252, 232, 238}, -0.2,
             [](double x, double y) {
               const double d = std::hypot(x - kPresetWidth, y + 40);
               return 0.05 * (std::sin(d / 9.0) + 1) / 2 + Spots(x, y, 3, 6, 0.05);
             }),
  };
  int i = 0;
  for (const TRaster32& preset : presets)
    out.Jpeg("preset_" + std::to_string(++i) + ".jpg", preset, 90);
}

// A landscape at dusk, larger than the screen's picture panel: a sky, a sun, three ranges of
// hills and a lake that mirrors them.
TRaster32 DemoPhoto() {
  constexpr int kWidth = 1200, kHeight = 900, kShore = 610;
  TRaster32 r;
  r.SetSize(kWidth, kHeight);
  const Rgb sky_top{44, 62, 128}, sky_low{250, 178, 120};
  const Rgb ranges[] = {{118, 104, 150}, {76, 92, 120}, {40, 70, 74}};
  auto ridge = [](int range, double x) {
    const double base = 360 + range * 90;
    return base + 40 * std::sin(x / (170.0 - range * 30) + range) +
           22 * std::sin(x / (61.0 + range * 7) + 2 * range);
  };
  auto scene = [&](double x, double y) {
    Rgb c = Mix(sky_top, sky_low, Smooth(y / kShore));
    const double sun = std::hypot(x - 820, y - 330) / 70;
    c = Mix(c, Rgb{255, 236, 190}, 1 - Smooth((sun - 0.9) / 0.25));
    for (int range = 0; range < 3; ++range)
      if (y > ridge(range, x)) c = Mix(ranges[range], sky_low, 0.25 - range * 0.1);
    return c;
  };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      Rgb c;
      if (y < kShore) {
        c = scene(x, y);
      } else {
        // The lake: the scene mirrored at the shore, darker and rippled.
        const double ripple = 3 * std::sin(y / 5.0 + x / 40.0);
        c = Mix(scene(x + ripple, 2.0 * kShore - y), Rgb{20, 40, 70}, 0.35);
      }
      r.SetPixel(x, y, Argb(c));
    }
  return r;
}

// The updater's banner, 433 x 55: the title bar's blue, a round arrow and the window's name.
TRaster32 UpdaterBanner() {
  TRaster32 r;
  r.SetSize(433, 55);
  for (int y = 0; y < 55; ++y)
    for (int x = 0; x < 433; ++x)
      r.SetPixel(x, y, Argb(Mix(Mix(kBlueDark, kBlue, y / 54.0), kBlueLight, x / 432.0 * 0.35)));
  // A circle of arrow: most of a ring, and its head.
  const double cx = 30, cy = 27.5, radius = 15;
  for (int i = 0; i < 40; ++i) {
    const double a1 = -0.4 + i * 0.13, a2 = a1 + 0.13;
    Line(r, cx + radius * std::cos(a1), cy + radius * std::sin(a1), cx + radius * std::cos(a2),
         cy + radius * std::sin(a2), 4, Argb(kWhite));
  }
  const double head = -0.4;
  const double hx = cx + radius * std::cos(head), hy = cy + radius * std::sin(head);
  Line(r, hx, hy, hx - 8, hy - 3, 4, Argb(kWhite));
  Line(r, hx, hy, hx + 2, hy - 9, 4, Argb(kWhite));
  Text(r, 58, 9, "Marvisto 自动升级", 14, kWhite, true);
  Text(r, 59, 33, "正在为您更新到最新版本，请稍候", 9, Rgb{222, 234, 252});
  return r;
}

// The program's icon, `size` pixels square: a shopping bag on a blue tile with an orange coin,
// drawn in fractions of the size so that every size is the same picture.
TRaster32 ProgramIcon(int size) {
  TRaster32 r;
  r.SetSize(size, size);
  r.Clear(0);
  const double s = size / 64.0;
  Box(r, static_cast<int>(2 * s), static_cast<int>(2 * s), static_cast<int>(60 * s),
      static_cast<int>(60 * s), 12 * s, kBlueLight, kBlueDark, kBlueDark);
  // The bag: its handle first, the body over the handle's ends.
  const uint32_t white = Argb(kWhite);
  Line(r, 22 * s, 22 * s, 22 * s, 16 * s, 3.5 * s, white);
  Line(r, 22 * s, 16 * s, 26 * s, 11 * s, 3.5 * s, white);
  Line(r, 26 * s, 11 * s, 34 * s, 11 * s, 3.5 * s, white);
  Line(r, 34 * s, 11 * s, 38 * s, 16 * s, 3.5 * s, white);
  Line(r, 38 * s, 16 * s, 38 * s, 22 * s, 3.5 * s, white);
  Box(r, static_cast<int>(13 * s), static_cast<int>(20 * s), static_cast<int>(34 * s),
      static_cast<int>(30 * s), 4 * s, kWhite, Rgb{226, 236, 252}, kWhite);
  // The coin, with a check mark for the rebate credited.
  Disc(r, 45 * s, 45 * s, 14 * s, Argb(kWhite));
  Disc(r, 45 * s, 45 * s, 12 * s, Argb(kOrange));
  Line(r, 38.5 * s, 45.5 * s, 43 * s, 50 * s, 3.5 * s, white);
  Line(r, 43 * s, 50 * s, 51.5 * s, 40 * s, 3.5 * s, white);
  return r;
}

void DrawPictures(Writer& out) {
  // Window backgrounds, in each description's size.
  out.Png("bg_main.png", Background(310, 660));
  out.Png("bg_login.png", Background(320, 270));
  out.Png("bg_take.png", Background(336, 128));
  out.Png("bg_msg.png", Background(218, 168));
  out.Png("bg_set.png", Background(300, 226));
  out.Png("bg_selskin.png", Background(292, 150));

  // Title pictures: the product's name and each window's title, white with a soft shadow.
  out.Png("title_main.png", Caption("Marvisto 返利助手", 11, kWhite, true, true));
  out.Png("title_login.png", Caption("欢迎登录 Marvisto", 11, kWhite, true, true));
  out.Png("title_take.png", Caption("返利提示", 10, kWhite, true, true));
  out.Png("title_msg.png", Caption("系统公告", 10, kWhite, true, true));
  out.Png("title_set.png", Caption("系统设置", 10, kWhite, true, true));
  out.Png("title_selskin.png", Caption("更换皮肤", 10, kWhite, true, true));
  out.Png("lbl_user.png", Caption("账  号", 9, kText, false, false));
  out.Png("lbl_pass.png", Caption("密  码", 9, kText, false, false));
  out.Png("lbl_colors.png", Caption("纯色", 9, kText, true, false));
  out.Png("lbl_pictures.png", Caption("我的图片", 9, kText, true, false));

  // Buttons: four frames each.
  out.Png("btn_blue.png", ButtonStrip(88, 30, kBlueLight, kBlue, kBlueDark));
  out.Png("btn_gray.png", ButtonStrip(88, 30, Rgb{252, 253, 255}, kGrey, kGreyDark));
  out.Png("btn_go.png", ButtonStrip(84, 28, Rgb{255, 160, 64}, kOrange, kOrangeDark));
  out.Png("btn_small.png", ButtonStrip(64, 24, Rgb{252, 253, 255}, kGrey, kGreyDark));
  out.Png("btn_close.png", GlyphButton(24, [](TRaster32& r, int x, uint32_t c) {
            Line(r, x + 8, 8, x + 16, 16, 2, c);
            Line(r, x + 16, 8, x + 8, 16, 2, c);
          }));
  out.Png("btn_min.png", GlyphButton(24, [](TRaster32& r, int x, uint32_t c) {
            Line(r, x + 7, 15, x + 17, 15, 2, c);
          }));

  // Edit: two halves, normal and focused, each with 20-pixel ends around a stretchable middle.
  TRaster32 edit;
  edit.SetSize(120, 26);
  edit.Clear(0);
  Box(edit, 0, 0, 60, 26, 4, kWhite, kWhite, kGreyDark);
  Box(edit, 60, 0, 60, 26, 4, kWhite, Rgb{245, 250, 255}, kBlue);
  out.Png("edit.png", edit);

  // Check box: unchecked, unchecked under the pointer, checked, checked under the pointer.
  TRaster32 check;
  check.SetSize(64, 16);
  check.Clear(0);
  for (int i = 0; i < 4; ++i) {
    bool checked = i >= 2, lit = i % 2 == 1;
    Box(check, i * 16 + 1, 1, 14, 14, 3, checked ? kBlueLight : kWhite, checked ? kBlue : kGrey,
        lit ? kBlue : (checked ? kBlueDark : kGreyDark));
    if (checked) {
      Line(check, i * 16 + 4.5, 8, i * 16 + 7, 10.5, 2, Argb(kWhite));
      Line(check, i * 16 + 7, 10.5, i * 16 + 11.5, 5, 2, Argb(kWhite));
    }
  }
  out.Png("check.png", check);

  out.Png("tab_taobao.png", Tab("淘宝热卖"));
  out.Png("tab_mall.png", Tab("天猫精选"));
  out.Png("tab_help.png", Tab("使用帮助"));

  // The program's icon: the windows and the tray take the large one, the desktop's menus the
  // smaller where they list programs.
  out.Png("marvis.png", ProgramIcon(128));
  out.Png("marvis-64.png", ProgramIcon(64));

  // Icons, 16 x 16.
  out.Png("ico_skin.png", Icon([](TRaster32& r) {
            Disc(r, 8, 8, 7, Argb(kWhite));
            Disc(r, 5, 6, 1.8, Argb(Rgb{237, 85, 101}));
            Disc(r, 9, 4.5, 1.8, Argb(Rgb{255, 193, 7}));
            Disc(r, 11.5, 8.5, 1.8, Argb(Rgb{46, 204, 113}));
            Disc(r, 7, 11, 2.2, Argb(kBlue));
          }));
  out.Png("ico_settings.png", Icon([](TRaster32& r) {
            for (int i = 0; i < 8; ++i) {
              double a = i * M_PI / 4;
              Line(r, 8 + std::cos(a) * 3, 8 + std::sin(a) * 3, 8 + std::cos(a) * 7,
                   8 + std::sin(a) * 7, 3, Argb(kWhite));
            }
            Disc(r, 8, 8, 5, Argb(kWhite));
            Disc(r, 8, 8, 2.2, Argb(kBlueDark));
            // Blue on the white bar it sits on: recolour the white gear.
            for (int y = 0; y < 16; ++y)
              for (int x = 0; x < 16; ++x)
                if ((r.Pixel(x, y) & 0xFFFFFF) == 0xFFFFFF)
                  r.SetPixel(x, y, (r.Pixel(x, y) & 0xFF000000u) | (Argb(kBlue) & 0xFFFFFF));
          }));
  auto letter_icon = [](Rgb colour, const char* letter) {
    return Icon([&](TRaster32& r) {
      Box(r, 0, 0, 16, 16, 4, Mix(colour, kWhite, 0.15), colour, colour);
      TFont font{"DejaVu Sans", 8, 0xFFFFFF, true, false};
      marvis::TextSize size = marvis::TextExtent(letter, font);
      marvis::RenderText(r.View(), (16 - size.width) / 2, (16 - size.height) / 2, letter, font);
    });
  };
  out.Png("ico_sina.png", letter_icon(Rgb{230, 22, 45}, "S"));
  out.Png("ico_qq.png", letter_icon(Rgb{18, 150, 219}, "T"));

  // Item boxes.
  TRaster32 search;
  search.SetSize(182, 26);
  search.Clear(0);
  Box(search, 0, 0, 182, 26, 4, kWhite, kWhite, kGreyDark);
  out.Png("search_box.png", search);
  out.Png("Img_Shop.png", ItemPlaceholder());
  out.Jpeg("Img_NotFan.jpg", NoRebatePicture());

  // Skin picker: the colour dialog's button, the preset pictures in its slots and the
  // add-picture slot.
  out.Png("palette.png", Icon([](TRaster32& r) {
            Disc(r, 8, 8, 7, Argb(kWhite));
            const Rgb colours[] = {
                {237, 85, 101}, {255, 193, 7}, {46, 204, 113}, {47, 128, 237}, {155, 89, 182}};
            for (int i = 0; i < 5; ++i) {
              double a = i * 2 * M_PI / 5;
              Disc(r, 8 + std::cos(a) * 4, 8 + std::sin(a) * 4, 1.8, Argb(colours[i]));
            }
          }));
  DrawPresets(out);
  TRaster32 add;
  add.SetSize(40, 28);
  add.Clear(Argb(Rgb{242, 245, 250}));
  Line(add, 20, 7, 20, 21, 3, Argb(kBlue));
  Line(add, 13, 14, 27, 14, 3, Argb(kBlue));
  out.Png("slot_add.png", add);
}

// Descriptions are written in UTF-8 in the repository and stored in the program's code page.
int CopyDescriptions(const fs::path& from, const fs::path& to) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(from)) {
    if (entry.path().extension() != ".ini") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::ofstream out(to / entry.path().filename(), std::ios::binary | std::ios::trunc);
    out << marvis::platform::Utf8ToGbk(text.str());
    if (!out) throw std::runtime_error("cannot write " + (to / entry.path().filename()).string());
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: skin-art DESCRIPTIONS_FOLDER OUTPUT_FOLDER | skin-art --photo FILE |"
                 " skin-art --banner FILE\n";
    return 2;
  }
  try {
    if (std::string(argv[1]) == "--banner") {
      fs::create_directories(fs::path(argv[2]).parent_path());
      marvis::platform::WritePng(argv[2], UpdaterBanner().ToImage());
      return 0;
    }
    if (std::string(argv[1]) == "--photo") {
      fs::create_directories(fs::path(argv[2]).parent_path());
      marvis::platform::WriteJpeg(argv[2], DemoPhoto().ToImage(), 90);
      return 0;
    }
    Writer writer(argv[2]);
    DrawPictures(writer);
    int descriptions = CopyDescriptions(argv[1], argv[2]);
    std::cout << "skin-art: " << writer.count() << " pictures and " << descriptions
              << " descriptions in " << argv[2] << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "skin-art: " << e.what() << "\n";
    return 1;
  }
}
