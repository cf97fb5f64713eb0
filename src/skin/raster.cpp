/*
 * Implements TRaster32, a 32-bit ARGB picture, and the colour helpers around it. Draw is the core:
 * it copies or blends one raster's rectangle onto another, row runs when the sizes match and
 * nearest neighbour when they differ, and hands each blended run to BlendRow. DrawTo is Draw at
 * the source's own size. Pictures come in through the platform readers, and their PictureError or
 * PngError becomes RasterError. Text uses the raster's own font, and the canvas is made on first
 * use.
 */
#include "skin/raster.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/common/image_codecs.h"
#include "platform/common/png_codec.h"
#include "platform/common/text.h"
#include "skin/canvas.h"

namespace marvis {
namespace {

// The colours of the system colour names a description may use, by their index.
constexpr uint32_t kSystemColours[] = {
    0xFFC8C8C8, 0xFF3A6EA5, 0xFF000080, 0xFF808080, 0xFFF0F0F0, 0xFFFFFFFF, 0xFF646464, 0xFF000000,
    0xFF000000, 0xFFFFFFFF, 0xFFB4B4B4, 0xFFF4F7FC, 0xFFABABAB, 0xFF3399FF, 0xFFFFFFFF, 0xFFF0F0F0,
    0xFFA0A0A0, 0xFF6D6D6D, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFF696969, 0xFFE3E3E3, 0xFF000000,
    0xFFFFFFE1, 0xFF000000, 0xFF0066CC, 0xFFB9D1EA, 0xFFD7E4F2, 0xFF3399FF, 0xFFF0F0F0,
};

// Lowercased with its dot, so "A.JPG" gives ".jpg" and matches the checks in LoadFromFile.
std::string LowerExtension(const std::filesystem::path& path) {
  return platform::AsciiLower(path.extension().string());
}

}  // namespace

// A negative value takes its low byte as an index, so 0x80000005 reads entry 5, and an index past
// the table gives opaque black. Otherwise red moves from the low byte to bits 16..23: 0x0000FF
// becomes 0xFFFF0000.
uint32_t ColorToArgb(TColor color) {
  if (color < 0) {
    size_t index = static_cast<uint32_t>(color) & 0xFF;
    return index < std::size(kSystemColours) ? kSystemColours[index] : 0xFF000000u;
  }
  uint32_t c = static_cast<uint32_t>(color);
  return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

uint32_t MakeArgb(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 |
         static_cast<uint32_t>(green) << 8 | blue;
}

// Out-of-range alphas are clamped, not wrapped: SetAlpha(c, 300) gives alpha 255, and SetAlpha(c,
// -4) gives 0.
uint32_t SetAlpha(uint32_t argb, int alpha) {
  return (argb & 0x00FFFFFFu) | static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24;
}

namespace {

// (s - d) * a / 255 with the division truncating toward zero, for |s - d| and a up to 255,
// without a division: floor(t / 255) == (t + 1 + (t >> 8)) >> 8 for every t up to 65025.
inline int ScaledDifference(int s, int d, int a) {
  const int v = (s - d) * a;
  const int t = v < 0 ? -v : v;
  // Worked through for s 255, d 0, a 255: t is 65025, t >> 8 is 254, and (65025 + 1 + 254) >> 8 is
  // 255. The sign is taken off and put back so that negative differences also truncate toward
  // zero.
  const int q = (t + 1 + (t >> 8)) >> 8;
  return v < 0 ? -q : q;
}

}  // namespace

// The loop needs 32-bit lane multiplies to vectorise well; the baseline x86-64 instruction set
// has none, so the processor's best variant is chosen when the program starts.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "sse4.1", "default")))
#endif
void BlendRow(uint32_t* __restrict target, const uint32_t* __restrict source, int count) {
  // Plain integer arithmetic per channel and no branches on data the compiler cannot turn into
  // selects, so the loop vectorises; it runs for every layer at every repaint.
  for (int i = 0; i < count; ++i) {
    // Only the source alpha weighs the mix; the target keeps its own alpha. With a 128, s 0 and d
    // 255, a channel becomes 255 - 128 = 127.
    const uint32_t s = source[i], d = target[i];
    const int a = static_cast<int>(s >> 24);
    const int r =
        static_cast<int>(d >> 16 & 0xFF) +
        ScaledDifference(static_cast<int>(s >> 16 & 0xFF), static_cast<int>(d >> 16 & 0xFF), a);
    const int g =
        static_cast<int>(d >> 8 & 0xFF) +
        ScaledDifference(static_cast<int>(s >> 8 & 0xFF), static_cast<int>(d >> 8 & 0xFF), a);
    const int b = static_cast<int>(d & 0xFF) +
                  ScaledDifference(static_cast<int>(s & 0xFF), static_cast<int>(d & 0xFF), a);
    target[i] = (d & 0xFF000000u) | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
                static_cast<uint32_t>(b);
  }
}

TRaster32::TRaster32() : raster_font_(DefaultFont()) {}

TRaster32::~TRaster32() = default;

// The source is left with size 0 and no pixels. The canvas is not carried over, because it refers
// to the raster it was made for.
TRaster32::TRaster32(TRaster32&& other) noexcept
    : DrawMode(other.DrawMode),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      pixels_(std::move(other.pixels_)),
      raster_font_(other.raster_font_) {}

// This raster's old canvas is dropped, so the next Canvas() call builds a new one over the pixels
// just taken.
TRaster32& TRaster32::operator=(TRaster32&& other) noexcept {
  DrawMode = other.DrawMode;
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
  pixels_ = std::move(other.pixels_);
  raster_font_ = other.raster_font_;
  canvas_.reset();
  return *this;
}

TFont TRaster32::DefaultFont() {
  return TFont{"MS Sans Serif", 8, 0, false, false};
}

// Negative sizes become 0, which makes Empty() true. A new size refills every pixel with 0,
// transparent black, so callers must repaint after resizing.
void TRaster32::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
}

void TRaster32::Clear(uint32_t argb) {
  std::fill(pixels_.begin(), pixels_.end(), argb);
}

// A row outside the raster draws nothing. x2 is exclusive, so HorzLine(0, y, 0, c) is empty.
void TRaster32::HorzLine(int x1, int y, int x2, uint32_t argb) {
  if (y < 0 || y >= height_) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, width_);
  if (x1 < x2)
    std::fill(pixels_.begin() + static_cast<ptrdiff_t>(y) * width_ + x1,
              pixels_.begin() + static_cast<ptrdiff_t>(y) * width_ + x2, argb);
}

