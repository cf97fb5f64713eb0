/*
 * Implements the virtual desktop's windows and controls as VirtualNode records kept by a
 * VirtualDesktop. Each object fills its node in the constructor, registers it with the desktop and
 * unregisters it in the destructor, and most setters only write node fields. Stacking, minimizing,
 * focus, activation, text measuring and timer scheduling go through desktop calls such as Raise,
 * Minimize, SetFocus, ActivateTopLevelOf, MeasureText and TimerChanged. Child controls point their
 * node's parent at their window's node, which is the link SetFocus climbs to reach the top-level
 * window.
 */
#include "platform/virtual/virtual_controls.h"

#include <algorithm>

#include "platform/common/standard_control_info.h"
#include "platform/common/text.h"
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
  node_.framed = !options.borderless && !options.popup;
  node_.listener = &listener;
  // options.parent must be a VirtualWindow: the cast reaches its node so this window links into
  // the tree under it.
  if (options.parent) node_.parent = &static_cast<VirtualWindow*>(options.parent)->Node();
  desktop.Register(&node_);
}

VirtualWindow::~VirtualWindow() {
  desktop_.Unregister(&node_);
}

void VirtualWindow::SetParent(Window* parent) {
  parent_ = parent;
  // Both the Window pointer and the node link change, so Parent() and the desktop's tree agree.
  desktop_.Reparent(&node_, parent ? &static_cast<VirtualWindow*>(parent)->Node() : nullptr);
}

void VirtualWindow::SetBounds(Rect bounds) {
  // Only a change of position notifies the listener; a change of size alone calls nothing.
  bool moved = bounds.left != node_.bounds.left || bounds.top != node_.bounds.top;
  node_.bounds = bounds;
  if (moved) node_.listener->OnMoved({bounds.left, bounds.top});
}

void VirtualWindow::Show() {
  // Showing a window that is already shown and not minimized does not raise it, so the stacking
  // order stays as it was.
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
  // Hide leaves minimized as it is; a later Show both restores and raises.
  node_.visible = false;
}

void VirtualWindow::SetTopmost(bool topmost) {
  node_.topmost = topmost;
  // Raised even when topmost is being cleared.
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
  // Disabling the focused box leaves no node focused.
  if (!enabled && HasFocus()) desktop_.SetFocus(nullptr);
}

void VirtualEditBox::SetFocus() {
  if (!node_.enabled) return;
  // Like a click into the box: its window becomes active, unless it never takes the keyboard.
  VirtualNode* top = &node_;
  // Climbs node parents to the top-level window, whose flags decide whether the box may take
  // focus.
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
  // The address is kept as a WebAddress, and every navigation, repeats included, is added to the
  // history.
  node_.address = WebAddress(url);
  node_.navigations.push_back(node_.address);
}

// Standard controls.

ControlInfo VirtualPictureBox::Describe() const {
  return DescribePictureBox(*this, {node_.picture.width, node_.picture.height});
}

void VirtualMemo::AppendLine(const std::string& gbk) {
  // One call may append several lines, in order.
  for (std::string& line : SplitLines(gbk))
    node_.lines.push_back(std::move(line));
}

ControlInfo VirtualMemo::Describe() const {
  return DescribeMemo(*this, desktop_.MemoViewOf(node_));
}

VirtualLabel::VirtualLabel(VirtualDesktop& desktop, VirtualWindow& parent, const std::string& name)
    : VirtualStandardControl(desktop, parent, name, VirtualNode::Kind::Label, "TLabel") {
  // Fit runs last here and in each setter below, so a width and height given by SetBounds never
  // stay.
  Fit();
}

void VirtualLabel::SetBounds(Rect bounds) {
  node_.bounds = bounds;
  Fit();
}

void VirtualLabel::SetFont(const FontInfo& font) {
  node_.font = font;
  Fit();
}

void VirtualLabel::SetCaption(const std::string& gbk) {
  node_.caption = gbk;
  Fit();
}

void VirtualLabel::Fit() {
  const Size size = desktop_.MeasureText(node_.caption, node_.font);
  // Keeps the top-left corner and takes width and height from the text measured in the label's
  // font.
  node_.bounds = Rect::FromSize(node_.bounds.left, node_.bounds.top, size.width, size.height);
}

ControlInfo VirtualLabel::Describe() const {
  return DescribeLabel(*this);
}

VirtualGroupBox::VirtualGroupBox(VirtualDesktop& desktop, VirtualWindow& parent,
                                 const std::string& name)
    : VirtualStandardControl(desktop, parent, name, VirtualNode::Kind::Group, "TGroupBox") {
  desktop.Lower(&node_);  // below the controls placed inside it, whenever they were made
}

ControlInfo VirtualGroupBox::Describe() const {
  return DescribeGroupBox(*this);
}

void VirtualProgressBar::SetMax(int max) {
  node_.max = max;
  // Re-applies the position so it is clamped to the new max.
  SetPosition(node_.position);
}

void VirtualProgressBar::SetPosition(int position) {
  // Example: with max 100, position 150 becomes 100 and -3 becomes 0; a negative max counts as 0,
  // so every position becomes 0.
  node_.position = std::clamp(position, 0, std::max(node_.max, 0));
}

ControlInfo VirtualProgressBar::Describe() const {
  return DescribeProgressBar(*this);
}

void VirtualPushButton::SetEnabled(bool enabled) {
  node_.enabled = enabled;
  if (enabled) return;
  // Disabling also releases a held press and drops focus; enabling touches neither.
  node_.pressed = false;
  if (desktop_.Focused() == &node_) desktop_.SetFocus(nullptr);
}

ControlInfo VirtualPushButton::Describe() const {
  return DescribePushButton(*this);
}

void VirtualPushButton::Click() {
  // A copy: the handler may destroy the button, and with it the handler it holds.
  std::function<void()> on_click = on_click_;
  // An empty handler makes a click do nothing.
  if (on_click) on_click();
}

// Tray.

VirtualTrayIcon::VirtualTrayIcon(VirtualDesktop& desktop, TrayIconListener& listener)
    : desktop_(desktop), listener_(listener) {
  // The icon makes itself the desktop's tray, and its destructor sets that back to nullptr.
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
  // A running timer starts its wait again from now with the new interval; a stopped one only
  // stores it.
  if (running) due = desktop_.Now() + interval;
}

void VirtualTimer::Start() {
  running = true;
  // The first due time counts from now, and the desktop is then told through TimerChanged.
  due = desktop_.Now() + interval;
  desktop_.TimerChanged();
}

void VirtualTimer::Fire() {
  if (on_timer_) on_timer_();
}

// Dialogs.

std::optional<DialogAnswer> VirtualDialogs::Answer(const DialogRequest&) {
  // The request is not looked at: the answer is whatever desktop_.WaitForAnswer gives, possibly
  // nothing.
  return desktop_.WaitForAnswer();
}

}  // namespace marvis::platform
