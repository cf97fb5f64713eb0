// TDrawMenu: draws the program's popup menus in its own style. Every item gets a light-blue
// strip on the left (with a check mark when checked), a white ground with the caption, a
// highlight box when selected, grey lines for separators; and the menu window a two-colour
// frame. One instance serves the whole process; menus are made with its Painter().
#pragma once

#include "platform/common/popup_menu.h"
#include "skin/raster.h"

namespace marvis {

class TDrawMenu {
 public:
  TDrawMenu() : painter_(*this) {}
  TDrawMenu(const TDrawMenu&) = delete;
  TDrawMenu& operator=(const TDrawMenu&) = delete;

  bool DrawFrame = false;
  TColor FrameColor = 0x0000FF;  // red
  TColor LineColor = 0xFF0000;   // blue

  // What a menu drawn by this object is made with.
  platform::PopupMenuPainter& Painter() { return painter_; }
  // Takes over the drawing of `menu` (made with Painter()), with or without the frame.
  void AttachMenu(platform::PopupMenu& menu, bool draw_frame);

  // Width and height of one item: the widest caption of the menu in "新宋体" 9, at least 30,
  // plus 30; 20 high, 3 for a separator.
  platform::Size MeasureItem(const platform::PopupMenuItem& item,
                             const std::vector<platform::PopupMenuItem>& siblings);
  // One item at `item_rect` of the menu window's pixels.
  void DrawItem(platform::PixelView menu, const platform::PopupMenuItem& item,
                platform::Rect item_rect, bool selected);
  // The frame on the menu window's edges, when DrawFrame is on.
  void DrawMenuFrame(platform::PixelView menu);

 private:
  class Adapter final : public platform::PopupMenuPainter {
   public:
    explicit Adapter(TDrawMenu& owner) : owner_(owner) {}
    platform::Size MeasureItem(const platform::PopupMenuItem& item,
                               const std::vector<platform::PopupMenuItem>& siblings) override {
      return owner_.MeasureItem(item, siblings);
    }
    void DrawItem(platform::PixelView menu, const platform::PopupMenuItem& item,
                  platform::Rect item_rect, bool selected) override {
      owner_.DrawItem(menu, item, item_rect, selected);
    }
    void DrawFrame(platform::PixelView menu) override { owner_.DrawMenuFrame(menu); }

   private:
    TDrawMenu& owner_;
  };

  // Drawing goes through a raster of the menu's size, copied from and back to its pixels.
  TRaster32& Scratch(platform::PixelView menu);
  static void CopyBack(const TRaster32& from, platform::PixelView to, platform::Rect area);

  Adapter painter_;
  TRaster32 scratch_;
};

}  // namespace marvis
