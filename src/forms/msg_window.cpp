/*
 * Builds the announcement window: two buttons, the announcement page in an embedded browser, and
 * the fade-out timer. Look starts the fade-out, whose timer lowers the opacity until it calls
 * Close; Close runs at most once, stops the timer, tells on_leaving_, hides the window and defers
 * on_closed_.
 */
#include "forms/msg_window.h"

#include "platform/common/codepage.h"
#include "platform/common/text.h"

namespace marvis {
namespace {

platform::WindowOptions MsgOptions(platform::WindowHandle owner) {
  platform::WindowOptions options;
  options.name = "Tfrm_Msg";
  options.owner = owner;
  options.tool_window = true;
  // A notification: the user's browser keeps the keyboard.
  options.no_activate = true;
  return options;
}

constexpr int kFadeInterval = 80;
constexpr int kFadeStep = 10;

}  // namespace

Tfrm_Msg::Tfrm_Msg(TClientServices& services, platform::WindowHandle owner,
                   std::function<void()> on_leaving, std::function<void()> on_closed)
    : TSkinnedWindow(services, MsgOptions(owner), "fMsg.ini"),
      on_leaving_(std::move(on_leaving)),
      on_closed_(std::move(on_closed)) {
  TMyForm& s = Surface();
  s.SetControlClick("BClose", [this](TMyControl*) { Close(); });
  s.SetControlClick("B_Look", [this](TMyControl*) { Look(); });
  web_msg_ = services.Desktop.MakeBrowser(s.NativeWindow(), "web_msg");
  web_msg_->SetBounds(platform::Rect::FromSize(2, 40, 214, 92));
  web_msg_->SetScrollBars(false);
  web_msg_->Show();
  trm_hideform_ = services.Desktop.MakeTimer([this] { trm_hideformTimer(); });
  trm_hideform_->SetInterval(kFadeInterval);
  ShapeRounded();
  web_msg_->Navigate(
      platform::GbkToUtf8(services.Common.HomePage + "\\SoftConfig\\SysMsg\\Msg.html"));
}

Tfrm_Msg::~Tfrm_Msg() {
  trm_hideform_->Stop();
}

void Tfrm_Msg::Look() {
  if (closed_) return;
  if (platform::Trim(gType) == "1") services_.Desktop.ShellOpen(gUrl);
  // The fade-out takes over from wherever the fade-in was.
  leaving_ = true;
  if (on_leaving_) on_leaving_();
  trm_hideform_->Start();
}

// Each 80 ms tick takes 10 off the opacity; from 255 it reads 245, 235 … 25, then 15 falls under
// 20, so the window goes to 0 and closes on the 24th tick, about 1.9 s.
void Tfrm_Msg::trm_hideformTimer() {
  const int opacity = Opacity() - kFadeStep;
  if (opacity < 20) {
    SetOpacity(0);
    trm_hideform_->Stop();
    Close();
    return;
  }
  SetOpacity(static_cast<uint8_t>(opacity));
}

void Tfrm_Msg::Close() {
  if (closed_) return;
  closed_ = true;
  leaving_ = true;
  trm_hideform_->Stop();
  if (on_leaving_) on_leaving_();
  Form().Hide();
  // Closing destroys the window, once the handler that closed it is off the stack.
  services_.Desktop.Defer([release = on_closed_] {
    if (release) release();
  });
}

}  // namespace marvis
