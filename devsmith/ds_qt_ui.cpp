/*
 * Each question runs as a modal Qt dialog over the window in front. All three share one end
 * request: the box and the file dialog pass it to the shared helpers, while the text prompt tests
 * it itself before opening.
 */
#include "devsmith/ds_qt_ui.h"

#include <QApplication>
#include <QInputDialog>

#include "common/ui_qt/jx_qt_dialogs.h"

namespace jx::devsmith {

QWidget* QtDevsmithUi::Owner() {
  // A modal dialog goes first, so that a question raised from it stacks over it.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

BoxAnswer QtDevsmithUi::Ask(const MessageRequest& request) { return QtAsk(Owner(), request, &end_); }

std::optional<std::string> QtDevsmithUi::AskText(const std::string& caption, const std::string& prompt,
                                                 const std::string& text) {
  if (end_.Requested()) return std::nullopt;
  bool ok = false;
  const QString answer =
      QInputDialog::getText(Owner(), QString::fromLatin1(caption.c_str()), QString::fromLatin1(prompt.c_str()),
                            QLineEdit::Normal, QString::fromLatin1(text.c_str()), &ok);
  // Cancel gives nullopt; OK on an empty line gives an empty string.
  if (!ok) return std::nullopt;
  return answer.toLatin1().toStdString();
}

std::optional<FileDialogAnswer> QtDevsmithUi::OpenFile(const FileDialogRequest& request) {
  return QtOpenFile(Owner(), request, &end_);
}

}  // namespace jx::devsmith
