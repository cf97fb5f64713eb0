#include "platform/host/desktop_prompts.h"

namespace marvis::platform {

std::optional<std::string> DesktopPrompts::AskText(const std::string& caption,
                                                   const std::string& prompt) {
  std::optional<std::string> answer;
  // From the GUI thread this runs at once; from a worker it waits for the GUI thread. After the
  // loop has ended nothing is asked: the answer is Cancel.
  (void)desktop_.Synchronize(
      [&] { answer = desktop_.StandardDialogs().InputBox(caption, prompt, ""); });
  return answer;
}

UserPrompts::Choice DesktopPrompts::AskAbortRetryIgnore(const std::string& text) {
  DialogResult result = DialogResult::Abort;
  (void)desktop_.Synchronize([&] {  // after the loop's end: Abort
    result = desktop_.StandardDialogs().ShowMessage(kNoWindow, text, "Confirm",
                                                    DialogButtons::AbortRetryIgnore);
  });
  if (result == DialogResult::Retry) return Choice::Retry;
  if (result == DialogResult::Ignore) return Choice::Ignore;
  return Choice::Abort;
}

}  // namespace marvis::platform
