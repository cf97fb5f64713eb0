#include "platform/virtual/virtual_controls.h"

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
  node_.topmost = options.topmost;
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
  if (node_.visible) return;
  node_.visible = true;
  desktop_.Raise(&node_);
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
}

// Edit boxes.

VirtualEditBox::VirtualEditBox(VirtualDesktop& desktop, VirtualWindow& parent,
                               EditBoxListener& listener)
    : desktop_(desktop) {
  node_.kind = VirtualNode::Kind::Edit;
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
  if (node_.enabled) desktop_.SetFocus(&node_);
}

// Browsers.

VirtualBrowser::VirtualBrowser(VirtualDesktop& desktop, VirtualWindow& parent) : desktop_(desktop) {
  node_.kind = VirtualNode::Kind::Browser;
  node_.class_name = "Internet Explorer_Server";
  node_.parent = &parent.Node();
  desktop.Register(&node_);
}

VirtualBrowser::~VirtualBrowser() {
  desktop_.Unregister(&node_);
}

void VirtualBrowser::Navigate(const std::string& url) {
  node_.address = url;
  node_.navigations.push_back(url);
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
