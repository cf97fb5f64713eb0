/*
 * Turns a dialog request into a Qt dialog and its outcome into an answer in automation's terms.
 * Answer first takes an answer queued by automation; otherwise MakeDialog builds the dialog, the
 * desktop's RunDialog shows it modally, and Choice reads the closed dialog only when automation
 * gave no answer meanwhile. kButtons is the one table both ButtonOf and Choice search, so message
 * buttons map the same way in both directions.
 */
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
};

constexpr ButtonResult kButtons[] = {
    {QMessageBox::Ok, DialogResult::Ok},         {QMessageBox::Cancel, DialogResult::Cancel},
    {QMessageBox::Yes, DialogResult::Yes},       {QMessageBox::No, DialogResult::No},
    {QMessageBox::Abort, DialogResult::Abort},   {QMessageBox::Retry, DialogResult::Retry},
    {QMessageBox::Ignore, DialogResult::Ignore},
};

// A result not in kButtons falls back to Ok.
QMessageBox::StandardButton ButtonOf(DialogResult result) {
  for (const ButtonResult& entry : kButtons)
    if (entry.result == result) return entry.button;
  return QMessageBox::Ok;
}

// A value outside the four cases falls back to a single Ok.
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

// The caller owns the returned dialog; Answer deletes it after the run.
QDialog* MakeDialog(const DialogRequest& request, QWidget* owner) {
  switch (request.kind) {
    case DialogRequest::Kind::Message: {
      auto* box = new QMessageBox(QMessageBox::NoIcon, FromGbk(request.caption),
                                  FromGbk(request.text), Buttons(request.buttons), owner);
      // Escape gives the request's default result, so dismissing the box chooses the same as
      // taking its default.
      box->setEscapeButton(ButtonOf(DefaultResult(request.buttons)));
      return box;
    }
    case DialogRequest::Kind::Input: {
      auto* dialog = new QInputDialog(owner);
      dialog->setWindowTitle(FromGbk(request.caption));
      dialog->setLabelText(FromGbk(request.text));
      dialog->setTextValue(FromGbk(request.initial));
      return dialog;
    }
    case DialogRequest::Kind::Color:
      return new QColorDialog(FromTColor(request.initial_color), owner);
    case DialogRequest::Kind::File: {
      // Opens exactly one existing file; the filter comes from the request's text.
      auto* dialog = new QFileDialog(owner, FromGbk(request.caption), QString(),
                                     QString::fromStdString(QtFileDialogFilter(request.text)));
      dialog->setFileMode(QFileDialog::ExistingFile);
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      return dialog;
    }
  }
  return nullptr;
}

// What the user chose in a dialog that closed, as automation would have said it.
std::optional<DialogAnswer> Choice(QDialog& dialog, DialogRequest::Kind kind) {
  if (kind == DialogRequest::Kind::Message) {
    auto& box = static_cast<QMessageBox&>(dialog);
    // A box closed without a click gives no answer.
    if (!box.clickedButton()) return std::nullopt;
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const ButtonResult& entry : kButtons)
      if (entry.button == clicked) return DialogAnswer{ResultText(entry.result)};
    return std::nullopt;
  }
  // For input, colour and file dialogs, any result other than accepted counts as "cancel".
  if (dialog.result() != QDialog::Accepted) return DialogAnswer{"cancel"};
  DialogAnswer answer{"ok"};
  if (kind == DialogRequest::Kind::Input) {
    answer.text = ToGbk(static_cast<QInputDialog&>(dialog).textValue());
  } else if (kind == DialogRequest::Kind::Color) {
    answer.color = ToTColor(static_cast<QColorDialog&>(dialog).selectedColor());
  } else {
    const QStringList files = static_cast<QFileDialog&>(dialog).selectedFiles();
    // Accepted with no file selected still counts as "cancel".
    if (files.isEmpty()) return DialogAnswer{"cancel"};
    answer.text = files.first().toStdString();
  }
  return answer;
}

}  // namespace

std::optional<DialogAnswer> QtDialogs::Answer(const DialogRequest& request) {
  // A queued answer means the dialog is never built or shown.
  if (std::optional<DialogAnswer> queued = desktop_.TakeAnswer()) return queued;
  // A program that is ending shows no more dialogs: each takes its default.
  if (desktop_.QuitRequested()) return std::nullopt;
  // Only message boxes get an owner window; the other dialogs are top-level.
  QWidget* owner = request.kind == DialogRequest::Kind::Message
                       ? desktop_.TopLevelWidget(request.owner)
                       : nullptr;
  // QPointer turns null if the dialog is destroyed while it runs; Choice is then skipped and the
  // delete is a no-op.
  QPointer<QDialog> dialog = MakeDialog(request, owner);
  std::optional<DialogAnswer> answer = desktop_.RunDialog(dialog);
  if (!answer && dialog) answer = Choice(*dialog, request.kind);
  delete dialog.data();
  return answer;
}

}  // namespace marvis::platform
