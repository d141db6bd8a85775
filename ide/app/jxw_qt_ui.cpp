/*
 * Answers the program's requests for message boxes, file and folder choices and the Comments
 * dialog with modal Qt dialogs over one owner window. They share end_: once an end is requested,
 * the folder and Comments dialogs return as cancelled without opening.
 */
#include "ide/app/jxw_qt_ui.h"

#include <QFileDialog>
#include <QPlainTextEdit>

#include "common/ui_qt/jx_qt_dialogs.h"

namespace jx::ide {

// The dialog is the owner's child: an owner closed first has taken it with it.
QtUiService::~QtUiService() { delete comments_.data(); }

// The jx:: is needed, since the plain name would find this member and recurse.
QString QtUiService::QtFilter(const std::string& filter) { return jx::QtFilter(filter); }

BoxAnswer QtUiService::Ask(const MessageRequest& request) { return QtAsk(owner_, request, &end_); }

std::optional<FileDialogAnswer> QtUiService::OpenFile(const FileDialogRequest& r) {
  return QtOpenFile(owner_, r, &end_);
}

std::optional<std::string> QtUiService::SaveFile(const FileDialogRequest& r) { return QtSaveFile(owner_, r, &end_); }

std::optional<std::string> QtUiService::ChooseFolder(const std::string& title, const std::string& folder) {
  if (end_.Requested()) return std::nullopt;
  QFileDialog dialog(DialogOwner(owner_), QString::fromLatin1(title.c_str()), QString::fromLatin1(folder.c_str()));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toLatin1().toStdString();
}

BoxAnswer QtUiService::ShowComments(std::vector<std::string>& lines) {
  if (end_.Requested()) return BoxAnswer::kCancel;
  CommentsDialog* form = comments_;
  int result = ShowCommentsDialog(form, owner_);
  // The dialog is kept for the next call, with its text.
  comments_ = form;
  lines.clear();
  // The lines are replaced even after a cancel; an empty text gives one empty line.
  for (const QString& l : comments_->Text()->toPlainText().split('\n')) lines.push_back(l.toLatin1().toStdString());
  return result == QDialog::Accepted ? BoxAnswer::kOk : BoxAnswer::kCancel;
}

}  // namespace jx::ide
