// The decorative skinned layers: frame line, translucent panel, pictures at their own size,
// stretched or with rounded corners, and the text label the windows keep up to date.
#pragma once

#include "skin/control.h"

namespace marvis {

// Two rounded frames; Width and Height act as its right and bottom on the surface.
class TMyFrameLine : public TMyControl {
 public:
  explicit TMyFrameLine(TLayeredSurface& surface) : TMyControl(surface) {}
  void SetPosition(int32_t left, int32_t top) override;
  void Paint(TRaster32& buffer) override;

 protected:
  std::string TypeName() const override { return "FrameLine"; }

 private:
  TRaster32 scratch_;  // sized with the layer, never drawn
};

// A white veil: flat ("AlphaValue" above 0) or a vertical gradient.
class TMyPanel : public TMyControl {
 public:
  explicit TMyPanel(TLayeredSurface& surface) : TMyControl(surface) {
    raster_.DrawMode = TDrawMode::Blend;
  }
  int32_t StartAB = 0, EndAB = 0, AlphaValue = 0;
  void SetPosition(int32_t left, int32_t top) override;
  void Paint(TRaster32& buffer) override;
  const TRaster32& Raster() const { return raster_; }

 protected:
  std::string TypeName() const override { return "Panel"; }

 private:
  TRaster32 raster_;
};

class TMyImage : public TMyControl {
 public:
  explicit TMyImage(TLayeredSurface& surface) : TMyControl(surface) {
    raster_.DrawMode = TDrawMode::Blend;
  }
  void SetSkinFile(const std::string& path);
  void Paint(TRaster32& buffer) override;

 protected:
  std::string TypeName() const override { return "Image"; }

 private:
  TRaster32 raster_;
};

// A picture stretched to the control's size at every paint, so a new picture of any size
// fills the same rectangle (the windows show downloaded item pictures this way). A picture that
// cannot be read raises RasterError and leaves the one shown as it was.
class TMyStrchImage : public TMyControl {
 public:
  explicit TMyStrchImage(TLayeredSurface& surface) : TMyControl(surface) {
    raster_.DrawMode = TDrawMode::Blend;
  }
  void SetSkinFile(const std::string& path);
  const std::string& SkinFile() const { return skin_file_; }
  void Paint(TRaster32& buffer) override;

 protected:
  std::string TypeName() const override { return "stimage"; }
  void AddState(platform::ControlInfo& info) const override {
    info.state.emplace_back("skin_file", skin_file_);
  }

 private:
  std::string skin_file_;
  TRaster32 raster_;
};

// A picture stretched into the control's size once, drawn with 24 transparent corner pixels.
class TMyRoundImage : public TMyControl {
 public:
  explicit TMyRoundImage(TLayeredSurface& surface) : TMyControl(surface) {
    raster_.DrawMode = TDrawMode::Blend;
  }
  void SetSkinFile(const std::string& path);
  void Paint(TRaster32& buffer) override;
  const TRaster32& Raster() const { return raster_; }

 protected:
  std::string TypeName() const override { return "RImage"; }

 private:
  TRaster32 raster_;
};

// A caption the window's code sets: one line when auto-sized, else word-wrapped in its box.
class TMyLabel : public TMyControl {
 public:
  explicit TMyLabel(TLayeredSurface& surface) : TMyControl(surface) {}
  TFont Font = TRaster32::DefaultFont();
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool auto_size);
  void Paint(TRaster32& buffer) override;

 protected:
  std::string TypeName() const override { return "Label"; }
  void AddState(platform::ControlInfo& info) const override {
    info.state.emplace_back("caption", caption_);
  }

 private:
  std::string caption_;
  bool auto_size_ = true;
};

}  // namespace marvis
