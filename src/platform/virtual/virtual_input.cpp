// The virtual desktop as automation sees it: window lists, injected input, foreign windows.
#include <algorithm>

#include "platform/virtual/virtual_controls.h"
#include "platform/virtual/virtual_desktop.h"
#include "platform/virtual/virtual_node.h"

namespace marvis::platform {
namespace {

bool IsGbkLead(char c) {
  auto b = static_cast<unsigned char>(c);
  return b >= 0x81 && b <= 0xFE;
}

// Removes the last character (one or two bytes) of a GBK text.
void EraseLastCharacter(std::string& text) {
  if (text.empty()) return;
  size_t i = 0, last = 0;
  while (i < text.size()) {
    last = i;
    i += (IsGbkLead(text[i]) && i + 1 < text.size()) ? 2 : 1;
  }
  text.erase(last);
}

}  // namespace

VirtualNode* VirtualDesktop::TopLevelOf(VirtualNode* node) const {
  while (node && node->parent)
    node = node->parent;
  return node;
}

Point VirtualDesktop::ScreenOrigin(const VirtualNode* node) const {
  Point origin;
  for (const VirtualNode* n = node; n; n = n->parent) {
    origin.x += n->bounds.left;
    origin.y += n->bounds.top;
  }
  return origin;
}

// The innermost visible window under a screen point that its region accepts.
VirtualNode* VirtualDesktop::NodeAt(Point p) const {
  auto accepts = [](const VirtualNode* n, Point local) {
    return n->visible &&
           Rect::FromSize(0, 0, n->bounds.Width(), n->bounds.Height()).Contains(local) &&
           (!n->region || n->region->Contains(local));
  };
  for (auto it = top_levels_.rbegin(); it != top_levels_.rend(); ++it) {
    VirtualNode* node = *it;
    Point local{p.x - node->bounds.left, p.y - node->bounds.top};
    if (!accepts(node, local)) continue;
    for (bool descended = true; descended;) {
      descended = false;
      for (auto c = node->children.rbegin(); c != node->children.rend(); ++c) {
        Point inner{local.x - (*c)->bounds.left, local.y - (*c)->bounds.top};
        if (!accepts(*c, inner)) continue;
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
  if (node->class_name != "Internet Explorer_Server") return std::nullopt;
  return node->address;
}

std::vector<WindowInfo> VirtualDesktop::ListWindows() {
  std::vector<WindowInfo> list;
  auto add = [&](auto& self, const VirtualNode* node) -> void {
    Point origin = ScreenOrigin(node);
    list.push_back({node->handle, node->parent ? node->parent->handle : kNoWindow, node->owner,
                    node->name, node->caption, node->class_name,
                    Rect::FromSize(origin.x, origin.y, node->bounds.Width(), node->bounds.Height()),
                    node->visible, node->topmost, node->opacity,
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
                          {{"address", child->address}, {"visible", child->visible ? "1" : "0"}}});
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

void VirtualDesktop::ActivateTopLevelOf(VirtualNode* node) {
  VirtualNode* top = TopLevelOf(node);
  if (!top || top == active_ || top->kind == VirtualNode::Kind::Foreign) {
    if (top && top->kind == VirtualNode::Kind::Foreign && active_) {
      VirtualNode* old = active_;
      active_ = nullptr;  // another program became active
      if (old->listener) old->listener->OnActivation(false);
    }
    return;
  }
  VirtualNode* old = active_;
  active_ = top;
  Raise(top);
  if (old && old->listener) old->listener->OnActivation(false);
  if (top->listener) top->listener->OnActivation(true);
}

void VirtualDesktop::MouseMove(Point p) {
  cursor_ = p;
  VirtualNode* target = capture_ ? Find(capture_) : NodeAt(p);
  if (!target || target->kind != VirtualNode::Kind::Window) return;
  Point origin = ScreenOrigin(target);
  target->listener->OnMouseMove(buttons_, {p.x - origin.x, p.y - origin.y});
}

void VirtualDesktop::MouseDown(Point p, MouseButton button) {
  cursor_ = p;
  VirtualNode* target = capture_ ? Find(capture_) : NodeAt(p);
  if (!target) return;
  buttons_ |= button == MouseButton::Left    ? kLeftButton
              : button == MouseButton::Right ? kRightButton
                                             : kMiddleButton;
  ActivateTopLevelOf(target);
  if (target->kind == VirtualNode::Kind::Edit) {
    if (target->enabled) SetFocus(target);
    capture_ = target->handle;
    return;
  }
  if (target->kind != VirtualNode::Kind::Window) return;
  capture_ = target->handle;
  Point origin = ScreenOrigin(target);
  target->listener->OnMouseDown(button, buttons_, {p.x - origin.x, p.y - origin.y});
}

void VirtualDesktop::MouseUp(Point p, MouseButton button) {
  cursor_ = p;
  // The window that got the press gets the release, wherever the pointer is now.
  VirtualNode* target = capture_ ? Find(capture_) : NodeAt(p);
  buttons_ &= ~(button == MouseButton::Left    ? kLeftButton
                : button == MouseButton::Right ? kRightButton
                                               : kMiddleButton);
  if ((buttons_ & (kLeftButton | kRightButton | kMiddleButton)) == 0) capture_ = kNoWindow;
  if (!target) return;
  if (target->kind == VirtualNode::Kind::Edit) {
    if (target->enabled && target->edit_listener) target->edit_listener->OnClick();
    return;
  }
  if (target->kind != VirtualNode::Kind::Window) return;
  Point origin = ScreenOrigin(target);
  target->listener->OnMouseUp(button, buttons_, {p.x - origin.x, p.y - origin.y});
}

void VirtualDesktop::TypeText(const std::string& text) {
  for (char c : text) {
    VirtualNode* edit = focused_;
    if (!edit || !edit->enabled) {
      if (active_ && active_->listener)
        active_->listener->OnKeyDown(static_cast<unsigned char>(c), 0);
      continue;
    }
    char key = c;
    if (edit->edit_listener) edit->edit_listener->OnKeyPress(key);
    if (focused_ != edit || !Find(edit->handle)) continue;  // the handler moved on
    if (key == kKeyBackspace)
      EraseLastCharacter(edit->text);
    else if (static_cast<unsigned char>(key) >= 32)
      edit->text += key;
    if (edit->edit_listener) edit->edit_listener->OnKeyUp(static_cast<unsigned char>(c), 0);
  }
}

void VirtualDesktop::PressKey(int key) {
  VirtualNode* edit = focused_;
  if (edit && edit->enabled) {
    if (key == kKeyEnter || key == kKeyBackspace || key == kKeyEscape) {
      TypeText(std::string(1, static_cast<char>(key)));
      return;
    }
    if (edit->edit_listener) edit->edit_listener->OnKeyUp(key, 0);
    return;
  }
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
  WindowHandle handle = node->handle;
  foreign_.push_back(std::move(node));
  return handle;
}

void VirtualDesktop::ChangeForeignWindow(WindowHandle window, std::optional<Rect> bounds,
                                         std::optional<std::string> address) {
  VirtualNode* node = Find(window);
  if (!node || node->kind != VirtualNode::Kind::Foreign)
    throw std::invalid_argument("no such foreign window");
  if (bounds) node->bounds = *bounds;
  if (address) node->address = *address;
}

void VirtualDesktop::RemoveForeignWindow(WindowHandle window) {
  auto it =
      std::find_if(foreign_.begin(), foreign_.end(), [&](auto& n) { return n->handle == window; });
  if (it == foreign_.end()) throw std::invalid_argument("no such foreign window");
  Unregister(it->get());
  foreign_.erase(it);
}

void VirtualDesktop::BrowserNavigate(WindowHandle browser, const std::string& address) {
  VirtualNode* node = Find(browser);
  if (!node || node->kind != VirtualNode::Kind::Browser)
    throw std::invalid_argument("no such browser");
  node->address = address;
  node->navigations.push_back(address);
}

void VirtualDesktop::TrayDoubleClick() {
  if (tray_ && tray_->IsVisible()) tray_->Listener().OnLeftDoubleClick();
}

void VirtualDesktop::TrayContextMenu() {
  if (tray_ && tray_->IsVisible())
    tray_->Listener().OnContextMenu({config_.screen.width - 40, config_.work_area.bottom});
}

}  // namespace marvis::platform
