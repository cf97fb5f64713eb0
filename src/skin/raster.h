// TRaster32: one 32-bit ARGB picture (alpha in the top byte, then red, green, blue), rows from
// the top. Every window of the client is painted from rasters like this.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/api/types.h"

namespace marvis {

using platform::Rect;

// A colour as descriptions, fonts, pens and brushes give it: red in the low byte, then green,
// then blue. A negative value names a system colour by its low byte.
using TColor = int32_t;

uint32_t ColorToArgb(TColor color);
uint32_t MakeArgb(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
// The same colour with another alpha, clamped to 0..255.
uint32_t SetAlpha(uint32_t argb, int alpha);

class RasterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TDrawMode { Opaque, Blend };

struct TFont {
  std::string Face = "MS Sans Serif";  // GBK
  int Size = 8;                        // points
  TColor Color = 0;
  bool Bold = false;
  bool Underline = false;
  int Pixels = 0;  // above 0: the size in pixels, and Size is not looked at
  friend bool operator==(const TFont&, const TFont&) = default;
};

class TCanvas;

class TRaster32 {
 public:
  TRaster32();
  ~TRaster32();
  TRaster32(const TRaster32&) = delete;
  TRaster32& operator=(const TRaster32&) = delete;
  // Moving takes the pixels; the canvas (which refers to its raster) is made anew when needed.
  TRaster32(TRaster32&& other) noexcept;
  TRaster32& operator=(TRaster32&& other) noexcept;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // A different size discards the pixels and makes every one 0; the same size keeps them.
  void SetSize(int width, int height);
  void Clear(uint32_t argb);
  uint32_t Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  // No range check: callers keep x and y inside.
  void SetPixel(int x, int y, uint32_t argb) {
    pixels_[static_cast<size_t>(y) * width_ + x] = argb;
  }
  // Pixels x1 up to x2 - 1 of row y, clipped to the raster.
  void HorzLine(int x1, int y, int x2, uint32_t argb);

  // This raster with its top-left corner at x, y on `target`, clipped, by this raster's mode.
  void DrawTo(TRaster32& target, int x, int y) const;
  // `source_rect` of `source` onto `target_rect` of this raster, nearest neighbour when the
  // sizes differ, by the source's mode; clipped to both rasters.
  void Draw(const Rect& target_rect, const Rect& source_rect, const TRaster32& source);
  void Assign(const TRaster32& other);

  // The general picture reading: "BM" first (a 32-bit uncompressed BMP keeps its alpha), then
  // BMP, JPEG, PNG and GIF by the name's extension, opaque. Throws RasterError.
  void LoadFromFile(const std::filesystem::path& path);
  // The 32-bit BMP stored from the top, whatever the name's extension. Throws RasterError.
  void SaveToFile(const std::filesystem::path& path) const;

  // Text in the raster's own font, drawn with a transparent background.
  int TextWidth(const std::string& text);
  int TextHeight(const std::string& text);
  void TextOut(int x, int y, const std::string& text);
  TFont& RasterFont() { return raster_font_; }

  TCanvas& Canvas();

  TDrawMode DrawMode = TDrawMode::Opaque;

  uint32_t* Bits() { return pixels_.data(); }
  const uint32_t* Bits() const { return pixels_.data(); }
  platform::PixelView View() { return {pixels_.data(), width_, height_, width_}; }
  platform::Image ToImage() const;
  void FromImage(const platform::Image& image);

  // The platform's default user-interface font, which every new raster starts with.
  static TFont DefaultFont();

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
  TFont raster_font_;
  std::unique_ptr<TCanvas> canvas_;
};

// Blends `source` onto `target`: each channel target + (source - target) * alpha / 255.
void BlendRow(uint32_t* target, const uint32_t* source, int count);

// `LoadPngWithAlpha`: the PNG's colours, then its transparency by the skin's rules: a single
// transparent colour (grey or RGB with tRNS, or a palette whose tRNS holds only 0 and 255)
// makes exactly the pixels of that colour transparent; an alpha channel (colour types 4 and
// 6) is kept; anything else, a palette with partial alphas included, is opaque.
void LoadPngWithAlpha(TRaster32& raster, const std::filesystem::path& path);

// A picture named in a description: a name ending exactly in ".png" keeps its transparency,
// any other is read by the general reading and is opaque.
void LoadAnyPicture(TRaster32& raster, const std::filesystem::path& path);

}  // namespace marvis
