// What both desktops keep for automation and tests: the dialog answers automation queues, the
// log of every dialog shown and of every page opened or program started, and the rules that
// turn an answer (or the lack of one) into a dialog's result. A backend only says how it gets
// an answer: the virtual desktop waits for automation, the Qt desktop also asks the user.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/automation_target.h"
#include "platform/api/desktop.h"

namespace marvis::platform {

// What a message box gives when it is closed without a choice: OK, Cancel, No or Abort.
DialogResult DefaultResult(DialogButtons buttons);
// "ok", "cancel", "yes", ... as automation and the dialog log spell them.
const char* ResultText(DialogResult result);
DialogResult ResultFromText(std::string_view text, DialogResult fallback);

// The answers automation gives ahead of the dialogs that take them, oldest first. Any thread.
class DialogAnswers {
 public:
  void Push(const DialogAnswer& answer);
  std::optional<DialogAnswer> Take();
  bool Empty() const;

 private:
  mutable std::mutex mutex_;
  std::deque<DialogAnswer> answers_;
};

// The shell and dialog logs. Any thread.
class DesktopLogs {
 public:
  void RecordShell(ShellRecord record);
  void RecordDialog(DialogRecord record);
  std::vector<ShellRecord> Shell() const;
  std::vector<DialogRecord> Dialogs() const;

 private:
  mutable std::mutex mutex_;
  std::vector<ShellRecord> shell_;
  std::vector<DialogRecord> dialogs_;
};

// One dialog a program asks for, as a backend sees it.
struct DialogRequest {
  enum class Kind { Message, Input, Color, File };
  Kind kind = Kind::Message;
  WindowHandle owner = kNoWindow;
  std::string caption;  // GBK; the file dialog's title
  std::string text;     // GBK: the message or the input prompt; the file dialog's filter
  DialogButtons buttons = DialogButtons::Ok;
  std::string initial;  // GBK: the input box's text
  uint32_t initial_color = 0;
};

// The standard dialogs over a backend's way of answering them: results, defaults and the log
// are the same on every desktop.
class RecordedDialogs : public Dialogs {
 public:
  explicit RecordedDialogs(DesktopLogs& logs) : logs_(logs) {}

  DialogResult ShowMessage(WindowHandle owner, const std::string& text, const std::string& caption,
                           DialogButtons buttons) final;
  std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& initial) final;
  std::optional<uint32_t> ChooseColor(uint32_t initial) final;
  std::optional<std::string> OpenFile(const std::string& title, const std::string& filter) final;

 protected:
  // The answer to `request`: automation's, or the user's choice expressed the same way (result
  // "ok" with the text, path or colour; a button's name for a message box). Nothing: the
  // dialog takes its default.
  virtual std::optional<DialogAnswer> Answer(const DialogRequest& request) = 0;

 private:
  DesktopLogs& logs_;
};

}  // namespace marvis::platform
