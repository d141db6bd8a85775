#include "ide/app/jxw_qt_ui.h"

#include <QPlainTextEdit>

#include "common/ui_qt/jx_qt_dialogs.h"

namespace jx::ide {

QtUiService::~QtUiService() { delete comments_; }

QString QtUiService::QtFilter(const std::string& filter) { return jx::QtFilter(filter); }

BoxAnswer QtUiService::Ask(const MessageRequest& request) { return QtAsk(owner_, request); }

std::optional<FileDialogAnswer> QtUiService::OpenFile(const FileDialogRequest& r) { return QtOpenFile(owner_, r); }

std::optional<std::string> QtUiService::SaveFile(const FileDialogRequest& r) { return QtSaveFile(owner_, r); }

BoxAnswer QtUiService::ShowComments(std::vector<std::string>& lines) {
  int result = ShowCommentsDialog(comments_, owner_);
  lines.clear();
  for (const QString& l : comments_->Text()->toPlainText().split('\n')) lines.push_back(l.toLatin1().toStdString());
  return result == QDialog::Accepted ? BoxAnswer::kOk : BoxAnswer::kCancel;
}

}  // namespace jx::ide
