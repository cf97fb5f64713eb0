#include "platform/virtual/virtual_controls.h"

namespace marvis::platform {

// Windows.

VirtualWindow::VirtualWindow(VirtualDesktop& desktop, const WindowOptions& options,
                             WindowListener& listener)
    : desktop_(desktop), parent_(options.parent) {
  node_.kind = VirtualNode::Kind::Window;
  node_.handle = desktop.NewHandle();
  node_.name = options.name;
  node_.caption = options.caption;
  node_.class_name = options.class_name.empty() ? "TForm" : options.class_name;
  node_.owner = options.owner;
  node_.bounds = options.bounds;
  node_.topmost = options.topmost;
  node_.listener = &listener;
  if (options.parent) node_.parent = &static_cast<VirtualWindow*>(options.parent)->node();
  desktop.Register(&node_);
}

VirtualWindow::~VirtualWindow() {
  desktop_.Unregister(&node_);
}

void VirtualWindow::SetParent(Window* parent) {
  parent_ = parent;
  desktop_.Reparent(&node_, parent ? &static_cast<VirtualWindow*>(parent)->node() : nullptr);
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
  node_.handle = desktop.NewHandle();
  node_.class_name = "Edit";
  node_.parent = &parent.node();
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
  node_.handle = desktop.NewHandle();
  node_.class_name = "Internet Explorer_Server";
  node_.parent = &parent.node();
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

namespace {

DialogResult ResultFromText(const std::string& text, DialogResult fallback) {
  if (text == "ok") return DialogResult::Ok;
  if (text == "cancel") return DialogResult::Cancel;
  if (text == "yes") return DialogResult::Yes;
  if (text == "no") return DialogResult::No;
  if (text == "abort") return DialogResult::Abort;
  if (text == "retry") return DialogResult::Retry;
  if (text == "ignore") return DialogResult::Ignore;
  return fallback;
}

const char* ResultText(DialogResult result) {
  switch (result) {
    case DialogResult::Ok:
      return "ok";
    case DialogResult::Cancel:
      return "cancel";
    case DialogResult::Yes:
      return "yes";
    case DialogResult::No:
      return "no";
    case DialogResult::Abort:
      return "abort";
    case DialogResult::Retry:
      return "retry";
    case DialogResult::Ignore:
      return "ignore";
  }
  return "?";
}

}  // namespace

DialogResult VirtualDialogs::MessageBox(WindowHandle, const std::string& text,
                                        const std::string& caption, DialogButtons buttons) {
  DialogResult fallback = buttons == DialogButtons::Ok         ? DialogResult::Ok
                          : buttons == DialogButtons::OkCancel ? DialogResult::Cancel
                          : buttons == DialogButtons::YesNo    ? DialogResult::No
                                                               : DialogResult::Abort;
  auto answer = desktop_.WaitForAnswer();
  DialogResult result = answer ? ResultFromText(answer->result, fallback) : fallback;
  desktop_.RecordDialog({"message", caption, text, ResultText(result)});
  return result;
}

std::optional<std::string> VirtualDialogs::InputBox(const std::string& caption,
                                                    const std::string& prompt, const std::string&) {
  auto answer = desktop_.WaitForAnswer();
  std::optional<std::string> result;
  if (answer && answer->result == "ok") result = answer->text;
  desktop_.RecordDialog({"input", caption, prompt, result ? "ok:" + *result : "cancel"});
  return result;
}

std::optional<uint32_t> VirtualDialogs::ChooseColor(uint32_t) {
  auto answer = desktop_.WaitForAnswer();
  std::optional<uint32_t> result;
  if (answer && answer->result == "ok" && answer->color) result = answer->color;
  desktop_.RecordDialog({"color", "", "", result ? "ok:" + std::to_string(*result) : "cancel"});
  return result;
}

std::optional<std::string> VirtualDialogs::OpenFile(const std::string& title,
                                                    const std::string& filter) {
  auto answer = desktop_.WaitForAnswer();
  std::optional<std::string> result;
  if (answer && answer->result == "ok") result = answer->text;
  desktop_.RecordDialog({"file", title, filter, result ? "ok:" + *result : "cancel"});
  return result;
}

}  // namespace marvis::platform
