// A popup menu of the program's own drawing: a popup window (WindowOptions::popup) that lists
// items one under the other, tracks the selected one under the pointer and the arrow keys, and
// leaves measuring and drawing to a painter, so the menu looks like the rest of the program on
// every desktop. A click on an item, or Enter, chooses it; a press outside the menu or Esc
// closes it without a choice.
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/api/desktop.h"

namespace marvis::platform {

struct PopupMenuItem {
  std::string name;     // for automation: the item's control name ("N_Quit")
  std::string caption;  // GBK; "-" is a separator
  bool enabled = true;
  bool checked = false;
  bool radio = false;
  bool IsSeparator() const { return caption == "-"; }
};

class PopupMenuPainter {
 public:
  virtual ~PopupMenuPainter() = default;
  // The size of one item; `siblings` are all the items of the menu, the item among them.
  virtual Size MeasureItem(const PopupMenuItem& item,
                           const std::vector<PopupMenuItem>& siblings) = 0;
  // Draws one item into `menu` (the whole menu window's pixels) at `item_rect`.
  virtual void DrawItem(PixelView menu, const PopupMenuItem& item, Rect item_rect,
                        bool selected) = 0;
  // Draws the frame around the items: `menu` is the whole window, whose outer kBorder pixels
  // on each side hold no item.
  virtual void DrawFrame(PixelView menu) = 0;
};

class PopupMenu final : public WindowListener {
 public:
  // Items lie this far inside the menu window's edges, where the painter draws the frame.
  static constexpr int kBorder = 3;

  // `name` names the menu window for automation.
  PopupMenu(Desktop& desktop, std::string name, PopupMenuPainter& painter);
  ~PopupMenu() override;

  void SetItems(std::vector<PopupMenuItem> items);
  const std::vector<PopupMenuItem>& Items() const { return items_; }

  // Opens the menu with its top-left corner at `at` (screen pixels), moved up or left as far as
  // needed to stay on the screen. `on_choose` gets the chosen item's index after the menu has
  // closed, deferred to after the event that chose it (Desktop::Defer): it may free the menu.
  void Popup(Point at, std::function<void(int index)> on_choose);
  void Close();
  bool IsOpen() const;
  // The item under the pointer or picked with the keys; -1 for none.
  int Selected() const { return selected_; }
  // The menu window's bounds (screen pixels) while it is open.
  Rect Bounds() const;
  WindowHandle Handle() const;

  // WindowListener.
  void OnPaint(PixelView target) override;
  void OnMouseMove(ShiftState shift, Point p) override;
  void OnMouseUp(MouseButton button, ShiftState shift, Point p) override;
  void OnKeyDown(int key, ShiftState shift) override;
  void OnDismiss() override;
  std::vector<ControlInfo> DescribeControls() const override;

 private:
  int ItemAt(Point p) const;
  void Select(int index);
  void Choose(int index);

  Desktop& desktop_;
  std::string name_;
  PopupMenuPainter& painter_;
  std::vector<PopupMenuItem> items_;
  std::vector<Rect> rects_;  // window pixels, one per item
  std::unique_ptr<Window> window_;
  std::function<void(int)> on_choose_;
  int selected_ = -1;
};

}  // namespace marvis::platform