// Target and source sizes are equal, so Draw always takes its pixel-for-pixel path here.
void TRaster32::DrawTo(TRaster32& target, int x, int y) const {
  target.Draw(Rect::FromSize(x, y, width_, height_), Rect::FromSize(0, 0, width_, height_), *this);
}

// The raster to draw is chosen by the source's DrawMode, not this raster's. Any empty raster or
// rectangle makes it a no-op.
void TRaster32::Draw(const Rect& target_rect, const Rect& source_rect, const TRaster32& source) {
  if (source.Empty() || Empty() || target_rect.Empty() || source_rect.Empty()) return;
  const int tw = target_rect.Width(), th = target_rect.Height();
  const int sw = source_rect.Width(), sh = source_rect.Height();
  const int x_begin = std::max(target_rect.left, 0), x_end = std::min(target_rect.right, width_);
  const int y_begin = std::max(target_rect.top, 0), y_end = std::min(target_rect.bottom, height_);
  if (x_begin >= x_end || y_begin >= y_end) return;
  const bool blend = source.DrawMode == TDrawMode::Blend;

  // Equal sizes need no scaling, so the source offset is a constant shift of the target position.
  if (tw == sw && th == sh) {
    // Pixel for pixel: whole row runs, clipped to the source as well.
    for (int y = y_begin; y < y_end; ++y) {
      int sy = source_rect.top + (y - target_rect.top);
      if (sy < 0 || sy >= source.height_) continue;
      int xs = x_begin, xe = x_end;
      int sx = source_rect.left + (xs - target_rect.left);
      // A source position left of column 0 moves the run start right by the same amount. For
      // example, sx -3 at xs 10 gives xs 13 and sx 0.
      if (sx < 0) {
        xs -= sx;
        sx = 0;
      }
      // This ends the run at the source's right edge, so a source narrower than the target area is
      // never read past its row.
      xe = std::min(xe, xs + (source.width_ - sx));
      if (xs >= xe) continue;
      uint32_t* out = &pixels_[static_cast<size_t>(y) * width_ + xs];
      const uint32_t* in = &source.pixels_[static_cast<size_t>(sy) * source.width_ + sx];
      if (blend)
        BlendRow(out, in, xe - xs);
      else
        std::memcpy(out, in, static_cast<size_t>(xe - xs) * 4);
    }
    return;
  }
  // Nearest neighbour: each target pixel takes the source pixel its position maps onto.
  std::vector<uint32_t> row(static_cast<size_t>(x_end - x_begin));
  for (int y = y_begin; y < y_end; ++y) {
    // The products are 64-bit, so large rectangles cannot overflow. With th 200 and sh 100, target
    // row 7 maps to source row 7 * 100 / 200 = 3.
    int sy =
        source_rect.top + static_cast<int>((static_cast<int64_t>(y - target_rect.top) * sh) / th);
    if (sy < 0 || sy >= source.height_) continue;
    uint32_t* out = &pixels_[static_cast<size_t>(y) * width_ + x_begin];
    for (int x = x_begin; x < x_end; ++x) {
      int sx = source_rect.left +
               static_cast<int>((static_cast<int64_t>(x - target_rect.left) * sw) / tw);
      bool inside = sx >= 0 && sx < source.width_;
      uint32_t pixel = inside ? source.pixels_[static_cast<size_t>(sy) * source.width_ + sx] : 0;
      // In blend mode the row is built whole and blended in one call. In opaque mode a source
      // position outside the raster leaves the target pixel untouched.
      if (blend)
        row[static_cast<size_t>(x - x_begin)] = pixel;  // outside: alpha 0, no change
      else if (inside)
        out[x - x_begin] = pixel;
    }
    if (blend) BlendRow(out, row.data(), x_end - x_begin);
  }
}

