#include "platform/qt/qt_dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

#include "platform/qt/file_dialog_filter.h"
#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_desktop.h"

namespace marvis::platform {
namespace {

struct ButtonResult {
  QMessageBox::StandardButton button;
  DialogResult result;
  const char* text;
};

constexpr ButtonResult kResults[] = {
    {QMessageBox::Ok, DialogResult::Ok, "ok"},
    {QMessageBox::Cancel, DialogResult::Cancel, "cancel"},
    {QMessageBox::Yes, DialogResult::Yes, "yes"},
    {QMessageBox::No, DialogResult::No, "no"},
    {QMessageBox::Abort, DialogResult::Abort, "abort"},
    {QMessageBox::Retry, DialogResult::Retry, "retry"},
    {QMessageBox::Ignore, DialogResult::Ignore, "ignore"},
};

const ButtonResult& Entry(DialogResult result) {
  for (const ButtonResult& entry : kResults)
    if (entry.result == result) return entry;
  return kResults[0];
}

DialogResult FromText(const std::string& text, DialogResult fallback) {
  for (const ButtonResult& entry : kResults)
    if (text == entry.text) return entry.result;
  return fallback;
}

// What closing the box without choosing gives: OK, Cancel, No, Abort.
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
  return DialogResult::Ok;
}

QMessageBox::StandardButtons Buttons(DialogButtons buttons) {
  switch (buttons) {
    case DialogButtons::Ok:
      return QMessageBox::Ok;
    case DialogButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case DialogButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case DialogButtons::AbortRetryIgnore:
      return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
  }
  return QMessageBox::Ok;
}

// The dialog's answer: automation's when it gave one, else what the user chose (nullopt: the
// dialog was not shown because the program is ending, or it was cancelled).
template <typename D, typename Read>
auto Ask(QtDesktop& desktop, QPointer<D> dialog, Read read) {
  std::optional<DialogAnswer> answer = desktop.RunDialog(dialog);
  decltype(read(*dialog)) result;
  if (!answer && dialog && dialog->result() == QDialog::Accepted) result = read(*dialog);
  delete dialog.data();
  return std::make_pair(answer, result);
}

}  // namespace

DialogResult QtDialogs::MessageBox(WindowHandle owner, const std::string& text,
                                   const std::string& caption, DialogButtons buttons) {
  const DialogResult fallback = DefaultResult(buttons);
  DialogResult result = fallback;
  std::optional<DialogAnswer> answer = desktop_.TakeAnswer();
  if (!answer && !desktop_.QuitRequested()) {
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::NoIcon, FromGbk(caption), FromGbk(text), Buttons(buttons),
                        desktop_.TopLevelWidget(owner));
    box->setEscapeButton(Entry(fallback).button);
    answer = desktop_.RunDialog(box);
    if (!answer && box && box->clickedButton()) {
      QMessageBox::StandardButton clicked = box->standardButton(box->clickedButton());
      for (const ButtonResult& entry : kResults)
        if (entry.button == clicked) result = entry.result;
    }
    delete box.data();
  }
  if (answer) result = FromText(answer->result, fallback);
  desktop_.RecordDialog({"message", caption, text, Entry(result).text});
  return result;
}

std::optional<std::string> QtDialogs::InputBox(const std::string& caption,
                                               const std::string& prompt,
                                               const std::string& initial) {
  std::optional<DialogAnswer> answer = desktop_.TakeAnswer();
  std::optional<std::string> result;
  if (!answer && !desktop_.QuitRequested()) {
    QPointer<QInputDialog> dialog = new QInputDialog;
    dialog->setWindowTitle(FromGbk(caption));
    dialog->setLabelText(FromGbk(prompt));
    dialog->setTextValue(FromGbk(initial));
    std::tie(answer, result) = Ask(desktop_, dialog, [](QInputDialog& d) {
      return std::optional<std::string>(ToGbk(d.textValue()));
    });
  }
  if (answer) result = answer->result == "ok" ? std::optional(answer->text) : std::nullopt;
  desktop_.RecordDialog({"input", caption, prompt, result ? "ok:" + *result : "cancel"});
  return result;
}

std::optional<uint32_t> QtDialogs::ChooseColor(uint32_t initial) {
  std::optional<DialogAnswer> answer = desktop_.TakeAnswer();
  std::optional<uint32_t> result;
  if (!answer && !desktop_.QuitRequested()) {
    QPointer<QColorDialog> dialog = new QColorDialog(FromTColor(initial));
    std::tie(answer, result) = Ask(desktop_, dialog, [](QColorDialog& d) {
      return std::optional<uint32_t>(ToTColor(d.selectedColor()));
    });
  }
  if (answer) result = answer->result == "ok" ? answer->color : std::nullopt;
  desktop_.RecordDialog({"color", "", "", result ? "ok:" + std::to_string(*result) : "cancel"});
  return result;
}

std::optional<std::string> QtDialogs::OpenFile(const std::string& title,
                                               const std::string& filter) {
  std::optional<DialogAnswer> answer = desktop_.TakeAnswer();
  std::optional<std::string> result;
  if (!answer && !desktop_.QuitRequested()) {
    QPointer<QFileDialog> dialog = new QFileDialog(
        nullptr, FromGbk(title), QString(), QString::fromStdString(QtFileDialogFilter(filter)));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    std::tie(answer, result) = Ask(desktop_, dialog, [](QFileDialog& d) {
      const QStringList files = d.selectedFiles();
      return files.isEmpty() ? std::optional<std::string>()
                             : std::optional(files.first().toStdString());
    });
  }
  if (answer) result = answer->result == "ok" ? std::optional(answer->text) : std::nullopt;
  desktop_.RecordDialog({"file", title, filter, result ? "ok:" + *result : "cancel"});
  return result;
}

}  // namespace marvis::platform
