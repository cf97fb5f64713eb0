// The virtual desktop as automation sees it: window lists, injected input, foreign windows. A
// framed window's bounds are its client area, as on every desktop; its frame lies outside them
// and takes presses of its own (the close box, the minimise box, a drag of the caption bar).
#include <algorithm>
#include <utility>

#include "platform/common/web_address.h"
#include "platform/virtual/virtual_controls.h"
#include "platform/virtual/virtual_desktop.h"
#include "platform/virtual/virtual_node.h"

namespace marvis::platform {
namespace {

// Bytes 0x81 to 0xFE start a two-byte GBK character; any other byte, ASCII included, stands alone.
bool IsGbkLead(char c) {
  auto b = static_cast<unsigned char>(c);
  return b >= 0x81 && b <= 0xFE;
}

ShiftState ButtonBit(MouseButton button) {
  // Any button other than left or right maps to the middle bit.
  return button == MouseButton::Left    ? kLeftButton
         : button == MouseButton::Right ? kRightButton
                                        : kMiddleButton;
}

// Removes the last character (one or two bytes) of a GBK text.
void EraseLastCharacter(std::string& text) {
  if (text.empty()) return;
  // The walk starts from the front because a GBK trail byte may fall in the lead range, so the
  // last character cannot be found from the end. A lead byte at the very end counts as one byte.
  // Example: "a" plus a two-byte character steps 0 then 1, so last is 1 and "a" remains.
  size_t i = 0, last = 0;
  while (i < text.size()) {
    last = i;
    i += (IsGbkLead(text[i]) && i + 1 < text.size()) ? 2 : 1;
  }
  text.erase(last);
}

}  // namespace

VirtualNode* VirtualDesktop::TopLevelOf(VirtualNode* node) const {
  // A null node gives null.
  while (node && node->parent)
    node = node->parent;
  return node;
}

Point VirtualDesktop::ScreenOrigin(const VirtualNode* node) const {
  Point origin;
  // Each node's bounds are relative to its parent, a top-level window's to the screen. Example: a
  // window at (100,50) with a child at (10,20) gives (110,70).
  for (const VirtualNode* n = node; n; n = n->parent) {
    origin.x += n->bounds.left;
    origin.y += n->bounds.top;
  }
  return origin;
}

// The innermost visible window under a screen point that its region accepts; a framed
// window also on its frame. Controls that let the pointer through are skipped.
VirtualNode* VirtualDesktop::NodeAt(Point p) const {
  // A node takes a point, given in its own coordinates, only when shown, not minimised, inside its
  // width and height and, with a region, inside that region.
  auto accepts = [](const VirtualNode* n, Point local) {
    return n->visible && !n->minimized &&
           Rect::FromSize(0, 0, n->bounds.Width(), n->bounds.Height()).Contains(local) &&
           (!n->region || n->region->Contains(local));
  };
  // Top-level windows are tried front to back; the first that accepts the point wins and nothing
  // behind it is considered.
  for (auto it = top_levels_.rbegin(); it != top_levels_.rend(); ++it) {
    VirtualNode* node = *it;
    Point local{p.x - node->bounds.left, p.y - node->bounds.top};
    if (!accepts(node, local)) {
      // A framed window missed by its client area still takes the point when it lies on the frame
      // outside its bounds.
      if (node->IsFramed() && node->visible && !node->minimized &&
          VirtualFrame(node->bounds).At(p) != VirtualFrame::Part::None)
        return node;
      continue;
    }
    // Descends: the front-most child that accepts the point becomes the current node, until no
    // child does; the deepest such node is returned.
    for (bool descended = true; descended;) {
      descended = false;
      for (auto c = node->children.rbegin(); c != node->children.rend(); ++c) {
        Point inner{local.x - (*c)->bounds.left, local.y - (*c)->bounds.top};
        if ((*c)->PointerTransparent() || !accepts(*c, inner)) continue;
        node = *c;
        local = inner;
        descended = true;
        break;
      }
    }
    return node;
  }
  return nullptr;
}

WindowHandle VirtualDesktop::WindowFromPoint(Point p) const {
  VirtualNode* node = NodeAt(p);
  return node ? node->handle : kNoWindow;
}

std::string VirtualDesktop::ClassName(WindowHandle window) const {
  VirtualNode* node = Find(window);
  return node ? node->class_name : std::string();
}

std::optional<std::string> VirtualDesktop::BrowserAddress(WindowHandle window) const {
  VirtualNode* node = Find(window);
  if (!node ||
      (node->kind != VirtualNode::Kind::Browser && node->kind != VirtualNode::Kind::Foreign))
    return std::nullopt;
  // Only nodes with the embedded browser's window class report an address, foreign ones included;
  // other browser nodes answer nullopt.
  if (node->class_name != "Internet Explorer_Server") return std::nullopt;
  return node->address;
}

std::vector<WindowInfo> VirtualDesktop::ListWindows() {
  std::vector<WindowInfo> list;
  // Top-level windows go front to back, each followed depth-first by its children in stored,
  // back-to-front order; bounds are turned into screen coordinates.
  auto add = [&](auto& self, const VirtualNode* node) -> void {
    Point origin = ScreenOrigin(node);
    list.push_back({node->handle, node->parent ? node->parent->handle : kNoWindow, node->owner,
                    node->name, node->caption, node->class_name,
                    Rect::FromSize(origin.x, origin.y, node->bounds.Width(), node->bounds.Height()),
                    node->visible, node->minimized, node->topmost, node->opacity,
                    node->kind == VirtualNode::Kind::Foreign});
    for (const VirtualNode* child : node->children)
      self(self, child);
  };
  for (auto it = top_levels_.rbegin(); it != top_levels_.rend(); ++it)
    add(add, *it);
  return list;
}

std::vector<ControlInfo> VirtualDesktop::DescribeControls(WindowHandle window) {
  VirtualNode* node = Find(window);
  if (!node) return {};
  std::vector<ControlInfo> controls;
  // The listener's own description comes first, then entries for the direct children only; flags
  // are written as "1" or "0".
  if (node->listener) controls = node->listener->DescribeControls();
  for (const VirtualNode* child : node->children) {
    if (child->kind == VirtualNode::Kind::Edit)
      controls.push_back({child->name,
                          "native-edit",
                          child->bounds,
                          {{"text", child->text},
                           {"focused", focused_ == child ? "1" : "0"},
                           {"enabled", child->enabled ? "1" : "0"}}});
    if (child->kind == VirtualNode::Kind::Browser)
      controls.push_back({child->name,
                          "browser",
                          child->bounds,
                          {{"address", child->address},
                           {"visible", child->visible ? "1" : "0"},
                           {"scroll_bars", child->scroll_bars ? "1" : "0"}}});
    if (child->control) controls.push_back(child->control->Describe());
  }
  return controls;
}

std::string VirtualDesktop::EditText(WindowHandle edit) {
  VirtualNode* node = Find(edit);
  return node ? node->text : std::string();
}

ShiftState VirtualDesktop::ButtonsHeld() const {
  return buttons_;
}

void VirtualDesktop::ChangeActive(VirtualNode* top) {
  if (top == active_) return;
  VirtualNode* old = active_;
  // The keyboard goes with the activation; the window it leaves remembers its edit box.
  if (focused_ && TopLevelOf(focused_) != top) {
    TopLevelOf(focused_)->remembered_focus = focused_->handle;
    SetFocus(nullptr);
  }
  active_ = top;
  // The new window is raised; the old one is told it lost activation before the new one is told it
  // gained it.
  if (top) Raise(top);
  if (old && old->listener) old->listener->OnActivation(false);
  if (top && top->listener) top->listener->OnActivation(true);
  // The remembered edit box gets the focus back only if no listener moved the focus or the
  // activation meanwhile, and only while it exists, is enabled and still belongs to this window.
  if (!top || focused_ || active_ != top) return;
  VirtualNode* remembered = Find(top->remembered_focus);
  if (remembered && remembered->enabled && TopLevelOf(remembered) == top) SetFocus(remembered);
}

void VirtualDesktop::ActivateTopLevelOf(VirtualNode* node) {
  // Activation always goes to the top-level window, whichever child was clicked.
  VirtualNode* top = TopLevelOf(node);
  if (!top) return;
  if (top->kind == VirtualNode::Kind::Foreign) {
    ChangeActive(nullptr);  // another program became active
    return;
  }
  // Clicks reach these windows, but the activation and the keyboard stay where they were.
  if (top->no_activate || top->popup) return;
  ChangeActive(top);
}

void VirtualDesktop::Minimize(VirtualNode* node) {
  // The window stays visible but minimised; NodeAt and OpenPopup skip minimised nodes. Losing the
  // activation moves the keyboard focus away through ChangeActive.
  node->visible = true;
  node->minimized = true;
  if (node == active_) ChangeActive(nullptr);
}

VirtualNode* VirtualDesktop::OpenPopup() const {
  // Windows that are not popups do not hide a popup from this search, even when they lie in front
  // of it.
  for (auto it = top_levels_.rbegin(); it != top_levels_.rend(); ++it)
    if ((*it)->popup && (*it)->visible && !(*it)->minimized) return *it;
  return nullptr;
}

void VirtualDesktop::DismissPopup(VirtualNode* popup) {
  // The popup is hidden and any capture inside it released before OnDismiss, so the listener sees
  // the popup already closed.
  popup->visible = false;
  if (VirtualNode* held = Find(capture_); held && TopLevelOf(held) == popup) capture_ = kNoWindow;
  if (popup->listener) popup->listener->OnDismiss();
}

VirtualNode* VirtualDesktop::PointerTarget(Point p) const {
  // A capture takes every pointer event, wherever the point is; a handle that Find no longer knows
  // gives null.
  if (capture_) return Find(capture_);
  VirtualNode* under = NodeAt(p);
  VirtualNode* popup = OpenPopup();
  // A point outside the open popup still goes to the popup itself.
  return popup && TopLevelOf(under) != popup ? popup : under;
}

void VirtualDesktop::MouseMove(Point p) {
  cursor_ = p;
  // While a frame press is held, moves belong to the frame: only a left press on the caption bar
  // drags, anything else is ignored.
  if (frame_buttons_) {
    // A drag of the caption bar moves the window.
    VirtualNode* window = Find(frame_press_.window);
    if (!window || frame_press_.part != VirtualFrame::Part::Caption) return;
    const Rect b = window->bounds;
    // The window moves by the pointer's step since the last move, not since the press. Example: a
    // press at (200,10), then moves to (205,12) and (210,12), shift the window by (5,2) and then
    // by (5,0).
    const int dx = p.x - frame_press_.last.x, dy = p.y - frame_press_.last.y;
    frame_press_.last = p;
    if (dx == 0 && dy == 0) return;
    window->bounds = {b.left + dx, b.top + dy, b.right + dx, b.bottom + dy};
    window->listener->OnMoved({window->bounds.left, window->bounds.top});
    return;
  }
  VirtualNode* target = PointerTarget(p);
  if (target && target->kind == VirtualNode::Kind::Button) {
    // A held button shows pressed while the pointer is over it.
    const Point origin = ScreenOrigin(target);
    // Only a button holding the capture can show pressed, so passing over a button with a press
    // that began elsewhere does not press it.
    target->pressed =
        capture_ == target->handle &&
        Rect::FromSize(origin.x, origin.y, target->bounds.Width(), target->bounds.Height())
            .Contains(p);
    return;
  }
  // Only ordinary windows get move events; other kinds get none.
  if (!target || target->kind != VirtualNode::Kind::Window) return;
  if (!capture_ && target->IsFramed() &&
      VirtualFrame(target->bounds).At(p) != VirtualFrame::Part::None)
    return;  // over the frame, not the window's own pixels
  Point origin = ScreenOrigin(target);
  // The position is given relative to the target's own top-left corner.
  target->listener->OnMouseMove(buttons_, {p.x - origin.x, p.y - origin.y});
}

void VirtualDesktop::MouseDown(Point p, MouseButton button) {
  cursor_ = p;
  const ShiftState bit = ButtonBit(button);
  // A click outside the open popup only dismisses it: neither its press nor its release goes
  // to the window under the pointer.
  if (VirtualNode* popup = capture_ ? nullptr : OpenPopup();
      popup && TopLevelOf(NodeAt(p)) != popup) {
    // The bit in swallowed_ makes MouseUp drop the matching release.
    swallowed_ |= bit;
    DismissPopup(popup);
    return;
  }
  VirtualNode* target = PointerTarget(p);
  if (!target) return;
  // Only a press with no other button held and nothing captured can start a frame press.
  if (!capture_ && !buttons_ && target->IsFramed()) {
    const VirtualFrame::Part part = VirtualFrame(target->bounds).At(p);
    if (part != VirtualFrame::Part::None) {
      // The frame's: the window is activated, and what the press means shows on release.
      frame_buttons_ |= bit;
      ActivateTopLevelOf(target);
      // Only a left press keeps its part and position; other buttons on the frame just activate
      // the window.
      if (button == MouseButton::Left) frame_press_ = {target->handle, part, p};
      return;
    }
  }
  buttons_ |= bit;
  ActivateTopLevelOf(target);
  // Edit boxes and buttons take the capture and, when enabled in a window that can be activated,
  // the keyboard focus, but get no mouse event of their own.
  if (target->kind == VirtualNode::Kind::Edit || target->kind == VirtualNode::Kind::Button) {
    if (target->enabled && !TopLevelOf(target)->no_activate) SetFocus(target);
    capture_ = target->handle;
    if (target->kind == VirtualNode::Kind::Button && button == MouseButton::Left)
      target->pressed = true;
    return;
  }
  if (target->kind != VirtualNode::Kind::Window) return;
  // The window takes the capture so its moves and its release come back to it.
  capture_ = target->handle;
  Point origin = ScreenOrigin(target);
  target->listener->OnMouseDown(button, buttons_, {p.x - origin.x, p.y - origin.y});
}

void VirtualDesktop::MouseUp(Point p, MouseButton button) {
  cursor_ = p;
  const ShiftState bit = ButtonBit(button);
  if (swallowed_ & bit) {
    // Clearing the bit lets the next press of that button be handled normally.
    swallowed_ &= ~bit;
    return;
  }
  // A frame press acts only if released over the same part of the same window, so releasing off
  // the close box cancels the close.
  if (frame_buttons_ & bit) {
    frame_buttons_ &= ~bit;
    if (button != MouseButton::Left) return;
    // exchange resets frame_press_ so an old press cannot act a second time.
    const FramePress press = std::exchange(frame_press_, {});
    VirtualNode* window = Find(press.window);
    if (!window || VirtualFrame(window->bounds).At(p) != press.part) return;
    if (press.part == VirtualFrame::Part::Close) CloseRequested(window);
    if (press.part == VirtualFrame::Part::Minimize) Minimize(window);
    return;
  }
  // The window that got the press gets the release, wherever the pointer is now.
  VirtualNode* target = PointerTarget(p);
  // The target was chosen before the capture is released, so the captured node still gets this
  // release; the capture ends only once no button is held.
  buttons_ &= ~bit;
  if ((buttons_ & (kLeftButton | kRightButton | kMiddleButton)) == 0) capture_ = kNoWindow;
  if (!target) return;
  if (target->kind == VirtualNode::Kind::Edit) {
    if (target->enabled && target->edit_listener) target->edit_listener->OnClick();
    return;
  }
  if (target->kind == VirtualNode::Kind::Button) {
    // Pressed and released over it: a click.
    const Point origin = ScreenOrigin(target);
    const bool over =
        Rect::FromSize(origin.x, origin.y, target->bounds.Width(), target->bounds.Height())
            .Contains(p);
    target->pressed = false;
    // Only a left release clicks, and the handler runs later through ClickLater, never inside this
    // input call.
    if (over && target->enabled && button == MouseButton::Left) ClickLater(target);
    return;
  }
  if (target->kind != VirtualNode::Kind::Window) return;
  Point origin = ScreenOrigin(target);
  target->listener->OnMouseUp(button, buttons_, {p.x - origin.x, p.y - origin.y});
}

void VirtualDesktop::TypeText(const std::string& text) {
  // Each byte is handled alone, so a two-byte GBK character reaches an edit box as two key
  // presses.
  for (char c : text) {
    // An open popup takes every byte, as a key code.
    if (VirtualNode* popup = OpenPopup()) {
      popup->listener->OnKeyDown(static_cast<unsigned char>(c), 0);
      continue;
    }
    VirtualNode* edit = focused_;
    // A focused button is clicked by space or carriage return; its other bytes go on to the active
    // window below.
    if (edit && edit->kind == VirtualNode::Kind::Button && (c == ' ' || c == '\r')) {
      if (edit->enabled) ClickLater(edit);
      continue;
    }
    // Without an enabled focused edit box the byte goes to the active window as a key-down.
    if (!edit || !edit->enabled || edit->kind != VirtualNode::Kind::Edit) {
      if (active_ && active_->listener)
        active_->listener->OnKeyDown(static_cast<unsigned char>(c), 0);
      continue;
    }
    char key = c;
    // OnKeyPress gets the byte by reference and may change it; the changed byte is what gets
    // inserted.
    if (edit->edit_listener) edit->edit_listener->OnKeyPress(key);
    if (focused_ != edit || !Find(edit->handle)) continue;  // the handler moved on
    // Backspace removes a whole GBK character; other bytes below 32 are not inserted, though the
    // listener still saw them.
    if (key == kKeyBackspace)
      EraseLastCharacter(edit->text);
    else if (static_cast<unsigned char>(key) >= 32)
      edit->text += key;
    // OnKeyUp gets the byte as typed, not as the listener may have changed it.
    if (edit->edit_listener) edit->edit_listener->OnKeyUp(static_cast<unsigned char>(c), 0);
  }
}

void VirtualDesktop::PressKey(int key) {
  if (VirtualNode* popup = OpenPopup()) {
    popup->listener->OnKeyDown(key, 0);
    return;
  }
  VirtualNode* edit = focused_;
  if (edit && edit->kind == VirtualNode::Kind::Button && (key == kKeySpace || key == kKeyEnter)) {
    if (edit->enabled) ClickLater(edit);
    return;
  }
  if (edit && edit->enabled && edit->kind == VirtualNode::Kind::Edit) {
    // These three go through TypeText as one byte each, taking the same path as typed text; other
    // keys only raise OnKeyUp.
    if (key == kKeyEnter || key == kKeyBackspace || key == kKeyEscape) {
      TypeText(std::string(1, static_cast<char>(key)));
      return;
    }
    if (edit->edit_listener) edit->edit_listener->OnKeyUp(key, 0);
    return;
  }
  // Keys meant for no focused edit box or button go to the active window, if there is one.
  if (active_ && active_->listener) active_->listener->OnKeyDown(key, 0);
}

void VirtualDesktop::DropFiles(WindowHandle window, const std::vector<std::string>& paths) {
  // Dropped on a child, the files go to the nearest window that accepts them.
  for (VirtualNode* n = Find(window); n; n = n->parent)
    if (n->accepts_files && n->listener) {
      n->listener->OnFilesDropped(paths);
      return;
    }
}

WindowHandle VirtualDesktop::AddForeignWindow(Rect bounds, const std::string& class_name,
                                              const std::string& address,
                                              const std::string& caption) {
  // foreign_ owns the node; registered without a parent it joins the top-level list, and Raise
  // then applies the topmost and owner ordering.
  auto node = std::make_unique<VirtualNode>();
  node->kind = VirtualNode::Kind::Foreign;
  node->name = "foreign";
  node->class_name = class_name;
  node->caption = caption;
  node->address = address;
  node->bounds = bounds;
  node->visible = true;
  Register(node.get());
  Raise(node.get());
  // The handle is read before the node is moved into foreign_.
  WindowHandle handle = node->handle;
  foreign_.push_back(std::move(node));
  return handle;
}

void VirtualDesktop::ChangeForeignWindow(WindowHandle window, std::optional<Rect> bounds,
                                         std::optional<std::string> address) {
  VirtualNode* node = Find(window);
  if (!node || node->kind != VirtualNode::Kind::Foreign)
    throw std::invalid_argument("no such foreign window");
  // Only the given parts change, and no listener is told.
  if (bounds) node->bounds = *bounds;
  if (address) node->address = *address;
}

void VirtualDesktop::RemoveForeignWindow(WindowHandle window) {
  auto it =
      std::find_if(foreign_.begin(), foreign_.end(), [&](auto& n) { return n->handle == window; });
  if (it == foreign_.end()) throw std::invalid_argument("no such foreign window");
  // Unregister removes it from the handle table and the desktop's lists before the node is freed.
  Unregister(it->get());
  foreign_.erase(it);
}

void VirtualDesktop::BrowserNavigate(WindowHandle browser, const std::string& address) {
  VirtualNode* node = Find(browser);
  if (!node || node->kind != VirtualNode::Kind::Browser)
    throw std::invalid_argument("no such browser");
  // As the browser would take the link.
  node->address = WebAddress(address);
  // Every navigation is appended, repeats of the same address included.
  node->navigations.push_back(node->address);
}

void VirtualDesktop::TrayDoubleClick() {
  // Nothing happens without a shown tray icon.
  if (tray_ && tray_->IsVisible()) tray_->Listener().OnLeftDoubleClick();
}

TrayInfo VirtualDesktop::TrayState() {
  TrayInfo info;
  // available is always true; shown, hint and the picture's size are filled in only when a tray
  // icon exists.
  info.available = true;
  if (!tray_) return info;
  info.shown = tray_->IsVisible();
  info.hint = tray_->Hint();
  const Image picture = TrayPicture();
  info.picture = {picture.width, picture.height};
  return info;
}

void VirtualDesktop::TrayContextMenu() {
  // The menu opens at a fixed point, 40 pixels in from the screen's right edge on the work area's
  // bottom line, and only for a shown tray icon.
  if (tray_ && tray_->IsVisible())
    tray_->Listener().OnContextMenu({config_.screen.width - 40, config_.work_area.bottom});
}

}  // namespace marvis::platform
