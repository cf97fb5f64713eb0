/*
 * Holds the rules every desktop shares for the standard dialogs, plus the locked answer queue and
 * logs. Each dialog method builds a DialogRequest, asks the backend's Answer for a reply, turns
 * that reply into a result, writes exactly one DialogRecord and returns. For a message box, the
 * answer's result text is read as a button name, with the button set's default as fallback. The
 * input, colour and file dialogs take a value only when the result is exactly "ok", and give
 * nothing otherwise.
 */
#include "platform/common/desktop_records.h"

#include <array>
#include <utility>

namespace marvis::platform {
namespace {

// ResultText and ResultFromText both search this one table, so the names written to the log and
// the names accepted from automation cannot drift apart.
constexpr std::array<std::pair<DialogResult, const char*>, 7> kResultNames{{
    {DialogResult::Ok, "ok"},
    {DialogResult::Cancel, "cancel"},
    {DialogResult::Yes, "yes"},
    {DialogResult::No, "no"},
    {DialogResult::Abort, "abort"},
    {DialogResult::Retry, "retry"},
    {DialogResult::Ignore, "ignore"},
}};

// Input, file and colour dialogs give something only when confirmed.
bool Confirmed(const std::optional<DialogAnswer>& answer) {
  // No answer, or any other result text such as "cancel" or "OK", counts as not confirmed.
  return answer && answer->result == "ok";
}

// For example, a confirmed "abc" logs "ok:abc" and a confirmed empty text logs "ok:", while
// nothing logs "cancel".
std::string Logged(const std::optional<std::string>& result) {
  return result ? "ok:" + *result : "cancel";
}

}  // namespace

// Each set falls back to its least committing choice; with a lone OK button that is OK itself.
DialogResult DefaultResult(DialogButtons buttons) {
  switch (buttons) {
    case DialogButtons::Ok:
      return DialogResult::Ok;
    case DialogButtons::OkCancel:
      return DialogResult::Cancel;
    case DialogButtons::YesNo:
      return DialogResult::No;
    case DialogButtons::AbortRetryIgnore:
      return DialogResult::Abort;
  }
  // Reached only for a value outside the four enumerators.
  return DialogResult::Ok;
}

const char* ResultText(DialogResult result) {
  for (const auto& [value, name] : kResultNames)
    if (value == result) return name;
  // Shown in the log for a result that has no entry in kResultNames.
  return "?";
}

// The match is exact and case-sensitive, so "Ok" or "YES" give `fallback`.
DialogResult ResultFromText(std::string_view text, DialogResult fallback) {
  for (const auto& [value, name] : kResultNames)
    if (text == name) return value;
  return fallback;
}

void DialogAnswers::Push(const DialogAnswer& answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

// The answer is moved out under the lock, so two threads never take the same one.
std::optional<DialogAnswer> DialogAnswers::Take() {
  std::lock_guard lock(mutex_);
  if (answers_.empty()) return std::nullopt;
  DialogAnswer answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

bool DialogAnswers::Empty() const {
  std::lock_guard lock(mutex_);
  return answers_.empty();
}

void DesktopLogs::RecordShell(ShellRecord record) {
  std::lock_guard lock(mutex_);
  shell_.push_back(std::move(record));
}

void DesktopLogs::RecordDialog(DialogRecord record) {
  std::lock_guard lock(mutex_);
  dialogs_.push_back(std::move(record));
}

// Returns a copy made under the lock, so readers can go through it while other threads keep
// recording.
std::vector<ShellRecord> DesktopLogs::Shell() const {
  std::lock_guard lock(mutex_);
  return shell_;
}

std::vector<DialogRecord> DesktopLogs::Dialogs() const {
  std::lock_guard lock(mutex_);
  return dialogs_;
}

DialogResult RecordedDialogs::ShowMessage(WindowHandle owner, const std::string& text,
                                          const std::string& caption, DialogButtons buttons) {
  // Computed first so that both a missing answer and an unknown name get the same default: a YesNo
  // box answered "maybe" returns No and logs "no".
  const DialogResult fallback = DefaultResult(buttons);
  DialogRequest request{DialogRequest::Kind::Message, owner, caption, text, buttons};
  std::optional<DialogAnswer> answer = Answer(request);
  // Any known name is accepted, even one that is not among the box's buttons; an OkCancel box
  // answered "retry" returns Retry.
  const DialogResult result = answer ? ResultFromText(answer->result, fallback) : fallback;
  // The log holds the final result's name, not the raw answer text.
  logs_.RecordDialog({"message", caption, text, ResultText(result)});
  return result;
}

std::optional<std::string> RecordedDialogs::InputBox(const std::string& caption,
                                                     const std::string& prompt,
                                                     const std::string& initial) {
  DialogRequest request{DialogRequest::Kind::Input, kNoWindow, caption, prompt};
  // Set after the aggregate initialisation because `initial` comes after `buttons`, which is left
  // at its default.
  request.initial = initial;
  std::optional<DialogAnswer> answer = Answer(request);
  std::optional<std::string> result;
  if (Confirmed(answer)) result = answer->text;
  logs_.RecordDialog({"input", caption, prompt, Logged(result)});
  return result;
}

std::optional<uint32_t> RecordedDialogs::ChooseColor(uint32_t initial) {
  DialogRequest request{DialogRequest::Kind::Color};
  request.initial_color = initial;
  std::optional<DialogAnswer> answer = Answer(request);
  std::optional<uint32_t> result;
  if (Confirmed(answer)) result = answer->color;
  logs_.RecordDialog(
      {"color", "", "", result ? "ok:" + std::to_string(*result) : std::string("cancel")});
  return result;
}

std::optional<std::string> RecordedDialogs::OpenFile(const std::string& title,
                                                     const std::string& filter) {
  // The filter travels in the request's text field and the title in its caption.
  DialogRequest request{DialogRequest::Kind::File, kNoWindow, title, filter};
  std::optional<DialogAnswer> answer = Answer(request);
  std::optional<std::string> result;
  if (Confirmed(answer)) result = answer->text;
  logs_.RecordDialog({"file", title, filter, Logged(result)});
  return result;
}

}  // namespace marvis::platform
