/*
 * Turns the shared requests into modal Qt dialogs and their results back into plain answers. Each
 * entry point asks the EndRequest first, so a program that is ending opens nothing, then takes its
 * parent from DialogOwner and blocks in exec() until the user is done. A cancelled file dialog
 * gives nullopt, while a message box always gives some BoxAnswer.
 */
#include "common/ui_qt/jx_qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "common/ui_qt/jx_terminate.h"

namespace jx {

QString QtFilter(const std::string& filter) {
  QStringList fields = QString::fromLatin1(filter.c_str()).split('|');
  QStringList out;
  // Fields go in pairs, and a last one without a partner is dropped: "A|*.c;*.h|B" gives only "A
  // (*.c *.h)".
  for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
    out << fields[i] + " (" + fields[i + 1].split(';').join(' ') + ")";
  return out.join(";;");
}

QWidget* DialogOwner(QWidget* owner) {
  // A modal dialog blocks input to the other windows, so it comes before any window that merely
  // stays on top.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  // A tool window that stays on top (a find dialog shown without blocking) would hide a box
  // that belongs to the window below it.
  QWidget* active = QApplication::activeWindow();
  if (active && active != owner && active->isVisible() && active->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    return active;
  return owner;
}

BoxAnswer QtAsk(QWidget* owner, const MessageRequest& request, const EndRequest* end) {
  // Asked before the box is built, so an answer given here leaves no window behind.
  if (end)
    if (std::optional<BoxAnswer> answer = end->AnswerUnasked(request)) return *answer;
  QMessageBox box(DialogOwner(owner));
  box.setWindowTitle(QString::fromLatin1(request.caption.c_str()));
  box.setText(QString::fromLatin1(request.text.c_str()).replace('\r', '\n'));
  switch (request.icon) {
    case BoxIcon::kNone: box.setIcon(QMessageBox::NoIcon); break;
    case BoxIcon::kInformation: box.setIcon(QMessageBox::Information); break;
    case BoxIcon::kWarning: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::kError: box.setIcon(QMessageBox::Critical); break;
    case BoxIcon::kQuestion: box.setIcon(QMessageBox::Question); break;
  }
  switch (request.style) {
    case BoxStyle::kOk: box.setStandardButtons(QMessageBox::Ok); break;
    case BoxStyle::kOkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case BoxStyle::kYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case BoxStyle::kYesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      // Escape or closing the window then counts as Cancel, the same answer UnattendedAnswer gives
      // for this style.
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case BoxStyle::kRetryCancel:
      box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Retry);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Ok: return BoxAnswer::kOk;
    case QMessageBox::Cancel: return BoxAnswer::kCancel;
    case QMessageBox::No: return BoxAnswer::kNo;
    case QMessageBox::Yes: return BoxAnswer::kYes;
    case QMessageBox::Retry: return BoxAnswer::kRetry;
    default: return BoxAnswer::kOther;
  }
}

std::optional<FileDialogAnswer> QtOpenFile(QWidget* owner, const FileDialogRequest& r, const EndRequest* end) {
  if (end && end->Requested()) return std::nullopt;
  // Title and filter are read as Latin-1, but folder and file names as UTF-8, which is what
  // fromStdString expects; swapping the two would garble names beyond ASCII.
  QFileDialog dialog(DialogOwner(owner), QString::fromLatin1(r.title.c_str()), QString::fromStdString(r.folder),
                     QtFilter(r.filter));
  dialog.setFileMode(QFileDialog::ExistingFile);
  QStringList filters = dialog.nameFilters();
  // The request counts filters from 1, the list from 0. An index outside the list, or an empty
  // list, leaves Qt's own choice in place.
  if (r.filter_index >= 1 && r.filter_index <= filters.size()) dialog.selectNameFilter(filters[r.filter_index - 1]);
  if (!r.file.empty()) dialog.selectFile(QString::fromStdString(r.file));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  FileDialogAnswer a;
  a.file = dialog.selectedFiles().first().toStdString();
  // Back to counting from 1: the second filter has index 1 and is returned as 2. A filter not in
  // the list gives -1 + 1 = 0, and of two equal ones the first is reported.
  a.filter_index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return a;
}

std::optional<std::string> QtSaveFile(QWidget* owner, const FileDialogRequest& r, const EndRequest* end) {
  if (end && end->Requested()) return std::nullopt;
  QFileDialog dialog(DialogOwner(owner), QString::fromLatin1(r.title.c_str()), QString::fromStdString(r.folder),
                     QtFilter(r.filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt's option is the negative of the request's field: with confirm_replace false, the default,
  // the option is set and Qt does not ask.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !r.confirm_replace);
  if (!r.file.empty()) dialog.selectFile(QString::fromStdString(r.file));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

}  // namespace jx
