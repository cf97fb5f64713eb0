#include "platform/common/popup_menu.h"

#include <algorithm>

namespace marvis::platform {

PopupMenu::PopupMenu(Desktop& desktop, std::string name, PopupMenuPainter& painter)
    : desktop_(desktop), name_(std::move(name)), painter_(painter) {}

PopupMenu::~PopupMenu() = default;

void PopupMenu::SetItems(std::vector<PopupMenuItem> items) {
  items_ = std::move(items);
  rects_.clear();
  selected_ = -1;
}

void PopupMenu::Popup(Point at, std::function<void(int index)> on_choose) {
  // Items one under the other, each as wide as the widest, so a selection spans the menu.
  int width = 0, height = 0;
  std::vector<Size> sizes;
  for (const PopupMenuItem& item : items_) {
    sizes.push_back(painter_.MeasureItem(item, items_));
    width = std::max(width, sizes.back().width);
    height += sizes.back().height;
  }
  rects_.clear();
  int y = kBorder;
  for (const Size& size : sizes) {
    rects_.push_back(Rect::FromSize(kBorder, y, width, size.height));
    y += size.height;
  }
  const Size menu{width + 2 * kBorder, height + 2 * kBorder};
  // Right of and below the point; where that leaves the screen, left of or above it, so that
  // the point stays just outside the menu: the release of the click that opened the menu (a
  // tray icon at the bottom of the screen) then lands on no item.
  const Size screen = desktop_.ScreenSize();
  auto side = [](int point, int length, int screen_length) {
    const int start = point + length <= screen_length ? point : point - length;
    return std::max(0, std::min(start, screen_length - length));
  };
  const Point place{side(at.x, menu.width, screen.width), side(at.y, menu.height, screen.height)};
  const Rect bounds = Rect::FromSize(place.x, place.y, menu.width, menu.height);

  if (!window_) {
    WindowOptions options;
    options.name = name_;
    options.bounds = bounds;
    options.popup = true;
    options.tool_window = true;
    options.topmost = true;
    options.class_name = "#32768";  // what code looking at the window under the cursor knows
    window_ = desktop_.MakeWindow(options, *this);
  } else {
    window_->SetBounds(bounds);
  }
  on_choose_ = std::move(on_choose);
  selected_ = -1;
  window_->Invalidate();
  window_->Show();
}

void PopupMenu::Close() {
  on_choose_ = nullptr;
  selected_ = -1;
  if (window_) window_->Hide();
}

bool PopupMenu::IsOpen() const {
  return window_ && window_->IsVisible();
}

Rect PopupMenu::Bounds() const {
  return IsOpen() ? window_->Bounds() : Rect{};
}

WindowHandle PopupMenu::Handle() const {
  return window_ ? window_->Handle() : kNoWindow;
}

int PopupMenu::ItemAt(Point p) const {
  for (size_t i = 0; i < rects_.size() && i < items_.size(); ++i)
    if (rects_[i].Contains(p)) return static_cast<int>(i);
  return -1;
}

void PopupMenu::Select(int index) {
  const bool selectable = index >= 0 && index < static_cast<int>(items_.size()) &&
                          items_[index].enabled && !items_[index].IsSeparator();
  const int selected = selectable ? index : -1;
  if (selected == selected_) return;
  selected_ = selected;
  if (window_) window_->Invalidate();
}

void PopupMenu::Choose(int index) {
  auto on_choose = std::move(on_choose_);
  Close();
  // After the event that chose it, so the callback may free the menu and its window.
  if (on_choose) desktop_.Defer([on_choose = std::move(on_choose), index] { on_choose(index); });
}

void PopupMenu::OnPaint(PixelView target) {
  for (size_t i = 0; i < rects_.size() && i < items_.size(); ++i)
    painter_.DrawItem(target, items_[i], rects_[i], static_cast<int>(i) == selected_);
  painter_.DrawFrame(target);
}

void PopupMenu::OnMouseMove(ShiftState, Point p) {
  Select(ItemAt(p));
}

void PopupMenu::OnMouseUp(MouseButton, ShiftState, Point p) {
  const int index = ItemAt(p);
  // A release on a separator or a disabled item leaves the menu open, as on a caption.
  if (index >= 0 && items_[index].enabled && !items_[index].IsSeparator()) Choose(index);
}

void PopupMenu::OnKeyDown(int key, ShiftState) {
  const int count = static_cast<int>(items_.size());
  if (key == kKeyEscape) {
    Close();
  } else if (key == kKeyEnter) {
    if (selected_ >= 0) Choose(selected_);
  } else if ((key == kKeyUp || key == kKeyDown) && count > 0) {
    // The next choosable item in that direction, round the end; none: the selection stays.
    const int step = key == kKeyDown ? 1 : -1;
    int index = selected_ >= 0 ? selected_ : (step > 0 ? -1 : count);
    for (int tried = 0; tried < count; ++tried) {
      index = (index + step + count) % count;
      if (items_[index].enabled && !items_[index].IsSeparator()) {
        Select(index);
        return;
      }
    }
  }
}

void PopupMenu::OnDismiss() {
  on_choose_ = nullptr;
  selected_ = -1;
}

std::vector<ControlInfo> PopupMenu::DescribeControls() const {
  std::vector<ControlInfo> controls;
  for (size_t i = 0; i < rects_.size() && i < items_.size(); ++i) {
    const PopupMenuItem& item = items_[i];
    controls.push_back({item.name,
                        "menu-item",
                        rects_[i],
                        {{"caption", item.caption},
                         {"selected", static_cast<int>(i) == selected_ ? "1" : "0"},
                         {"enabled", item.enabled ? "1" : "0"},
                         {"checked", item.checked ? "1" : "0"}}});
  }
  return controls;
}

}  // namespace marvis::platform
