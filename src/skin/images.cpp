/*
 * Draws the description-built picture and shape controls. Each keeps its own TRaster32, filled
 * from a picture file or sized when the control is placed, and composites it onto the surface
 * buffer at Left, Top in Paint. Picture setters return early when the file is missing and call
 * Changed after taking a new picture. Labels measure their caption when auto-sizing and draw it
 * with the control's Font.
 */
#include "skin/images.h"

#include <cmath>
#include <filesystem>

#include "platform/common/files.h"
#include "platform/common/text.h"
#include "skin/canvas.h"

namespace marvis {

using platform::FileExists;

namespace {

// A frame line's inner line, light grey (red, green and blue 223).
constexpr TColor kFrameLineInner = 223 | 223 << 8 | 223 << 16;

}  // namespace

void TMyFrameLine::SetPosition(int32_t left, int32_t top) {
  // The scratch raster takes Width and Height at placement, so both must be set before
  // SetPosition.
  scratch_.SetSize(Width, Height);
  TMyControl::SetPosition(left, top);
}

void TMyFrameLine::Paint(TRaster32& buffer) {
  TCanvas& canvas = buffer.Canvas();
  canvas.BrushStyle = TBrushStyle::Clear;
  canvas.PenColor = 0;
  // A black outline, then a light grey one inset by a pixel.
  canvas.RoundRect(Left, Top, Width, Height);
  canvas.PenColor = kFrameLineInner;
  canvas.RoundRect(Left + 1, Top + 1, Width - 1, Height - 1);
}

void TMyPanel::SetPosition(int32_t left, int32_t top) {
  // The raster is sized here, so Paint draws at the Width and Height set before placement.
  raster_.SetSize(Width, Height);
  TMyControl::SetPosition(left, top);
}

void TMyPanel::Paint(TRaster32& buffer) {
  if (AlphaValue > 0) {
    // Uniform white with the low byte of AlphaValue as alpha. Example: 128 gives 0x80FFFFFF.
    raster_.Clear(static_cast<uint32_t>(AlphaValue & 0xFF) << 24 | 0xFFFFFF);
  } else {
    const int h = raster_.Height();
    if (h > 0) {
      // Alpha per row is round((h-1-i)·s), which depends only on StartAB−EndAB. Example: h 4,
      // StartAB 200, EndAB 100 give s 25 and rows 75, 50, 25, 0 from the top.
      const float s = static_cast<float>(StartAB - EndAB) / static_cast<float>(h);
      for (int i = 0; i < h; ++i) {
        int alpha = static_cast<int>(std::nearbyint((h - 1 - i) * static_cast<double>(s)));
        raster_.HorzLine(0, i, raster_.Width(),
                         static_cast<uint32_t>(alpha & 0xFF) << 24 | 0xFFFFFF);
      }
    }
  }
  raster_.DrawTo(buffer, Left, Top);
}

void TMyImage::SetSkinFile(const std::string& path) {
  if (!FileExists(path)) return;
  LoadAnyPicture(raster_, path);
  raster_.DrawMode = TDrawMode::Blend;
  // The control takes the picture's size.
  Width = raster_.Width();
  Height = raster_.Height();
  Changed();
}

void TMyImage::Paint(TRaster32& buffer) {
  if (!raster_.Empty()) raster_.DrawTo(buffer, Left, Top);
}

void TMyStrchImage::SetSkinFile(const std::string& path) {
  if (!FileExists(path)) {
    // A missing file still records the path but keeps the picture already shown.
    skin_file_ = path;
    return;
  }
  // Read aside first: a picture that cannot be read leaves the one shown as it was.
  TRaster32 picture;
  LoadAnyPicture(picture, path);
  raster_ = std::move(picture);
  raster_.DrawMode = TDrawMode::Blend;
  skin_file_ = path;
  Changed();
}

void TMyStrchImage::Paint(TRaster32& buffer) {
  if (raster_.Empty()) return;
  // Stretches the whole picture into the control's Width × Height.
  buffer.Draw(Rect::FromSize(Left, Top, Width, Height),
              Rect::FromSize(0, 0, raster_.Width(), raster_.Height()), raster_);
}

void TMyRoundImage::SetSkinFile(const std::string& path) {
  if (!FileExists(path)) return;
  TRaster32 source;
  LoadAnyPicture(source, path);
  source.DrawMode = TDrawMode::Opaque;
  // The picture is scaled into Width × Height once, at load. Opaque mode copies its alpha instead
  // of blending it, and Blend is restored for Paint.
  raster_.SetSize(Width, Height);
  raster_.DrawMode = TDrawMode::Opaque;
  raster_.Draw(Rect::FromSize(0, 0, Width, Height),
               Rect::FromSize(0, 0, source.Width(), source.Height()), source);
  raster_.DrawMode = TDrawMode::Blend;
  Changed();
}

void TMyRoundImage::Paint(TRaster32& buffer) {
  if (raster_.Empty()) return;
  const int W = raster_.Width(), H = raster_.Height();
  // Each corner gets six pixels set to 0, 24 in all, to round it. Rasters under 3 pixels wide or
  // high are drawn unchanged.
  if (W >= 3 && H >= 3) {
    const int corners[24][2] = {{0, 0},         {1, 0},         {2, 0},         {0, 1},
                                {0, 2},         {1, 1},         {W - 1, 0},     {W - 2, 0},
                                {W - 3, 0},     {W - 1, 1},     {W - 1, 2},     {W - 2, 1},
                                {0, H - 1},     {1, H - 1},     {2, H - 1},     {0, H - 2},
                                {0, H - 3},     {1, H - 2},     {W - 1, H - 1}, {W - 1, H - 2},
                                {W - 1, H - 3}, {W - 2, H - 1}, {W - 3, H - 1}, {W - 2, H - 2}};
    for (const auto& c : corners)
      raster_.SetPixel(c[0], c[1], 0);
  }
  raster_.DrawTo(buffer, Left, Top);
}

void TMyLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (auto_size_ && !platform::Trim(caption).empty()) {
    TRaster32 measure;
    // Measured on a newly made raster, with two pixels added to the text width.
    Width = measure.TextWidth(caption) + 2;
    Height = measure.TextHeight(caption);
  } else if (auto_size_) {
    Changed();
    return;
  }
  // Without auto-size the existing Width and Height are applied.
  SetLocation(Rect::FromSize(Left, Top, Width, Height));
}

void TMyLabel::SetAutoSize(bool auto_size) {
  auto_size_ = auto_size;
  SetLocation(Rect::FromSize(Left, Top, Width, Height));
}

void TMyLabel::Paint(TRaster32& buffer) {
  TCanvas& canvas = buffer.Canvas();
  canvas.BrushStyle = TBrushStyle::Clear;
  canvas.Font = Font;
  // Auto-sized text is drawn unclipped at Left, Top. Otherwise TextRect keeps it within the
  // control's rectangle.
  if (auto_size_)
    canvas.TextOut(Left, Top, caption_);
  else
    canvas.TextRect(Rect::FromSize(Left, Top, Width, Height), caption_);
}

}  // namespace marvis
