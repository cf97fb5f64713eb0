#include "platform/virtual/virtual_controls.h"

#include "platform/common/web_address.h"

namespace marvis::platform {

// Windows.

VirtualWindow::VirtualWindow(VirtualDesktop& desktop, const WindowOptions& options,
                             WindowListener& listener)
    : desktop_(desktop), parent_(options.parent) {
  node_.kind = VirtualNode::Kind::Window;
  node_.name = options.name;
  node_.caption = options.caption;
  node_.class_name = options.class_name.empty() ? "TForm" : options.class_name;
  node_.owner = options.owner;
  node_.bounds = options.bounds;
  // A popup lies above every other window.
  node_.topmost = options.topmost || options.popup;
  node_.no_activate = options.no_activate;
  node_.popup = options.popup;
  node_.listener = &listener;
  if (options.parent) node_.parent = &static_cast<VirtualWindow*>(options.parent)->Node();
  desktop.Register(&node_);
}

VirtualWindow::~VirtualWindow() {
  desktop_.Unregister(&node_);
}

void VirtualWindow::SetParent(Window* parent) {
  parent_ = parent;
  desktop_.Reparent(&node_, parent ? &static_cast<VirtualWindow*>(parent)->Node() : nullptr);
}

void VirtualWindow::SetBounds(Rect bounds) {
  bool moved = bounds.left != node_.bounds.left || bounds.top != node_.bounds.top;
  node_.bounds = bounds;
  if (moved) node_.listener->OnMoved({bounds.left, bounds.top});
}

void VirtualWindow::Show() {
  if (node_.visible && !node_.minimized) return;
  node_.visible = true;
  node_.minimized = false;
  desktop_.Raise(&node_);
}

void VirtualWindow::Minimize() {
  // Only a top-level window has a taskbar to go to.
  if (!node_.parent) desktop_.Minimize(&node_);
}

void VirtualWindow::Hide() {
  node_.visible = false;
}

void VirtualWindow::SetTopmost(bool topmost) {
  node_.topmost = topmost;
  desktop_.Raise(&node_);
}

void VirtualWindow::Activate() {
  desktop_.Raise(&node_);
  desktop_.ActivateTopLevelOf(&node_);
}

// Edit boxes.

VirtualEditBox::VirtualEditBox(VirtualDesktop& desktop, VirtualWindow& parent,
                               EditBoxListener& listener, const std::string& name)
    : desktop_(desktop) {
  node_.kind = VirtualNode::Kind::Edit;
  node_.name = name;
  node_.class_name = "Edit";
  node_.parent = &parent.Node();
  node_.edit_listener = &listener;
  desktop.Register(&node_);
}

VirtualEditBox::~VirtualEditBox() {
  desktop_.Unregister(&node_);
}

void VirtualEditBox::SetEnabled(bool enabled) {
  node_.enabled = enabled;
  if (!enabled && HasFocus()) desktop_.SetFocus(nullptr);
}

void VirtualEditBox::SetFocus() {
  if (!node_.enabled) return;
  // Like a click into the box: its window becomes active, unless it never takes the keyboard.
  VirtualNode* top = &node_;
  while (top->parent)
    top = top->parent;
  if (top->no_activate || top->popup) return;
  desktop_.ActivateTopLevelOf(&node_);
  desktop_.SetFocus(&node_);
}

// Browsers.

VirtualBrowser::VirtualBrowser(VirtualDesktop& desktop, VirtualWindow& parent,
                               const std::string& name)
    : desktop_(desktop) {
  node_.kind = VirtualNode::Kind::Browser;
  node_.name = name;
  node_.class_name = "Internet Explorer_Server";
  node_.parent = &parent.Node();
  desktop.Register(&node_);
}

VirtualBrowser::~VirtualBrowser() {
  desktop_.Unregister(&node_);
}

void VirtualBrowser::Navigate(const std::string& url) {
  node_.address = WebAddress(url);
  node_.navigations.push_back(node_.address);
}

// Tray.

VirtualTrayIcon::VirtualTrayIcon(VirtualDesktop& desktop, TrayIconListener& listener)
    : desktop_(desktop), listener_(listener) {
  desktop.SetTray(this);
}

VirtualTrayIcon::~VirtualTrayIcon() {
  desktop_.SetTray(nullptr);
}

// Timers.

VirtualTimer::VirtualTimer(VirtualDesktop& desktop, std::function<void()> on_timer)
    : desktop_(desktop), on_timer_(std::move(on_timer)) {
  desktop.AddTimer(this);
}

VirtualTimer::~VirtualTimer() {
  desktop_.RemoveTimer(this);
}

void VirtualTimer::SetInterval(int milliseconds) {
  interval = milliseconds;
  if (running) due = desktop_.Now() + interval;
}

void VirtualTimer::Start() {
  running = true;
  due = desktop_.Now() + interval;
  desktop_.TimerChanged();
}

void VirtualTimer::Fire() {
  if (on_timer_) on_timer_();
}

// Dialogs.

std::optional<DialogAnswer> VirtualDialogs::Answer(const DialogRequest&) {
  return desktop_.WaitForAnswer();
}

}  // namespace marvis::platform