// Copies only the size and pixels. DrawMode, font and canvas stay as this raster had them.
void TRaster32::Assign(const TRaster32& other) {
  width_ = other.width_;
  height_ = other.height_;
  pixels_ = other.pixels_;
}

platform::Image TRaster32::ToImage() const {
  platform::Image image;
  image.width = width_;
  image.height = height_;
  image.pixels = pixels_;
  return image;
}

void TRaster32::FromImage(const platform::Image& image) {
  width_ = image.width;
  height_ = image.height;
  pixels_ = image.pixels;
}

// The two-byte signature wins over the name, so a BMP under any extension is read as BMP. A file
// shorter than two bytes leaves the signature zero and falls through to the extension checks.
void TRaster32::LoadFromFile(const std::filesystem::path& path) {
  try {
    char head[2] = {};
    {
      std::ifstream in(path, std::ios::binary);
      // A RasterError thrown here is not one of the types caught below, so it reaches the caller
      // unchanged.
      if (!in) throw RasterError("cannot open \"" + path.string() + "\"");
      in.read(head, 2);
    }
    if (head[0] == 'B' && head[1] == 'M') {
      FromImage(platform::ReadBmp(path, true));
      return;
    }
    std::string ext = LowerExtension(path);
    if (ext == ".bmp")
      FromImage(platform::ReadBmp(path, false));
    else if (ext == ".jpg" || ext == ".jpeg")
      FromImage(platform::ReadJpeg(path));
    else if (ext == ".gif")
      FromImage(platform::ReadGif(path));
    else if (ext == ".png") {
      // Only the pixels of the PNG are used. The loop forces every alpha to 255, so this path
      // never keeps transparency.
      platform::Image image = platform::ReadPng(path).pixels;
      for (uint32_t& p : image.pixels)
        p |= 0xFF000000u;  // the general reading is opaque
      FromImage(image);
    } else {
      throw RasterError("\"" + path.string() + "\" is not a picture this program reads");
    }
  } catch (const platform::PictureError& e) {
    throw RasterError(e.what());
  } catch (const platform::PngError& e) {
    throw RasterError(e.what());
  }
}

// Whatever the extension, the file is written as a 32-bit BMP through ToImage.
void TRaster32::SaveToFile(const std::filesystem::path& path) const {
  try {
    platform::WriteBmp32(path, ToImage());
  } catch (const platform::PictureError& e) {
    throw RasterError(e.what());
  }
}

// Made on first use and kept until a move assignment replaces it, so repeated calls return the
// same canvas.
TCanvas& TRaster32::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this);
  return *canvas_;
}

int TRaster32::TextWidth(const std::string& text) {
  return TextExtent(text, raster_font_).width;
}

int TRaster32::TextHeight(const std::string& text) {
  return TextExtent(text, raster_font_).height;
}

void TRaster32::TextOut(int x, int y, const std::string& text) {
  RenderText(View(), x, y, text, raster_font_);
}

void LoadPngWithAlpha(TRaster32& raster, const std::filesystem::path& path) {
  platform::PngPicture png;
  try {
    png = platform::ReadPng(path);
  } catch (const platform::PngError& e) {
    throw RasterError(e.what());
  }
  using T = platform::PngPicture::Transparency;
  const bool keep_alpha =
      png.transparency == T::Partial && (png.color_type == 4 || png.color_type == 6);
  // The transparent colour carries full alpha, because each pixel is compared only after its alpha
  // has been set to 255.
  const uint32_t transparent = 0xFF000000u | png.transparent_rgb;
  for (uint32_t& p : png.pixels.pixels) {
    // With a kept alpha channel every pixel stays as the codec gave it. In every other case each
    // pixel is made opaque first.
    if (keep_alpha) continue;
    p |= 0xFF000000u;
    if (png.transparency == T::SingleColor && p == transparent) p &= 0x00FFFFFFu;
  }
  raster.FromImage(png.pixels);
}

// The comparison is case-sensitive, so "x.PNG" goes through LoadFromFile and comes out opaque.
void LoadAnyPicture(TRaster32& raster, const std::filesystem::path& path) {
  if (path.extension().string() == ".png")
    LoadPngWithAlpha(raster, path);
  else
    raster.LoadFromFile(path);
}

}  // namespace marvis
