// Text and shapes on rasters: the one place that uses Pango and Cairo.
//
// Text is rendered once into a coverage mask per (text, font, box) and kept in a small cache,
// so painting a caption that has not changed only blends a prepared mask. Masks are blended in
// straight (not premultiplied) alpha, so text also lands correctly on transparent pixels.
#pragma once

#include <string>

#include "platform/api/controls.h"
#include "platform/api/types.h"
#include "skin/raster.h"

namespace marvis {

struct TextSize {
  int width = 0;
  int height = 0;
};

// Texts are GBK.
TextSize TextExtent(const std::string& text, const TFont& font);
void RenderText(platform::PixelView target, int x, int y, const std::string& text,
                const TFont& font);
// Word-wrapped into `box`: lines break between words at the box's width; a last line that
// would only partly fit is left out. Nothing is drawn outside the box.
void DrawTextWrapped(platform::PixelView target, const Rect& box, const std::string& text,
                     const TFont& font);

// Text drawing for a desktop that draws native controls itself (the virtual desktop's edit
// boxes, browsers and standard controls), with the skin's fonts: one line from the box's left
// edge, centred in its height, clipped to it; and the size that line takes.
void DrawPlatformText(platform::PixelView target, Rect box, const std::string& text,
                      const platform::FontInfo& font);
platform::Size PlatformTextExtent(const std::string& text, const platform::FontInfo& font);

enum class TBrushStyle { Clear, Solid };

// The drawing canvas of a raster, with its font, pen and brush.
class TCanvas {
 public:
  explicit TCanvas(TRaster32& raster) : raster_(raster) {}

  TFont Font = TRaster32::DefaultFont();
  TColor PenColor = 0;
  TBrushStyle BrushStyle = TBrushStyle::Solid;
  TColor BrushColor = 0xFFFFFF;

  void TextOut(int x, int y, const std::string& text);
  int TextWidth(const std::string& text) const { return TextExtent(text, Font).width; }
  int TextHeight(const std::string& text) const { return TextExtent(text, Font).height; }
  void TextRect(const Rect& box, const std::string& text);
  // Outline in the pen colour, inside in the brush; right and bottom exclusive.
  void Rectangle(int x1, int y1, int x2, int y2);
  // The same with corners that are quarters of a 9 x 9 ellipse.
  void RoundRect(int x1, int y1, int x2, int y2);
  // The inside of the rectangle in the brush colour, no outline; right and bottom exclusive.
  void FillRect(const Rect& rect);
  // A one-pixel pen line from the current position to x, y, which it does not draw (the next
  // line starts there), and which becomes the current position.
  void MoveTo(int x, int y);
  void LineTo(int x, int y);

 private:
  TRaster32& raster_;
  platform::Point pen_position_;
};

}  // namespace marvis
